/*
 * Allocates bitmaps, maps quality factors, builds fixed palettes and reduces 24-bit pixels to 8 or
 * 1 bit, all without the codec module. A palette from GetFixedPalette can be passed to
 * ConvertDepth, whose output is then indexes into it; with none, the output is grey levels or
 * black and white.
 */
#include "imaging/RasterLibrary.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

namespace raster {

bool Bitmap::Allocate() {
  // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits and pass the limit.
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMostPixels) return false;
  try {
    pixels.assign(BytesPerLine() * size_t(height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int32_t QualityPercent(int32_t factor) {
  const int32_t f = std::clamp(factor, 2, 255);
  // A higher factor means lower quality: 2 gives 99, while 255 gives 0, which is raised to 1.
  return std::clamp(int32_t((255 - f) / 2.55 + 0.5), 1, 100);
}

int32_t GetFixedPalette(int32_t bits, std::vector<uint32_t>* palette) {
  if (!palette) return kBadFormat;
  palette->clear();
  if (bits == 0) {
    for (uint32_t g = 0; g < 256; ++g) palette->push_back(g << 16 | g << 8 | g);
  } else if (bits == 1) {
    *palette = {0x000000u, 0xFFFFFFu};
  } else if (bits == 8) {
    // The cube takes entries 0 to 215, at r * 36 + g * 6 + b; the greys below fill the table to
    // 256.
    for (uint32_t r = 0; r < 6; ++r)
      for (uint32_t g = 0; g < 6; ++g)
        for (uint32_t b = 0; b < 6; ++b) palette->push_back(r * 51 << 16 | g * 51 << 8 | b * 51);
    // Forty greys between the cube's.
    for (uint32_t i = 1; i <= 40; ++i) {
      const uint32_t g = i * 255 / 41;
      palette->push_back(g << 16 | g << 8 | g);
    }
  } else {
    return kNotSupported;
  }
  return kSuccess;
}

int32_t ConvertDepth(uint8_t* pixels, int32_t count, int32_t bits, int32_t order, const std::vector<uint32_t>* palette) {
  if (!pixels || count < 0 || (bits != 8 && bits != 1)) return kBadFormat;
  const bool indexed = palette && !palette->empty();
  if (indexed && palette->size() > (bits == 8 ? 256u : 2u)) return kBadFormat;
  // Nearest entries by 5 bits a channel, found once per colour met.
  std::vector<int16_t> nearest(indexed ? 32768 : 0, -1);
  auto index = [&](uint32_t r, uint32_t g, uint32_t b) -> uint32_t {
    if (!indexed) {
      const uint32_t y = (r * 299 + g * 587 + b * 114 + 500) / 1000;
      return bits == 8 ? y : y >= 128 ? 1 : 0;
    }
    const size_t key = size_t(r >> 3) << 10 | size_t(g >> 3) << 5 | size_t(b >> 3);
    if (nearest[key] < 0) {
      // Measured from the middle of the 8-wide cell (200 to 207 counts as 204), so the cached
      // entry doesn't depend on which colour came first.
      const int32_t kr = int32_t(r & ~7u) + 4, kg = int32_t(g & ~7u) + 4, kb = int32_t(b & ~7u) + 4;
      int64_t best = INT64_MAX;
      for (size_t i = 0; i < palette->size(); ++i) {
        const uint32_t c = (*palette)[i];
        const int64_t dr = int32_t(c >> 16 & 255) - kr, dg = int32_t(c >> 8 & 255) - kg, db = int32_t(c & 255) - kb;
        const int64_t d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
        if (d < best) best = d, nearest[key] = int16_t(i);
      }
    }
    return uint32_t(nearest[key]);
  };
  uint8_t acc = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Converting in place works because pixel i is read from byte 3 * i on before anything is
    // written at i or i >> 3.
    const uint8_t* p = pixels + size_t(i) * 3;
    const uint32_t r = order == 1 ? p[2] : p[0], g = p[1], b = order == 1 ? p[0] : p[2];
    const uint32_t v = index(r, g, b);
    if (bits == 8) {
      pixels[i] = uint8_t(v);
    } else {
      if (v) acc |= uint8_t(0x80 >> (i & 7));
      // The last byte is written even when partly filled: 10 pixels take 2 bytes, the second using
      // only its top two bits.
      if ((i & 7) == 7 || i + 1 == count) {
        pixels[i >> 3] = acc;
        acc = 0;
      }
    }
  }
  return kSuccess;
}

}  // namespace raster
