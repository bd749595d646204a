// coverage floor: 912
// Curve segment lists and perspective matrices read from chunk file bytes.
// links: imagekit_core
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/ChunkStream.h"
#include "foundation/FicNom.h"
#include "imagekit/core/PerspectiveMatrix.h"

namespace {
const std::string& TempPath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/fuzz_ikcurvesXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FILE* f = std::fopen(TempPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  // First byte: old or new record layout, and whether a matrix follows.
  const uint32_t version = (data[0] & 1) ? 0x30303032u : 0x30303035u;
  FicNom name(NFSName(TempPath().c_str()), FileTypePtr());
  ChunkStream s(name, BinaryStream::kRead);
  if (s.Error() != 0) return 0;
  CurveSegment* list = ReadCurveSegments(s, version);
  float sum = 0;
  for (CurveSegment* c = list; c; c = c->next) sum += c->points[0] + c->flag;
  FreeCurveSegments(list);
  if (data[0] & 2) {
    PerspectiveMatrix m;
    m.Read(s, (data[0] & 4) != 0);
    PerspectivePoint p{sum, 1}, q;
    PerspectiveMatrix::TransformPointClamped(q, m, p);
  }
  return 0;
}
