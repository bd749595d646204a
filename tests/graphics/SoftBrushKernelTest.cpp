#include <gtest/gtest.h>

#include <vector>

#include "graphics/render/SoftBrushKernel.h"

namespace {

TEST(SoftBrushKernelTest, SideAndTable) {
  struct { int radius, side, effective; } cases[] = {{5, 8, 1}, {8, 8, 1}, {40, 40, 8}, {200, 80, 16}};
  for (auto& c : cases) {
    SoftBrushKernel k(c.radius);
    EXPECT_EQ(k.Side(), c.side) << c.radius;
    EXPECT_EQ(k.EffectiveRadius(), c.effective) << c.radius;
    EXPECT_EQ(k.Entry(0, 0), 255);
  }
  SoftBrushKernel k(10);
  // 255 * (1/255)^(d^2/N^2): at d = 5 of 10 a quarter of the exponent.
  EXPECT_EQ(k.Entry(5, 0), 63);
  EXPECT_EQ(k.Entry(3, 4), 63);
  EXPECT_EQ(k.Entry(0, 9), 2);
}

TEST(SoftBrushKernelTest, StampAddsCoverageAndNeverLowersIt) {
  SoftBrushKernel k(8);
  const int W = 40, H = 30;
  std::vector<uint8_t> mask(W * H, 100);
  k.Stamp(0, mask.data(), W, H, W, 20, 15);
  EXPECT_EQ(mask, std::vector<uint8_t>(W * H, 100));
  k.Stamp(255, mask.data(), W, H, W, 20, 15);
  EXPECT_EQ(mask[15 * W + 20], 255);
  std::vector<uint8_t> once = mask;
  k.Stamp(128, mask.data(), W, H, W, 22, 14);
  for (int i = 0; i < W * H; ++i) EXPECT_GE(mask[i], once[i]) << i;
  // The dab covers 2N - 1 bytes across: 7 to each side of the centre.
  EXPECT_GT(mask[15 * W + 13], 100);
  EXPECT_EQ(mask[15 * W + 5], 100);
}

// A dab near the edge of its buffer only touches the buffer's own bytes.
TEST(SoftBrushKernelTest, StampClipsToItsBuffer) {
  SoftBrushKernel k(20);
  const int W = 16, H = 12, pad = 64;
  std::vector<uint8_t> guarded(pad + W * H + pad, 7);
  uint8_t* buf = guarded.data() + pad;
  for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 11}, std::pair{-5, 6}, std::pair{30, 40}}) {
    k.Stamp(255, buf, W, H, W, x, y);
  }
  for (int i = 0; i < pad; ++i) {
    EXPECT_EQ(guarded[i], 7);
    EXPECT_EQ(guarded[pad + W * H + i], 7);
  }
  EXPECT_EQ(buf[0], 255);
  EXPECT_EQ(buf[11 * W + 15], 255);
}

}  // namespace
