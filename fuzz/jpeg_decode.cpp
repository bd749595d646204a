// coverage floor: 920
// Fuzzes the tile JPEG decoder: tables-in-stream decoding and decoding with parsed tables.
// links: imagekit_jpeg
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imagekit/jpeg/JpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Byte 0: channels and flags (4: no upsampling, 8: no colour conversion, 16: tables apart,
  // 32: padded pixels); bytes 1-3: sub-type bytes 0-2; the rest is the stream.
  const uint8_t flags = data[0];
  const int channels = 1 + (flags & 3);
  const uint32_t subtype = uint32_t(data[1] & 1) | uint32_t(data[2]) << 8 | uint32_t(data[3] & 1) << 16;
  data += 4;
  size -= 4;
  JpegDecoderConfig cfg;
  JpegDecoderInit(&cfg);
  if (JpegDecoderSetTileSize(&cfg, 64, 64, channels) != 0) return 0;
  if (JpegDecoderSetSubtype(&cfg, subtype) != 0) JpegDecoderSetSubtype(&cfg, 0x00001100);
  if (flags & 4) JpegDecoderDisableUpsampling(&cfg);
  if (flags & 8) JpegDecoderDisableColorConversion(&cfg);
  // Three channels as four-byte pixels; the destination is exactly as large as the output.
  if (flags & 32) cfg.padPixels = 1;
  std::vector<uint8_t> out(64 * 64 * (channels == 3 && cfg.padPixels ? 4 : channels));
  if (flags & 16) {
    // Tables block first (up to the first EOI), then the tile with the parsed tables.
    std::size_t split = size;
    for (std::size_t i = 0; i + 1 < size; ++i)
      if (data[i] == 0xFF && data[i + 1] == 0xD9) {
        split = i + 2;
        break;
      }
    static JpegTableCache cache;
    JpegDecoderParseTables(&cache, data, split, &cfg, 1);
    JpegDecoderDecodeTile(out.data(), out.size(), data + split, size - split, &cfg, 0, 1);
  } else {
    JpegDecoderDecodeTile(out.data(), out.size(), data, size, &cfg, 1, 1);
  }
  JpegDecoderRelease(&cfg);
  return 0;
}
