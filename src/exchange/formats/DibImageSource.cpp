/*
 * Checks an uncompressed bitmap held in memory and hands out its rows as 0x00RRGGBB words. The
 * constructor only picks up the dimensions; Open does the full check and works out the stride,
 * pixel offset and colour table that GetRows needs. Bands run from the bottom of the image to the
 * top, the order the rows have in memory. EndAsSource drops the colours but keeps the stride, and
 * GetRows reopens only while the stride is 0, so each new reading begins with BeginAsSource.
 */
#include "exchange/formats/DibImageSource.h"

#include <algorithm>
#include "win/LittleEndian.h"

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr int32_t kBadFile = 13032;
constexpr uint32_t kBandBytes = 262144;
// Larger bitmaps than this are refused (the clipboard never hands out more).
constexpr uint64_t kMostPixels = uint64_t(1) << 28;

}  // namespace

TDibImageSource::TDibImageSource(const uint8_t* b, size_t n) : bitmap(b), size(n) {
  // Twelve bytes reach to the end of the height field. Zero or negative dimensions are kept as 0.
  if (bitmap && size >= 12) {
    const int32_t w = int32_t(ReadLe32(bitmap + 4)), h = int32_t(ReadLe32(bitmap + 8));
    width = w > 0 ? uint32_t(w) : 0;
    height = h > 0 ? uint32_t(h) : 0;
  }
}

int32_t TDibImageSource::Open() {
  // Every field that places or sizes something is checked against the bytes there are: the header
  // size, the colour count and the rows come from outside.
  if (!bitmap || size < 40) return kBadFile;
  const uint32_t headerSize = Le16(bitmap);
  const int32_t w = int32_t(ReadLe32(bitmap + 4)), h = int32_t(ReadLe32(bitmap + 8));
  bits = Le16(bitmap + 14);
  if (headerSize < 40 || w <= 0 || h <= 0 || ReadLe32(bitmap + 16) != 0) return kBadFile;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kBadFile;
  if (uint64_t(w) * uint64_t(h) > kMostPixels) return kBadFile;
  width = uint32_t(w);
  height = uint32_t(h);
  colourCount = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
  // A nonzero count in the header replaces the default, even above 8 bits, where the table still
  // pushes the pixels back.
  if (const uint16_t used = Le16(bitmap + 32)) colourCount = used;
  if (bits <= 8 && colourCount > (1u << bits)) colourCount = uint16_t(1u << bits);
  // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, which gives 32 bytes.
  const uint64_t strideBytes = (uint64_t(bits) * width + 31) / 32 * 4;
  const uint64_t table = uint64_t(headerSize) + 4ull * colourCount;
  // The sum is done in 64 bits so that it cannot wrap before the comparison.
  if (table + strideBytes * height > size) return kBadFile;
  stride = uint32_t(strideBytes);
  pixelOffset = size_t(table);
  // Indices past the table give black.
  colours.assign(bits <= 8 ? (1u << bits) : 0, 0);
  for (uint16_t i = 0; i < colourCount && i < colours.size(); ++i) {
    const uint8_t* e = bitmap + headerSize + 4u * i;
    colours[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
  }
  return 0;
}

int32_t TDibImageSource::RowsPerBand() const {
  if (stride == 0) return int32_t(std::max<uint32_t>(height, 1));
  // A stride of 3000 gives 87 rows; a row longer than the band limit still gives one.
  return int32_t(std::max<uint32_t>(1, std::min<uint32_t>(height, kBandBytes / stride)));
}

IntRect TDibImageSource::GetTransferBand() {
  const int32_t h = int32_t(height), n = RowsPerBand();
  return IntRect(0, std::max(0, h - n), int32_t(width), h);
}

int32_t TDibImageSource::NextTransferBand(IntRect& band, const IntRect& current) {
  if (current.top <= 0) return kErrNoMoreBands;
  const int32_t n = RowsPerBand();
  // With 200 rows and 87 per band the bands are 113 to 200, 26 to 113 and 0 to 26.
  band = IntRect(0, std::max(0, current.top - n), int32_t(width), current.top);
  return 0;
}

int16_t TDibImageSource::BeginAsSource(int32_t& err, const IntRect&) {
  err = Open();
  return err == 0;
}

int16_t TDibImageSource::EndAsSource(int32_t& err) {
  colours.clear();
  err = 0;
  return 1;
}

void TDibImageSource::GetPixelFormat(int32_t* colour, int32_t* b) {
  if (colour) *colour = 1;
  if (b) *b = bits;
}

int16_t TDibImageSource::GetRows(const IntRect& r, const PixelBuffer& out, int32_t& err) {
  err = 0;
  if (stride == 0 && Open() != 0) {
    err = kBadFile;
    return 0;
  }
  const IntRect rect = r.Intersect(FullRect());
  const auto colour = [this](uint32_t index) { return index < colours.size() ? colours[index] : 0u; };
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const int32_t outRow = y - r.top;
    if (outRow < 0 || outRow >= out.height) break;
    // Row 0 of the image is the last one in memory.
    const uint8_t* row = bitmap + pixelOffset + size_t(height - 1 - uint32_t(y)) * stride;
    // When the request starts left of the image, the output skips as many pixels and leaves them
    // untouched.
    uint32_t* d = out.RowAddress(outRow) + (rect.left - r.left);
    const int32_t count = std::min(rect.Width(), out.width - (rect.left - r.left));
    for (int32_t i = 0; i < count; ++i) {
      const int32_t x = rect.left + i;
      switch (bits) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        case 1: d[i] = colour(row[x >> 3] >> (7 - (x & 7)) & 1); break;
        case 4: d[i] = colour((x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4); break;
        case 8: d[i] = colour(row[x]); break;
        case 16: {
          const uint16_t v = Le16(row + 2 * x);
          // Stretches 5 bits to 8: 16 becomes 131 and 31 becomes 255.
          const auto c = [](uint32_t f) { return uint32_t(double(f) * 8.225806451612904); };
          d[i] = c(v >> 10 & 31) << 16 | c(v >> 5 & 31) << 8 | c(v & 31);
          break;
        }
        case 24: d[i] = uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]; break;
        default: d[i] = uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x]; break;
      }
    }
  }
  return 1;
}
