// Twelve-bit output: clamp and dither tables, the generator and the dithered row conversion.
// Expected values come from an independent script of the generator and table rules.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/render/DitherTables.h"

namespace {

// The tables, the generator and the sequence position are shared state that outlives a test, so
// each test starts from a reset and leaves one behind. The exact outputs and positions expected
// below count from that start.
class DitherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DitherTables::ResetForTests();
    MakeDitherTables();  // as start-up does
  }
  void TearDown() override { DitherTables::ResetForTests(); }

  using Px = std::array<int16_t, 4>;
  // The count passed on is in pixels of four channels, not in single values. The target is
  // prefilled so that a channel the conversion leaves alone still shows the fill. src must not be
  // empty, because its first element is read.
  std::vector<std::array<uint8_t, 4>> Convert(const std::vector<Px>& src, uint8_t fill = 0xEE) {
    std::vector<std::array<uint8_t, 4>> dst(src.size(), {fill, fill, fill, fill});
    ConvertTo8Bits(src[0].data(), dst[0].data(), int32_t(src.size()));
    return dst;
  }
  std::vector<Px> Constant(int16_t v, size_t n) { return std::vector<Px>(n, Px{0, v, v, v}); }
};

// The table is not a plain shift by four and does not rise steadily: 6 gives 1 while 7 gives 0,
// and 10 and 11 give 1 where a shift would give 0.
TEST_F(DitherTest, ClampTo8Table) {
  struct Case {
    int16_t in;
    int out;
  } cases[] = {{-32768, 0}, {-1, 0},    {0, 0},      {5, 0},   {6, 1},     {7, 0},
               {10, 1},     {11, 1},    {2048, 128}, {100, 6}, {102, 7},   {4080, 255},
               {4095, 255}, {4096, 255}, {32767, 255}};
  for (const auto& c : cases) EXPECT_EQ(ClampTo8(c.in), c.out) << c.in;
}

TEST_F(DitherTest, MeshNoiseIsTheNoiseStream) {
  const int16_t* n = MeshNoise();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(n[i], -2047) << i;  // the state is still small
  int lo = 0, hi = 0;
  long sum = 0;
  for (int i = 0; i < 16384; ++i) {
    lo = std::min<int>(lo, n[i]);
    hi = std::max<int>(hi, n[i]);
    sum += n[i];
  }
  EXPECT_EQ(lo, -2047);
  EXPECT_EQ(hi, 2047);
  // The two limits would also fit many other streams; the sum ties down the entries between them.
  EXPECT_EQ(sum, -159571);
}

TEST_F(DitherTest, FirstConversionStartsAtTheSequenceStart) {
  const Px v[8] = {{0, -1, 0, 4095},    {0, 4096, 32767, -32768}, {0, 8, 16, 24},
                   {0, 100, 1000, 2000}, {0, 3000, 4000, 4080},   {0, 15, 17, 31},
                   {0, 2047, 2048, 2049}, {0, 1, 2, 3}};
  std::vector<Px> src;
  for (int i = 0; i < 16; ++i) src.push_back(v[i % 8]);
  // The same eight pixels run twice, and the result depends on the sequence position: 100, 1000,
  // 2000 gives 7, 63, 126 as pixel 3 but 6, 63, 125 as pixel 11.
  const int want[16][3] = {{0, 0, 255},    {255, 255, 0},   {0, 2, 2},     {7, 63, 126},
                           {188, 251, 255}, {0, 2, 2},      {128, 129, 129}, {0, 0, 0},
                           {0, 0, 255},    {255, 255, 0},   {0, 2, 2},     {6, 63, 125},
                           {188, 251, 255}, {0, 2, 1},      {129, 129, 127}, {0, 0, 0}};
  const auto out = Convert(src);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(out[i][0], 0xEE) << i;  // channel 0 untouched
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[i][c + 1], want[i][c]) << i << "/" << c;
  }
  EXPECT_EQ(DitherSequencePosition(), 16);
}

// Sixteen twelve-bit steps make one output level, so 8 must average 0.5 as a mix of 0 and 1, and
// 1600 must average 100 from values between 99 and 101. Values at or beyond either end have to
// come out constant, with no noise.
TEST_F(DitherTest, ConstantRunsAverageToTheTwelveBitValue) {
  struct Case {
    int16_t value;
    double mean;
    int lo, hi;
  } cases[] = {{8, 0.5, 0, 1}, {0, 0, 0, 0}, {-300, 0, 0, 0}, {4095, 255, 255, 255},
               {5000, 255, 255, 255}, {1600, 100, 99, 101}};
  for (const auto& c : cases) {
    const auto out = Convert(Constant(c.value, 3200));
    double sum = 0;
    int lo = 255, hi = 0;
    for (const auto& p : out) {
      sum += p[2];
      lo = std::min<int>(lo, p[2]);
      hi = std::max<int>(hi, p[2]);
    }
    EXPECT_NEAR(sum / out.size(), c.mean, 0.05) << c.value;
    EXPECT_EQ(lo, c.lo) << c.value;
    EXPECT_EQ(hi, c.hi) << c.value;
  }
}

TEST_F(DitherTest, PiecesAndSequenceRestart) {
  Convert(Constant(100, 1001));  // one piece of 1000, one of 1
  EXPECT_EQ(DitherSequencePosition(), 1001);
  Convert(Constant(100, 2999));  // 2000 more up to 3001, then 999: 3096 entries left
  EXPECT_EQ(DitherSequencePosition(), 4000);
  // 96 entries left: fewer than 100 + 2, so the position restarts at an offset draw (0 here).
  Convert(Constant(100, 100));
  EXPECT_EQ(DitherSequencePosition(), 100);
  // A run that leaves exactly two spare entries does not restart.
  Convert(Constant(100, 3994));
  // The run splits into 1000, 1000, 1000 and 994. The last piece starts at 3100 with 996 entries
  // left, exactly 994 + 2, so it still fits.
  EXPECT_EQ(DitherSequencePosition(), 4094);
}

TEST_F(DitherTest, OutputIsReproducibleAfterAReset) {
  std::vector<Px> src;
  // 2500 pixels take three pieces, so the repeat also covers what happens between pieces.
  for (int i = 0; i < 2500; ++i) src.push_back(Px{0, int16_t(i), int16_t(4095 - i), int16_t(i * 3 % 4096)});
  const auto first = Convert(src);
  DitherTables::ResetForTests();
  MakeDitherTables();
  EXPECT_EQ(Convert(src), first);
}

TEST_F(DitherTest, GeneratorStreamsAreIndependent) {
  DitherRandom::Reset();
  std::vector<int32_t> rows;
  // The first eleven row draws are 0, so a shorter run would compare equal whatever the offset
  // stream did.
  for (int i = 0; i < 21; ++i) rows.push_back(DitherRandom::Next(DitherRandom::kRow));
  // The offset stream does not move the row stream.
  DitherRandom::Reset();
  for (int i = 0; i < 50; ++i) DitherRandom::Next(DitherRandom::kOffset);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(DitherRandom::Next(DitherRandom::kRow), rows[i]) << i;
  const std::vector<int32_t> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 12, 31, 30, 25, 31, 30, 23, 21, 12};
  EXPECT_EQ(rows, want);
}

}  // namespace
