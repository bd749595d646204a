/*
 * Handles pixels of ten four-byte types: maps types to and from channel descriptions, converts
 * pixels in place, builds a bitmap block and halves images. The layout table and the type helpers
 * fix which byte holds which channel. ConvertPixels uses the helpers to lift each pixel into a
 * work pixel, change its colour space there and write it back in the destination's byte order.
 * MakeThumbnailBitmap converts some types that way before the toolkit's codec table packs them.
 * The reductions ignore the type and treat the four bytes alike, and their vector and scalar paths
 * have to give the same bytes.
 */
#include "imagekit/core/PixelTypes.h"

#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "imagekit/core/ColorTwist.h"
#include "imagekit/core/TileCodecLink.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/jpeg/VectorLevel.h"

namespace {

// Channel codes in byte order and the byte of the first channel, per type.
struct TypeLayout {
  int32_t count;
  int32_t firstByte;
  int32_t codes[4];
};
// Indexed by pixel type. Channels lie in consecutive bytes from firstByte up to byte 3, so
// firstByte + count is 4 in each row. ColourBytes and PixelTypeAlphaByte spell out the same
// positions by hand and have to change together with this table.
constexpr TypeLayout kLayouts[kPixelTypeCount] = {
    {3, 1, {kChannelRed, kChannelGreen, kChannelBlue, 0}},
    {4, 0, {kChannelAlpha, kChannelRed, kChannelGreen, kChannelBlue}},
    {4, 0, {kChannelRed, kChannelGreen, kChannelBlue, kChannelAlpha}},
    {3, 1, {kChannelY, kChannelC1, kChannelC2, 0}},
    {4, 0, {kChannelAlpha, kChannelY, kChannelC1, kChannelC2}},
    {4, 0, {kChannelY, kChannelC1, kChannelC2, kChannelAlpha}},
    {1, 3, {kChannelMono, 0, 0, 0}},
    {2, 2, {kChannelAlpha, kChannelMono, 0, 0}},
    {2, 2, {kChannelMono, kChannelAlpha, 0, 0}},
    {1, 3, {kChannelAlpha, 0, 0, 0}},
};

enum Space { kRgb, kYcc, kMono, kAlphaOnly };

// Relies on the numbering of the types and checks no range; ConvertPixels rejects other values
// before it calls this.
Space SpaceOf(int32_t t) {
  if (t <= 2) return kRgb;
  if (t <= 5) return kYcc;
  if (t <= 8) return kMono;
  return kAlphaOnly;
}

// Bytes holding the colour channels (three, or one for monochrome) of a type.
int32_t ColourBytes(int32_t t, int32_t out[3]) {
  // Type 9 falls to the default: it has no colour bytes, so ConvertPixels writes just its alpha.
  switch (t) {
    case 0: case 1: case 3: case 4: out[0] = 1; out[1] = 2; out[2] = 3; return 3;
    case 2: case 5: out[0] = 0; out[1] = 1; out[2] = 2; return 3;
    case 6: case 7: out[0] = 3; return 1;
    case 8: out[0] = 2; return 1;
    default: return 0;
  }
}

// Byte where an alpha the destination lacks is left: the byte the type leaves unused.
int32_t DroppedAlphaByte(int32_t t) { return t == 6 ? 2 : 0; }

// The product (first x second) x third of predefined twists.
PColorTwist Composed(int32_t first, int32_t second, int32_t third) {
  PColorTwist a, b, c, ab;
  a.SetPredefined(first);
  b.SetPredefined(second);
  c.SetPredefined(third);
  PColorTwist::Product(ab, a, b);
  PColorTwist r;
  PColorTwist::Product(r, ab, c);
  return r;
}

const PColorTwist& RgbToYcc() {
  // Built on the first call and shared by later ones.
  static const PColorTwist t = Composed(0, 3, 4);
  return t;
}

PColorTwist YccToRgb(bool alphaWeight) {
  static const PColorTwist base = Composed(5, 2, 1);
  PColorTwist t;
  // The settings go on a fresh twist filled from the shared base, because alphaWeight can differ
  // from call to call.
  t.Assign(base);
  t.SetUseOutputTable();
  if (alphaWeight) t.SetAlphaWeight();
  return t;
}

const PColorTwist& RgbToMono() {
  static const PColorTwist t = [] {
    PColorTwist r;
    r.SetPredefined(6);
    return r;
  }();
  return t;
}

}  // namespace

// An out-of-range type answers true, so the range has to be checked first, as ConvertPixels does.
bool PixelTypeHasAlpha(int32_t type) { return !(type == 0 || type == 3 || type == 6); }

// The 0 returned for types 0, 3 and 6 is not an alpha position; ask PixelTypeHasAlpha before using
// the result.
int32_t PixelTypeAlphaByte(int32_t type) {
  switch (type) {
    case 2: case 5: case 8: case 9: return 3;
    case 7: return 2;
    default: return 0;
  }
}

// Alpha counts as a channel: type 0 gives 3 and type 1 gives 4. Out-of-range types give 4 as well.
int32_t PixelTypeChannels(int32_t type) {
  switch (type) {
    case 0: case 3: return 3;
    case 6: case 9: return 1;
    case 7: case 8: return 2;
    default: return 4;
  }
}

void TypeToColorSpace(int32_t type, ColorSpaceDescription& d) {
  d = ColorSpaceDescription{};
  // An unknown type leaves the cleared description with count 0, which ColorSpaceToType turns back
  // into kPixelTypeCount.
  if (type < 0 || type >= kPixelTypeCount) return;
  const TypeLayout& l = kLayouts[type];
  d.count = static_cast<uint16_t>(l.count);
  for (int i = 0; i < l.count; ++i) d.channels[i] = {l.codes[i], 0};
}

// The order of the channels matters, not just the set: alpha, red, green, blue gives type 1, while
// red, green, blue, alpha gives type 2. The flag is not compared.
int32_t ColorSpaceToType(const ColorSpaceDescription& d) {
  // Keeps the loops below inside the four-element channels array.
  if (d.count > 4) return kPixelTypeCount;
  for (int i = 0; i < d.count; ++i)
    if (d.channels[i].value != 0) return kPixelTypeCount;
  for (int32_t t = 0; t < kPixelTypeCount; ++t) {
    const TypeLayout& l = kLayouts[t];
    if (l.count != d.count) continue;
    bool same = true;
    for (int i = 0; i < l.count && same; ++i) same = l.codes[i] == d.channels[i].code;
    if (same) return t;
  }
  return kPixelTypeCount;
}

// The block comes from ToolkitNew and is released with ToolkitDelete, as the pixel buffer's
// destructor does. The components point into pixels, so the pixels have to outlive any use of
// those pointers.
BufferDescription* BuildBufferDescription(int32_t type, uint8_t* pixels, int32_t width) {
  if (type < 0 || type >= kPixelTypeCount) return nullptr;
  auto* d = static_cast<BufferDescription*>(ToolkitNew(sizeof(BufferDescription)));
  if (!d) return nullptr;
  new (d) BufferDescription;
  const TypeLayout& l = kLayouts[type];
  d->count = l.count;
  for (int i = 0; i < l.count; ++i) {
    BufferComponent& c = d->components[i];
    c.channel = l.codes[i];
    c.dataType = 0;
    c.subsampleX = c.subsampleY = 1;
    c.columnStride = 4;
    c.lineStride = width * 4;
    // Channels are interleaved, so each component starts one byte after the one before. For type 8
    // at width 10, mono starts at pixels + 2, alpha at pixels + 3, and lineStride is 40.
    c.data = pixels ? pixels + l.firstByte + i : nullptr;
  }
  return d;
}

// ---------------------------------------------------------------------------------------------

ToolkitPixelBuffer::ToolkitPixelBuffer(uint32_t colour, int32_t w, int32_t h, int32_t t)
    : type(t), width(w), height(h) {
  // A non-positive size, like a failed allocation below, leaves pixels and description null and
  // both ownership flags 0, so users have to test pixels.
  if (w <= 0 || h <= 0) return;
  size_t count = size_t(w) * size_t(h);
  pixels = static_cast<uint8_t*>(ToolkitNew(count * 4));
  if (!pixels) return;
  ownsPixels = 1;
  description = BuildBufferDescription(t, pixels, w);
  ownsDescription = description ? 1 : 0;
  // The colour is copied as it lies in memory, so the channel that receives its low byte depends
  // on the host's byte order and on the pixel type.
  for (size_t i = 0; i < count; ++i) std::memcpy(pixels + i * 4, &colour, 4);
}

ToolkitPixelBuffer::~ToolkitPixelBuffer() {
  if (ownsDescription) ToolkitDelete(description);
  // borrowedPixels overrides ownsPixels: while it is set, the pixels are not freed here.
  if (ownsPixels && !borrowedPixels) ToolkitDelete(pixels);
}

// ---------------------------------------------------------------------------------------------

void ConvertPixels(uint8_t* pixels, int32_t count, int32_t src, int32_t dst) {
  if (!pixels || src < 0 || src >= kPixelTypeCount) return;
  if (dst < 0 || dst >= kPixelTypeCount || src == dst) return;
  const Space ss = SpaceOf(src), ds = SpaceOf(dst);
  const bool srcAlpha = PixelTypeHasAlpha(src), dstAlpha = PixelTypeHasAlpha(dst);
  const int32_t sa = PixelTypeAlphaByte(src), da = PixelTypeAlphaByte(dst);
  int32_t sc[3] = {0, 0, 0}, dc[3] = {0, 0, 0};
  const int32_t sn = ColourBytes(src, sc), dn = ColourBytes(dst, dc);
  // Alpha weighting follows the destination type, which is fixed for the call, so one twist serves
  // the whole loop.
  const PColorTwist yccToRgb = YccToRgb(dstAlpha);

  for (int32_t n = 0; n < count; ++n) {
    uint8_t* p = pixels + size_t(n) * 4;
    // A source without alpha counts as opaque: type 0 to type 1 writes alpha 255.
    uint8_t alpha = srcAlpha ? p[sa] : 255;
    // Colour in a work pixel: channels in bytes 0-2, alpha in byte 3.
    uint8_t w[4] = {0, 0, 0, alpha};
    Space ws = ss;
    // An alpha-only pixel is read as grey, so its byte 3 serves both as the mono value and as the
    // alpha.
    if (ss == kAlphaOnly) {
      w[0] = w[1] = w[2] = p[3];
      ws = kMono;
    } else if (sn == 3) {
      w[0] = p[sc[0]]; w[1] = p[sc[1]]; w[2] = p[sc[2]];
    } else {
      // Mono spread over three bytes is already a grey RGB pixel, so RGB destinations need no
      // twist and the YCC twist can start from it.
      w[0] = w[1] = w[2] = p[sc[0]];
    }
    uint8_t mono = w[0];
    switch (ds) {
      case kRgb:
        if (ws == kYcc) yccToRgb.ApplyCompressed(w, 1);
        break;
      case kYcc:
        if (ws != kYcc) RgbToYcc().ApplyExpanded(w, 1);
        break;
      case kMono:
        // YCC reaches mono in two steps, through RGB. Mono and alpha-only sources skip both,
        // because ws is kMono for them.
        if (ws == kYcc) yccToRgb.ApplyCompressed(w, 1);
        if (ws != kMono) RgbToMono().ApplyCompressed(w, 1);
        mono = w[0];
        break;
      case kAlphaOnly:
        // A mono source gives its grey value as the new alpha, and for types 7 and 8 this replaces
        // their own alpha. A colour source passes on its alpha, or 255 if it has none.
        if (ss == kMono) alpha = mono;
        break;
    }
    // Starting from the source bytes means that bytes the destination type does not use keep their
    // old content unless changed below.
    uint8_t out[4] = {p[0], p[1], p[2], p[3]};
    if (srcAlpha && !dstAlpha) {
      // The alpha stays in memory, in byte 0 for types 0 and 3 and byte 2 for type 6, but a later
      // conversion from those types does not read it and takes 255.
      out[DroppedAlphaByte(dst)] = alpha;
    } else if (srcAlpha && dstAlpha && sa != da && PixelTypeChannels(dst) == 2) {
      // This has to precede the colour writes. From type 8 to type 7 the old alpha byte 3 is also
      // the new mono byte, and clearing it afterwards would erase the mono value.
      out[sa] = 0;  // two-channel types: the vacated alpha byte
    }
    if (dn == 3) {
      out[dc[0]] = w[0]; out[dc[1]] = w[1]; out[dc[2]] = w[2];
    } else if (dn == 1) {
      out[dc[0]] = mono;
    }
    if (dstAlpha) out[da] = alpha;
    std::memcpy(p, out, 4);
  }
}

bool IsSingleColour(const uint8_t* pixels, int32_t width, int32_t height, uint32_t* first) {
  int64_t count = int64_t(width) * height;
  if (count <= 0 || !pixels) {
    // An empty image counts as a single colour, and its first pixel is reported as 0.
    if (first) *first = 0;
    return true;
  }
  if (first) std::memcpy(first, pixels, 4);
  for (int64_t i = 1; i < count; ++i) {
    const uint8_t* p = pixels + i * 4;
    if (p[1] != pixels[1] || p[2] != pixels[2] || p[3] != pixels[3]) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

namespace {
// Writing byte by byte gives little-endian fields on any host and needs no alignment.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8);
}
}  // namespace

bool MakeThumbnailBitmap(uint8_t* pixels, int32_t type, int32_t width, int32_t height,
                         ThumbnailBitmap* result) {
  if (!result || !pixels || width <= 0 || height <= 0 || type < 0 || type >= kPixelTypeCount)
    return false;
  if (!gToolkitContext || !gToolkitContext->GetCodecTable()) return false;
  const int64_t count = int64_t(width) * height;
  // Keeps the int32_t casts below in range. In the worst case, one pixel per row, padding makes
  // each row 4 bytes, so 2^28 rows take 2^30 bytes plus the header.
  if (count > (int64_t(1) << 28)) return false;
  if (type == 3 || type == 5) {
    // The conversion is done in place, so the caller's pixels stay changed even when a later step
    // fails.
    ConvertPixels(pixels, int32_t(count), type, 0);
    type = 0;
  }
  int32_t channels = 3;
  if (PixelTypeChannels(type) <= 2) {
    if (type == 8) {
      // Moves mono from byte 2 to byte 3, where types 6, 7 and 9 hold their value.
      ConvertPixels(pixels, int32_t(count), 8, 7);
      type = 7;
    }
    channels = 1;
  }
  uint8_t* packed = nullptr;
  int32_t packedLength = 0;
  // The copy loop below reads rows of width * channels bytes without padding, so a packed length
  // shorter than that is refused.
  if (!ToolkitCodecPack(gToolkitContext->GetCodecTable(), pixels, width, height, channels, type == 2,
                        &packed, &packedLength) ||
      !packed || packedLength < count * channels)
    return false;

  const int32_t bits = channels == 1 ? 8 : 24;
  // Bitmap rows are padded to a multiple of 4 bytes: at width 5, a 24-bit row grows from 15 to 16
  // bytes and an 8-bit row from 5 to 8.
  const int64_t rowBytes = ((int64_t(width) * channels) + 3) & ~int64_t(3);
  const int64_t dataSize = rowBytes * height;
  // Two leading 32-bit words and the 40-byte bitmap header make 48; the 8-bit form adds 256
  // palette entries of 4 bytes, 48 + 1024 = 1072.
  const int64_t header = channels == 1 ? 1072 : 48;
  auto* block = static_cast<uint8_t*>(ToolkitNew(size_t(dataSize + header)));
  if (!block) return false;
  Put32(block, 0xFFFFFFFFu);
  Put32(block + 4, 8);
  uint8_t* bih = block + 8;
  Put32(bih, 40);
  Put32(bih + 4, uint32_t(width));
  Put32(bih + 8, uint32_t(height));
  Put16(bih + 12, 1);
  Put16(bih + 14, uint16_t(bits));
  Put32(bih + 16, 0);
  Put32(bih + 20, uint32_t(dataSize));
  // Horizontal and vertical resolution in pixels per metre, about 74 per inch.
  Put32(bih + 24, 2925);
  Put32(bih + 28, 2925);
  Put32(bih + 32, 0);
  Put32(bih + 36, 0);
  uint8_t* rows = bih + 40;
  if (channels == 1) {
    // Palette entry i is grey level i, so the packed mono values serve as indices unchanged.
    for (int i = 0; i < 256; ++i) {
      rows[i * 4] = rows[i * 4 + 1] = rows[i * 4 + 2] = uint8_t(i);
      rows[i * 4 + 3] = 0;
    }
    rows += 1024;
  }
  for (int32_t y = 0; y < height; ++y) {
    // A positive height in the header means that the bottom row is stored first: at height 3,
    // source row 0 goes to stored row 2.
    uint8_t* row = rows + rowBytes * (height - 1 - y);
    const uint8_t* src = packed + int64_t(y) * width * channels;
    if (channels == 1) {
      std::memcpy(row, src, size_t(width));
    } else {
      for (int32_t x = 0; x < width; ++x) {
        // Bitmap pixels are stored blue, green, red, so the first and third packed bytes change
        // places.
        row[x * 3] = src[x * 3 + 2];
        row[x * 3 + 1] = src[x * 3 + 1];
        row[x * 3 + 2] = src[x * 3];
      }
    }
  }
  // The result is filled in only after the last step that can fail, so a false return leaves it as
  // it was.
  result->size = int32_t(dataSize + header);
  result->marker = -1;
  result->block = block;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reductions: each byte lane computed independently, as the packed-integer code does.

namespace {
inline const uint8_t* Px(const uint8_t* s, int32_t w, int32_t x, int32_t y) {
  return s + (size_t(y) * size_t(w) + size_t(x)) * 4;
}
// The shift drops the fraction: 1, 2, 2, 2 give 7 >> 2 = 1. BoxRow's vector path has to truncate
// in the same way.
inline void Box(const uint8_t* s, int32_t w, int32_t x, int32_t y, uint8_t* d) {
  const uint8_t* a = Px(s, w, 2 * x, 2 * y);
  const uint8_t* b = a + size_t(w) * 4;
  for (int k = 0; k < 4; ++k) d[k] = uint8_t((a[k] + a[k + 4] + b[k] + b[k + 4]) >> 2);
}
}  // namespace

namespace {
// Output pixels 0 .. dw - 1 of row y by 2 x 2 means (row receives them).
void BoxRow(const uint8_t* s, int32_t sw, int32_t y, int32_t dw, uint8_t* row) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const uint8_t* a = Px(s, sw, 0, 2 * y);
  const uint8_t* b = a + size_t(sw) * 4;
  // A step makes two output pixels, so its loads end at column 2x + 3, which is at most 2 * dw - 1
  // and inside the row. An odd last pixel is left to Box.
  for (; x + 1 < dw; x += 2) {
    // Columns 2x .. 2x + 3 of both rows: pixel x from the first two, x + 1 from the last two.
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + size_t(2 * x) * 4));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + size_t(2 * x) * 4));
    const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
    const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
    // lo holds columns 2x and 2x + 1, hi the next two. Regrouping puts the left columns of both
    // output pixels in one register and the right columns in the other, so one addition completes
    // both sums.
    const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
    const __m128i mean = _mm_srli_epi16(sum, 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + size_t(x) * 4), _mm_packus_epi16(mean, mean));
  }
#endif
  for (; x < dw; ++x) Box(s, sw, x, y, row + size_t(x) * 4);
}
}  // namespace

void ReduceBox2x2(const uint8_t* s, int32_t sw, int32_t sh, uint8_t* d, int32_t stride) {
  // An odd last column or row is left out: 5 x 5 becomes 2 x 2.
  const int32_t dw = sw / 2, dh = sh / 2;
  for (int32_t y = 0; y < dh; ++y) BoxRow(s, sw, y, dw, d + size_t(y) * stride * 4);
}

namespace {
// One output pixel of the 4 x 4 filter from rows r0..r3 at its left column (2x - 1).
inline void Filter4x4(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, uint8_t* o) {
  for (int k = 0; k < 4; ++k) {
    // S sums the four centre pixels, E the eight edge pixels and K the four corners. Their weights
    // 1, 1/2 and 1/4 are the products of the axis weights 1 2 2 1, divided by 4.
    const uint32_t S = r1[4 + k] + r1[8 + k] + r2[4 + k] + r2[8 + k];
    const uint32_t E = r0[4 + k] + r0[8 + k] + r3[4 + k] + r3[8 + k] + r1[k] + r2[k] + r1[12 + k] + r2[12 + k];
    const uint32_t K = r0[k] + r0[12 + k] + r3[k] + r3[12 + k];
    // 16-bit lanes: o <= 2295 and 25 * o <= 57375 stay below 65536.
    const uint32_t o16 = (S + (E >> 1) + (K >> 2)) & 0xFFFF;
    // The weights add up to 4 + 4 + 1 = 9, and 1/16 + 25/512 is close to 1/9. A flat 255 gives o16
    // = 2295 and 143 + 112 = 255; a flat 100 gives 900 and 56 + 43 = 99, since both shifts
    // truncate. The vector versions repeat these two shifts to get equal results.
    const uint32_t r = (o16 >> 4) + (((25 * o16) & 0xFFFF) >> 9);
    o[k] = uint8_t(r > 255 ? 255 : r);
  }
}

#if defined(__SSE2__)
// The same for the output pixels x0 .. x1 - 1 of a row, in 16-bit lanes (same results).
void Filter4x4Row(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, int32_t x0,
                  int32_t x1, uint8_t* o) {
  const __m128i zero = _mm_setzero_si128(), k25 = _mm_set1_epi16(25);
  for (int32_t x = x0; x < x1; ++x) {
    const size_t at = size_t(2 * x - 1) * 4;
    auto load = [&](const uint8_t* r, __m128i& lo, __m128i& hi) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + at));
      lo = _mm_unpacklo_epi8(v, zero);  // columns 2x - 1, 2x
      hi = _mm_unpackhi_epi8(v, zero);  // columns 2x + 1, 2x + 2
    };
    __m128i a0, b0, a1, b1, a2, b2, a3, b3;
    load(r0, a0, b0);
    load(r1, a1, b1);
    load(r2, a2, b2);
    load(r3, a3, b3);
    // Outer columns (2x - 1, 2x + 2) in the low half, inner (2x, 2x + 1) in the high half.
    const __m128i mid = _mm_add_epi16(_mm_add_epi16(a1, a2), _mm_shuffle_epi32(_mm_add_epi16(b1, b2), 0x4E));
    // 0x4E swaps the 64-bit halves, which lines up column 2x + 2 with 2x - 1 and column 2x + 1
    // with 2x.
    const __m128i rim = _mm_add_epi16(_mm_add_epi16(a0, a3), _mm_shuffle_epi32(_mm_add_epi16(b0, b3), 0x4E));
    // From here only the low four lanes count; the high ones hold leftovers that the 4-byte copy
    // at the end drops.
    const __m128i S = _mm_unpackhi_epi64(mid, mid);
    const __m128i E = _mm_add_epi16(_mm_unpackhi_epi64(rim, rim), mid);
    const __m128i K = rim;
    const __m128i o16 = _mm_add_epi16(_mm_add_epi16(S, _mm_srli_epi16(E, 1)), _mm_srli_epi16(K, 2));
    const __m128i r = _mm_add_epi16(_mm_srli_epi16(o16, 4), _mm_srli_epi16(_mm_mullo_epi16(o16, k25), 9));
    const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(r, r));
    std::memcpy(o + size_t(x) * 4, &packed, 4);
  }
}

// Output pixels x0, x0 + 2, ... in pairs (x, x + 1) while columns up to 2x + 4 lie in the row;
// answers the first pixel not done. Each column's vertical sums are taken once for both pixels.
int32_t Filter4x4Pairs(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, const uint8_t* r3, int32_t x0,
                       int32_t x1, uint8_t* o) {
  const __m128i zero = _mm_setzero_si128(), k25 = _mm_set1_epi16(25);
  int32_t x = x0;
  // At most one pixel before x1 is left over, and Filter4x4Row takes it.
  for (; x + 1 < x1; x += 2) {
    const size_t at = size_t(2 * x - 1) * 4;
    // Columns 2x - 1 .. 2x + 2 (left) and 2x + 1 .. 2x + 4 (right) of each row, 16 bits a channel.
    auto half = [&](const uint8_t* r, size_t off, __m128i& lo, __m128i& hi) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + off));
      lo = _mm_unpacklo_epi8(v, zero);
      hi = _mm_unpackhi_epi8(v, zero);
    };
    __m128i l0, h0, l1, h1, l2, h2, l3, h3, m0, n0, m1, n1, m2, n2, m3, n3;
    half(r0, at, l0, h0);
    half(r1, at, l1, h1);
    half(r2, at, l2, h2);
    half(r3, at, l3, h3);
    // Eight bytes are two source columns, which is one output pixel to the right.
    half(r0, at + 8, m0, n0);
    half(r1, at + 8, m1, n1);
    half(r2, at + 8, m2, n2);
    half(r3, at + 8, m3, n3);
    // Inner (rows 1 + 2) and outer (rows 0 + 3) sums: [2x-1, 2x] [2x+1, 2x+2] [2x+1, 2x+2] [2x+3, 2x+4].
    const __m128i il = _mm_add_epi16(l1, l2), ih = _mm_add_epi16(h1, h2);
    const __m128i im = _mm_add_epi16(m1, m2), in = _mm_add_epi16(n1, n2);
    const __m128i ol = _mm_add_epi16(l0, l3), oh = _mm_add_epi16(h0, h3);
    const __m128i om = _mm_add_epi16(m0, m3), on = _mm_add_epi16(n0, n3);
    // Per pixel pair: columns a = 2x - 1, b = 2x, c = 2x + 1, d = 2x + 2 (and two further).
    const __m128i ia = _mm_unpacklo_epi64(il, im), ib = _mm_unpackhi_epi64(il, im);
    const __m128i ic = _mm_unpacklo_epi64(ih, in), id = _mm_unpackhi_epi64(ih, in);
    const __m128i oa = _mm_unpacklo_epi64(ol, om), ob = _mm_unpackhi_epi64(ol, om);
    const __m128i oc = _mm_unpacklo_epi64(oh, on), od = _mm_unpackhi_epi64(oh, on);
    const __m128i S = _mm_add_epi16(ib, ic);
    const __m128i E = _mm_add_epi16(_mm_add_epi16(ob, oc), _mm_add_epi16(ia, id));
    const __m128i K = _mm_add_epi16(oa, od);
    const __m128i o16 = _mm_add_epi16(_mm_add_epi16(S, _mm_srli_epi16(E, 1)), _mm_srli_epi16(K, 2));
    const __m128i r = _mm_add_epi16(_mm_srli_epi16(o16, 4), _mm_srli_epi16(_mm_mullo_epi16(o16, k25), 9));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + size_t(x) * 4), _mm_packus_epi16(r, r));
  }
  return x;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The unpacks work within each 128-bit lane, so of the eight pixels loaded lo gets 0, 1, 4, 5 and
// hi gets 2, 3, 6, 7. Reached only through Filter4x4Quads, after the processor check in Reduce4x4.
__attribute__((target("avx2"))) inline void Half256(const uint8_t* r, size_t off, __m256i& lo, __m256i& hi) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + off));
  lo = _mm256_unpacklo_epi8(v, _mm256_setzero_si256());
  hi = _mm256_unpackhi_epi8(v, _mm256_setzero_si256());
}

// Two pixels' bytes at off, 16 bits each.
__attribute__((target("avx2"))) inline __m128i Tail2(const uint8_t* r, size_t off) {
  // Loads 8 bytes rather than 16, so the last group of a row does not read beyond the two columns
  // it needs.
  return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + off)));
}

// The same four output pixels at a time (x, x + 1 in the low lane, x + 2, x + 3 in the high one).
__attribute__((target("avx2"))) int32_t Filter4x4Quads(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                                                      const uint8_t* r3, int32_t x0, int32_t x1, uint8_t* o) {
  const __m256i k25 = _mm256_set1_epi16(25);
  int32_t x = x0;
  // Four output pixels use columns 2x - 1 to 2x + 8; with x1 equal to the caller's inner, the last
  // of them still lies in the row.
  for (; x + 3 < x1; x += 4) {
    const size_t at = size_t(2 * x - 1) * 4;
    // Columns 2x - 1 .. 2x + 6 of each row (low halves: 2x - 1, 2x | 2x + 3, 2x + 4; high halves:
    // 2x + 1, 2x + 2 | 2x + 5, 2x + 6) and the two columns after them.
    __m256i l0, h0, l1, h1, l2, h2, l3, h3;
    Half256(r0, at, l0, h0);
    Half256(r1, at, l1, h1);
    Half256(r2, at, l2, h2);
    Half256(r3, at, l3, h3);
    const __m128i ti = _mm_add_epi16(Tail2(r1, at + 32), Tail2(r2, at + 32));
    const __m128i to = _mm_add_epi16(Tail2(r0, at + 32), Tail2(r3, at + 32));
    const __m256i il = _mm256_add_epi16(l1, l2), ih = _mm256_add_epi16(h1, h2);
    const __m256i ol = _mm256_add_epi16(l0, l3), oh = _mm256_add_epi16(h0, h3);
    // The same sums from column 2x + 1 on: the high halves, then the low halves' upper lane
    // beside the two columns after.
    const __m256i im = ih, in = _mm256_permute2x128_si256(il, _mm256_castsi128_si256(ti), 0x21);
    // Selector 0x21 joins the upper lane of the first operand (columns 2x + 3, 2x + 4) to the
    // lower lane of the second (2x + 7, 2x + 8). The cast leaves its upper lane undefined, and
    // that lane is not selected.
    const __m256i om = oh, on = _mm256_permute2x128_si256(ol, _mm256_castsi128_si256(to), 0x21);
    const __m256i ia = _mm256_unpacklo_epi64(il, im), ib = _mm256_unpackhi_epi64(il, im);
    const __m256i ic = _mm256_unpacklo_epi64(ih, in), id = _mm256_unpackhi_epi64(ih, in);
    const __m256i oa = _mm256_unpacklo_epi64(ol, om), ob = _mm256_unpackhi_epi64(ol, om);
    const __m256i oc = _mm256_unpacklo_epi64(oh, on), od = _mm256_unpackhi_epi64(oh, on);
    const __m256i S = _mm256_add_epi16(ib, ic);
    const __m256i E = _mm256_add_epi16(_mm256_add_epi16(ob, oc), _mm256_add_epi16(ia, id));
    const __m256i K = _mm256_add_epi16(oa, od);
    const __m256i o16 = _mm256_add_epi16(_mm256_add_epi16(S, _mm256_srli_epi16(E, 1)), _mm256_srli_epi16(K, 2));
    // 25 * o16 can exceed 32767, so the shift has to be the logical one; an arithmetic shift would
    // take the product as negative.
    const __m256i r =
        _mm256_add_epi16(_mm256_srli_epi16(o16, 4), _mm256_srli_epi16(_mm256_mullo_epi16(o16, k25), 9));
    // The pack leaves pixels x, x + 1 in 64-bit quarter 0 and x + 2, x + 3 in quarter 2; 0x08
    // brings the two together in the low 16 bytes.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, r), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + size_t(x) * 4), _mm256_castsi256_si128(packed));
  }
  return x;
}
#endif
}  // namespace

void Reduce4x4(const uint8_t* s, int32_t sw, int32_t sh, uint8_t* d, int32_t stride) {
  const int32_t dw = sw / 2, dh = sh / 2;
  // Output columns 1 .. last - 1 filter 4 x 4 (and the last one too when the width is odd); the
  // first and last rows and columns average 2 x 2.
  const int32_t inner = (sw & 1) ? dw : dw - 1;
#if defined(__x86_64__) || defined(__i386__)
  // Decided once, on the first call, so a vector level changed later has no effect here.
  static const bool avx2 = VectorLevelAllows(VectorLevel::kAvx2) && __builtin_cpu_supports("avx2");
#endif
  for (int32_t y = 0; y < dh; ++y) {
    uint8_t* row = d + size_t(y) * stride * 4;
    // Row 0 would need source row -1, and at an even height the last row would need row sh. An odd
    // height uses the 2 x 2 mean there too.
    if (y == 0 || y == dh - 1) {
      BoxRow(s, sw, y, dw, row);
      continue;
    }
    // Rows 2y-1 .. 2y+2, columns 2x-1 .. 2x+2: weights 1 2 2 1 along each axis.
    const uint8_t* r0 = Px(s, sw, 0, 2 * y - 1);
    const uint8_t* r1 = r0 + size_t(sw) * 4;
    const uint8_t* r2 = r1 + size_t(sw) * 4;
    const uint8_t* r3 = r2 + size_t(sw) * 4;
    if (dw > 0) Box(s, sw, 0, y, row);
    int32_t x = 1;
#if defined(__SSE2__)
    // A 16-byte load at column 2x - 1 stays inside the row for these columns.
    if (inner > 1) {
      x = 1;
#if defined(__x86_64__) || defined(__i386__)
      // Each stage starts at the first pixel the one before left undone. At width 17 inner is 8:
      // the quads do 1 to 4, the pairs 5 and 6, and Filter4x4Row does 7.
      if (avx2) x = Filter4x4Quads(r0, r1, r2, r3, x, inner, row);
#endif
      x = Filter4x4Pairs(r0, r1, r2, r3, x, inner, row);
      Filter4x4Row(r0, r1, r2, r3, x, inner, row);
      x = inner;
    }
#endif
    // Does the work in builds without SSE2; after the vector stages x already equals inner.
    for (; x < inner; ++x) {
      const size_t at = size_t(2 * x - 1) * 4;
      Filter4x4(r0 + at, r1 + at, r2 + at, r3 + at, row + size_t(x) * 4);
    }
    // Takes the last column at an even width. At width 16 inner is 7, and pixel 7 averages columns
    // 14 and 15, since the filter would need column 16.
    for (; x < dw; ++x) Box(s, sw, x, y, row + size_t(x) * 4);
  }
}

// Centres each output pixel on source pixel (2x, 2y) and gives that pixel half the weight. The
// first row and column leave out the direction in which a neighbour would lie outside the image,
// and the corner pixel is copied.
void ReduceCross(const uint8_t* s, int32_t sw, int32_t sh, uint8_t* d, int32_t stride) {
  const int32_t dw = sw / 2, dh = sh / 2;
  for (int32_t y = 0; y < dh; ++y) {
    for (int32_t x = 0; x < dw; ++x) {
      uint8_t* o = d + (size_t(y) * stride + x) * 4;
      const int32_t cx = 2 * x, cy = 2 * y;
      const uint8_t* c = Px(s, sw, cx, cy);
      for (int k = 0; k < 4; ++k) {
        int32_t r;
        if (x == 0 && y == 0) {
          r = c[k];
        } else if (y == 0) {
          r = (2 * c[k] + Px(s, sw, cx - 1, cy)[k] + Px(s, sw, cx + 1, cy)[k]) >> 2;
        } else if (x == 0) {
          r = (2 * c[k] + Px(s, sw, cx, cy - 1)[k] + Px(s, sw, cx, cy + 1)[k]) >> 2;
        } else {
          // The weights 4 + 1 + 1 + 1 + 1 match the shift by 3: centre 100 with neighbours 50, 50,
          // 60, 60 gives 620 >> 3 = 77.
          r = (4 * c[k] + Px(s, sw, cx - 1, cy)[k] + Px(s, sw, cx + 1, cy)[k] +
               Px(s, sw, cx, cy - 1)[k] + Px(s, sw, cx, cy + 1)[k]) >> 3;
        }
        o[k] = uint8_t(r < 0 ? 0 : (r > 255 ? 255 : r));
      }
    }
  }
}
