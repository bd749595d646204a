// coverage floor: 1136
// Opens any bytes as a TIFF file and reads every row, converted and raw, and as 3-byte pixels.
// links: document
#include <cstdint>
#include <vector>

#include "FuzzFile.h"
#include "engine/images/TiffStream.h"
#include "foundation/FicNom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile file(data, size);
  if (!file.ok()) return 0;
  TiffStream t(FicNom(NFSName(file.path()), FileTypePtr()), BinaryStream::kRead, 0);
  if (!t.IsTiff() || t.ReadInfo()) return 0;
  // Keep each run short: at most a few megabytes of pixels.
  if (int64_t(t.width) * t.height > (int64_t(1) << 22) || t.rowLength > (1 << 22)) return 0;
  std::vector<uint8_t> pixels(size_t(t.width) * 4 + 16), raw(size_t(t.rowLength) + 16),
      rgb(size_t(t.width) * 3 + 16);
  for (int32_t y = 0; y < t.height; ++y) {
    t.ReadRow(y, pixels.data(), true);
    t.ReadRow(y, raw.data(), false);
    t.ReadRowRGB(y, rgb.data());
  }
  return 0;
}
