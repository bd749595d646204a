/*
 * Rearranges 16-bit values and pixel bytes in vector registers, with no arithmetic; on processors
 * other than x86 it compiles to nothing. The transposes work in place on eight registers through
 * three rounds of interleaving, and the splits turn sixteen packed pixels into one register a
 * channel. No state is kept. Nothing here checks the processor, so a caller must know that SSSE3
 * or AVX2 is present before it calls the functions marked for them.
 */
#pragma once
// Vector helpers shared by the codec's kernels: SSE2 ones (every x86-64 processor), and SSSE3 and
// AVX2 ones for functions compiled for those processors and chosen at run time.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace jpeg_simd {

// Transposes an 8 x 8 block of 16-bit values held as eight rows.
inline void Transpose(__m128i* r) {
  // Each round doubles the run taken from one column: two values here, four in b, all eight in the
  // last. a0 holds columns 0 to 3 of rows 0 and 1 interleaved, a1 their columns 4 to 7.
  __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  // b0 holds columns 0 and 1 of rows 0 to 3, b4 the same of rows 4 to 7: the low halves join into
  // column 0, the high halves into column 1. All inputs are in registers by now, so r can be
  // overwritten.
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Sixteen 4-byte pixels into their four byte planes.
__attribute__((target("ssse3"))) inline void Split4(const uint8_t* s, __m128i& r, __m128i& g, __m128i& b, __m128i& a) {
  const __m128i t = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m128i v[4];
  for (int i = 0; i < 4; ++i) v[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i)), t);
  // v[i] = r0..3 g0..3 b0..3 a0..3 of pixels 4i..4i+3.
  const __m128i rg01 = _mm_unpacklo_epi32(v[0], v[1]), ba01 = _mm_unpackhi_epi32(v[0], v[1]);
  const __m128i rg23 = _mm_unpacklo_epi32(v[2], v[3]), ba23 = _mm_unpackhi_epi32(v[2], v[3]);
  // rg01 holds r0..7 then g0..7, and rg23 the same of pixels 8 to 15, so joining halves completes
  // each plane in pixel order.
  r = _mm_unpacklo_epi64(rg01, rg23);
  g = _mm_unpackhi_epi64(rg01, rg23);
  b = _mm_unpacklo_epi64(ba01, ba23);
  a = _mm_unpackhi_epi64(ba01, ba23);
}

// Sixteen 3-byte pixels into their three byte planes.
__attribute__((target("ssse3"))) inline void Split3(const uint8_t* s, __m128i& r, __m128i& g, __m128i& b) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
  // A shuffle index with its top bit set gives a zero byte, so the three partial results can be
  // merged with OR.
  const char z = -1;
  // Pixels straddle the registers, so the counts differ: red sits at bytes 0, 3 .. 45, which is
  // six bytes in v0, five in v1 (from byte 18, its index 2) and five in v2 (from byte 33, its
  // index 1).
  r = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, _mm_setr_epi8(0, 3, 6, 9, 12, 15, z, z, z, z, z, z, z, z, z, z)),
                                _mm_shuffle_epi8(v1, _mm_setr_epi8(z, z, z, z, z, z, 2, 5, 8, 11, 14, z, z, z, z, z))),
                   _mm_shuffle_epi8(v2, _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, 1, 4, 7, 10, 13)));
  g = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, _mm_setr_epi8(1, 4, 7, 10, 13, z, z, z, z, z, z, z, z, z, z, z)),
                                _mm_shuffle_epi8(v1, _mm_setr_epi8(z, z, z, z, z, 0, 3, 6, 9, 12, 15, z, z, z, z, z))),
                   _mm_shuffle_epi8(v2, _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, 2, 5, 8, 11, 14)));
  b = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, _mm_setr_epi8(2, 5, 8, 11, 14, z, z, z, z, z, z, z, z, z, z, z)),
                                _mm_shuffle_epi8(v1, _mm_setr_epi8(z, z, z, z, z, 1, 4, 7, 10, 13, z, z, z, z, z, z))),
                   _mm_shuffle_epi8(v2, _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, 0, 3, 6, 9, 12, 15)));
}

// Transpose on two blocks, one in each 128-bit half.
__attribute__((target("avx2"))) inline void Transpose2(__m256i* r) {
  // The AVX2 unpacks work inside each 128-bit half, so the two blocks never mix and no permute
  // across the halves is needed.
  __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
  __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
  __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
  __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
  __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
  __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
  __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
  r[0] = _mm256_unpacklo_epi64(b0, b4);
  r[1] = _mm256_unpackhi_epi64(b0, b4);
  r[2] = _mm256_unpacklo_epi64(b1, b5);
  r[3] = _mm256_unpackhi_epi64(b1, b5);
  r[4] = _mm256_unpacklo_epi64(b2, b6);
  r[5] = _mm256_unpackhi_epi64(b2, b6);
  r[6] = _mm256_unpacklo_epi64(b3, b7);
  r[7] = _mm256_unpackhi_epi64(b3, b7);
}

}  // namespace jpeg_simd

#endif
