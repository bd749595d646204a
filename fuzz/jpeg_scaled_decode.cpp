// Fuzzes the whole-file JPEG reader at a reduced size: the frame header, then the decode at the
// scale the first byte chooses.
// links: imagekit_jpeg
#include <cstddef>
#include <cstdint>

#include "imagekit/jpeg/JpegScaledDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t scale = 1 << (data[0] & 3);
  ++data;
  --size;
  JpegFrameInfo info;
  if (JpegReadFrameInfo(data, size, info) != 0) return 0;
  // Large frames cost time in their empty blocks, not new paths.
  if (uint64_t(info.width) * uint64_t(info.height) > uint64_t(1) << 22) return 0;
  JpegScaledPicture picture;
  JpegDecodeScaled(data, size, scale, picture, uint64_t(1) << 22);
  return 0;
}
