/*
 * Converts YCbCr rows to planar RGB, in SSE2 blocks where the target has them and in a portable
 * loop otherwise. JpegYccToRgb takes 16 pixels at a time with full-width chroma, JpegYcc420ToRgb
 * 32 at a time for one or two rows over shared half-width chroma. Both hand the pixels left over
 * to the portable loop, so the two forms must agree bit for bit or a row would change colour
 * slightly where the blocks end. Nothing is kept between calls.
 */
#include "imagekit/jpeg/JpegDecodeKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline uint8_t Sat8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void JpegYccToRgbPortable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, bool centred,
                          bool invert, uint8_t* r, uint8_t* g, uint8_t* b) {
  // XOR with 255 equals 255 - value for a byte, so one flip value serves both cases without a
  // branch per pixel.
  const uint8_t flip = invert ? 255 : 0;
  for (int i = 0; i < count; ++i) {
    const int32_t Y = y[i], U = cb[i], V = cr[i];
    int32_t R, G, B;
    if (centred) {
      // The two modes round differently and can't be swapped: for Y = 100 and Cr = 228 this gives
      // 100 + (35900 >> 8) = 240, the uncentred formula below 100 + (36207 >> 8) = 241. The shifts
      // rely on negative sums rounding down, as an arithmetic shift does.
      R = (256 * Y + 359 * (V - 128)) >> 8;
      G = (256 * Y - 88 * (U - 128) - 183 * (V - 128)) >> 8;
      B = (256 * Y + 454 * (U - 128)) >> 8;
    } else {
      R = Y + ((359 * V - 45645) >> 8);
      G = (256 * Y - 88 * U - 183 * V + 34542) >> 8;
      B = Y + ((454 * U - 57838) >> 8);
    }
    r[i] = Sat8(R) ^ flip;
    g[i] = Sat8(G) ^ flip;
    b[i] = Sat8(B) ^ flip;
  }
}

void JpegYccToRgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, bool centred, bool invert,
                  uint8_t* r, uint8_t* g, uint8_t* b) {
  int i = 0;
#if defined(__SSE2__)
  // In 16-bit lanes: 359 x = 256 x + 103 x and 454 x = 256 x + 198 x, the constants split so that
  // each shifted term fits (scalar: R = Y + V - 179 + ((103 V + 179) >> 8), B = Y + U - 226 +
  // ((198 U + 18) >> 8), unsigned); G's sum needs 32 bits: pairs multiplied and added.
  const __m128i zero = _mm_setzero_si128();
  const __m128i flip = _mm_set1_epi8(invert ? char(-1) : 0);
  // Each 32-bit lane holds -88 in its low half and -183 in its high half, matching the Cb, Cr
  // order that unpacking u with v produces; swapping either order would swap the weights.
  const __m128i gk = _mm_set1_epi32(int32_t(uint32_t(uint16_t(-88)) | uint32_t(uint16_t(-183)) << 16));
  const __m128i gadd = _mm_set1_epi32(centred ? 0 : 34542);
  const __m128i c103 = _mm_set1_epi16(103), c198 = _mm_set1_epi16(198);
  const __m128i rAdd = _mm_set1_epi16(centred ? 0 : 179), bAdd = _mm_set1_epi16(centred ? 0 : 18);
  const __m128i rOff = _mm_set1_epi16(centred ? 0 : -179), bOff = _mm_set1_epi16(centred ? 0 : -226);
  const __m128i centre = _mm_set1_epi16(centred ? 128 : 0);
  // Converts eight pixels already widened to 16 bits. The results stay signed and unclamped; the
  // saturating pack in the loop below does the work of Sat8.
  auto half = [&](__m128i yy, __m128i u, __m128i v, __m128i& ro, __m128i& go, __m128i& bo) {
    u = _mm_sub_epi16(u, centre);
    v = _mm_sub_epi16(v, centre);
    __m128i rr, bb;
    if (centred) {
      // Centred chroma is signed, so the shift must be too; the products fit, the extreme being
      // 198 * -128 = -25344.
      rr = _mm_srai_epi16(_mm_mullo_epi16(v, c103), 8);
      bb = _mm_srai_epi16(_mm_mullo_epi16(u, c198), 8);
    } else {
      // Here the products are unsigned: 198 * 255 + 18 = 50508 is over 32767, and an arithmetic
      // shift would read it as negative.
      rr = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, c103), rAdd), 8);
      bb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(u, c198), bAdd), 8);
    }
    ro = _mm_add_epi16(_mm_add_epi16(yy, v), _mm_add_epi16(rr, rOff));
    bo = _mm_add_epi16(_mm_add_epi16(yy, u), _mm_add_epi16(bb, bOff));
    // Y can be left out of the shift because 256 Y is a multiple of 256 and adds exactly Y
    // afterwards. The weighted sum alone reaches 88 * 255 + 183 * 255 = 69105, too much for 16
    // bits; after the shift it packs back without loss.
    const __m128i g0 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u, v), gk), gadd), 8);
    const __m128i g1 = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u, v), gk), gadd), 8);
    go = _mm_add_epi16(yy, _mm_packs_epi32(g0, g1));
  };
  for (; i + 16 <= count; i += 16) {
    const __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    const __m128i uv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i));
    const __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i));
    __m128i r0, g0, b0, r1, g1, b1;
    half(_mm_unpacklo_epi8(yv, zero), _mm_unpacklo_epi8(uv, zero), _mm_unpacklo_epi8(vv, zero), r0, g0, b0);
    half(_mm_unpackhi_epi8(yv, zero), _mm_unpackhi_epi8(uv, zero), _mm_unpackhi_epi8(vv, zero), r1, g1, b1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), _mm_xor_si128(_mm_packus_epi16(r0, r1), flip));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), _mm_xor_si128(_mm_packus_epi16(g0, g1), flip));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), _mm_xor_si128(_mm_packus_epi16(b0, b1), flip));
  }
#endif
  // Takes the last 0 to 15 pixels, or the whole row without SSE2, with the same mode and
  // inversion.
  if (i < count) JpegYccToRgbPortable(y + i, cb + i, cr + i, count - i, centred, invert, r + i, g + i, b + i);
}

void JpegYcc420ToRgb(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, int count,
                     uint8_t* r0, uint8_t* g0, uint8_t* b0, uint8_t* r1, uint8_t* g1, uint8_t* b1) {
  int i = 0;
#if defined(__SSE2__)
  // JpegYccToRgb's centred terms: R = Y + Cr' + (103 Cr' >> 8), B = Y + Cb' + (198 Cb' >> 8),
  // G = Y + ((-88 Cb' - 183 Cr') >> 8); the parts after Y depend on the chroma alone.
  const __m128i zero = _mm_setzero_si128();
  const __m128i gk = _mm_set1_epi32(int32_t(uint32_t(uint16_t(-88)) | uint32_t(uint16_t(-183)) << 16));
  const __m128i c103 = _mm_set1_epi16(103), c198 = _mm_set1_epi16(198), centre = _mm_set1_epi16(128);
  uint8_t* const rows[2][3] = {{r0, g0, b0}, {r1, g1, b1}};
  const uint8_t* const ys[2] = {y0, y1};
  // With y1 null the second row's pointers are neither read nor written, so they may be null as
  // well.
  const int n = y1 ? 2 : 1;
  for (; i + 32 <= count; i += 32) {
    // Sixteen chroma samples cover the 32 pixels exactly, so the load does not run past the
    // half-width row.
    const __m128i uv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i / 2));
    const __m128i vv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i / 2));
    __m128i rt[4], gt[4], bt[4];  // the terms of 32 pixels, eight at a time
    for (int h = 0; h < 2; ++h) {
      const __m128i u = _mm_sub_epi16(h ? _mm_unpackhi_epi8(uv, zero) : _mm_unpacklo_epi8(uv, zero), centre);
      const __m128i v = _mm_sub_epi16(h ? _mm_unpackhi_epi8(vv, zero) : _mm_unpacklo_epi8(vv, zero), centre);
      const __m128i r = _mm_add_epi16(v, _mm_srai_epi16(_mm_mullo_epi16(v, c103), 8));
      const __m128i b = _mm_add_epi16(u, _mm_srai_epi16(_mm_mullo_epi16(u, c198), 8));
      const __m128i gl = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(u, v), gk), 8);
      const __m128i gh = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(u, v), gk), 8);
      const __m128i g = _mm_packs_epi32(gl, gh);
      // Interleaving a term with itself repeats it for the two neighbouring pixels: terms t0, t1
      // become t0, t0, t1, t1. Entries 2h and 2h + 1 then line up with the low and high halves of
      // the 16 luma bytes loaded below.
      rt[2 * h] = _mm_unpacklo_epi16(r, r), rt[2 * h + 1] = _mm_unpackhi_epi16(r, r);
      gt[2 * h] = _mm_unpacklo_epi16(g, g), gt[2 * h + 1] = _mm_unpackhi_epi16(g, g);
      bt[2 * h] = _mm_unpacklo_epi16(b, b), bt[2 * h + 1] = _mm_unpackhi_epi16(b, b);
    }
    for (int row = 0; row < n; ++row)
      for (int h = 0; h < 2; ++h) {
        const __m128i yv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys[row] + i + 16 * h));
        const __m128i lo = _mm_unpacklo_epi8(yv, zero), hi = _mm_unpackhi_epi8(yv, zero);
        const int at = i + 16 * h;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[row][0] + at),
                         _mm_packus_epi16(_mm_add_epi16(lo, rt[2 * h]), _mm_add_epi16(hi, rt[2 * h + 1])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[row][1] + at),
                         _mm_packus_epi16(_mm_add_epi16(lo, gt[2 * h]), _mm_add_epi16(hi, gt[2 * h + 1])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[row][2] + at),
                         _mm_packus_epi16(_mm_add_epi16(lo, bt[2 * h]), _mm_add_epi16(hi, bt[2 * h + 1])));
      }
  }
#endif
  // The rest with the chroma doubled, up to 32 pixels at a time.
  uint8_t u[32], v[32];
  // i is a multiple of 32 here, so a chunk begins on the first pixel of a chroma pair. For count
  // 45 the vector loop does 32 pixels and this one 13, reading cb[16] to cb[22]; an odd count
  // therefore needs (count + 1) / 2 chroma samples.
  for (; i < count; i += 32) {
    const int m = count - i < 32 ? count - i : 32;
    for (int k = 0; k < m; ++k) u[k] = cb[(i + k) >> 1], v[k] = cr[(i + k) >> 1];
    JpegYccToRgbPortable(y0 + i, u, v, m, true, false, r0 + i, g0 + i, b0 + i);
    if (y1) JpegYccToRgbPortable(y1 + i, u, v, m, true, false, r1 + i, g1 + i, b1 + i);
  }
}
