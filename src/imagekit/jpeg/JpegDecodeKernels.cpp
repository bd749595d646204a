#include "imagekit/jpeg/JpegDecodeKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline uint8_t Sat8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace

void JpegYccToRgbPortable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, bool centred,
                          bool invert, uint8_t* r, uint8_t* g, uint8_t* b) {
  const uint8_t flip = invert ? 255 : 0;
  for (int i = 0; i < count; ++i) {
    const int32_t Y = y[i], U = cb[i], V = cr[i];
    int32_t R, G, B;
    if (centred) {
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
  const __m128i gk = _mm_set1_epi32(int32_t(uint32_t(uint16_t(-88)) | uint32_t(uint16_t(-183)) << 16));
  const __m128i gadd = _mm_set1_epi32(centred ? 0 : 34542);
  const __m128i c103 = _mm_set1_epi16(103), c198 = _mm_set1_epi16(198);
  const __m128i rAdd = _mm_set1_epi16(centred ? 0 : 179), bAdd = _mm_set1_epi16(centred ? 0 : 18);
  const __m128i rOff = _mm_set1_epi16(centred ? 0 : -179), bOff = _mm_set1_epi16(centred ? 0 : -226);
  const __m128i centre = _mm_set1_epi16(centred ? 128 : 0);
  auto half = [&](__m128i yy, __m128i u, __m128i v, __m128i& ro, __m128i& go, __m128i& bo) {
    u = _mm_sub_epi16(u, centre);
    v = _mm_sub_epi16(v, centre);
    __m128i rr, bb;
    if (centred) {
      rr = _mm_srai_epi16(_mm_mullo_epi16(v, c103), 8);
      bb = _mm_srai_epi16(_mm_mullo_epi16(u, c198), 8);
    } else {
      rr = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(v, c103), rAdd), 8);
      bb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(u, c198), bAdd), 8);
    }
    ro = _mm_add_epi16(_mm_add_epi16(yy, v), _mm_add_epi16(rr, rOff));
    bo = _mm_add_epi16(_mm_add_epi16(yy, u), _mm_add_epi16(bb, bOff));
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
  if (i < count) JpegYccToRgbPortable(y + i, cb + i, cr + i, count - i, centred, invert, r + i, g + i, b + i);
}
