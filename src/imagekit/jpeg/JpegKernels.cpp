/*
 * Converts rows of interleaved 3- or 4-byte pixels to luma and chroma planes, loads sample blocks
 * centred on zero, and interleaves planes back into pixels. The portable functions define the
 * results; the vector ones work on 16 pixels at a time and hand the rest of a row to their
 * portable counterparts, so a change to a formula or a rounding must be made in both. Two tables
 * of function pointers gather the forms, and the accessors at the end pick one by a processor
 * check made once. Beyond that choice the functions share no mutable state.
 */
#include "imagekit/jpeg/JpegKernels.h"
#include "imagekit/jpeg/VectorLevel.h"

#include <cstring>

#include "imagekit/jpeg/JpegSimd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards the intrinsics, the vector functions and their table; elsewhere JpegKernelsVector answers
// null and the portable table is used.
#define JPEG_X86 1
#endif

namespace {

inline uint8_t Sat8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// 8-bit fixed point. The Y weights add up to 256, so white stays 255. The chroma weights add up to
// -1 and 32896 is 128 * 256 + 128, the centre plus half a unit; the sums stay in 256..65281, so no
// saturation is needed. A grey of 200 gives (32896 - 200) >> 8 = 127, while one of 128 or less
// gives 128. The plane a is touched only when n is 4 and may be null otherwise.
void RgbToYccPortable(const uint8_t* s, int n, int count, uint8_t* y, uint8_t* cb, uint8_t* cr, uint8_t* a) {
  const int inv = n == 4 ? 255 : 0;
  for (int i = 0; i < count; ++i, s += n) {
    int r = s[0] ^ inv, g = s[1] ^ inv, b = s[2] ^ inv;  // 255 - v for 4 channels
    y[i] = uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
    cb[i] = uint8_t((-43 * r - 85 * g + 127 * b + 32896) >> 8);
    cr[i] = uint8_t((127 * r - 107 * g - 21 * b + 32896) >> 8);
    if (n == 4) a[i] = s[3];
  }
}

// 15-bit fixed point: the Y weights add up to 32768 and 16384 is the rounding half. In the two
// chroma formulas below, 4210688 is 128 * 32768 + 16384 and the weights add up to -1, so every
// grey gives exactly 128, unlike the 8-bit formulas. These must agree with the constants passed to
// PairTerm.
inline uint8_t VecY(int r, int g, int b) { return Sat8((9797 * r + 19235 * g + 3736 * b + 16384) >> 15); }
inline uint8_t VecCb(int r, int g, int b) { return Sat8((-5538 * r - 10846 * g + 16383 * b + 4210688) >> 15); }
inline uint8_t VecCr(int r, int g, int b) { return Sat8((16383 * r - 13730 * g - 2654 * b + 4210688) >> 15); }

// Takes two pixels of each row per step, so an odd count would read and write one pixel past the
// end. Chroma is rounded for each pixel first and averaged afterwards; the vector form keeps that
// order, as averaging the unrounded terms could give other bytes.
void RgbToYcc22Portable(const uint8_t* r0, const uint8_t* r1, int count, uint8_t* y0, uint8_t* y1, uint8_t* cb,
                        uint8_t* cr) {
  for (int x = 0; x < count; x += 2) {
    // The square's upper left, upper right, lower left and lower right pixels; yy follows the same
    // order.
    const uint8_t* p[4] = {r0 + 3 * x, r0 + 3 * x + 3, r1 + 3 * x, r1 + 3 * x + 3};
    int sb = 0, sr = 0;
    uint8_t yy[4];
    for (int i = 0; i < 4; ++i) {
      int r = p[i][0], g = p[i][1], b = p[i][2];
      yy[i] = VecY(r, g, b);
      sb += VecCb(r, g, b);
      sr += VecCr(r, g, b);
    }
    y0[x] = yy[0];
    y0[x + 1] = yy[1];
    y1[x] = yy[2];
    y1[x + 1] = yy[3];
    // A mean rounded with halves upwards: 128, 128, 129 and 129 add up to 514, and (514 + 2) >> 2
    // is 129.
    cb[x / 2] = uint8_t((sb + 2) >> 2);
    cr[x / 2] = uint8_t((sr + 2) >> 2);
  }
}

// Here chroma is rounded once for the whole square. Each of the four terms carries 32896, together
// 128 * 1024 + 512, so the shift by 10 (8 bits of scale, 2 for the mean) already rounds to
// nearest. The largest sum, 4 * 65281, still gives 255. As above, count has to be even.
void RgbaToYcc22Portable(const uint8_t* r0, const uint8_t* r1, int count, uint8_t* y0, uint8_t* y1, uint8_t* a0,
                         uint8_t* a1, uint8_t* cb, uint8_t* cr) {
  for (int x = 0; x < count; x += 2) {
    const uint8_t* p[4] = {r0 + 4 * x, r0 + 4 * x + 4, r1 + 4 * x, r1 + 4 * x + 4};
    uint8_t* yo[4] = {y0 + x, y0 + x + 1, y1 + x, y1 + x + 1};
    uint8_t* ao[4] = {a0 + x, a0 + x + 1, a1 + x, a1 + x + 1};
    int sb = 0, sr = 0;
    for (int i = 0; i < 4; ++i) {
      int r = 255 - p[i][0], g = 255 - p[i][1], b = 255 - p[i][2];
      *yo[i] = uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
      sb += 127 * b - 43 * r - 85 * g + 32896;
      sr += 127 * r - 107 * g - 21 * b + 32896;
      *ao[i] = p[i][3];
    }
    cb[x / 2] = uint8_t(sb >> 10);
    cr[x / 2] = uint8_t(sr >> 10);
  }
}

// Moves samples from 0..255 to -128..127. Rows lie stride bytes apart in the source but are packed
// eight to a row in blk.
void LoadBlockPortable(const uint8_t* p, int stride, int16_t* blk) {
  for (int y = 0; y < 8; ++y, p += stride)
    for (int x = 0; x < 8; ++x) blk[y * 8 + x] = int16_t(p[x] - 128);
}

// The presence of a selects the pixel size: null writes 3 bytes for each pixel, otherwise 4, and o
// must have room for count of them.
void InterleavePortable(const uint8_t* r, const uint8_t* g, const uint8_t* b, const uint8_t* a, int count,
                        uint8_t* o) {
  if (a) {
    for (int i = 0; i < count; ++i, o += 4) {
      o[0] = r[i];
      o[1] = g[i];
      o[2] = b[i];
      o[3] = a[i];
    }
    return;
  }
  for (int i = 0; i < count; ++i, o += 3) {
    o[0] = r[i];
    o[1] = g[i];
    o[2] = b[i];
  }
}

// The entries are positional, so they must follow the member order of JpegKernels.
const JpegKernels kPortable = {"portable", RgbToYccPortable, RgbToYcc22Portable, RgbaToYcc22Portable,
                               LoadBlockPortable, InterleavePortable};

#if defined(JPEG_X86)

// Lets single functions use these instructions without the whole file being built for them. Such a
// function may run only after the processor check in JpegKernelsVector.
#define SSSE3 __attribute__((target("ssse3")))

using jpeg_simd::Split3;
using jpeg_simd::Split4;


// The scalar formulas on eight 16-bit lanes: every sum lies in 0..65535, so 16-bit wrapping
// arithmetic gives it exactly.
SSSE3 inline void Ycc8(__m128i r, __m128i g, __m128i b, __m128i& y, __m128i& cb, __m128i& cr) {
  // 32896 does not fit a signed 16-bit lane; the cast keeps its bit pattern, which is all that
  // wrapping addition needs.
  const __m128i k128 = _mm_set1_epi16(128), k32896 = _mm_set1_epi16(int16_t(32896));
  // The sum reaches 256 * 255 + 128 = 65408, so the shift has to be the logical one: an arithmetic
  // shift would take sums above 32767 for negative numbers.
  y = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(77)),
                                                 _mm_mullo_epi16(g, _mm_set1_epi16(150))),
                                   _mm_add_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(29)), k128)),
                     8);
  // The difference may wrap below zero before the offset brings it back. With r = g = 255 and b =
  // 0 it is -32640, held as 32896; adding 32896 wraps to 256, and the shift gives 1 as in the
  // scalar form.
  cb = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(127)),
                                                  _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(43)),
                                                                _mm_mullo_epi16(g, _mm_set1_epi16(85)))),
                                    k32896),
                      8);
  cr = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(127)),
                                                  _mm_add_epi16(_mm_mullo_epi16(g, _mm_set1_epi16(107)),
                                                                _mm_mullo_epi16(b, _mm_set1_epi16(21)))),
                                    k32896),
                      8);
}

// Widens sixteen pixels to two halves of eight 16-bit lanes, converts each and packs them back in
// pixel order. The values are at most 255 already, so the saturating pack changes none. Each
// output gets exactly 16 bytes, unaligned.
SSSE3 void Ycc16(__m128i r, __m128i g, __m128i b, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const __m128i z = _mm_setzero_si128();
  __m128i y0, y1, cb0, cb1, cr0, cr1;
  Ycc8(_mm_unpacklo_epi8(r, z), _mm_unpacklo_epi8(g, z), _mm_unpacklo_epi8(b, z), y0, cb0, cr0);
  Ycc8(_mm_unpackhi_epi8(r, z), _mm_unpackhi_epi8(g, z), _mm_unpackhi_epi8(b, z), y1, cb1, cr1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y), _mm_packus_epi16(y0, y1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cb), _mm_packus_epi16(cb0, cb1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cr), _mm_packus_epi16(cr0, cr1));
}

// Any n other than 3 is handled as 4 channels, and a must then be a real plane.
SSSE3 void RgbToYccVector(const uint8_t* s, int n, int count, uint8_t* y, uint8_t* cb, uint8_t* cr, uint8_t* a) {
  int i = 0;
  if (n == 3) {
    // The source pointer itself moves while the planes are indexed by i, which is why the tail
    // call below passes s as it is but offsets the planes.
    for (; i + 16 <= count; i += 16, s += 48) {
      __m128i r, g, b;
      Split3(s, r, g, b);
      Ycc16(r, g, b, y + i, cb + i, cr + i);
    }
  } else {
    const __m128i ones = _mm_set1_epi8(-1);
    for (; i + 16 <= count; i += 16, s += 64) {
      __m128i r, g, b, al;
      Split4(s, r, g, b, al);
      Ycc16(_mm_xor_si128(r, ones), _mm_xor_si128(g, ones), _mm_xor_si128(b, ones), y + i, cb + i, cr + i);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), al);
    }
  }
  // The last count % 16 pixels: of 37, two rounds convert 32 and this call the other 5. The test
  // on a keeps a null plane null instead of offsetting it.
  if (i < count) RgbToYccPortable(s, n, count - i, y + i, cb + i, cr + i, a ? a + i : nullptr);
}

// One vector-formula value of eight pixels: (c0 R + c1 G + c2 B + k) >> 15, saturated to 0..255 in 16-bit lanes.
SSSE3 inline __m128i VecTerm(__m128i r, __m128i g, __m128i b, int16_t c0, int16_t c1, int16_t c2, int32_t k) {
  const __m128i crg = _mm_set1_epi32(int32_t(uint16_t(c0)) | int32_t(uint32_t(uint16_t(c1)) << 16));
  const __m128i cb = _mm_set1_epi32(int32_t(uint16_t(c2)));
  const __m128i kk = _mm_set1_epi32(k);
  __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r, g), crg), _mm_madd_epi16(_mm_unpacklo_epi16(b, b), cb));
  __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r, g), crg), _mm_madd_epi16(_mm_unpackhi_epi16(b, b), cb));
  lo = _mm_srai_epi32(_mm_add_epi32(lo, kk), 15);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, kk), 15);
  __m128i v = _mm_packs_epi32(lo, hi);
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// (c0 R + c1 G + c2 B + 256 c3) >> 15 of eight pixels in 16-bit lanes, from the pairs (R, G) and
// (B, 256). For the three vector formulas the result lies in 0..255 without saturating.
SSSE3 inline __m128i PairTerm(__m128i rgLo, __m128i rgHi, __m128i bkLo, __m128i bkHi, int16_t c0, int16_t c1,
                              int16_t c2, int16_t c3) {
  // Each 32-bit lane holds c0 low and c1 high, matching the interleaved (R, G) pairs that the
  // multiply-add takes. Going through uint16_t stops a negative c0 from spreading its sign bits
  // over c1.
  const __m128i crg = _mm_set1_epi32(int32_t(uint16_t(c0)) | int32_t(uint32_t(uint16_t(c1)) << 16));
  // The constant 256 paired with B turns c3 into the offset: 64 gives 16384, the rounding half of
  // Y, and 16448 gives 4210688, that of the chroma formulas.
  const __m128i cbk = _mm_set1_epi32(int32_t(uint16_t(c2)) | int32_t(uint32_t(uint16_t(c3)) << 16));
  const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgLo, crg), _mm_madd_epi16(bkLo, cbk)), 15);
  const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgHi, crg), _mm_madd_epi16(bkHi, cbk)), 15);
  // lo holds pixels 0..3 and hi pixels 4..7, so the pack restores their order.
  return _mm_packs_epi32(lo, hi);
}

// Works on 16 x 2 pixels a round, giving 16 Y values for each row and 8 values for each chroma
// plane. PairTerm yields finished chroma for each pixel before anything is added, as
// RgbToYcc22Portable does.
SSSE3 void RgbToYcc22Vector(const uint8_t* r0, const uint8_t* r1, int count, uint8_t* y0, uint8_t* y1, uint8_t* cb,
                            uint8_t* cr) {
  const __m128i z = _mm_setzero_si128(), ones = _mm_set1_epi16(1), two = _mm_set1_epi32(2);
  const __m128i k256 = _mm_set1_epi16(256);
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    __m128i sb[2], sr[2];  // per row pair of 8-pixel halves: Cb and Cr sums of horizontal pairs
    for (int row = 0; row < 2; ++row) {
      __m128i r, g, b;
      Split3((row ? r1 : r0) + 3 * x, r, g, b);
      __m128i yv[2];
      for (int h = 0; h < 2; ++h) {
        const __m128i r16 = h ? _mm_unpackhi_epi8(r, z) : _mm_unpacklo_epi8(r, z);
        const __m128i g16 = h ? _mm_unpackhi_epi8(g, z) : _mm_unpacklo_epi8(g, z);
        const __m128i b16 = h ? _mm_unpackhi_epi8(b, z) : _mm_unpacklo_epi8(b, z);
        const __m128i rgLo = _mm_unpacklo_epi16(r16, g16), rgHi = _mm_unpackhi_epi16(r16, g16);
        const __m128i bkLo = _mm_unpacklo_epi16(b16, k256), bkHi = _mm_unpackhi_epi16(b16, k256);
        yv[h] = PairTerm(rgLo, rgHi, bkLo, bkHi, 9797, 19235, 3736, 64);
        // Multiplying by ones adds neighbouring 16-bit lanes, so each 32-bit lane becomes the sum
        // of two horizontally adjacent pixels.
        const __m128i cbv = _mm_madd_epi16(PairTerm(rgLo, rgHi, bkLo, bkHi, -5538, -10846, 16383, 16448), ones);
        const __m128i crv = _mm_madd_epi16(PairTerm(rgLo, rgHi, bkLo, bkHi, 16383, -13730, -2654, 16448), ones);
        // The upper row sets the sums, which hold nothing before, and the lower row adds to them,
        // so the rows must run in this order.
        if (row == 0) {
          sb[h] = cbv;
          sr[h] = crv;
        } else {
          sb[h] = _mm_add_epi32(sb[h], cbv);
          sr[h] = _mm_add_epi32(sr[h], crv);
        }
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>((row ? y1 : y0) + x), _mm_packus_epi16(yv[0], yv[1]));
    }
    // Adds 2 and shifts by 2 like the portable mean, then narrows both halves to eight 16-bit
    // lanes.
    __m128i cbm = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(sb[0], two), 2), _mm_srai_epi32(_mm_add_epi32(sb[1], two), 2));
    __m128i crm = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(sr[0], two), 2), _mm_srai_epi32(_mm_add_epi32(sr[1], two), 2));
    // Only 8 bytes are stored, since 16 pixels across give 8 chroma samples; a full store would
    // run past the plane at the end of a row.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), _mm_packus_epi16(cbm, z));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), _mm_packus_epi16(crm, z));
  }
  // x is a multiple of 16 here, so x / 2 is exact and the remaining count is still even when the
  // caller's was.
  if (x < count) RgbToYcc22Portable(r0 + 3 * x, r1 + 3 * x, count - x, y0 + x, y1 + x, cb + x / 2, cr + x / 2);
}

// Unshifted Cb and Cr terms of eight pixels (each in 256..65281, exact in 16-bit lanes) summed
// over horizontal pairs into four 32-bit lanes.
SSSE3 inline void PairTerms(__m128i r, __m128i g, __m128i b, __m128i& sb, __m128i& sr) {
  const __m128i k32896 = _mm_set1_epi16(int16_t(32896)), low = _mm_set1_epi32(0xFFFF);
  __m128i tb = _mm_add_epi16(_mm_sub_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(127)),
                                           _mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(43)),
                                                         _mm_mullo_epi16(g, _mm_set1_epi16(85)))),
                             k32896);
  __m128i tr = _mm_add_epi16(_mm_sub_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(127)),
                                           _mm_add_epi16(_mm_mullo_epi16(g, _mm_set1_epi16(107)),
                                                         _mm_mullo_epi16(b, _mm_set1_epi16(21)))),
                             k32896);
  // The terms are unsigned and may exceed 32767, which a signed multiply-add by ones would read as
  // negative. Masking the low lane and shifting the high one down adds them as unsigned values.
  sb = _mm_add_epi32(_mm_and_si128(tb, low), _mm_srli_epi32(tb, 16));
  sr = _mm_add_epi32(_mm_and_si128(tr, low), _mm_srli_epi32(tr, 16));
}

SSSE3 void RgbaToYcc22Vector(const uint8_t* r0, const uint8_t* r1, int count, uint8_t* y0, uint8_t* y1, uint8_t* a0,
                             uint8_t* a1, uint8_t* cb, uint8_t* cr) {
  const __m128i z = _mm_setzero_si128(), ones = _mm_set1_epi8(-1);
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    __m128i sb[2], sr[2];
    for (int row = 0; row < 2; ++row) {
      __m128i r, g, b, al;
      Split4((row ? r1 : r0) + 4 * x, r, g, b, al);
      // XOR with all ones is 255 - v for a byte. The fourth channel is left as it is and stored
      // unchanged below.
      r = _mm_xor_si128(r, ones);
      g = _mm_xor_si128(g, ones);
      b = _mm_xor_si128(b, ones);
      __m128i yv[2];
      for (int h = 0; h < 2; ++h) {
        __m128i r16 = h ? _mm_unpackhi_epi8(r, z) : _mm_unpacklo_epi8(r, z);
        __m128i g16 = h ? _mm_unpackhi_epi8(g, z) : _mm_unpacklo_epi8(g, z);
        __m128i b16 = h ? _mm_unpackhi_epi8(b, z) : _mm_unpacklo_epi8(b, z);
        // Ycc8's chroma is already shifted for each pixel, so it cannot serve here. Terms of
        // 33023, 33023, 33024 and 33024 add up to 132094, which >> 10 gives 128, whereas the
        // rounded mean of 128, 128, 129 and 129 would be 129.
        __m128i unusedCb, unusedCr;
        Ycc8(r16, g16, b16, yv[h], unusedCb, unusedCr);
        __m128i tb, tr;
        PairTerms(r16, g16, b16, tb, tr);
        sb[h] = row ? _mm_add_epi32(sb[h], tb) : tb;
        sr[h] = row ? _mm_add_epi32(sr[h], tr) : tr;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>((row ? y1 : y0) + x), _mm_packus_epi16(yv[0], yv[1]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>((row ? a1 : a0) + x), al);
    }
    // The sums are at most 261124, so after the shift every lane is within 0..255 and neither pack
    // saturates.
    __m128i cbv = _mm_packs_epi32(_mm_srli_epi32(sb[0], 10), _mm_srli_epi32(sb[1], 10));
    __m128i crv = _mm_packs_epi32(_mm_srli_epi32(sr[0], 10), _mm_srli_epi32(sr[1], 10));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), _mm_packus_epi16(cbv, z));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), _mm_packus_epi16(crv, z));
  }
  if (x < count)
    RgbaToYcc22Portable(r0 + 4 * x, r1 + 4 * x, count - x, y0 + x, y1 + x, a0 + x, a1 + x, cb + x / 2, cr + x / 2);
}

// Loads exactly 8 bytes for each row, so nothing past the block is read, and widens them with
// zeros before subtracting. The block may be unaligned.
void LoadBlockVector(const uint8_t* p, int stride, int16_t* blk) {
  const __m128i z = _mm_setzero_si128(), k = _mm_set1_epi16(128);
  for (int y = 0; y < 8; ++y, p += stride) {
    __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blk + 8 * y), _mm_sub_epi16(v, k));
  }
}

SSSE3 void InterleaveVector(const uint8_t* r, const uint8_t* g, const uint8_t* b, const uint8_t* a, int count,
                            uint8_t* o) {
  int i = 0;
  if (a) {
    for (; i + 16 <= count; i += 16, o += 64) {
      __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
      __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
      __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      // Two rounds of unpacking: bytes first give r0 g0 r1 g1 ... and b0 a0 b1 a1 ..., then 16-bit
      // units of the two give r0 g0 b0 a0 r1 g1 b1 a1 ....
      __m128i rg0 = _mm_unpacklo_epi8(rv, gv), rg1 = _mm_unpackhi_epi8(rv, gv);
      __m128i ba0 = _mm_unpacklo_epi8(bv, av), ba1 = _mm_unpackhi_epi8(bv, av);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi16(rg0, ba0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_unpackhi_epi16(rg0, ba0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_unpacklo_epi16(rg1, ba1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 48), _mm_unpackhi_epi16(rg1, ba1));
    }
  } else {
    // A shuffle index with its top bit set yields a zero byte. In each output vector every byte is
    // picked from one plane and zero in the other two, so OR merges the three shuffles.
    const char z = -1;
    for (; i + 16 <= count; i += 16, o += 48) {
      __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
      __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
      __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      // Output bytes 0..15: r0 g0 b0 r1 g1 b1 ... r5; 16..31: g5 b5 ... g10; 32..47: b10 ... b15.
      __m128i o0 = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(rv, _mm_setr_epi8(0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z, z, 5)),
                       _mm_shuffle_epi8(gv, _mm_setr_epi8(z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z, z))),
          _mm_shuffle_epi8(bv, _mm_setr_epi8(z, z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z)));
      // 16 is not a multiple of 3, so pixels straddle the vectors: the red of pixel 5 ended the
      // first one, and its green and blue open this one. Each vector therefore needs masks of its
      // own.
      __m128i o1 = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(rv, _mm_setr_epi8(z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z, 10, z)),
                       _mm_shuffle_epi8(gv, _mm_setr_epi8(5, z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z, 10))),
          _mm_shuffle_epi8(bv, _mm_setr_epi8(z, 5, z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z)));
      __m128i o2 = _mm_or_si128(
          _mm_or_si128(_mm_shuffle_epi8(rv, _mm_setr_epi8(z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15, z, z)),
                       _mm_shuffle_epi8(gv, _mm_setr_epi8(z, z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15, z))),
          _mm_shuffle_epi8(bv, _mm_setr_epi8(10, z, z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), o0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), o1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), o2);
    }
  }
  // o has moved along with the rounds, while the planes still need the offset i.
  if (i < count) InterleavePortable(r + i, g + i, b + i, a ? a + i : nullptr, count - i, o);
}

const JpegKernels kVector = {"ssse3", RgbToYccVector, RgbToYcc22Vector, RgbaToYcc22Vector, LoadBlockVector,
                             InterleaveVector};

#endif

}  // namespace

const JpegKernels& JpegKernelsPortable() { return kPortable; }

const JpegKernels* JpegKernelsVector() {
#if defined(JPEG_X86)
  // Evaluated on the first call and kept, so a change in what VectorLevelAllows answers has no
  // effect here afterwards. Both the permitted level and the processor have to agree.
  static const bool has = VectorLevelAllows(VectorLevel::kSsse3) && __builtin_cpu_supports("ssse3");
  return has ? &kVector : nullptr;
#else
  return nullptr;
#endif
}

const JpegKernels& JpegKernelsActive() {
  // Bound once to a table with static lifetime, so the reference stays valid and callers may keep
  // it. Both calls return the same pointer, as the check behind them is itself cached.
  static const JpegKernels& active = JpegKernelsVector() ? *JpegKernelsVector() : kPortable;
  return active;
}
