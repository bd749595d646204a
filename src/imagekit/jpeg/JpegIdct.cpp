#include "imagekit/jpeg/JpegIdct.h"
#include "imagekit/jpeg/VectorLevel.h"

#include <atomic>

#include "imagekit/jpeg/JpegSimd.h"

namespace {

inline int16_t Sat16(int32_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
inline uint8_t Sat8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }
// The final descale: 5 fraction bits rounded to the nearest, the level shift of 128 (128 << 5) in the
// same addition (saturated in the vector forms, where the result saturates to 255 all the same).
constexpr int32_t kDescaleBias = (128 << 5) + 16;
inline int16_t W16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }
inline int16_t Mul(int16_t x, int32_t c) { return Sat16((int32_t(x) * c) >> 8); }

inline void Idct1D(int16_t x0, int16_t x1, int16_t x2, int16_t x3, int16_t x4, int16_t x5,
                   int16_t x6, int16_t x7, int16_t* o) {
  int16_t tmp10 = W16(x0 + x4), tmp11 = W16(x0 - x4);
  int16_t tmp13 = W16(x2 + x6);
  int16_t tmp12 = W16(Mul(W16(x2 - x6), 362) - tmp13);
  int16_t tmp0 = W16(tmp10 + tmp13), tmp3 = W16(tmp10 - tmp13);
  int16_t tmp1 = W16(tmp11 + tmp12), tmp2 = W16(tmp11 - tmp12);
  int16_t z13 = W16(x5 + x3), z10 = W16(x5 - x3), z11 = W16(x1 + x7), z12 = W16(x1 - x7);
  int16_t tmp7 = W16(z11 + z13);
  tmp11 = Mul(W16(z11 - z13), 362);
  int16_t z5 = Mul(W16(z10 + z12), 473);
  tmp10 = W16(Mul(z12, 277) - z5);
  tmp12 = W16(Mul(z10, -669) + z5);
  int16_t tmp6 = W16(tmp12 - tmp7);
  int16_t tmp5 = W16(tmp11 - tmp6);
  int16_t tmp4 = W16(tmp10 + tmp5);
  o[0] = W16(tmp0 + tmp7);
  o[7] = W16(tmp0 - tmp7);
  o[1] = W16(tmp1 + tmp6);
  o[6] = W16(tmp1 - tmp6);
  o[2] = W16(tmp2 + tmp5);
  o[5] = W16(tmp2 - tmp5);
  o[4] = W16(tmp3 + tmp4);
  o[3] = W16(tmp3 - tmp4);
}

#if defined(__SSE2__)

inline __m128i MulQ(__m128i x, int16_t c) {
  const __m128i k = _mm_set1_epi16(c);
  __m128i lo = _mm_mullo_epi16(x, k), hi = _mm_mulhi_epi16(x, k);
  __m128i p0 = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 8);
  __m128i p1 = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 8);
  return _mm_packs_epi32(p0, p1);
}

// (x * 362) >> 8 and (x * 277) >> 8, saturated: x + (106 x >> 8) and x + (21 x >> 8), the
// second term a high half of a 16-bit product, the sum saturated.
inline __m128i Mul362(__m128i x) { return _mm_adds_epi16(x, _mm_mulhi_epi16(x, _mm_set1_epi16(106 * 256))); }
inline __m128i Mul277(__m128i x) { return _mm_adds_epi16(x, _mm_mulhi_epi16(x, _mm_set1_epi16(21 * 256))); }

inline void Idct8(__m128i* x) {
  __m128i tmp10 = _mm_add_epi16(x[0], x[4]), tmp11 = _mm_sub_epi16(x[0], x[4]);
  __m128i tmp13 = _mm_add_epi16(x[2], x[6]);
  __m128i tmp12 = _mm_sub_epi16(Mul362(_mm_sub_epi16(x[2], x[6])), tmp13);
  __m128i tmp0 = _mm_add_epi16(tmp10, tmp13), tmp3 = _mm_sub_epi16(tmp10, tmp13);
  __m128i tmp1 = _mm_add_epi16(tmp11, tmp12), tmp2 = _mm_sub_epi16(tmp11, tmp12);
  __m128i z13 = _mm_add_epi16(x[5], x[3]), z10 = _mm_sub_epi16(x[5], x[3]);
  __m128i z11 = _mm_add_epi16(x[1], x[7]), z12 = _mm_sub_epi16(x[1], x[7]);
  __m128i tmp7 = _mm_add_epi16(z11, z13);
  __m128i t11 = Mul362(_mm_sub_epi16(z11, z13));
  __m128i z5 = MulQ(_mm_add_epi16(z10, z12), 473);
  __m128i t10 = _mm_sub_epi16(Mul277(z12), z5);
  __m128i t12 = _mm_add_epi16(MulQ(z10, -669), z5);
  __m128i tmp6 = _mm_sub_epi16(t12, tmp7);
  __m128i tmp5 = _mm_sub_epi16(t11, tmp6);
  __m128i tmp4 = _mm_add_epi16(t10, tmp5);
  x[0] = _mm_add_epi16(tmp0, tmp7);
  x[7] = _mm_sub_epi16(tmp0, tmp7);
  x[1] = _mm_add_epi16(tmp1, tmp6);
  x[6] = _mm_sub_epi16(tmp1, tmp6);
  x[2] = _mm_add_epi16(tmp2, tmp5);
  x[5] = _mm_sub_epi16(tmp2, tmp5);
  x[4] = _mm_add_epi16(tmp3, tmp4);
  x[3] = _mm_sub_epi16(tmp3, tmp4);
}

using jpeg_simd::Transpose;

#endif

}  // namespace

void JpegIdctScalar(const int16_t* c, uint8_t* out, int stride) {
  int16_t ws[64];  // transposed: ws[col * 8 + row]
  for (int r = 0; r < 8; ++r) {
    const int16_t* x = c + r * 8;
    int16_t o[8];
    Idct1D(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], o);
    for (int j = 0; j < 8; ++j) ws[j * 8 + r] = o[j];
  }
  for (int j = 0; j < 8; ++j) {
    const int16_t* x = ws + j * 8;
    int16_t o[8];
    Idct1D(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], o);
    for (int i = 0; i < 8; ++i) out[i * stride + j] = Sat8((int32_t(o[i]) + kDescaleBias) >> 5);
  }
}

#if defined(__SSE2__)
namespace {

// Registers each holding a column of coefficients (lanes = rows) to 8-bit samples: the row pass,
// the column pass, then the rounded descale with the level shift, saturated.
inline void IdctFromColumns(__m128i* r, uint8_t* out, int stride) {
  Idct8(r);
  Transpose(r);  // lanes = columns
  Idct8(r);
  const __m128i bias = _mm_set1_epi16(int16_t(kDescaleBias));
  for (int i = 0; i < 8; i += 2) {
    __m128i a = _mm_srai_epi16(_mm_adds_epi16(r[i], bias), 5);
    __m128i b = _mm_srai_epi16(_mm_adds_epi16(r[i + 1], bias), 5);
    __m128i p = _mm_packus_epi16(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * stride), p);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (i + 1) * stride), _mm_srli_si128(p, 8));
  }
}

// Registers each holding a row of coefficients.
inline void IdctRows(__m128i* r, uint8_t* out, int stride) {
  Transpose(r);
  IdctFromColumns(r, out, stride);
}

}  // namespace
#endif

void JpegIdct(const int16_t* c, uint8_t* out, int stride) {
#if defined(__SSE2__)
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8 * i));
  IdctRows(r, out, stride);
#else
  JpegIdctScalar(c, out, stride);
#endif
}

void JpegIdctDequantScalar(const int16_t* c, const uint16_t* mult, uint8_t* out, int stride) {
  int16_t d[64];
  for (int i = 0; i < 64; ++i) d[i] = Sat16((int32_t(c[i]) * int32_t(mult[i]) + 32) >> 6);
  JpegIdctScalar(d, out, stride);
}

void JpegIdctDequantTransposed(const int16_t* c, const uint16_t* mult, uint8_t* out, int stride) {
#if defined(__SSE2__)
  // Signed times unsigned 16-bit: the signed high half plus the coefficient where the
  // multiplier's top bit is set; the 32-bit products fit, and the pack saturates.
  const __m128i round = _mm_set1_epi32(32);
  __m128i r[8];
  for (int i = 0; i < 8; ++i) {
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(c + 8 * i));
    const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(mult + 8 * i));
    const __m128i lo = _mm_mullo_epi16(v, m);
    const __m128i hi = _mm_add_epi16(_mm_mulhi_epi16(v, m), _mm_and_si128(_mm_srai_epi16(m, 15), v));
    const __m128i p0 = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), 6);
    const __m128i p1 = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), 6);
    r[i] = _mm_packs_epi32(p0, p1);
  }
  // Each register holds a column, its lanes the rows: the row pass works on them as they are.
  IdctFromColumns(r, out, stride);
#else
  int16_t cn[64];
  uint16_t mn[64];
  for (int i = 0; i < 64; ++i) {
    cn[(i & 7) * 8 + (i >> 3)] = c[i];
    mn[(i & 7) * 8 + (i >> 3)] = mult[i];
  }
  JpegIdctDequantScalar(cn, mn, out, stride);
#endif
}

// ---------------------------------------------------------------------------------------------
// Two blocks at once: the same steps in the two 128-bit halves of 256-bit registers (every
// operation used stays within its half).

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

#define JPEG_AVX2 __attribute__((target("avx2")))

using jpeg_simd::Transpose2;

JPEG_AVX2 inline __m256i MulQ2(__m256i x, int16_t c) {
  const __m256i k = _mm256_set1_epi16(c);
  __m256i lo = _mm256_mullo_epi16(x, k), hi = _mm256_mulhi_epi16(x, k);
  __m256i p0 = _mm256_srai_epi32(_mm256_unpacklo_epi16(lo, hi), 8);
  __m256i p1 = _mm256_srai_epi32(_mm256_unpackhi_epi16(lo, hi), 8);
  return _mm256_packs_epi32(p0, p1);
}

JPEG_AVX2 inline __m256i Mul362x2(__m256i x) {
  return _mm256_adds_epi16(x, _mm256_mulhi_epi16(x, _mm256_set1_epi16(106 * 256)));
}
JPEG_AVX2 inline __m256i Mul277x2(__m256i x) {
  return _mm256_adds_epi16(x, _mm256_mulhi_epi16(x, _mm256_set1_epi16(21 * 256)));
}

JPEG_AVX2 inline void Idct8x2(__m256i* x) {
  __m256i tmp10 = _mm256_add_epi16(x[0], x[4]), tmp11 = _mm256_sub_epi16(x[0], x[4]);
  __m256i tmp13 = _mm256_add_epi16(x[2], x[6]);
  __m256i tmp12 = _mm256_sub_epi16(Mul362x2(_mm256_sub_epi16(x[2], x[6])), tmp13);
  __m256i tmp0 = _mm256_add_epi16(tmp10, tmp13), tmp3 = _mm256_sub_epi16(tmp10, tmp13);
  __m256i tmp1 = _mm256_add_epi16(tmp11, tmp12), tmp2 = _mm256_sub_epi16(tmp11, tmp12);
  __m256i z13 = _mm256_add_epi16(x[5], x[3]), z10 = _mm256_sub_epi16(x[5], x[3]);
  __m256i z11 = _mm256_add_epi16(x[1], x[7]), z12 = _mm256_sub_epi16(x[1], x[7]);
  __m256i tmp7 = _mm256_add_epi16(z11, z13);
  __m256i t11 = Mul362x2(_mm256_sub_epi16(z11, z13));
  __m256i z5 = MulQ2(_mm256_add_epi16(z10, z12), 473);
  __m256i t10 = _mm256_sub_epi16(Mul277x2(z12), z5);
  __m256i t12 = _mm256_add_epi16(MulQ2(z10, -669), z5);
  __m256i tmp6 = _mm256_sub_epi16(t12, tmp7);
  __m256i tmp5 = _mm256_sub_epi16(t11, tmp6);
  __m256i tmp4 = _mm256_add_epi16(t10, tmp5);
  x[0] = _mm256_add_epi16(tmp0, tmp7);
  x[7] = _mm256_sub_epi16(tmp0, tmp7);
  x[1] = _mm256_add_epi16(tmp1, tmp6);
  x[6] = _mm256_sub_epi16(tmp1, tmp6);
  x[2] = _mm256_add_epi16(tmp2, tmp5);
  x[5] = _mm256_sub_epi16(tmp2, tmp5);
  x[4] = _mm256_add_epi16(tmp3, tmp4);
  x[3] = _mm256_sub_epi16(tmp3, tmp4);
}


JPEG_AVX2 inline __m256i Load2(const void* lo, const void* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(static_cast<const __m128i*>(lo))),
                                 _mm_load_si128(static_cast<const __m128i*>(hi)), 1);
}

JPEG_AVX2 void IdctDequantTransposedPairAvx2(const int16_t* c0, const uint16_t* m0, uint8_t* out0, int stride0,
                                             const int16_t* c1, const uint16_t* m1, uint8_t* out1, int stride1) {
  const __m256i round = _mm256_set1_epi32(32);
  __m256i r[8];
  for (int i = 0; i < 8; ++i) {
    const __m256i v = Load2(c0 + 8 * i, c1 + 8 * i);
    const __m256i m = Load2(m0 + 8 * i, m1 + 8 * i);
    const __m256i lo = _mm256_mullo_epi16(v, m);
    const __m256i hi =
        _mm256_add_epi16(_mm256_mulhi_epi16(v, m), _mm256_and_si256(_mm256_srai_epi16(m, 15), v));
    const __m256i p0 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), round), 6);
    const __m256i p1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), round), 6);
    r[i] = _mm256_packs_epi32(p0, p1);
  }
  Idct8x2(r);
  Transpose2(r);
  Idct8x2(r);
  const __m256i bias = _mm256_set1_epi16(int16_t(kDescaleBias));
  for (int i = 0; i < 8; i += 2) {
    const __m256i a = _mm256_srai_epi16(_mm256_adds_epi16(r[i], bias), 5);
    const __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(r[i + 1], bias), 5);
    const __m256i p = _mm256_packus_epi16(a, b);  // per half: row i, then row i + 1
    const __m128i p0 = _mm256_castsi256_si128(p), p1 = _mm256_extracti128_si256(p, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out0 + i * stride0), p0);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out0 + (i + 1) * stride0), _mm_srli_si128(p0, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out1 + i * stride1), p1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out1 + (i + 1) * stride1), _mm_srli_si128(p1, 8));
  }
}

}  // namespace

namespace {
std::atomic<bool> pairAllowed{true};
}  // namespace

JpegIdctPair JpegIdctDequantTransposedPair() {
  static const bool has = VectorLevelAllows(VectorLevel::kAvx2) && __builtin_cpu_supports("avx2");
  return has && pairAllowed.load(std::memory_order_relaxed) ? IdctDequantTransposedPairAvx2 : nullptr;
}

void JpegIdctSetPairAllowed(bool allowed) { pairAllowed.store(allowed, std::memory_order_relaxed); }

#else

JpegIdctPair JpegIdctDequantTransposedPair() { return nullptr; }
void JpegIdctSetPairAllowed(bool) {}

#endif
