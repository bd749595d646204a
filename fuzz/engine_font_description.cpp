// coverage floor: 940
// Font descriptions read from the chunks of a file through the typed chunk archive, as an outline's
// stored record is laid out (font description, then rectangle, transform and anchor values).
// links: engine document graphics ui
#include <cstdint>

#include "FuzzFile.h"
#include "engine/images/ChunkArchive.h"
#include "engine/geometry/Transformable.h"
#include "foundation/ChunkStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  const FicNom ref(NFSName(file.path()), FileTypePtr());
  ChunkStream s(ref, BinaryStream::kRead, 4096);
  int chunks = 0;
  while (ChunkInfo* top = s.ReadChunkHeader()) {
    ChunkArchiveReader archive(s, top->end);
    TTransformable t;
    TransferFontDescription(t.GetFontDescription(), archive);
    double v[14];
    for (double& x : v) archive.Real(&x);
    FontDescription copy(t.GetFontDescription());
    s.SetError(0);
    s.FreeChunkInfo(top);
    if (s.Error() || ++chunks > 64) break;
  }
  return 0;
}
