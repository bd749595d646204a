// Pixel rectangle copies and nearest-lower scaling, and the traced point array.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "projectwin/PixelRect.h"

namespace {

// w x h pixels numbered 100 y + x, with a stride of w + pad.
struct Block {
  Block(uint32_t w, uint32_t h, uint32_t pad = 0) : data(size_t(w + pad) * h, 0xDEADu) {
    rect = PixelRect{data.data(), w, h, int32_t(w + pad)};
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) data[y * (w + pad) + x] = 100 * y + x;
  }
  uint32_t At(uint32_t x, uint32_t y) const { return data[y * uint32_t(rect.stride) + x]; }
  std::vector<uint32_t> data;
  PixelRect rect;
};

TEST(PixelRectTest, CopiesAndScalesByNearestLower) {
  struct Case {
    const char* name;
    uint32_t sw, sh, dw, dh;
    std::vector<uint32_t> want;  // destination row by row
  } cases[] = {
      {"copy", 2, 2, 2, 2, {0, 1, 100, 101}},
      {"halve", 4, 4, 2, 2, {0, 2, 200, 202}},
      {"widen 2 to 5 (steps of 0.4)", 2, 1, 5, 1, {0, 0, 0, 1, 1}},
      {"rows only", 1, 4, 1, 3, {0, 100, 200}},
      {"both", 3, 2, 2, 4, {0, 1, 0, 1, 100, 101, 100, 101}},
  };
  for (const auto& c : cases) {
    Block src(c.sw, c.sh, 3), dst(c.dw, c.dh, 2);
    dst.rect.FillFrom(src.rect);
    std::vector<uint32_t> got;
    for (uint32_t y = 0; y < c.dh; ++y)
      for (uint32_t x = 0; x < c.dw; ++x) got.push_back(dst.At(x, y));
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(dst.data[c.dw], 0xDEADu) << c.name;  // padding untouched
  }
  Block src(2, 2), none(2, 0);
  none.rect.pixels = nullptr;
  none.rect.FillFrom(src.rect);  // zero rows: nothing written
}

TEST(PixelRectTest, LargeEnlargementStaysInsideTheSource) {
  // The single-precision row position passes 2.0 before the last of 20000 rows.
  auto src = std::make_unique<uint32_t[]>(2);
  src[0] = 7;
  src[1] = 9;
  const PixelRect from{src.get(), 1, 2, 1};
  for (uint32_t w : {1u, 3u}) {
    std::vector<uint32_t> out(size_t(w) * 20000);
    const PixelRect to{out.data(), w, 20000, int32_t(w)};
    to.FillFrom(from);
    EXPECT_EQ(out.front(), 7u);
    EXPECT_EQ(out.back(), 9u);
  }
}

TEST(PointArrayTest, FixedCapacityAndWrappedIndexes) {
  PointArray a;
  EXPECT_EQ(a.marker, -1000);
  EXPECT_EQ(a.Add(1, 2, 3), 0);  // no storage yet
  EXPECT_EQ(a.Reserve(3), 3);
  EXPECT_EQ(a.Add(1, 10, 11), 1);
  EXPECT_EQ(a.Add(2, 20, 21), 2);
  EXPECT_EQ(a.Reserve(2), 3);  // smaller: kept
  EXPECT_EQ(a.Add(3, 30, 31), 3);
  EXPECT_EQ(a.Add(4, 40, 41), 0);
  EXPECT_EQ(a.Count(), 3);
  struct Case {
    int32_t index, code;
  } cases[] = {{0, 1}, {2, 3}, {-1, 3}, {-3, 1}, {3, 1}, {5, 3}};
  for (const auto& c : cases) {
    PointRecord r;
    a.At(c.index, r);
    EXPECT_EQ(r.code, c.code) << c.index;
    EXPECT_EQ(r.x, c.code * 10);
    EXPECT_EQ(r.y, c.code * 10 + 1);
  }
  EXPECT_EQ(a.Reserve(10), 10);  // grows, keeping the records
  PointRecord r;
  a.At(1, r);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(a.Add(5, 0, 0), 4);
}

}  // namespace
