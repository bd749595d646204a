// The vector inverse DCT gives the portable form's results lane for lane, saturation included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "imagekit/jpeg/JpegIdct.h"

TEST(Idct, VectorMatchesScalarExactly) {
  uint32_t s = 77;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  int16_t coef[64];
  // The rows are written 10 bytes apart, so each has two spare bytes after its eight samples.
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
    // Both buffers start from the same filler, so comparing all 80 bytes also fails if one form
    // alone writes into the gap after a row.
    std::memset(a, 0xAA, sizeof a);
    std::memset(b, 0xAA, sizeof b);
    JpegIdctScalar(coef, a, 10);
    JpegIdct(coef, b, 10);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "iteration " << iter;
  }
}

TEST(Idct, DcOnlyBlockIsFlat) {
  int16_t coef[64] = {};
  coef[0] = 320;  // (320 >> 5) + 128 = 138
  uint8_t out[64];
  JpegIdct(coef, out, 8);
  for (uint8_t v : out) EXPECT_EQ(v, 138);
  // The other end of the range: -32768 >> 5 is -1024, plus 128 is -896, which has to saturate to 0
  // and not wrap.
  coef[0] = -32768;
  JpegIdct(coef, out, 8);
  for (uint8_t v : out) EXPECT_EQ(v, 0);
}
