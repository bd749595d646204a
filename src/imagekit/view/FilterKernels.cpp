/*
 * Turns filter coefficients into integer multipliers and applies them to rows of bytes, with
 * portable, SSE2 and AVX2 versions of the same two steps. FitFilterTaps prepares the numbers for a
 * kernel; a combine function then sums weighted samples from several rows, and a finish function
 * merges the blurred bytes into the picture. The vector versions work in whole blocks and pass the
 * remainder to the next narrower version, so the portable arithmetic is what the others have to
 * match. Callers reach the two functions through the tables returned at the end.
 */
#include "imagekit/view/FilterKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "imagekit/jpeg/VectorLevel.h"

bool FitFilterTaps(const double* c, const int16_t (*q)[256], int32_t reach, int32_t rounding, FilterTaps& taps) {
  // The limit of 8 fits the nine slots of FilterTaps and the 17 row pointers (2 * 8 + 1) that the
  // vector forms keep for their tails. A failure further down leaves taps partly filled, so use
  // them only after a true result.
  if (reach < 0 || reach > 8) return false;
  taps = FilterTaps();
  taps.reach = reach;
  taps.rounding = rounding;
  for (int32_t k = 0; k <= reach; ++k) {
    // A slope near the coefficient's; the widest offset interval that floors every product right.
    if (std::fabs(c[k]) > 1) return false;
    // The ideal slope is 4c in units of 1 / 2^20. For c = 0.25 and products q = v it is 1048576,
    // every v allows offsets 0 to 1048575, and the midpoint 524287 is stored.
    const int32_t slope = int32_t(std::lround(4 * c[k] * kFilterOne));
    bool found = false;
    for (int32_t d = 0; d <= 64 && !found; ++d)
      for (int32_t a : {slope + d, slope - d}) {
        int64_t lo = INT64_MIN, hi = INT64_MAX;
        for (int32_t v = 0; v < 256; ++v) {
          // v * a + b has to lie between q * 2^20 and (q + 1) * 2^20 - 1 for the shift to give q.
          // Each v narrows the range left for b; lo > hi means no offset suits all 256 values, and
          // the next slope is tried.
          lo = std::max(lo, int64_t(q[k][v]) * kFilterOne - int64_t(v) * a);
          hi = std::min(hi, (int64_t(q[k][v]) + 1) * kFilterOne - 1 - int64_t(v) * a);
        }
        if (lo <= hi) {
          taps.a[k] = a;
          taps.b[k] = int32_t(lo + (hi - lo) / 2);
          found = true;
          break;
        }
      }
    if (!found) return false;
  }
  return true;
}

namespace {

// The shift floors negative values too, which FitFilterTaps counts on when it picks b; a division
// would round them towards zero.
inline int32_t Product(int32_t v, const FilterTaps& t, int32_t k) { return (v * t.a[k] + t.b[k]) >> kFilterShift; }

void CombinePortable(const uint8_t* const* s, int32_t count, const FilterTaps& t, uint8_t* out) {
  const int32_t r = t.reach;
  for (int32_t i = 0; i < count; ++i) {
    // Coefficient 0 is stored halved, so its product counts twice, while the other taps count once
    // per side. The rounding is in quarter units and has to go in before the shift by 2.
    int32_t sum = 2 * Product(s[r][i], t, 0) + t.rounding;
    for (int32_t k = 1; k <= r; ++k) sum += Product(s[r - k][i], t, k) + Product(s[r + k][i], t, k);
    sum >>= 2;
    out[i] = uint8_t(sum <= 0 ? 0 : sum >= 255 ? 255 : sum);
  }
}

// A negative gain is a flag for plain replacement. Otherwise the cast cuts towards zero: x = 90, b
// = 100 and gain 1.5 give -14.5, then -14, hence 76.
inline uint8_t FinishByte(int32_t x, int32_t b, double gain) {
  if (gain < 0) return uint8_t(b);
  const int32_t y = x + int32_t(gain * double(x - b) + 0.5);
  return uint8_t(y <= 0 ? 0 : y >= 255 ? 255 : y);
}

void FinishPortable(uint8_t* x, const uint8_t* b, int32_t pixels, double gain, uint32_t mask) {
  bool on[4];
  // Here a non-zero mask byte switches its whole lane on, while the vector forms blend bit by bit,
  // so the results agree only for mask bytes of 0x00 or 0xFF.
  for (int j = 0; j < 4; ++j) on[j] = (mask >> (8 * j)) & 0xFF;
  for (int32_t i = 0; i < pixels; ++i)
    for (int j = 0; j < 4; ++j)
      if (on[j]) x[4 * i + j] = FinishByte(x[4 * i + j], b[4 * i + j], gain);
}

#if defined(__x86_64__) || defined(__i386__)
#define FILTER_SSE2 __attribute__((target("sse2")))
#define FILTER_AVX2 __attribute__((target("avx2")))

// 32-bit low products of four lanes by a constant (SSE2 has no pmulld).
FILTER_SSE2 inline __m128i MulLo32(__m128i v, __m128i a) {
  // _mm_mul_epu32 multiplies lanes 0 and 2 only, so lanes 1 and 3 are shifted down for a second
  // multiply. The unsigned multiply serves negative slopes as well, because the low 32 bits are
  // the same either way.
  const __m128i even = _mm_mul_epu32(v, a);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(v, 32), _mm_srli_epi64(a, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Sixteen bytes widened to four vectors of four 32-bit lanes.
FILTER_SSE2 inline void Widen(const uint8_t* p, __m128i w[4]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
  w[0] = _mm_unpacklo_epi16(lo, zero);
  w[1] = _mm_unpackhi_epi16(lo, zero);
  w[2] = _mm_unpacklo_epi16(hi, zero);
  w[3] = _mm_unpackhi_epi16(hi, zero);
}

FILTER_SSE2 void CombineSse2(const uint8_t* const* s, int32_t count, const FilterTaps& t, uint8_t* out) {
  const int32_t r = t.reach;
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i sum[4], w[4];
    const __m128i a0 = _mm_set1_epi32(t.a[0]), b0 = _mm_set1_epi32(t.b[0]);
    Widen(s[r] + i, w);
    for (int j = 0; j < 4; ++j) {
      const __m128i p = _mm_srai_epi32(_mm_add_epi32(MulLo32(w[j], a0), b0), kFilterShift);
      sum[j] = _mm_add_epi32(_mm_add_epi32(p, p), _mm_set1_epi32(t.rounding));
    }
    for (int32_t k = 1; k <= r; ++k) {
      const __m128i a = _mm_set1_epi32(t.a[k]), b = _mm_set1_epi32(t.b[k]);
      for (const uint8_t* row : {s[r - k], s[r + k]}) {
        Widen(row + i, w);
        for (int j = 0; j < 4; ++j)
          sum[j] = _mm_add_epi32(sum[j], _mm_srai_epi32(_mm_add_epi32(MulLo32(w[j], a), b), kFilterShift));
      }
    }
    for (int j = 0; j < 4; ++j) sum[j] = _mm_srai_epi32(sum[j], 2);
    // The two saturating packs replace the clamp: the first limits to signed 16 bits, the second
    // to 0..255, and neither changes a value already in range.
    const __m128i lo = _mm_packs_epi32(sum[0], sum[1]), hi = _mm_packs_epi32(sum[2], sum[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  if (i < count) {
    const uint8_t* rest[17];
    for (int32_t k = 0; k <= 2 * r; ++k) rest[k] = s[k] + i;
    CombinePortable(rest, count - i, t, out + i);
  }
}

// Four pixels: x + trunc(gain (x - b) + 0.5) in doubles as the portable form computes it.
FILTER_SSE2 void FinishSse2(uint8_t* x, const uint8_t* b, int32_t pixels, double gain, uint32_t mask) {
  int32_t i = 0;
  const __m128i keep = _mm_set1_epi32(int32_t(mask));
  const __m128d g = _mm_set1_pd(gain), half = _mm_set1_pd(0.5);
  for (; i + 4 <= pixels; i += 4) {
    const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 4 * i));
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * i));
    __m128i y;
    if (gain < 0) {
      y = bv;
    } else {
      __m128i xw[4], bw[4], d[4];
      Widen(x + 4 * i, xw);
      Widen(b + 4 * i, bw);
      for (int j = 0; j < 4; ++j) {
        const __m128i diff = _mm_sub_epi32(xw[j], bw[j]);
        // _mm_cvtepi32_pd takes the two low lanes, so the upper pair is shuffled down for hi. The
        // truncating conversion matches the cast in FinishByte; the rounding one would differ by 1
        // for some inputs.
        const __m128i lo = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(g, _mm_cvtepi32_pd(diff)), half));
        const __m128i hi = _mm_cvttpd_epi32(
            _mm_add_pd(_mm_mul_pd(g, _mm_cvtepi32_pd(_mm_shuffle_epi32(diff, _MM_SHUFFLE(1, 0, 3, 2)))), half));
        d[j] = _mm_add_epi32(xw[j], _mm_unpacklo_epi64(lo, hi));
      }
      y = _mm_packus_epi16(_mm_packs_epi32(d[0], d[1]), _mm_packs_epi32(d[2], d[3]));
    }
    y = _mm_or_si128(_mm_and_si128(keep, y), _mm_andnot_si128(keep, xv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + 4 * i), y);
  }
  if (i < pixels) FinishPortable(x + 4 * i, b + 4 * i, pixels - i, gain, mask);
}

// Overload for 32 bytes, picked by the type of w; each load reads 8 bytes, so nothing past p + 31
// is touched.
FILTER_AVX2 inline void Widen(const uint8_t* p, __m256i w[4]) {
  w[0] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  w[1] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8)));
  w[2] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16)));
  w[3] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 24)));
}

// Four vectors of eight 32-bit lanes to 32 bytes in order, saturated.
FILTER_AVX2 inline __m256i Narrow(const __m256i v[4]) {
  const __m256i lo = _mm256_packs_epi32(v[0], v[1]), hi = _mm256_packs_epi32(v[2], v[3]);
  const __m256i bytes = _mm256_packus_epi16(lo, hi);
  // The packs work within each 128-bit half, leaving 4-byte groups from v0 v1 v2 v3 low, then v0
  // v1 v2 v3 high; the permutation puts them back in sample order.
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

FILTER_AVX2 void CombineAvx2(const uint8_t* const* s, int32_t count, const FilterTaps& t, uint8_t* out) {
  const int32_t r = t.reach;
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i sum[4], w[4];
    const __m256i a0 = _mm256_set1_epi32(t.a[0]), b0 = _mm256_set1_epi32(t.b[0]);
    Widen(s[r] + i, w);
    for (int j = 0; j < 4; ++j) {
      const __m256i p = _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(w[j], a0), b0), kFilterShift);
      sum[j] = _mm256_add_epi32(_mm256_add_epi32(p, p), _mm256_set1_epi32(t.rounding));
    }
    for (int32_t k = 1; k <= r; ++k) {
      const __m256i a = _mm256_set1_epi32(t.a[k]), b = _mm256_set1_epi32(t.b[k]);
      for (const uint8_t* row : {s[r - k], s[r + k]}) {
        Widen(row + i, w);
        for (int j = 0; j < 4; ++j)
          sum[j] = _mm256_add_epi32(sum[j], _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(w[j], a), b), kFilterShift));
      }
    }
    for (int j = 0; j < 4; ++j) sum[j] = _mm256_srai_epi32(sum[j], 2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Narrow(sum));
  }
  // With count = 60, 32 bytes are done above, 16 by the SSE2 loop and the last 12 by the portable
  // one.
  if (i < count) {
    const uint8_t* rest[17];
    for (int32_t k = 0; k <= 2 * r; ++k) rest[k] = s[k] + i;
    CombineSse2(rest, count - i, t, out + i);
  }
}

FILTER_AVX2 void FinishAvx2(uint8_t* x, const uint8_t* b, int32_t pixels, double gain, uint32_t mask) {
  int32_t i = 0;
  const __m256i keep = _mm256_set1_epi32(int32_t(mask));
  const __m256d g = _mm256_set1_pd(gain), half = _mm256_set1_pd(0.5);
  for (; i + 8 <= pixels; i += 8) {
    const __m256i xv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 4 * i));
    __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * i));
    if (gain >= 0) {
      __m256i xw[4], bw[4], d[4];
      Widen(x + 4 * i, xw);
      Widen(b + 4 * i, bw);
      for (int j = 0; j < 4; ++j) {
        const __m256i diff = _mm256_sub_epi32(xw[j], bw[j]);
        const __m128i lo = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(g, _mm256_cvtepi32_pd(_mm256_castsi256_si128(diff))), half));
        const __m128i hi = _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(g, _mm256_cvtepi32_pd(_mm256_extracti128_si256(diff, 1))), half));
        d[j] = _mm256_add_epi32(xw[j], _mm256_set_m128i(hi, lo));
      }
      y = Narrow(d);
    }
    y = _mm256_or_si256(_mm256_and_si256(keep, y), _mm256_andnot_si256(keep, xv));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(x + 4 * i), y);
  }
  if (i < pixels) FinishSse2(x + 4 * i, b + 4 * i, pixels - i, gain, mask);
}
#endif

}  // namespace

const FilterKernelForms& FilterKernelsPortable() {
  static const FilterKernelForms forms{"portable", CombinePortable, FinishPortable};
  return forms;
}

const FilterKernelForms* FilterKernelsSse2() {
#if defined(__x86_64__) || defined(__i386__)
  static const FilterKernelForms forms{"sse2", CombineSse2, FinishSse2};
  // The processor is asked once and the answer kept. On null the functions must not be called, as
  // the processor lacks their instructions.
  static const bool has = __builtin_cpu_supports("sse2");
  return has ? &forms : nullptr;
#else
  return nullptr;
#endif
}

const FilterKernelForms* FilterKernelsAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const FilterKernelForms forms{"avx2", CombineAvx2, FinishAvx2};
  static const bool has = __builtin_cpu_supports("avx2");
  return has ? &forms : nullptr;
#else
  return nullptr;
#endif
}

const FilterKernelForms& FilterKernelsActive() {
  // Chosen on the first call and kept, so a later change of the vector level has no effect. AVX2
  // needs both the level and the processor; otherwise the search falls to SSE2, then to the
  // portable table.
  static const FilterKernelForms* active = [] {
    if (VectorLevelAllows(VectorLevel::kAvx2) && FilterKernelsAvx2()) return FilterKernelsAvx2();
    if (FilterKernelsSse2()) return FilterKernelsSse2();
    return &FilterKernelsPortable();
  }();
  return *active;
}
