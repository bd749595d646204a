// coverage floor: 940
// Fuzzes the tile decompressors: pack and JPEG tiles with and without a tables selector.
// links: imagekit_jpeg
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imagekit/jpeg/TileCompressor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TileCodecTable table;
  if (size < 4) return 0;
  const uint8_t mode = data[0];
  const int channels = 1 + (data[1] & 3);
  const uint8_t sub = data[2];
  const uint8_t color = data[3] & 1;
  data += 4;
  size -= 4;
  std::vector<uint8_t> out(64 * 64 * 4);
  if ((mode & 3) == 0) {
    auto* pack = static_cast<PTilePackCompressor*>(table.Get(2));
    pack->channelCount = channels;
    pack->channelsFirst = (mode >> 2) & 1;
    pack->Decompress(out.data(), 64, 64, data, uint32_t(size));
    return 0;
  }
  auto* jpeg = static_cast<PTileJpegCompressor*>(table.Get(7));
  const uint8_t selector = (mode & 3) == 2 ? 1 : 0;
  const uint32_t subtype = uint32_t(sub) << 8 | uint32_t(color) << 16 | uint32_t(selector) << 24;
  // With a selector the stream holds the tables block, up to the first EOI, then the tile.
  std::size_t split = 0;
  if (selector) {
    split = size;
    for (std::size_t i = 0; i + 1 < size; ++i)
      if (data[i] == 0xFF && data[i + 1] == 0xD9) {
        split = i + 2;
        break;
      }
  }
  if (jpeg->SetParameters(0, sub, color, subtype, 20, int16_t(channels), data, uint32_t(split), true) != 0)
    return 0;
  static JpegTableCache cache;
  if (selector) jpeg->LoadTables(&cache, true, 0);
  jpeg->DecodeTile(out.data(), 64, 64, data + split, uint32_t(size - split));
  return 0;
}
