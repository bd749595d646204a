// Each vector kernel of the codec gives its portable twin's bytes on random input, at every
// length (vector body and portable tail) and for every channel count.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imagekit/jpeg/JpegDecodeKernels.h"
#include "imagekit/jpeg/JpegKernels.h"

namespace {

// A linear congruential generator whose whole state is s, so a fixed seed repeats the same input
// on every run. Bytes come from the top of the state because the low bits of such a generator
// repeat after short cycles.
struct Rng {
  uint32_t s;
  uint8_t Byte() {
    s = s * 1664525u + 1013904223u;
    return uint8_t(s >> 24);
  }
  // Mostly random bytes, with runs of the extremes that drive the formulas to their limits.
  void Fill(std::vector<uint8_t>& v) {
    // The mode is drawn once per buffer: about one fill in four consists of 0 and 255 only.
    int mode = Byte() % 4;
    for (auto& b : v) b = mode == 0 ? ((Byte() & 1) ? 255 : 0) : Byte();
  }
};

// Holds the two kernel sets that each test runs on the same input. A skip in SetUp keeps the test
// body from running, so the tests can use vec without checking it for null.
class JpegKernelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vec = JpegKernelsVector();
    if (!vec) GTEST_SKIP() << "no vector kernels on this processor";
  }
  const JpegKernels& port = JpegKernelsPortable();
  const JpegKernels* vec = nullptr;
};

// Compares addresses: the active set must be the very object the other tests call through vec,
// which ties their results to the set in use.
TEST_F(JpegKernelsTest, ActiveIsTheVectorForm) { EXPECT_EQ(&JpegKernelsActive(), vec); }

TEST_F(JpegKernelsTest, ColourConversionMatchesPortable) {
  Rng rng{1};
  for (int n : {3, 4})
    for (int count : {1, 15, 16, 17, 31, 64, 100}) {
      SCOPED_TRACE(testing::Message() << n << " channels, " << count << " pixels");
      for (int iter = 0; iter < 200; ++iter) {
        std::vector<uint8_t> src(std::size_t(count) * n);
        rng.Fill(src);
        // There is room for four planes of count bytes. With three channels the fourth pointer is
        // null, and the last quarter must come out the same from both forms, so a stray write
        // there by one of them shows up.
        std::vector<uint8_t> a(4 * count, 0xAA), b(4 * count, 0xAA);
        port.rgbToYcc(src.data(), n, count, &a[0], &a[count], &a[2 * count], n == 4 ? &a[3 * count] : nullptr);
        vec->rgbToYcc(src.data(), n, count, &b[0], &b[count], &b[2 * count], n == 4 ? &b[3 * count] : nullptr);
        ASSERT_EQ(a, b);
      }
    }
}

TEST_F(JpegKernelsTest, TwoByTwoConversionMatchesPortable) {
  Rng rng{2};
  for (int count : {2, 14, 16, 18, 32, 64, 96}) {
    SCOPED_TRACE(testing::Message() << count << " pixels");
    for (int iter = 0; iter < 200; ++iter) {
      std::vector<uint8_t> r0(3 * count), r1(3 * count);
      rng.Fill(r0);
      rng.Fill(r1);
      // Two full rows of count bytes and two half rows share one buffer: for 18 pixels they start
      // at 0, 18, 36 and 45 and end at 54. The counts are even so that the half rows come out
      // whole.
      std::vector<uint8_t> a(3 * count, 0xAA), b(3 * count, 0xAA);
      port.rgbToYcc22(r0.data(), r1.data(), count, &a[0], &a[count], &a[2 * count], &a[2 * count + count / 2]);
      vec->rgbToYcc22(r0.data(), r1.data(), count, &b[0], &b[count], &b[2 * count], &b[2 * count + count / 2]);
      ASSERT_EQ(a, b);
    }
  }
}

TEST_F(JpegKernelsTest, FourChannelTwoByTwoConversionMatchesPortable) {
  Rng rng{5};
  for (int count : {2, 14, 16, 18, 32, 64, 96}) {
    SCOPED_TRACE(testing::Message() << count << " pixels");
    for (int iter = 0; iter < 200; ++iter) {
      std::vector<uint8_t> r0(4 * count), r1(4 * count);
      rng.Fill(r0);
      rng.Fill(r1);
      // Four full rows and two half rows make 5 x count bytes: for 18 pixels they start at 0, 18,
      // 36, 54, 72 and 81 and end at 90.
      std::vector<uint8_t> a(5 * count, 0xAA), b(5 * count, 0xAA);
      // Both forms go through one lambda, so they get the same output layout and any difference
      // comes from the kernel.
      auto run = [&](const JpegKernels& k, std::vector<uint8_t>& o) {
        k.rgbaToYcc22(r0.data(), r1.data(), count, &o[0], &o[count], &o[2 * count], &o[3 * count], &o[4 * count],
                      &o[4 * count + count / 2]);
      };
      run(port, a);
      run(*vec, b);
      ASSERT_EQ(a, b);
    }
  }
}

TEST_F(JpegKernelsTest, BlockLoadMatchesPortable) {
  Rng rng{3};
  std::vector<uint8_t> plane(8 * 24);
  for (int iter = 0; iter < 100; ++iter) {
    rng.Fill(plane);
    int16_t a[64], b[64];
    // Starting 3 bytes into the plane gives the loads an unaligned address. The last byte of the 8
    // x 8 block is at 3 + 7 x 24 + 7 = 178, inside the 192 bytes.
    port.loadBlock(plane.data() + 3, 24, a);
    vec->loadBlock(plane.data() + 3, 24, b);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a));
  }
}

TEST_F(JpegKernelsTest, InterleaveMatchesPortable) {
  Rng rng{4};
  for (bool alpha : {false, true})
    for (int count : {1, 15, 16, 17, 48, 64, 70}) {
      SCOPED_TRACE(testing::Message() << (alpha ? 4 : 3) << " planes, " << count << " values");
      std::vector<uint8_t> planes(4 * count);
      rng.Fill(planes);
      // A null fourth plane selects the three-plane form.
      const uint8_t* a = alpha ? &planes[3 * count] : nullptr;
      // The 8 bytes beyond four full planes catch a vector store that runs over the end. With
      // three planes, everything past 3 x count is compared as well.
      std::vector<uint8_t> x(4 * count + 8, 0xAA), y(4 * count + 8, 0xAA);
      port.interleave(&planes[0], &planes[count], &planes[2 * count], a, count, x.data());
      vec->interleave(&planes[0], &planes[count], &planes[2 * count], a, count, y.data());
      ASSERT_EQ(x, y);
    }
}

// The decoder's YCbCr to RGB: both formulas, inverted or not.
TEST(JpegDecodeKernels, YccToRgbMatchesPortable) {
  Rng rng{7};
  // Running through every count up to 70 exercises each split between vector body and tail, not
  // just the lengths next to a multiple of 16.
  for (int count = 1; count <= 70; ++count)
    for (int mode = 0; mode < 4; ++mode)
      for (int rep = 0; rep < 8; ++rep) {
        // Bit 0 of the mode picks the formula and bit 1 the inversion, so mode 2 is the uncentred
        // formula, inverted.
        const bool centred = mode & 1, invert = mode & 2;
        std::vector<uint8_t> y(count), cb(count), cr(count);
        rng.Fill(y);
        rng.Fill(cb);
        rng.Fill(cr);
        // The three extra bytes show a write past the third plane.
        std::vector<uint8_t> a(3 * count + 3, 0x5A), b(3 * count + 3, 0x5A);
        JpegYccToRgbPortable(y.data(), cb.data(), cr.data(), count, centred, invert, a.data(), a.data() + count,
                             a.data() + 2 * count);
        JpegYccToRgb(y.data(), cb.data(), cr.data(), count, centred, invert, b.data(), b.data() + count,
                     b.data() + 2 * count);
        ASSERT_EQ(a, b) << "count " << count << " mode " << mode;
      }
  // Every Y, Cb, Cr triple of a coarse grid with the extremes.
  std::vector<uint8_t> y, cb, cr;
  // Both steps divide 255, so 0 and 255 are on the grid: 18 x 52 x 52 = 48672 triples, converted
  // below as a single row.
  for (int Y = 0; Y < 256; Y += 15)
    for (int U = 0; U < 256; U += 5)
      for (int V = 0; V < 256; V += 5) {
        y.push_back(uint8_t(Y));
        cb.push_back(uint8_t(U));
        cr.push_back(uint8_t(V));
      }
  const int count = int(y.size());
  for (int mode = 0; mode < 4; ++mode) {
    std::vector<uint8_t> a(3 * count), b(3 * count);
    JpegYccToRgbPortable(y.data(), cb.data(), cr.data(), count, mode & 1, mode & 2, a.data(), a.data() + count,
                         a.data() + 2 * count);
    JpegYccToRgb(y.data(), cb.data(), cr.data(), count, mode & 1, mode & 2, b.data(), b.data() + count,
                 b.data() + 2 * count);
    ASSERT_EQ(a, b) << "mode " << mode;
  }
}

// Two rows sharing a half-width chroma row give each row's bytes of the one-row conversion with
// the chroma doubled; without a second row only the first is written.
TEST(JpegDecodeKernels, Ycc420ToRgbMatchesRowsWithDoubledChroma) {
  Rng rng{11};
  for (int count = 1; count <= 70; ++count)
    for (bool two : {true, false}) {
      // An odd width rounds the chroma up: 5 pixels need 3 chroma samples, the last of them used
      // by pixel 4 alone.
      std::vector<uint8_t> y(2 * count), cb((count + 1) / 2), cr((count + 1) / 2), u(count), v(count);
      rng.Fill(y);
      rng.Fill(cb);
      rng.Fill(cr);
      for (int i = 0; i < count; ++i) u[i] = cb[i / 2], v[i] = cr[i / 2];
      // Each buffer holds the three planes of the first row, then the three of the second. With
      // one row the second half of want keeps its filler, so got must keep it too.
      std::vector<uint8_t> want(6 * count, 0x5A), got(6 * count, 0x5A);
      for (int row = 0; row < (two ? 2 : 1); ++row) {
        uint8_t* o = want.data() + 3 * row * count;
        // The expected bytes come from the one-row conversion, which the test above holds to the
        // portable form, with the centred formula and no inversion.
        JpegYccToRgb(y.data() + row * count, u.data(), v.data(), count, true, false, o, o + count, o + 2 * count);
      }
      uint8_t* o = got.data();
      // A null second luma row is what asks for one row; the output pointers for the second are
      // passed all the same and must be left unused.
      JpegYcc420ToRgb(y.data(), two ? y.data() + count : nullptr, cb.data(), cr.data(), count, o, o + count,
                      o + 2 * count, o + 3 * count, o + 4 * count, o + 5 * count);
      ASSERT_EQ(want, got) << "count " << count << (two ? " two rows" : " one row");
    }
}

}  // namespace
