/*
 * Supplies the inner loops of JPEG encoding in several interchangeable forms: pixels to luma and
 * chroma planes, 2x2 sample grouping, coefficient preparation and the zero byte after each 0xFF.
 * Each form is one table of function pointers, and the getters at the end return a vector table
 * only when the build, the allowed vector level and the processor permit it. Vector loops take
 * whole registers and leave the remainder to the portable functions. The only mutable state is the
 * active table pointer; while it is null, the best table for the machine is used.
 */
#include "imagekit/jpeg/JpegEncodeKernels.h"
#include "imagekit/jpeg/VectorLevel.h"

#include <cstring>

#include "imagekit/jpeg/JpegCommon.h"
#include "imagekit/jpeg/JpegFdct.h"
#include "imagekit/jpeg/JpegKernels.h"
#include "imagekit/jpeg/JpegSimd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Without this define the vector code drops out, the vector getters return null and the portable
// table is the one chosen.
#define JPEG_X86 1
#endif

namespace {

// The count of leading zeros is undefined for 0, hence the separate case; 5 gives 3 and 1023 gives
// 10.
inline int BitLength(uint32_t v) { return v ? 32 - __builtin_clz(v) : 0; }

// Works in natural order for bits and sizes, while the returned mask is in zig-zag order. Each
// size entry packs the bit length times 16 plus the zig-zag position less 1: a coefficient of -5
// at position 1 has length 3, so its entry is 48 + 1 - 1 = 48. A zero at position 0 gives -1, so
// the entries have to stay signed. The vector forms follow the same layout.
uint64_t PrepareBlockPortable(const int16_t* q, int16_t* bits, int16_t* sizes) {
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    const int16_t c = q[i];
    // The clamp keeps the bit length at 10 or less, so the largest entry is 160 + 62 = 222.
    const int v = c > 1023 ? 1023 : (c < -1023 ? -1023 : c);
    const int size = BitLength(uint32_t(v < 0 ? -v : v));
    sizes[i] = int16_t(size * 16 + jpeg::kZigzagOrder[i] - 1);
    // A negative value is stored as the low bits of value - 1: -5 becomes -6, whose low three bits
    // are 010, or 2. A positive value keeps its own bits, and a zero has size 0 and so an empty
    // bit mask.
    bits[i] = int16_t(uint32_t(v + (v >> 31)) & ((1u << size) - 1));
    // Tests the value before clamping, which makes no difference, since the clamp never turns a
    // nonzero value into zero.
    mask |= uint64_t(c != 0) << jpeg::kZigzagOrder[i];
  }
  return mask;
}

// Copies n bytes to o and adds a zero after each 0xFF, so that entropy-coded data can't be read as
// a marker. Returns the new write position, or null when the output would pass end; bytes written
// before that point stay in the buffer. In the worst case the output is twice the input.
uint8_t* StuffBytesPortable(const uint8_t* s, std::size_t n, uint8_t* o, uint8_t* end) {
  for (std::size_t i = 0; i < n; ++i) {
    if (o == end) return nullptr;
    const uint8_t b = s[i];
    *o++ = b;
    if (b == 0xFF) {
      // The added zero needs room of its own: an 0xFF that lands in the last free byte still
      // fails.
      if (o == end) return nullptr;
      *o++ = 0;
    }
  }
  return o;
}

// Writes six bytes for each 2x2 square: two luma samples of the top row, two of the bottom row,
// then one Cb and one Cr. The count is in luma columns and has to be even, because each step reads
// column x + 1.
void Groups22Portable(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, int count,
                      uint8_t* g) {
  for (int x = 0; x < count; x += 2, g += 6) {
    g[0] = y0[x];
    g[1] = y0[x + 1];
    g[2] = y1[x];
    g[3] = y1[x + 1];
    g[4] = cb[x / 2];
    g[5] = cr[x / 2];
  }
}

void RgbToYcc22Portable(const uint8_t* r0, const uint8_t* r1, int count, uint8_t* y0, uint8_t* y1, uint8_t* cb,
                        uint8_t* cr) {
  JpegKernelsPortable().rgbToYcc22(r0, r1, count, y0, y1, cb, cr);
}

void RgbToYccPortable(const uint8_t* src, int n, int count, uint8_t* y, uint8_t* cb, uint8_t* cr, uint8_t* a) {
  JpegKernelsPortable().rgbToYcc(src, n, count, y, cb, cr, a);
}

// Needs no processor feature, so it is the fallback that ends the selection. The last flag is true
// just in the tables whose getters also check for BMI2.
const JpegEncodeKernels kPortable = {"portable",       PrepareBlockPortable, StuffBytesPortable, Groups22Portable,
                                     RgbToYccPortable, RgbToYcc22Portable, JpegFdctQuantizeRowScalar, false};

#if defined(JPEG_X86)

// These attributes let single functions use an instruction set that the rest of the build does not
// assume. Such a function may run only after the processor check in the matching getter, or it can
// stop on an illegal instruction.
#define SSE2 __attribute__((target("sse2")))
#define SSSE3 __attribute__((target("ssse3")))
#define AVX2 __attribute__((target("avx2")))
#define AVX512 __attribute__((target("avx512f,avx512bw,avx512bitalg")))

using jpeg_simd::Split3;
using jpeg_simd::Split4;

// Natural index of each zig-zag position.
constexpr uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};


// Zig-zag position less 1 of each natural index.
struct ZigzagOffsets {
  // The alignment serves the aligned loads of 16, 32 and 64 bytes in the three vector forms of the
  // block preparation.
  alignas(64) int16_t v[64] = {};
  constexpr ZigzagOffsets() {
    // Each natural index occurs once in the zig-zag list, so all 64 entries are set. Entry 0 is
    // -1, entry 1 is 0 and entry 8 is 1.
    for (int k = 0; k < 64; ++k) v[kZigzag[k]] = int16_t(k - 1);
  }
};
constexpr ZigzagOffsets kZigzagOffsets;

// Byte shuffles that gather 64 bytes in natural order into zig-zag order, sixteen to a register:
// mask[o][i] takes input register i's part of output register o.
struct ZigzagBytes {
  alignas(16) int8_t mask[4][4][16] = {};
  constexpr ZigzagBytes() {
    for (int o = 0; o < 4; ++o)
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 16; ++j) {
          const int n = kZigzag[16 * o + j];
          // A shuffle index of -1 has its top bit set and yields a zero byte, so the four partial
          // results can be joined with OR. For output byte 3 the natural index is 16, so register
          // 1 supplies its byte 0 and the other three supply zero.
          mask[o][i][j] = int8_t(n / 16 == i ? n % 16 : -1);
        }
  }
};
constexpr ZigzagBytes kZigzagBytes;

// Bit k of the result: byte kZigzag[k] of the four registers (natural order) has its top bit set.
SSSE3 inline uint64_t ZigzagMask(const __m128i* natural) {
  uint64_t mask = 0;
  for (int o = 0; o < 4; ++o) {
    __m128i v = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i)
      v = _mm_or_si128(v, _mm_shuffle_epi8(natural[i], _mm_load_si128(reinterpret_cast<const __m128i*>(kZigzagBytes.mask[o][i]))));
    // The cast to unsigned comes before widening, and each output register fills its own 16 bits
    // of the mask.
    mask |= uint64_t(uint32_t(_mm_movemask_epi8(v))) << (16 * o);
  }
  return mask;
}

// Bit counts of the nibbles 0..15.
#define JPEG_NIBBLE_BITS 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4

// Gives the results of the portable form on eight coefficients at a time. Bits and sizes are
// stored in natural order; just the nonzero flags are collected as bytes and reordered at the end.
SSSE3 uint64_t PrepareBlockSsse3(const int16_t* q, int16_t* bits, int16_t* sizes) {
  const __m128i lo = _mm_set1_epi16(-1023), hi = _mm_set1_epi16(1023), zero = _mm_setzero_si128();
  const __m128i nibbleBits = _mm_setr_epi8(JPEG_NIBBLE_BITS), low4 = _mm_set1_epi8(15), sixteen = _mm_set1_epi8(16);
  __m128i nonzero[4];
  for (int i = 0; i < 8; i += 2) {
    __m128i nz[2];
    for (int h = 0; h < 2; ++h) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 8 * (i + h)));
      // Clamping before the absolute value matters: -32768 has no positive counterpart in 16 bits.
      x = _mm_min_epi16(_mm_max_epi16(x, lo), hi);
      __m128i sign = _mm_srai_epi16(x, 15);
      __m128i mag = _mm_abs_epi16(x);
      // The magnitude's bits smeared down: its bit length is their count.
      __m128i ones = _mm_or_si128(mag, _mm_srli_epi16(mag, 1));
      ones = _mm_or_si128(ones, _mm_srli_epi16(ones, 2));
      ones = _mm_or_si128(ones, _mm_srli_epi16(ones, 4));
      ones = _mm_or_si128(ones, _mm_srli_epi16(ones, 8));
      // Flipping the magnitude within its own bit length gives the negative code: for -5, 101 xor
      // 111 is 010. For a positive value the sign word is zero and the magnitude passes unchanged.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bits + 8 * (i + h)), _mm_xor_si128(mag, _mm_and_si128(ones, sign)));
      // Counts bits by looking up each nibble. The shift works on whole words and brings in bits
      // of the neighbouring byte, so the mask to four bits is needed. For 0x03FF the low byte
      // counts 8 and the high byte 2, which the next step turns into 160.
      const __m128i count = _mm_add_epi8(_mm_shuffle_epi8(nibbleBits, _mm_and_si128(ones, low4)),
                                         _mm_shuffle_epi8(nibbleBits, _mm_and_si128(_mm_srli_epi16(ones, 4), low4)));
      // Both bytes' counts summed, times 16.
      const __m128i offsets = _mm_load_si128(reinterpret_cast<const __m128i*>(kZigzagOffsets.v + 8 * (i + h)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sizes + 8 * (i + h)),
                       _mm_add_epi16(_mm_maddubs_epi16(count, sixteen), offsets));
      nz[h] = _mm_cmpeq_epi16(mag, zero);
    }
    // The compares flag zeros as all-ones words, which the signed pack narrows to 0xFF bytes; the
    // xor then turns them into flags for nonzero coefficients.
    nonzero[i / 2] = _mm_xor_si128(_mm_packs_epi16(nz[0], nz[1]), _mm_set1_epi8(-1));
  }
  return ZigzagMask(nonzero);
}

// The same on sixteen coefficients to a register.
AVX2 uint64_t PrepareBlockAvx2(const int16_t* q, int16_t* bits, int16_t* sizes) {
  const __m256i lo = _mm256_set1_epi16(-1023), hi = _mm256_set1_epi16(1023), zero = _mm256_setzero_si256();
  const __m256i nibbleBits = _mm256_setr_epi8(JPEG_NIBBLE_BITS, JPEG_NIBBLE_BITS);
  const __m256i low4 = _mm256_set1_epi8(15), sixteen = _mm256_set1_epi8(16);
  __m128i nonzero[4];
  for (int i = 0; i < 4; i += 2) {
    __m256i nz[2];
    for (int h = 0; h < 2; ++h) {
      const int j = i + h;
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 16 * j));
      x = _mm256_min_epi16(_mm256_max_epi16(x, lo), hi);
      const __m256i sign = _mm256_srai_epi16(x, 15);
      const __m256i mag = _mm256_abs_epi16(x);
      __m256i ones = _mm256_or_si256(mag, _mm256_srli_epi16(mag, 1));
      ones = _mm256_or_si256(ones, _mm256_srli_epi16(ones, 2));
      ones = _mm256_or_si256(ones, _mm256_srli_epi16(ones, 4));
      ones = _mm256_or_si256(ones, _mm256_srli_epi16(ones, 8));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bits + 16 * j), _mm256_xor_si256(mag, _mm256_and_si256(ones, sign)));
      const __m256i count =
          _mm256_add_epi8(_mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(ones, low4)),
                          _mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(_mm256_srli_epi16(ones, 4), low4)));
      const __m256i offsets = _mm256_load_si256(reinterpret_cast<const __m256i*>(kZigzagOffsets.v + 16 * j));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sizes + 16 * j),
                          _mm256_add_epi16(_mm256_maddubs_epi16(count, sixteen), offsets));
      nz[h] = _mm256_cmpeq_epi16(mag, zero);
    }
    // The pack interleaves the halves: put the four quarters back in order.
    const __m256i zeros = _mm256_permute4x64_epi64(_mm256_packs_epi16(nz[0], nz[1]), 0xD8);
    const __m256i nonzeros = _mm256_xor_si256(zeros, _mm256_set1_epi8(-1));
    // Splits the 32 flags into two 16-byte registers, the form in which the zig-zag reordering
    // takes them.
    nonzero[i] = _mm256_castsi256_si128(nonzeros);
    nonzero[i + 1] = _mm256_extracti128_si256(nonzeros, 1);
  }
  return ZigzagMask(nonzero);
}

// Word indices of the zig-zag order for two-table permutes: bit 5 picks the second half.
struct ZigzagIndex {
  // Holds words rather than bytes because the permute selects 16-bit lanes. A constructor fills
  // the table at start-up, so the AVX-512 block preparation relies on static initialisation having
  // run.
  alignas(64) uint16_t idx[64];
  ZigzagIndex() {
    for (int k = 0; k < 64; ++k) idx[k] = jpeg::kNaturalOrder[k];
  }
};
const ZigzagIndex kZigzagIndex;

// Handles the block in two halves of 32 coefficients. Here the coefficients themselves are
// permuted into zig-zag order, but just for the mask; bits and sizes are computed from the
// natural-order halves.
AVX512 uint64_t PrepareBlockAvx512(const int16_t* q, int16_t* bits, int16_t* sizes) {
  const __m512i a = _mm512_loadu_si512(q), b = _mm512_loadu_si512(q + 32);
  const __m512i lo = _mm512_set1_epi16(-1023), hi = _mm512_set1_epi16(1023);
  uint64_t mask = 0;
  for (int h = 0; h < 2; ++h) {
    const __m512i z = _mm512_permutex2var_epi16(a, _mm512_load_si512(kZigzagIndex.idx + 32 * h), b);
    // After the permute, lane k holds the coefficient of zig-zag position 32 * h + k, so the lane
    // test gives the mask bits directly, without the byte shuffles of the narrower forms.
    mask |= uint64_t(_mm512_test_epi16_mask(z, z)) << (32 * h);
    const __m512i x = _mm512_min_epi16(_mm512_max_epi16(h ? b : a, lo), hi);
    const __m512i mag = _mm512_abs_epi16(x), sign = _mm512_srai_epi16(x, 15);
    __m512i ones = _mm512_or_si512(mag, _mm512_srli_epi16(mag, 1));
    ones = _mm512_or_si512(ones, _mm512_srli_epi16(ones, 2));
    ones = _mm512_or_si512(ones, _mm512_srli_epi16(ones, 4));
    ones = _mm512_or_si512(ones, _mm512_srli_epi16(ones, 8));
    // The population count works on whole words here, so a shift by 4 replaces the nibble lookup
    // and the multiply-add.
    _mm512_storeu_si512(sizes + 32 * h, _mm512_add_epi16(_mm512_slli_epi16(_mm512_popcnt_epi16(ones), 4),
                                                         _mm512_load_si512(kZigzagOffsets.v + 32 * h)));
    // mag ^ (ones & sign)
    _mm512_storeu_si512(bits + 32 * h, _mm512_ternarylogic_epi32(mag, ones, sign, 0x78));
  }
  return mask;
}

// Most useful on runs of sixteen bytes without an 0xFF, which are stored whole. A run that
// contains one goes through the portable loop, which checks the space byte by byte.
SSE2 uint8_t* StuffBytesVector(const uint8_t* s, std::size_t n, uint8_t* o, uint8_t* end) {
  const __m128i ff = _mm_set1_epi8(-1);
  std::size_t i = 0;
  // Both the input and the free output must hold sixteen bytes, since the store writes a full
  // register. If space runs short first, the loop ends and the portable call below either fits the
  // rest or returns null.
  for (; i + 16 <= n && end - o >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, ff)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      o += 16;
    } else {
      o = StuffBytesPortable(s + i, 16, o, end);
      if (!o) return nullptr;
    }
  }
  return StuffBytesPortable(s + i, n - i, o, end);
}

// Byte shuffles that put the 16-bit words of three vectors A, B, C in the order A0 B0 C0 A1 B1 C1
// ...: mask[o][s] takes source s's part of output vector o.
struct Interleave3Words {
  alignas(16) int8_t mask[3][3][16];
  Interleave3Words() {
    for (int o = 0; o < 3; ++o)
      for (int j = 0; j < 16; ++j) {
        // Numbers the 24 output words across the three vectors; the remainder by 3 names the
        // source and the quotient the word within it. Word 8 opens output vector 1: 8 / 3 = 2 and
        // 8 % 3 = 2, so it is C2, taken from bytes 4 and 5 of C.
        const int word = o * 8 + j / 2, group = word / 3, from = word % 3;
        for (int src = 0; src < 3; ++src) mask[o][src][j] = int8_t(src == from ? group * 2 + (j & 1) : -1);
      }
  }
};
const Interleave3Words kInterleave3Words;

// Treats two neighbouring luma bytes as one word, and likewise a Cb and Cr pair, so that a
// six-byte group is three words and grouping becomes a three-way word interleave.
SSSE3 void Groups22Vector(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, int count,
                          uint8_t* g) {
  auto m = [](int o, int src) { return _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave3Words.mask[o][src])); };
  int x = 0;
  // Thirty-two columns make 16 groups, or 96 bytes, and use 16 bytes of each chroma plane. Each
  // half h covers 16 columns and writes 48 bytes.
  for (; x + 32 <= count; x += 32, g += 96) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x / 2));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x / 2));
    for (int h = 0; h < 2; ++h) {
      // Words: A = the top row's pairs, B = the bottom row's, C = Cb Cr.
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y0 + x + 16 * h));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y1 + x + 16 * h));
      const __m128i cc = h ? _mm_unpackhi_epi8(c, d) : _mm_unpacklo_epi8(c, d);
      for (int o = 0; o < 3; ++o) {
        const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m(o, 0)), _mm_shuffle_epi8(b, m(o, 1))),
                                       _mm_shuffle_epi8(cc, m(o, 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + 48 * h + 16 * o), v);
      }
    }
  }
  // Here x is a multiple of 32, so x / 2 is exact and g already points past the groups written.
  if (x < count) Groups22Portable(y0 + x, y1 + x, cb + x / 2, cr + x / 2, count - x, g);
}

// The pixel kernels' own vector form where there is one.
void RgbToYcc22Ssse3(const uint8_t* r0, const uint8_t* r1, int count, uint8_t* y0, uint8_t* y1, uint8_t* cb,
                     uint8_t* cr) {
  // A null result means there is no vector form to use, and the portable pixel kernel takes over.
  const JpegKernels* k = JpegKernelsVector();
  (k ? *k : JpegKernelsPortable()).rgbToYcc22(r0, r1, count, y0, y1, cb, cr);
}

void RgbToYccSsse3(const uint8_t* src, int n, int count, uint8_t* y, uint8_t* cb, uint8_t* cr, uint8_t* a) {
  const JpegKernels* k = JpegKernelsVector();
  (k ? *k : JpegKernelsPortable()).rgbToYcc(src, n, count, y, cb, cr, a);
}


// (c0 R + c1 G + c2 B + 256 c3) >> 15 of sixteen pixels in 16-bit lanes, from the pairs (R, G) and
// (B, 256). For the three colour formulas the result lies in 0..255 without saturating.
AVX2 inline __m256i Term16(__m256i rgLo, __m256i rgHi, __m256i bkLo, __m256i bkHi, int16_t c0, int16_t c1,
                           int16_t c2, int16_t c3) {
  // The first coefficient goes in the low half to match the order of the unpacked pairs. Going
  // through uint16_t keeps a negative coefficient's sign from spreading into the other half.
  const __m256i crg = _mm256_set1_epi32(int32_t(uint16_t(c0)) | int32_t(uint32_t(uint16_t(c1)) << 16));
  const __m256i cbk = _mm256_set1_epi32(int32_t(uint16_t(c2)) | int32_t(uint32_t(uint16_t(c3)) << 16));
  const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(rgLo, crg), _mm256_madd_epi16(bkLo, cbk)), 15);
  const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(rgHi, crg), _mm256_madd_epi16(bkHi, cbk)), 15);
  return _mm256_packs_epi32(lo, hi);  // the unpacks and the pack undo each other lane by lane
}

// Converts two rows at once: each pixel gets its own luma, and each 2x2 square gets the mean of
// its four chroma values, which were already rounded one by one.
AVX2 void RgbToYcc22Avx2(const uint8_t* r0, const uint8_t* r1, int count, uint8_t* y0, uint8_t* y1, uint8_t* cb,
                         uint8_t* cr) {
  const __m256i k256 = _mm256_set1_epi16(256), ones = _mm256_set1_epi16(1), two = _mm256_set1_epi32(2);
  const __m256i pick = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
  int x = 0;
  for (; x + 16 <= count; x += 16) {
    __m256i sb = _mm256_setzero_si256(), sr = _mm256_setzero_si256();  // pair sums, pairs 0..7
    for (int row = 0; row < 2; ++row) {
      __m128i r8, g8, b8;
      Split3((row ? r1 : r0) + 3 * x, r8, g8, b8);
      const __m256i r = _mm256_cvtepu8_epi16(r8), g = _mm256_cvtepu8_epi16(g8), b = _mm256_cvtepu8_epi16(b8);
      const __m256i rgLo = _mm256_unpacklo_epi16(r, g), rgHi = _mm256_unpackhi_epi16(r, g);
      const __m256i bkLo = _mm256_unpacklo_epi16(b, k256), bkHi = _mm256_unpackhi_epi16(b, k256);
      // The luma weights add up to 32768, so white stays 255, and 64 * 256 adds one half before
      // the shift by 15. For chroma, 16448 * 256 is 128.5 * 32768: the centre of 128 plus the same
      // half.
      const __m256i y = Term16(rgLo, rgHi, bkLo, bkHi, 9797, 19235, 3736, 64);
      // The pack repeats each lane's eight bytes, so quarters 0 and 2 hold the sixteen results in
      // order; the permute brings them together.
      const __m256i yb = _mm256_permute4x64_epi64(_mm256_packus_epi16(y, y), 0x08);
      _mm_storeu_si128(reinterpret_cast<__m128i*>((row ? y1 : y0) + x), _mm256_castsi256_si128(yb));
      // Multiplying by ones and adding neighbours sums each horizontal pair; the second pass of
      // the row loop adds the pair below.
      sb = _mm256_add_epi32(sb, _mm256_madd_epi16(Term16(rgLo, rgHi, bkLo, bkHi, -5538, -10846, 16383, 16448), ones));
      sr = _mm256_add_epi32(sr, _mm256_madd_epi16(Term16(rgLo, rgHi, bkLo, bkHi, 16383, -13730, -2654, 16448), ones));
    }
    // Adding 2 rounds the mean to nearest: 100, 101, 101 and 101 sum to 403, and 405 >> 2 is 101.
    const __m256i mb = _mm256_srai_epi32(_mm256_add_epi32(sb, two), 2);
    const __m256i mr = _mm256_srai_epi32(_mm256_add_epi32(sr, two), 2);
    // Lane by lane: four means per lane to bytes, then the two lanes' first dwords side by side.
    const __m256i pb = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(_mm256_packs_epi32(mb, mb), mb), pick);
    const __m256i pr = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(_mm256_packs_epi32(mr, mr), mr), pick);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), _mm256_castsi256_si128(pb));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), _mm256_castsi256_si128(pr));
  }
  if (x < count) RgbToYcc22Portable(r0 + 3 * x, r1 + 3 * x, count - x, y0 + x, y1 + x, cb + x / 2, cr + x / 2);
}

AVX2 inline __m256i Mul16(__m256i v, int16_t c) { return _mm256_mullo_epi16(v, _mm256_set1_epi16(c)); }

// Sixteen values 0..255 in 16-bit lanes out as bytes.
AVX2 inline void StoreBytes16(__m256i v, uint8_t* out) {
  const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
}

// The scalar formulas on sixteen 16-bit lanes (every sum lies in 0..65535, exact in wrapping
// 16-bit arithmetic), stored as bytes.
AVX2 inline void Ycc16Avx2(__m128i r8, __m128i g8, __m128i b8, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const __m256i r = _mm256_cvtepu8_epi16(r8), g = _mm256_cvtepu8_epi16(g8), b = _mm256_cvtepu8_epi16(b8);
  const __m256i k128 = _mm256_set1_epi16(128), k32896 = _mm256_set1_epi16(int16_t(32896));
  // The weights 77, 150 and 29 add up to 256, so the largest sum is 255 * 256 + 128 = 65408. It
  // exceeds the signed 16-bit range, so the shift has to be the logical one.
  StoreBytes16(
      _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(Mul16(r, 77), Mul16(g, 150)), _mm256_add_epi16(Mul16(b, 29), k128)),
                        8),
      y);
  // The offset 32896 is 128 * 256 + 128, the chroma centre plus rounding. The sums run from 256 to
  // 65281, giving 1 to 255; the intermediate subtraction may wrap, but the final sum is exact.
  StoreBytes16(_mm256_srli_epi16(
                   _mm256_add_epi16(_mm256_sub_epi16(Mul16(b, 127), _mm256_add_epi16(Mul16(r, 43), Mul16(g, 85))), k32896), 8),
               cb);
  StoreBytes16(_mm256_srli_epi16(
                   _mm256_add_epi16(_mm256_sub_epi16(Mul16(r, 127), _mm256_add_epi16(Mul16(g, 107), Mul16(b, 21))), k32896), 8),
               cr);
}

// Takes three-channel pixels when n is 3 and otherwise steps four bytes a pixel. With four
// channels the first three are inverted before conversion and the fourth is copied unchanged to a,
// which must then be a real buffer.
AVX2 void RgbToYccAvx2(const uint8_t* s, int n, int count, uint8_t* y, uint8_t* cb, uint8_t* cr, uint8_t* a) {
  int i = 0;
  if (n == 3) {
    for (; i + 16 <= count; i += 16, s += 48) {
      __m128i r, g, b;
      Split3(s, r, g, b);
      Ycc16Avx2(r, g, b, y + i, cb + i, cr + i);
    }
  } else {
    const __m128i ones = _mm_set1_epi8(-1);
    for (; i + 16 <= count; i += 16, s += 64) {
      __m128i r, g, b, al;
      Split4(s, r, g, b, al);
      Ycc16Avx2(_mm_xor_si128(r, ones), _mm_xor_si128(g, ones), _mm_xor_si128(b, ones), y + i, cb + i, cr + i);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), al);
    }
  }
  // The source pointer has already advanced in the loops, while the outputs are indexed by i. The
  // test on a avoids offsetting a null pointer when no fourth plane is wanted.
  if (i < count) RgbToYccPortable(s, n, count - i, y + i, cb + i, cr + i, a ? a + i : nullptr);
}

const JpegEncodeKernels kSsse3 = {"ssse3",         PrepareBlockSsse3, StuffBytesVector, Groups22Vector,
                                  RgbToYccSsse3,   RgbToYcc22Ssse3,  JpegFdctQuantizeRow, false};
const JpegEncodeKernels kSsse3Bmi2 = {"ssse3+bmi2",    PrepareBlockSsse3, StuffBytesVector, Groups22Vector,
                                      RgbToYccSsse3,   RgbToYcc22Ssse3,  JpegFdctQuantizeRow, true};
const JpegEncodeKernels kAvx2Bmi2 = {"avx2+bmi2",  PrepareBlockAvx2, StuffBytesVector, Groups22Vector,
                                     RgbToYccAvx2, RgbToYcc22Avx2,   JpegFdctQuantizeRowAvx2, true};
// Just the block preparation uses AVX-512 here; colour conversion and the transform are the AVX2
// entries, and stuffing and grouping are the 128-bit ones.
const JpegEncodeKernels kAvx512 = {"avx512+bmi2", PrepareBlockAvx512, StuffBytesVector, Groups22Vector,
                                   RgbToYccAvx2,  RgbToYcc22Avx2,     JpegFdctQuantizeRowAvx2, true};

#endif

}  // namespace

const JpegEncodeKernels& JpegEncodeKernelsPortable() { return kPortable; }

const JpegEncodeKernels* JpegEncodeKernelsSsse3() {
#if defined(JPEG_X86)
  // Evaluated once, on the first call, so a change in the allowed level after that has no effect
  // on this getter. The other vector getters work the same way.
  static const bool has = VectorLevelAllows(VectorLevel::kSsse3) && __builtin_cpu_supports("ssse3");
  return has ? &kSsse3 : nullptr;
#else
  return nullptr;
#endif
}

const JpegEncodeKernels* JpegEncodeKernelsSsse3Bmi2() {
#if defined(JPEG_X86)
  static const bool has =
      VectorLevelAllows(VectorLevel::kSsse3) && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("bmi2");
  return has ? &kSsse3Bmi2 : nullptr;
#else
  return nullptr;
#endif
}

const JpegEncodeKernels* JpegEncodeKernelsAvx2Bmi2() {
#if defined(JPEG_X86)
  static const bool has =
      VectorLevelAllows(VectorLevel::kAvx2) && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  return has ? &kAvx2Bmi2 : nullptr;
#else
  return nullptr;
#endif
}

const JpegEncodeKernels* JpegEncodeKernelsAvx512() {
#if defined(JPEG_X86)
  // Tests AVX2, SSSE3 and BMI2 as well as the AVX-512 parts, because the table mixes functions of
  // all these levels.
  static const bool has = VectorLevelAllows(VectorLevel::kAvx512) && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512bitalg") && __builtin_cpu_supports("bmi2") &&
                          __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("avx2");
  return has ? &kAvx512 : nullptr;
#else
  return nullptr;
#endif
}

// Tries the tables from the most demanding to the least and keeps the first that isn't null; the
// portable table ends the chain, so the dereference always has a target. The choice is made once.
const JpegEncodeKernels& JpegEncodeKernelsBest() {
  static const JpegEncodeKernels* const best = JpegEncodeKernelsAvx512()      ? JpegEncodeKernelsAvx512()
                                               : JpegEncodeKernelsAvx2Bmi2()  ? JpegEncodeKernelsAvx2Bmi2()
                                               : JpegEncodeKernelsSsse3Bmi2() ? JpegEncodeKernelsSsse3Bmi2()
                                               : JpegEncodeKernelsSsse3()     ? JpegEncodeKernelsSsse3()
                                                                              : &kPortable;
  return *best;
}

namespace {
// Null stands for the automatic choice.
const JpegEncodeKernels* gActive = nullptr;
}  // namespace

const JpegEncodeKernels& JpegEncodeKernelsActive() { return gActive ? *gActive : JpegEncodeKernelsBest(); }

// Stores the pointer without copying the table, so the table must outlive its use; null returns to
// the automatic choice. The pointer is not atomic, so change it while no other thread is reading
// it.
void JpegEncodeKernelsSetActive(const JpegEncodeKernels* forms) { gActive = forms; }
