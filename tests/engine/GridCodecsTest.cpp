// Nibble codecs and the midpoint block fill.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/render/GridCodecs.h"

namespace {

class GridCodecsTest : public ::testing::Test {
 protected:
  void SetUp() override { AllocateGridScratch(); }
  void TearDown() override { FreeGridScratch(); }
  // Nibbles of the packed stream, low nibble of each byte first.
  static std::vector<int> Nibbles(size_t length) {
    std::vector<int> n;
    for (size_t i = 0; i < length; ++i) {
      n.push_back(GridScratch()[i] & 15);
      n.push_back(GridScratch()[i] >> 4);
    }
    return n;
  }
};

TEST_F(GridCodecsTest, PackedStreamsAsTheNibbleRulesSay) {
  const int16_t one[1] = {100};
  EXPECT_EQ(PackDisplacementGrid(one, 1), 2u);      // 3 literal nibbles
  EXPECT_EQ(PackDisplacementGridFine(one, 1), 2u);  // 4 literal nibbles

  // Twenty equal values: literal, run of 16 (8, 15), run of 3 (8, 2).
  std::vector<int16_t> twenty(20, 400);
  const size_t len = PackDisplacementGrid(twenty.data(), 20);
  const int code = (400 >> 2) + 2048;  // 2148 = 0x864
  EXPECT_EQ(Nibbles(len), (std::vector<int>{code & 15, (code >> 4) & 15, code >> 8, 8, 15, 8, 2, 0}));

  // A jump of 7 codes is one delta nibble, a jump of 8 an escape and a literal.
  const int16_t seven[2] = {0, 28};
  EXPECT_EQ(Nibbles(PackDisplacementGrid(seven, 2)), (std::vector<int>{0, 0, 8, 15}));
  const int16_t eight[2] = {0, 32};
  const int k = 2048 + 8;
  EXPECT_EQ(Nibbles(PackDisplacementGrid(eight, 2)),
            (std::vector<int>{0, 0, 8, 0, k & 15, (k >> 4) & 15, k >> 8, 0}));
}

TEST_F(GridCodecsTest, ValuesComeBackQuantised) {
  struct Case {
    int16_t in;
    bool fine;
    int16_t out;
  } cases[] = {{-9000, false, -8192}, {9000, false, 8188}, {5, false, 4}, {-5, false, -8},
               {3, true, 2},          {-3, true, -4},      {32767, true, 32766}};
  for (const auto& c : cases) {
    const size_t len = c.fine ? PackDisplacementGridFine(&c.in, 1) : PackDisplacementGrid(&c.in, 1);
    int16_t out = 0;
    ASSERT_TRUE(UnpackInto(GridScratch(), len, &out, 1, c.fine));
    EXPECT_EQ(out, c.out) << c.in << (c.fine ? " fine" : " coarse");
  }
}

TEST_F(GridCodecsTest, RandomArraysRoundTripToTheirCodes) {
  std::mt19937 rng(7);
  for (bool fine : {false, true}) {
    std::vector<int16_t> v(22364);
    int32_t walk = 0;
    for (auto& x : v) {
      walk += int32_t(rng() % 41) - 20;
      if (rng() % 50 == 0) walk = int32_t(rng() % 16000) - 8000;
      x = int16_t(walk);
    }
    const size_t len = fine ? PackDisplacementGridFine(v.data(), v.size())
                            : PackDisplacementGrid(v.data(), v.size());
    ASSERT_GT(len, 0u);
    std::vector<uint8_t> packed(GridScratch(), GridScratch() + len);
    int16_t* out = nullptr;
    ASSERT_TRUE(fine ? UnpackDisplacementGridFine(packed.data(), len, &out, v.size())
                     : UnpackDisplacementGrid(packed.data(), len, &out, v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
      const int32_t expected = fine ? 2 * FineCode(v[i]) - 32768 : 4 * CoarseCode(v[i]) - 8192;
      ASSERT_EQ(out[i], expected) << i;
    }
    // Unpacking into an array that exists changes nothing.
    int16_t* again = out;
    out[0] = 1234;
    UnpackDisplacementGrid(packed.data(), len, &again, v.size());
    EXPECT_EQ(again, out);
    EXPECT_EQ(out[0], 1234);
    delete[] out;
  }
}

TEST_F(GridCodecsTest, ShortOrDamagedStreamsStayInsideTheirBytes) {
  const uint8_t bytes[2] = {0x64, 0x88};  // a literal and a run nibble without its count
  int16_t out[40];
  EXPECT_FALSE(UnpackInto(bytes, 2, out, 40, false));
  for (int i = 1; i < 40; ++i) EXPECT_EQ(out[i], out[0]);
  EXPECT_FALSE(UnpackInto(bytes, 0, out, 3, true));
}

TEST(GridBlockFill, MidpointRules) {
  int16_t b[16];
  InterpolateQuad4x4(0, 4, 0, 4, b);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(b[r * 4 + c], c) << r << "," << c;
  InterpolateQuad4x4(77, 77, 77, 77, b);
  for (int16_t v : b) EXPECT_EQ(v, 77);
  // Corners 0, 64, 128, 256; values worked out from the rules independently of the code.
  InterpolateQuad4x4(0, 64, 128, 256, b);
  const int16_t expected[16] = {0, 16, 32, 48, 32, 56, 72, 88, 64, 88, 112, 136, 96, 120, 152, 184};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b[i], expected[i]) << i;
}

}  // namespace
