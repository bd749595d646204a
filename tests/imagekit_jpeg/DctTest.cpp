// The vector DCTs and quantiser give the portable forms' results lane for lane, overflow included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imagekit/jpeg/JpegFdct.h"
#include "imagekit/jpeg/JpegIdct.h"

// Runs the inverse and forward DCTs and the quantiser in their vector forms and in the portable
// scalar forms, and requires identical bytes. Fixed-seed generators produce the blocks, so a
// reported iteration number can be reproduced. Inputs cycle through wide, ordinary, sparse or
// extreme values, so wrapping and saturation are compared too. Output buffers that have gaps
// between rows are filled alike beforehand, which makes a stray write by one form show as a
// difference. Flat blocks are also checked against worked values.
TEST(Idct, VectorMatchesScalarExactly) {
  uint32_t s = 77;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  int16_t coef[64];
  uint8_t a[8 * 10], b[8 * 10];
  for (int iter = 0; iter < 20000; ++iter) {
    int mode = iter % 4;
    for (int k = 0; k < 64; ++k) {
      uint32_t r = next();
      if (mode == 0) coef[k] = int16_t(r >> 16);                               // anything, overflows
      else if (mode == 1) coef[k] = int16_t(int32_t(r >> 20) - 2048);           // typical range
      else if (mode == 2) coef[k] = (r >> 28) < 3 ? int16_t(int32_t(r >> 22) - 512) : 0;  // sparse
      else coef[k] = int16_t((r & 1) ? 32767 : -32768);                         // extremes
    }
    std::memset(a, 0xAA, sizeof a);
    std::memset(b, 0xAA, sizeof b);
    JpegIdctScalar(coef, a, 10);
    JpegIdct(coef, b, 10);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "iteration " << iter;
  }
}

TEST(Idct, DequantisingVectorMatchesScalarExactly) {
  uint32_t s = 91;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  int16_t coef[64];
  uint16_t mult[64];
  // Aligned copies are for the vector form; the scalar form reads the plain arrays with the same
  // contents.
  alignas(16) int16_t coefA[64];
  alignas(16) uint16_t multA[64];
  uint8_t a[8 * 9], b[8 * 9];
  for (int iter = 0; iter < 20000; ++iter) {
    const int mode = iter % 4;
    for (int k = 0; k < 64; ++k) {
      // Coefficient and multiplier come from separate draws, so large and small values of each
      // meet in many combinations.
      uint32_t r = next(), m = next();
      if (mode == 0) coef[k] = int16_t(r >> 16);                               // anything
      else if (mode == 1) coef[k] = int16_t(int32_t(r >> 22) - 512);            // coded range
      else if (mode == 2) coef[k] = (r >> 28) < 3 ? int16_t(int32_t(r >> 26) - 32) : 0;  // sparse
      else coef[k] = int16_t((r & 1) ? 32767 : -32768);                         // extremes
      // Multipliers with and without the top bit, and the largest.
      mult[k] = (m >> 30) == 0 ? uint16_t(65535 - (m >> 28 & 1) * 32767) : uint16_t(m >> (16 + (m & 7)));
    }
    std::memset(a, 0xAA, sizeof a);
    std::memset(b, 0xAA, sizeof b);
    std::memcpy(coefA, coef, sizeof coef);
    std::memcpy(multA, mult, sizeof mult);
    JpegIdctDequantScalar(coef, mult, a, 9);
    JpegIdctDequantVector(coefA, multA, b, 9);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "iteration " << iter;
  }
}

TEST(Idct, PairOfBlocksMatchesScalarExactly) {
  const JpegIdctPair pair = JpegIdctDequantPair();
  // A null function pointer means the processor cannot run this form, so the test is skipped
  // rather than failed.
  if (!pair) GTEST_SKIP() << "no 256-bit integer vectors on this processor";
  uint32_t s = 3;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  int16_t coef[2][64];
  uint16_t mult[2][64];
  // One block is 128 bytes, a multiple of 32, so the second block of each array is aligned as well
  // as the first.
  alignas(32) int16_t coefT[2][64];
  alignas(32) uint16_t multT[2][64];
  // The two outputs have different strides, 11 and 13, so swapping the blocks or using one stride
  // for both would be noticed.
  uint8_t a0[8 * 11], a1[8 * 13], b0[8 * 11], b1[8 * 13];
  for (int iter = 0; iter < 20000; ++iter) {
    for (int blk = 0; blk < 2; ++blk) {
      // Adding blk gives the two blocks different kinds of data: at iteration 3 the first holds
      // extremes and the second arbitrary values. A leak between the two halves is then easier to
      // see.
      const int mode = (iter + blk) % 4;
      for (int k = 0; k < 64; ++k) {
        uint32_t r = next(), m = next();
        if (mode == 0) coef[blk][k] = int16_t(r >> 16);
        else if (mode == 1) coef[blk][k] = int16_t(int32_t(r >> 22) - 512);
        else if (mode == 2) coef[blk][k] = (r >> 28) < 3 ? int16_t(int32_t(r >> 26) - 32) : 0;
        else coef[blk][k] = int16_t((r & 1) ? 32767 : -32768);
        // A quarter of the draws give 65535 or 65535 - 32767 = 32768, chosen by bit 28. The rest
        // shift m right by 16 to 23, which gives values from 128 to 65535, so a multiplier is
        // never 0.
        mult[blk][k] = (m >> 30) == 0 ? uint16_t(65535 - (m >> 28 & 1) * 32767) : uint16_t(m >> (16 + (m & 7)));
        coefT[blk][k] = coef[blk][k];
        multT[blk][k] = mult[blk][k];
      }
    }
    std::memset(a0, 0xAA, sizeof a0);
    std::memset(a1, 0xAA, sizeof a1);
    std::memset(b0, 0xAA, sizeof b0);
    std::memset(b1, 0xAA, sizeof b1);
    JpegIdctDequantScalar(coef[0], mult[0], a0, 11);
    JpegIdctDequantScalar(coef[1], mult[1], a1, 13);
    pair(coefT[0], multT[0], b0, 11, coefT[1], multT[1], b1, 13);
    ASSERT_EQ(0, std::memcmp(a0, b0, sizeof a0)) << "iteration " << iter;
    ASSERT_EQ(0, std::memcmp(a1, b1, sizeof a1)) << "iteration " << iter;
  }
}

TEST(Idct, DcOnlyBlockIsFlatAndTheShortcutAgrees) {
  // (DC * entry * 4 + 16) >> 5, + 128, saturated; the decoder's shortcut for such blocks gives the same.
  const struct {
    int16_t dc;
    uint16_t entry;
    uint8_t sample;
  } cases[] = {{40, 8, 168}, {-3, 2, 127}, {-4, 2, 127}, {-7, 2, 126}, {1023, 16, 255}, {-32768, 1, 0}, {32767, 65535, 255}};
  // For 40 x 8 the sum is 1280 + 16 = 1296, shifted to 40, giving 168. The negative cases pin down
  // the rounding: -3 x 2 gives -24 + 16 = -8, which shifts to -1 and so to 127, while -7 x 2 gives
  // -40, which shifts to -2 and so to 126.
  for (const auto& c : cases) {
    alignas(16) int16_t coef[64] = {};
    alignas(16) uint16_t mult[64];
    // Filling the whole table with the entry is harmless, since the other 63 coefficients are 0.
    for (auto& m : mult) m = c.entry;
    coef[0] = c.dc;
    uint8_t a[64], b[64];
    JpegIdctDequantScalar(coef, mult, a, 8);
    JpegIdctDequantVector(coef, mult, b, 8);
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(a[i], c.sample) << c.dc << " x " << c.entry;
      EXPECT_EQ(b[i], c.sample) << c.dc << " x " << c.entry;
    }
    // The last case guards against overflow: 32767 * 65535 * 4 wrapped to 32 bits is negative and
    // would saturate to 0 instead of 255.
    EXPECT_EQ(JpegIdctDcOnly(c.dc, c.entry), c.sample) << c.dc << " x " << c.entry;
  }
}

TEST(Fdct, VectorMatchesScalarExactly) {
  uint32_t s = 5;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  alignas(16) int16_t a[64], b[64];
  alignas(16) int16_t qa[64], qb[64], rc[64];
  for (int iter = 0; iter < 20000; ++iter) {
    int mode = iter % 3;
    for (int k = 0; k < 64; ++k) {
      uint32_t r = next();
      if (mode == 0) a[k] = int16_t(int32_t(r >> 24) - 128);  // samples
      else if (mode == 1) a[k] = int16_t(r >> 16);             // anything: wrapping sums
      else a[k] = int16_t((r & 1) ? 32767 : -32768);
      // The mask keeps the reciprocals in 0..32767; the one-step tests below also use negative
      // ones.
      rc[k] = int16_t(r & 0x7FFF);
    }
    // Both transforms work in place, so each needs its own copy of the input.
    std::memcpy(b, a, sizeof a);
    JpegFdctScalar(a);
    JpegFdct(b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "iteration " << iter;
    // The transforms were just found equal, so a difference from here on lies in the quantiser.
    JpegQuantizeScalar(a, rc, qa);
    JpegQuantize(b, rc, qb);
    ASSERT_EQ(0, std::memcmp(qa, qb, sizeof qa)) << "iteration " << iter;
  }
}

TEST(Fdct, SamplesToQuantizedInOneStepMatchScalar) {
  uint32_t s = 9;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  std::vector<uint8_t> px(8 * 13);  // stride 13
  alignas(16) int16_t rc[64], qa[64], qb[64];
  for (int iter = 0; iter < 5000; ++iter) {
    // Each fourth iteration uses samples of just 0 and 255, the largest steps the transform can
    // meet; the others use arbitrary bytes.
    for (auto& v : px) v = iter % 4 == 0 ? ((next() >> 20) & 1 ? 255 : 0) : uint8_t(next() >> 24);
    for (auto& r : rc) r = int16_t(next() >> 16);
    JpegFdctQuantizeSamplesScalar(px.data(), 13, rc, qa);
    JpegFdctQuantizeSamples(px.data(), 13, rc, qb);
    ASSERT_EQ(0, std::memcmp(qa, qb, sizeof qa)) << "iteration " << iter;
  }
}

TEST(Fdct, RowsOfBlocksMatchScalar) {
  uint32_t s = 21;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  // Five blocks of 8 samples plus 3 spare give 43, a stride that is not a multiple of the block
  // width.
  const int stride = 5 * 8 + 3;
  std::vector<uint8_t> px(8 * stride);
  alignas(16) int16_t rc[64];
#if defined(__x86_64__) || defined(__i386__)
  // The AVX2 form is called directly below, so the processor must be asked first; an unsupported
  // instruction would end the whole test program.
  const bool avx2 = __builtin_cpu_supports("avx2");
#else
  const bool avx2 = false;
#endif
  for (int iter = 0; iter < 2000; ++iter) {
    for (auto& v : px) v = iter % 4 == 0 ? ((next() >> 20) & 1 ? 255 : 0) : uint8_t(next() >> 24);
    for (auto& r : rc) r = int16_t(next() >> 16);
    // Odd counts matter for the form that takes two blocks at a time: 5 blocks are two pairs and
    // one left over.
    for (int blocks = 1; blocks <= 5; ++blocks) {
      // The 7s stay behind wherever a form fails to write a coefficient, and then differ from the
      // scalar result.
      std::vector<int16_t> a(64 * blocks), b(64 * blocks, 7), c(64 * blocks, 7);
      JpegFdctQuantizeRowScalar(px.data(), stride, blocks, rc, a.data());
      JpegFdctQuantizeRow(px.data(), stride, blocks, rc, b.data());
      ASSERT_EQ(a, b) << "iteration " << iter << ", " << blocks << " blocks";
      if (!avx2) continue;
      JpegFdctQuantizeRowAvx2(px.data(), stride, blocks, rc, c.data());
      ASSERT_EQ(a, c) << "two at a time, iteration " << iter << ", " << blocks << " blocks";
    }
  }
}

TEST(Fdct, FlatBlockHasOnlyDc) {
  int16_t blk[64];
  for (int16_t& v : blk) v = 10;
  JpegFdct(blk);
  // No level shift happens in this call: with 128 subtracted first, the DC would be -118 * 64 =
  // -7552.
  EXPECT_EQ(blk[0], 640);  // scaled by 8: 64 samples of 10
  for (int k = 1; k < 64; ++k) EXPECT_EQ(blk[k], 0) << k;
}
