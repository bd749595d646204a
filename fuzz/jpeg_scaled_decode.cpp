// coverage floor: 590
// Fuzzes the whole-file JPEG reader at a reduced size: the frame header, then the decode at the
// scale and by the reduction the first byte chooses, from the bytes at once and again read in
// pieces of the size the first byte's other bits choose, which must give the same.
// links: imagekit_jpeg
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imagekit/jpeg/JpegScaledDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t scale = 1 << (data[0] & 3);
  const std::size_t piece = std::size_t((data[0] >> 2) & 31) + 1;
  const JpegReduction reduction = data[0] & 0x80 ? JpegReduction::Means : JpegReduction::LowFrequencies;
  ++data;
  --size;
  JpegFrameInfo info;
  if (JpegReadFrameInfo(data, size, info) != 0) return 0;
  // Large frames cost time in their empty blocks, not new paths.
  if (uint64_t(info.width) * uint64_t(info.height) > uint64_t(1) << 22) return 0;
  JpegScaledPicture picture;
  const int32_t whole = JpegDecodeScaled(data, size, scale, picture, uint64_t(1) << 22, reduction);
  std::size_t given = 0;
  const JpegByteSource source = [&](uint8_t* to, std::size_t most) {
    const std::size_t n = std::min({most, piece, size - given});
    std::memcpy(to, data + given, n);
    given += n;
    return n;
  };
  JpegScaledPicture streamed;
  if (JpegDecodeScaled(source, scale, streamed, uint64_t(1) << 22, reduction) != whole ||
      (whole == 0 && streamed.rgb != picture.rgb))
    std::abort();
  return 0;
}
