#include "imagekit/jpeg/JpegIdct.h"
#include "imagekit/jpeg/VectorLevel.h"

#include <atomic>

#include "imagekit/jpeg/JpegSimd.h"

namespace {

inline int16_t Sat16(int32_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
inline uint8_t Sat8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Descaling of the two passes: the constants carry 13 fraction bits; the columns keep 2 of them.
constexpr int kColumnShift = 11, kRowShift = 18;

// The factoring's products, each output of the odd part written out as four products, so that
// every sum is one of pairs of 16-bit products (which the vector forms take in one instruction).
// Even part: t2 = x2 * kE0 + x6 * kE1, t3 = x2 * kE2 + x6 * kE0.
constexpr int16_t kE0 = 4433, kE1 = -10704, kE2 = 10703;
// 1 << 13: the even part's x0 and x4 at the constants' scale.
constexpr int16_t kOne = 8192;
// Odd part: o[i] = x7 * kO[i][0] + x3 * kO[i][1] + x5 * kO[i][2] + x1 * kO[i][3].
constexpr int16_t kO[4][4] = {
    {-11363, -6436, 9633, 2260},
    {9633, -11362, 2261, 6437},
    {-6436, -2259, -11362, 9633},
    {2260, 9633, 6437, 11363},
};

// 32-bit sums wrap, as the vector lanes do.
inline int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t Pair(int16_t a, int16_t b, int16_t ka, int16_t kb) { return int32_t(a) * ka + int32_t(b) * kb; }

// One 1-D pass over x[0], x[step] .. x[7 * step], results (descaled by shift, saturated to 16
// bits) to o[0], o[ostep] ..
void Pass1D(const int16_t* x, int step, int16_t* o, int ostep, int shift) {
  const int16_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step], x4 = x[4 * step],
                x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
  const int32_t round = 1 << (shift - 1);
  const int32_t e0 = Add(int32_t(uint32_t(Pair(x0, x4, 1, 1)) << 13), round);
  const int32_t e1 = Add(int32_t(uint32_t(Pair(x0, x4, 1, -1)) << 13), round);
  const int32_t t2 = Pair(x2, x6, kE0, kE1), t3 = Pair(x2, x6, kE2, kE0);
  const int32_t t10 = Add(e0, t3), t13 = Sub(e0, t3), t11 = Add(e1, t2), t12 = Sub(e1, t2);
  int32_t od[4];
  for (int i = 0; i < 4; ++i) od[i] = Add(Pair(x7, x3, kO[i][0], kO[i][1]), Pair(x5, x1, kO[i][2], kO[i][3]));
  const int32_t r[8] = {Add(t10, od[3]), Add(t11, od[2]), Add(t12, od[1]), Add(t13, od[0]),
                        Sub(t13, od[0]), Sub(t12, od[1]), Sub(t11, od[2]), Sub(t10, od[3])};
  for (int i = 0; i < 8; ++i) o[i * ostep] = Sat16(r[i] >> shift);
}

#if defined(__SSE2__)

inline __m128i Madd(__m128i pair, int16_t ka, int16_t kb) {
  return _mm_madd_epi16(pair, _mm_setr_epi16(ka, kb, ka, kb, ka, kb, ka, kb));
}

// Pass1D on eight lanes: x[i] holds input i of each lane.
template <int kShift>
inline void Pass(__m128i* x) {
  const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
  __m128i r[8][2];
  for (int h = 0; h < 2; ++h) {
    auto U = [h](__m128i a, __m128i b) { return h ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b); };
    const __m128i p04 = U(x[0], x[4]), p26 = U(x[2], x[6]), p73 = U(x[7], x[3]), p51 = U(x[5], x[1]);
    // (x0 + x4) << 13 and (x0 - x4) << 13 as products: 2^13 is a 16-bit constant and the sums fit.
    const __m128i e0 = _mm_add_epi32(Madd(p04, kOne, kOne), round);
    const __m128i e1 = _mm_add_epi32(Madd(p04, kOne, -kOne), round);
    const __m128i t2 = Madd(p26, kE0, kE1), t3 = Madd(p26, kE2, kE0);
    const __m128i t10 = _mm_add_epi32(e0, t3), t13 = _mm_sub_epi32(e0, t3);
    const __m128i t11 = _mm_add_epi32(e1, t2), t12 = _mm_sub_epi32(e1, t2);
    __m128i od[4];
    for (int i = 0; i < 4; ++i) od[i] = _mm_add_epi32(Madd(p73, kO[i][0], kO[i][1]), Madd(p51, kO[i][2], kO[i][3]));
    r[0][h] = _mm_srai_epi32(_mm_add_epi32(t10, od[3]), kShift);
    r[7][h] = _mm_srai_epi32(_mm_sub_epi32(t10, od[3]), kShift);
    r[1][h] = _mm_srai_epi32(_mm_add_epi32(t11, od[2]), kShift);
    r[6][h] = _mm_srai_epi32(_mm_sub_epi32(t11, od[2]), kShift);
    r[2][h] = _mm_srai_epi32(_mm_add_epi32(t12, od[1]), kShift);
    r[5][h] = _mm_srai_epi32(_mm_sub_epi32(t12, od[1]), kShift);
    r[3][h] = _mm_srai_epi32(_mm_add_epi32(t13, od[0]), kShift);
    r[4][h] = _mm_srai_epi32(_mm_sub_epi32(t13, od[0]), kShift);
  }
  for (int i = 0; i < 8; ++i) x[i] = _mm_packs_epi32(r[i][0], r[i][1]);
}

using jpeg_simd::Transpose;

// Registers each holding a row of dequantised coefficients to 8-bit samples.
inline void IdctRows(__m128i* r, uint8_t* out, int stride) {
  Pass<kColumnShift>(r);  // lanes = columns
  Transpose(r);
  Pass<kRowShift>(r);     // lanes = rows
  Transpose(r);
  const __m128i level = _mm_set1_epi16(128);
  for (int i = 0; i < 8; i += 2) {
    const __m128i p = _mm_packus_epi16(_mm_adds_epi16(r[i], level), _mm_adds_epi16(r[i + 1], level));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * stride), p);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (i + 1) * stride), _mm_srli_si128(p, 8));
  }
}

// Signed coefficients times unsigned 16-bit entries, saturated to 16 bits: the signed high half
// plus the coefficient where the entry's top bit is set; the 32-bit products fit, the pack saturates.
inline __m128i Dequant(__m128i v, __m128i m) {
  const __m128i lo = _mm_mullo_epi16(v, m);
  const __m128i hi = _mm_add_epi16(_mm_mulhi_epi16(v, m), _mm_and_si128(_mm_srai_epi16(m, 15), v));
  return _mm_packs_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
}

#endif

}  // namespace

void JpegIdctScalar(const int16_t* c, uint8_t* out, int stride) {
  int16_t ws[64];
  for (int u = 0; u < 8; ++u) Pass1D(c + u, 8, ws + u, 8, kColumnShift);
  for (int y = 0; y < 8; ++y) {
    int16_t o[8];
    Pass1D(ws + y * 8, 1, o, 1, kRowShift);
    for (int x = 0; x < 8; ++x) out[y * stride + x] = Sat8(int32_t(o[x]) + 128);
  }
}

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
  for (int i = 0; i < 64; ++i) d[i] = Sat16(int32_t(c[i]) * int32_t(mult[i]));
  JpegIdctScalar(d, out, stride);
}

void JpegIdctDequantVector(const int16_t* c, const uint16_t* mult, uint8_t* out, int stride) {
#if defined(__SSE2__)
  __m128i r[8];
  for (int i = 0; i < 8; ++i)
    r[i] = Dequant(_mm_load_si128(reinterpret_cast<const __m128i*>(c + 8 * i)),
                   _mm_load_si128(reinterpret_cast<const __m128i*>(mult + 8 * i)));
  IdctRows(r, out, stride);
#else
  JpegIdctDequantScalar(c, mult, out, stride);
#endif
}

uint8_t JpegIdctDcOnly(int32_t dc, uint16_t mult) {
  // The columns give DC << 2 in the first column (saturated), the rows that value descaled by 5.
  const int16_t d = Sat16(int32_t(int16_t(dc)) * int32_t(mult));
  const int16_t w = Sat16(int32_t(d) * 4);
  return Sat8(((int32_t(w) + 16) >> 5) + 128);
}

// ---------------------------------------------------------------------------------------------
// Two blocks at once: the same steps in the two 128-bit halves of 256-bit registers (every
// operation used stays within its half).

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

#define JPEG_AVX2 __attribute__((target("avx2")))

using jpeg_simd::Transpose2;

JPEG_AVX2 inline __m256i Madd2(__m256i pair, int16_t ka, int16_t kb) {
  return _mm256_madd_epi16(pair, _mm256_setr_epi16(ka, kb, ka, kb, ka, kb, ka, kb, ka, kb, ka, kb, ka, kb, ka, kb));
}

JPEG_AVX2 inline __m256i Unpack2(int h, __m256i a, __m256i b) {
  return h ? _mm256_unpackhi_epi16(a, b) : _mm256_unpacklo_epi16(a, b);
}

template <int kShift>
JPEG_AVX2 inline void Pass2(__m256i* x) {
  const __m256i round = _mm256_set1_epi32(1 << (kShift - 1));
  __m256i r[8][2];
  for (int h = 0; h < 2; ++h) {
    const __m256i p04 = Unpack2(h, x[0], x[4]), p26 = Unpack2(h, x[2], x[6]);
    const __m256i p73 = Unpack2(h, x[7], x[3]), p51 = Unpack2(h, x[5], x[1]);
    const __m256i e0 = _mm256_add_epi32(Madd2(p04, kOne, kOne), round);
    const __m256i e1 = _mm256_add_epi32(Madd2(p04, kOne, -kOne), round);
    const __m256i t2 = Madd2(p26, kE0, kE1), t3 = Madd2(p26, kE2, kE0);
    const __m256i t10 = _mm256_add_epi32(e0, t3), t13 = _mm256_sub_epi32(e0, t3);
    const __m256i t11 = _mm256_add_epi32(e1, t2), t12 = _mm256_sub_epi32(e1, t2);
    __m256i od[4];
    for (int i = 0; i < 4; ++i)
      od[i] = _mm256_add_epi32(Madd2(p73, kO[i][0], kO[i][1]), Madd2(p51, kO[i][2], kO[i][3]));
    r[0][h] = _mm256_srai_epi32(_mm256_add_epi32(t10, od[3]), kShift);
    r[7][h] = _mm256_srai_epi32(_mm256_sub_epi32(t10, od[3]), kShift);
    r[1][h] = _mm256_srai_epi32(_mm256_add_epi32(t11, od[2]), kShift);
    r[6][h] = _mm256_srai_epi32(_mm256_sub_epi32(t11, od[2]), kShift);
    r[2][h] = _mm256_srai_epi32(_mm256_add_epi32(t12, od[1]), kShift);
    r[5][h] = _mm256_srai_epi32(_mm256_sub_epi32(t12, od[1]), kShift);
    r[3][h] = _mm256_srai_epi32(_mm256_add_epi32(t13, od[0]), kShift);
    r[4][h] = _mm256_srai_epi32(_mm256_sub_epi32(t13, od[0]), kShift);
  }
  for (int i = 0; i < 8; ++i) x[i] = _mm256_packs_epi32(r[i][0], r[i][1]);
}

JPEG_AVX2 inline __m256i Load2(const void* lo, const void* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(static_cast<const __m128i*>(lo))),
                                 _mm_load_si128(static_cast<const __m128i*>(hi)), 1);
}

JPEG_AVX2 void IdctDequantPairAvx2(const int16_t* c0, const uint16_t* m0, uint8_t* out0, int stride0,
                                   const int16_t* c1, const uint16_t* m1, uint8_t* out1, int stride1) {
  __m256i r[8];
  for (int i = 0; i < 8; ++i) {
    const __m256i v = Load2(c0 + 8 * i, c1 + 8 * i);
    const __m256i m = Load2(m0 + 8 * i, m1 + 8 * i);
    const __m256i lo = _mm256_mullo_epi16(v, m);
    const __m256i hi =
        _mm256_add_epi16(_mm256_mulhi_epi16(v, m), _mm256_and_si256(_mm256_srai_epi16(m, 15), v));
    r[i] = _mm256_packs_epi32(_mm256_unpacklo_epi16(lo, hi), _mm256_unpackhi_epi16(lo, hi));
  }
  Pass2<kColumnShift>(r);
  Transpose2(r);
  Pass2<kRowShift>(r);
  // As IdctRows: samples, then the bytes turned to rows in each half.
  const __m256i level = _mm256_set1_epi16(128);
  __m256i c[4];
  for (int j = 0; j < 4; ++j)
    c[j] = _mm256_packus_epi16(_mm256_adds_epi16(r[2 * j], level), _mm256_adds_epi16(r[2 * j + 1], level));
  const __m256i a = _mm256_unpacklo_epi8(c[0], c[1]), b = _mm256_unpackhi_epi8(c[0], c[1]);
  const __m256i d = _mm256_unpacklo_epi8(c[2], c[3]), e = _mm256_unpackhi_epi8(c[2], c[3]);
  const __m256i lo0 = _mm256_unpacklo_epi8(a, b), hi0 = _mm256_unpackhi_epi8(a, b);
  const __m256i lo1 = _mm256_unpacklo_epi8(d, e), hi1 = _mm256_unpackhi_epi8(d, e);
  const __m256i rows[4] = {_mm256_unpacklo_epi32(lo0, lo1), _mm256_unpackhi_epi32(lo0, lo1),
                           _mm256_unpacklo_epi32(hi0, hi1), _mm256_unpackhi_epi32(hi0, hi1)};
  for (int i = 0; i < 4; ++i) {
    const __m128i p0 = _mm256_castsi256_si128(rows[i]), p1 = _mm256_extracti128_si256(rows[i], 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out0 + 2 * i * stride0), p0);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out0 + (2 * i + 1) * stride0), _mm_castsi128_ps(p0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out1 + 2 * i * stride1), p1);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out1 + (2 * i + 1) * stride1), _mm_castsi128_ps(p1));
  }
}

std::atomic<bool> pairAllowed{true};

}  // namespace

JpegIdctPair JpegIdctDequantPair() {
  static const bool has = VectorLevelAllows(VectorLevel::kAvx2) && __builtin_cpu_supports("avx2");
  return has && pairAllowed.load(std::memory_order_relaxed) ? IdctDequantPairAvx2 : nullptr;
}

void JpegIdctSetPairAllowed(bool allowed) { pairAllowed.store(allowed, std::memory_order_relaxed); }

#else

JpegIdctPair JpegIdctDequantPair() { return nullptr; }
void JpegIdctSetPairAllowed(bool) {}

#endif
