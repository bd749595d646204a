// Hue, saturation and value of 16-bit colours against a table worked by hand, including colours
// whose channel differences reach 32768 and more (yellow is a sixth of a turn, not red).
#include <gtest/gtest.h>

#include "engine/render/ColorChange.h"

namespace {

struct Row {
  uint16_t rgb[3];
  uint16_t hsv[3];
};

TEST(RgbToHsv16, MatchesTheTable) {
  const Row rows[] = {
      {{0, 0, 0}, {0xFFFF, 0, 0}},                      // black
      {{1000, 1000, 1000}, {0xFFFF, 0, 1000}},          // grey
      {{65535, 0, 0}, {0, 65535, 65535}},               // red
      {{0, 65535, 0}, {0x5555, 65535, 65535}},          // green
      {{0, 0, 65535}, {0xAAAA, 65535, 65535}},          // blue: -0x5556 in 16 bits
      {{200, 100, 50}, {3640, 49151, 200}},             // 50 x 65536 / 900 toward zero
      {{50, 200, 100}, {3640 + 0x5555, 49151, 200}},
      {{100, 50, 200}, {uint16_t(3640 - 0x5556), 49151, 200}},
      {{200, 50, 100}, {uint16_t(-3640), 49151, 200}},  // a negative hue keeps its low bits
      {{65535, 65535, 0}, {0x2AAA, 65535, 65535}},      // yellow: 65535 x 65536 / (6 x 65535)
      {{65535, 32768, 0}, {5461, 65535, 65535}},        // 2^31 / 393210 toward zero
      {{0, 65535, 65535}, {0x5555 + 0x2AAA, 65535, 65535}},  // cyan
      {{65535, 0, 65535}, {uint16_t(-0x2AAA), 65535, 65535}},  // magenta, just short of red
  };
  for (const Row& r : rows) {
    uint16_t out[3] = {1, 1, 1};
    RgbToHsv16(r.rgb, out);
    EXPECT_EQ(out[0], r.hsv[0]) << r.rgb[0] << " " << r.rgb[1] << " " << r.rgb[2];
    EXPECT_EQ(out[1], r.hsv[1]) << r.rgb[0] << " " << r.rgb[1] << " " << r.rgb[2];
    EXPECT_EQ(out[2], r.hsv[2]) << r.rgb[0] << " " << r.rgb[1] << " " << r.rgb[2];
  }
}

}  // namespace
