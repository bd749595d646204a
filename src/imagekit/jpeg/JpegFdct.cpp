/*
 * Turns 8 x 8 blocks of samples or 16-bit values into quantized frequency coefficients, in
 * portable, 128-bit and 256-bit forms meant to agree bit for bit. A block goes through a row pass
 * and a column pass of one butterfly network, then each coefficient is clamped, multiplied by its
 * reciprocal and rounded. The row functions repeat this along a strip of blocks, all with one
 * reciprocal table. No state is kept between calls. A change to a constant, a truncation or the
 * order of steps in one form has to be made in the others too.
 */
#include "imagekit/jpeg/JpegFdct.h"

#include "imagekit/jpeg/JpegSimd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Depends on the architecture alone, not on enabled instruction sets, because the 256-bit
// functions below turn on AVX2 for themselves.
#define JPEG_X86 1
#endif

namespace {

// Wraps to 16 bits as a vector lane does, so 40000 becomes -25536. Saturating here would make the
// scalar results differ from the vector ones on large inputs.
inline int16_t W16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }
inline int16_t M707(int16_t x) { return W16((int32_t(x) * 23168) >> 15); }
inline int16_t M383(int16_t x) { return W16((int32_t(x) * 25088) >> 16); }
inline int16_t M541(int16_t x) { return W16((int32_t(x) * 17792) >> 15); }
inline int16_t M1306(int16_t x) { return W16((int32_t(x) * 21376) >> 14); }

// One 8-point pass in place, over a row (stride 1) or a column (stride 8). All inputs are read
// before the first write. Sums of mirrored inputs feed the even outputs, differences the odd ones.
// Outputs are not normalised: eight values of 10 give d[0] = 80, and after both passes a flat
// block of 10 gives 640, so the reciprocals have to absorb the scale.
inline void Fdct1D(int16_t* d, int stride) {
  int16_t d0 = d[0], d1 = d[stride], d2 = d[2 * stride], d3 = d[3 * stride];
  int16_t d4 = d[4 * stride], d5 = d[5 * stride], d6 = d[6 * stride], d7 = d[7 * stride];
  int16_t t0 = W16(d0 + d7), t7 = W16(d0 - d7), t1 = W16(d1 + d6), t6 = W16(d1 - d6);
  int16_t t2 = W16(d2 + d5), t5 = W16(d2 - d5), t3 = W16(d3 + d4), t4 = W16(d3 - d4);
  int16_t t10 = W16(t0 + t3), t13 = W16(t0 - t3), t11 = W16(t1 + t2), t12 = W16(t1 - t2);
  d[0] = W16(t10 + t11);
  d[4 * stride] = W16(t10 - t11);
  int16_t z1 = M707(W16(t12 + t13));
  d[2 * stride] = W16(t13 + z1);
  d[6 * stride] = W16(t13 - z1);
  t10 = W16(t4 + t5);
  t11 = W16(t5 + t6);
  t12 = W16(t6 + t7);
  // Shared by z2 and z4. It is truncated by itself before being added, and merging the products
  // would change low bits.
  int16_t z5 = M383(W16(t10 - t12));
  int16_t z2 = W16(M541(t10) + z5);
  int16_t z4 = W16(M1306(t12) + z5);
  int16_t z3 = M707(t11);
  int16_t z11 = W16(t7 + z3), z13 = W16(t7 - z3);
  d[5 * stride] = W16(z13 + z2);
  d[3 * stride] = W16(z13 - z2);
  d[stride] = W16(z11 + z4);
  d[7 * stride] = W16(z11 - z4);
}

#if defined(__SSE2__)

// Low 16 bits of (x * c) >> shift (shift 14 or 15), in every lane: the high half of the product
// shifted up, with the low half's top bits below it.
template <int kShift>
inline __m128i MulShift(__m128i x, int16_t c) {
  const __m128i k = _mm_set1_epi16(c);
  __m128i lo = _mm_mullo_epi16(x, k), hi = _mm_mulhi_epi16(x, k);
  return _mm_or_si128(_mm_slli_epi16(hi, 16 - kShift), _mm_srli_epi16(lo, kShift));
}

// For blocks of samples less 128 every value stays within +-21914, every input to a 15-bit
// product shift within +-13372 and to the 14-bit one within +-6686 (interval bounds of both
// passes), so those products come from one high half of the input shifted up.
template <int kShift>
inline __m128i MulShiftBounded(__m128i x, int16_t c) {
  // Shifting first loses nothing while the input is in range, and the high half is then the same
  // floor: for x = 100, c = 23168 and shift 15, 200 * 23168 >> 16 = 70, as is 100 * 23168 >> 15.
  // Beyond 16383 (shift 15) or 8191 (shift 14) the shifted input would wrap.
  return _mm_mulhi_epi16(_mm_slli_epi16(x, 16 - kShift), _mm_set1_epi16(c));
}

// kSamples may be true only for blocks that began as 8-bit samples less 128; arbitrary 16-bit
// input needs the full product to match the scalar wrapping.
template <bool kSamples, int kShift>
inline __m128i Mul(__m128i x, int16_t c) {
  return kSamples ? MulShiftBounded<kShift>(x, c) : MulShift<kShift>(x, c);
}

// Fdct1D on eight lanes, d[i] holding input i of every lane. It transforms across registers, so
// the caller transposes to choose rows or columns.
template <bool kSamples = false>
inline void Fdct8(__m128i* d) {
  __m128i t0 = _mm_add_epi16(d[0], d[7]), t7 = _mm_sub_epi16(d[0], d[7]);
  __m128i t1 = _mm_add_epi16(d[1], d[6]), t6 = _mm_sub_epi16(d[1], d[6]);
  __m128i t2 = _mm_add_epi16(d[2], d[5]), t5 = _mm_sub_epi16(d[2], d[5]);
  __m128i t3 = _mm_add_epi16(d[3], d[4]), t4 = _mm_sub_epi16(d[3], d[4]);
  __m128i t10 = _mm_add_epi16(t0, t3), t13 = _mm_sub_epi16(t0, t3);
  __m128i t11 = _mm_add_epi16(t1, t2), t12 = _mm_sub_epi16(t1, t2);
  d[0] = _mm_add_epi16(t10, t11);
  d[4] = _mm_sub_epi16(t10, t11);
  __m128i z1 = Mul<kSamples, 15>(_mm_add_epi16(t12, t13), 23168);
  d[2] = _mm_add_epi16(t13, z1);
  d[6] = _mm_sub_epi16(t13, z1);
  t10 = _mm_add_epi16(t4, t5);
  t11 = _mm_add_epi16(t5, t6);
  t12 = _mm_add_epi16(t6, t7);
  // A shift of 16 is exactly the high half, so this product needs no range bound.
  __m128i z5 = _mm_mulhi_epi16(_mm_sub_epi16(t10, t12), _mm_set1_epi16(25088));
  __m128i z2 = _mm_add_epi16(Mul<kSamples, 15>(t10, 17792), z5);
  __m128i z4 = _mm_add_epi16(Mul<kSamples, 14>(t12, 21376), z5);
  __m128i z3 = Mul<kSamples, 15>(t11, 23168);
  __m128i z11 = _mm_add_epi16(t7, z3), z13 = _mm_sub_epi16(t7, z3);
  d[5] = _mm_add_epi16(z13, z2);
  d[3] = _mm_sub_epi16(z13, z2);
  d[1] = _mm_add_epi16(z11, z4);
  d[7] = _mm_sub_epi16(z11, z4);
}

using jpeg_simd::Transpose;

#endif

}  // namespace

// Rows go first because products are truncated in each pass; columns first could give different
// low bits.
void JpegFdctScalar(int16_t* block) {
  for (int i = 0; i < 8; ++i) Fdct1D(block + i * 8, 1);
  for (int i = 0; i < 8; ++i) Fdct1D(block + i, 8);
}

void JpegQuantizeScalar(const int16_t* block, const int16_t* rc, int16_t* out) {
  for (int k = 0; k < 64; ++k) {
    int32_t x = block[k];
    // The clamp keeps x * 4 within 16 bits (-32768..32764), which the vector form relies on when
    // it shifts the lane left by 2.
    x = x < -8192 ? -8192 : (x > 8191 ? 8191 : x);
    // Keeps one extra bit for the rounding below. With x = 640 and a reciprocal of 4096, p is 160
    // and the result 80; p = 3 gives 2 and p = -3 gives -1, so halves round upwards.
    int32_t p = (x * 4 * int32_t(rc[k])) >> 16;
    out[k] = int16_t((p + 1) >> 1);
  }
}

void JpegFdct(int16_t* block) {
#if defined(__SSE2__)
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
  Transpose(r);  // lanes = rows: the 1-D pass works on the rows
  Fdct8(r);
  Transpose(r);  // lanes = columns
  Fdct8(r);
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), r[i]);
#else
  JpegFdctScalar(block);
#endif
}

void JpegQuantize(const int16_t* block, const int16_t* rc, int16_t* out) {
#if defined(__SSE2__)
  const __m128i lo = _mm_set1_epi16(-8192), hi = _mm_set1_epi16(8191), one = _mm_set1_epi16(1);
  for (int i = 0; i < 64; i += 8) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    // Clamping has to precede the shift, or large coefficients would wrap and change sign.
    x = _mm_slli_epi16(_mm_min_epi16(_mm_max_epi16(x, lo), hi), 2);
    __m128i p = _mm_mulhi_epi16(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rc + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_srai_epi16(_mm_add_epi16(p, one), 1));
  }
#else
  JpegQuantizeScalar(block, rc, out);
#endif
}

void JpegFdctQuantizeSamplesScalar(const uint8_t* p, int stride, const int16_t* rc, int16_t* out) {
  int16_t blk[64];
  for (int y = 0; y < 8; ++y, p += stride)
    for (int x = 0; x < 8; ++x) blk[y * 8 + x] = int16_t(p[x] - 128);
  JpegFdctScalar(blk);
  JpegQuantizeScalar(blk, rc, out);
}

// Gathers the samples already transposed, which spares the first of the two 16-bit transposes
// JpegFdct does. Reads exactly 8 bytes from each of 8 rows, with no alignment needed.
void JpegFdctQuantizeSamples(const uint8_t* p, int stride, const int16_t* rc, int16_t* out) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128);
  // The rows transposed as bytes, then widened: r[c] holds column c, a row to a lane.
  __m128i s[4];
  for (int i = 0; i < 4; ++i, p += 2 * stride)
    s[i] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
  // u0 and u2 hold columns 0..3 of rows 0..3 and 4..7, u1 and u3 columns 4..7. Joining them by
  // 32-bit groups leaves two whole columns in each v[i].
  const __m128i u0 = _mm_unpacklo_epi16(s[0], s[1]), u1 = _mm_unpackhi_epi16(s[0], s[1]);
  const __m128i u2 = _mm_unpacklo_epi16(s[2], s[3]), u3 = _mm_unpackhi_epi16(s[2], s[3]);
  const __m128i v[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2), _mm_unpacklo_epi32(u1, u3),
                        _mm_unpackhi_epi32(u1, u3)};
  __m128i r[8];
  for (int i = 0; i < 4; ++i) {
    // Gives -128..127, the range the bounded products of Fdct8<true> depend on.
    r[2 * i] = _mm_sub_epi16(_mm_unpacklo_epi8(v[i], zero), k128);
    r[2 * i + 1] = _mm_sub_epi16(_mm_unpackhi_epi8(v[i], zero), k128);
  }
  Fdct8<true>(r);
  // Back to a register per row, so the second pass runs down the columns and r[i] ends in natural
  // order, matching rc + 8 * i.
  Transpose(r);
  Fdct8<true>(r);
  const __m128i lo = _mm_set1_epi16(-8192), hi = _mm_set1_epi16(8191), one = _mm_set1_epi16(1);
  for (int i = 0; i < 8; ++i) {
    __m128i x = _mm_slli_epi16(_mm_min_epi16(_mm_max_epi16(r[i], lo), hi), 2);
    __m128i q = _mm_mulhi_epi16(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rc + 8 * i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm_srai_epi16(_mm_add_epi16(q, one), 1));
  }
#else
  JpegFdctQuantizeSamplesScalar(p, stride, rc, out);
#endif
}

void JpegFdctQuantizeRowScalar(const uint8_t* p, int stride, int blocks, const int16_t* rc, int16_t* out) {
  for (int b = 0; b < blocks; ++b) JpegFdctQuantizeSamplesScalar(p + 8 * b, stride, rc, out + 64 * b);
}

void JpegFdctQuantizeRow(const uint8_t* p, int stride, int blocks, const int16_t* rc, int16_t* out) {
  for (int b = 0; b < blocks; ++b) JpegFdctQuantizeSamples(p + 8 * b, stride, rc, out + 64 * b);
}

#if defined(JPEG_X86)

namespace {

// Enables AVX2 for single functions, so the rest of the file still runs on older processors.
// Callers must check for AVX2 before entering one.
#define AVX2 __attribute__((target("avx2")))

// The same steps on two blocks, one in each 128-bit half (every operation works within halves).
using jpeg_simd::Transpose2;

// Products of sample blocks from one high half, as MulShiftBounded.
template <int kShift>
AVX2 inline __m256i MulShift2(__m256i x, int16_t c) {
  return _mm256_mulhi_epi16(_mm256_slli_epi16(x, 16 - kShift), _mm256_set1_epi16(c));
}

// Has bounded products only, so unlike Fdct8 it must not be given arbitrary 16-bit blocks.
AVX2 inline void Fdct8x2(__m256i* d) {
  __m256i t0 = _mm256_add_epi16(d[0], d[7]), t7 = _mm256_sub_epi16(d[0], d[7]);
  __m256i t1 = _mm256_add_epi16(d[1], d[6]), t6 = _mm256_sub_epi16(d[1], d[6]);
  __m256i t2 = _mm256_add_epi16(d[2], d[5]), t5 = _mm256_sub_epi16(d[2], d[5]);
  __m256i t3 = _mm256_add_epi16(d[3], d[4]), t4 = _mm256_sub_epi16(d[3], d[4]);
  __m256i t10 = _mm256_add_epi16(t0, t3), t13 = _mm256_sub_epi16(t0, t3);
  __m256i t11 = _mm256_add_epi16(t1, t2), t12 = _mm256_sub_epi16(t1, t2);
  d[0] = _mm256_add_epi16(t10, t11);
  d[4] = _mm256_sub_epi16(t10, t11);
  __m256i z1 = MulShift2<15>(_mm256_add_epi16(t12, t13), 23168);
  d[2] = _mm256_add_epi16(t13, z1);
  d[6] = _mm256_sub_epi16(t13, z1);
  t10 = _mm256_add_epi16(t4, t5);
  t11 = _mm256_add_epi16(t5, t6);
  t12 = _mm256_add_epi16(t6, t7);
  __m256i z5 = _mm256_mulhi_epi16(_mm256_sub_epi16(t10, t12), _mm256_set1_epi16(25088));
  __m256i z2 = _mm256_add_epi16(MulShift2<15>(t10, 17792), z5);
  __m256i z4 = _mm256_add_epi16(MulShift2<14>(t12, 21376), z5);
  __m256i z3 = MulShift2<15>(t11, 23168);
  __m256i z11 = _mm256_add_epi16(t7, z3), z13 = _mm256_sub_epi16(t7, z3);
  d[5] = _mm256_add_epi16(z13, z2);
  d[3] = _mm256_sub_epi16(z13, z2);
  d[1] = _mm256_add_epi16(z11, z4);
  d[7] = _mm256_sub_epi16(z11, z4);
}

}  // namespace

AVX2 void JpegFdctQuantizeRowAvx2(const uint8_t* p, int stride, int blocks, const int16_t* rc, int16_t* out) {
  const __m256i k128 = _mm256_set1_epi16(128), lo = _mm256_set1_epi16(-8192), hi = _mm256_set1_epi16(8191);
  const __m256i one = _mm256_set1_epi16(1);
  int b = 0;
  // Runs only while two blocks remain, since each row load takes 16 bytes. With 5 blocks it
  // handles 0..3 and leaves p and out at the fifth.
  for (; b + 2 <= blocks; b += 2, p += 16, out += 128) {
    __m256i r[8];
    const uint8_t* row = p;
    for (int i = 0; i < 8; ++i, row += stride)
      r[i] = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row))), k128);
    Transpose2(r);
    Fdct8x2(r);
    Transpose2(r);
    Fdct8x2(r);
    for (int i = 0; i < 8; ++i) {
      const __m256i x = _mm256_slli_epi16(_mm256_min_epi16(_mm256_max_epi16(r[i], lo), hi), 2);
      // Both halves need the same eight reciprocals, as the two blocks share one table.
      const __m256i m = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rc + 8 * i)));
      const __m256i q = _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(x, m), one), 1);
      // The low half is the left block and the high half its right neighbour, stored 64
      // coefficients further on.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm256_castsi256_si128(q));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + 8 * i), _mm256_extracti128_si256(q, 1));
    }
  }
  // An odd last block takes the single-block path, which reads only its own 8 columns.
  if (b < blocks) JpegFdctQuantizeSamples(p, stride, rc, out);
}

#else

// Keeps the name callable on other architectures, with the same results one block at a time.
void JpegFdctQuantizeRowAvx2(const uint8_t* p, int stride, int blocks, const int16_t* rc, int16_t* out) {
  JpegFdctQuantizeRow(p, stride, blocks, rc, out);
}

#endif
