// links: platform_imaging
// coverage floor: 343
// The raster-format library on any bytes: identification, then the decoded rows in blocks, a
// whole-image load and a JPEG's thumbnail stamp. The named extension decides only for formats
// without a signature, so the input's first byte picks one of them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>
#include <cstdio>

#include "imaging/RasterLibrary.h"

namespace {

struct Check {
  raster::FileInfo info;
  int32_t rows = 0;
};

int32_t Rows(void* user, int32_t first, int32_t count, uint8_t* rows) {
  auto* c = static_cast<Check*>(user);
  if (first != c->rows || count < 0 || (count > 0 && !rows)) abort();  // blocks in order, without gaps
  c->rows += count;
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"in.jpg", "in.tga", "in.pct", "in.png"};
  char dir[] = "/tmp/fuzz_raster_XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string path = std::string(dir) + "/" + kNames[data[0] & 3];
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  Check c;
  if (raster::GetFileInfo(path.c_str(), &c.info) == raster::kSuccess) {
    if (c.info.width <= 0 || c.info.height <= 0) abort();
    raster::Bitmap b;
    if (raster::LoadWithRows(path.c_str(), &b, 32, 1, 8, Rows, &c) == raster::kSuccess && c.rows != b.height)
      abort();
    raster::Bitmap whole;
    if (raster::LoadWhole(path.c_str(), &whole, 24, 1) == raster::kSuccess &&
        whole.pixels.size() < whole.BytesPerLine() * size_t(whole.height))
      abort();
  }
  raster::Bitmap stamp;
  if (raster::ReadStamp(path.c_str(), &stamp) == raster::kSuccess &&
      (stamp.width <= 0 || stamp.height <= 0 || stamp.pixels.size() < stamp.BytesPerLine() * size_t(stamp.height)))
    abort();
  std::remove(path.c_str());
  rmdir(dir);
  return 0;
}
