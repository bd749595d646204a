#include "graphics/geometry/EdgeTracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// A raster shown at a zoom: view pixel (x, y) shows raster pixel (x, y); page = view / zoom.
class RasterSurface : public TraceSurface {
 public:
  RasterSurface(int32_t w, int32_t h, double zoom = 1.0) : w_(w), h_(h), zoom_(zoom), px_(size_t(w) * size_t(h), 0) {}
  uint32_t PixelAt(int32_t x, int32_t y) override {
    ++reads;
    return x < 0 || y < 0 || x >= w_ || y >= h_ ? 0 : px_[size_t(y) * size_t(w_) + size_t(x)];
  }
  RealPoint DocToView(const RealPoint& p) const override { return p.Scaled(zoom_); }
  RealPoint ViewToDoc(const RealPoint& p) const override { return p.Quotient(zoom_); }
  void Fill(const std::function<uint32_t(int32_t, int32_t)>& f) {
    for (int32_t y = 0; y < h_; ++y)
      for (int32_t x = 0; x < w_; ++x) px_[size_t(y) * size_t(w_) + size_t(x)] = f(x, y);
  }
  void Set(int32_t x, int32_t y, uint32_t v) { px_[size_t(y) * size_t(w_) + size_t(x)] = v; }
  long reads = 0;

 private:
  int32_t w_, h_;
  double zoom_;
  std::vector<uint32_t> px_;
};

TEST(EdgeTracer, ResponsesBelow256CountAsNoEdge) {
  RasterSurface s(9, 9);
  TraceBuffer buffer;
  EdgeTracer t(&s, &buffer);
  // One corner neighbour of (4, 4): L is that neighbour's channel value.
  s.Set(3, 3, 0x2F0903);  // 47² + 9² + 3² = 2299; / 9 = 255
  EXPECT_EQ(t.EdgeStrength(4, 4), 0);
  s.Set(3, 3, 0x300000);  // 48² = 2304; / 9 = 256
  EXPECT_EQ(t.EdgeStrength(4, 4), 256);
  s.Set(3, 3, 0);
  s.Set(4, 3, 0x000010);  // an edge neighbour counts twice: (2 x 16)² / 9 = 113
  EXPECT_EQ(t.EdgeStrength(4, 4), 0);
  s.Set(4, 4, 0x000010);  // centre -12 x 16 + 32: 160² / 9 = 2844
  EXPECT_EQ(t.EdgeStrength(4, 4), 2844);
}

TEST(EdgeTracer, NearTargetAndUniformAreaFailAndLeaveTheBuffer) {
  RasterSurface s(200, 200);
  s.Fill([](int32_t, int32_t) { return 0x808080u; });
  TraceBuffer buffer;
  buffer.count = 2;
  buffer.points[0] = RealPoint(1, 1);
  EdgeTracer t(&s, &buffer);
  t.Restart();
  EXPECT_FALSE(t.Trace(RealPoint(50, 50), RealPoint(56, 44), 5));
  t.Restart();
  EXPECT_FALSE(t.Trace(RealPoint(50, 50), RealPoint(150, 50), 5));
  EXPECT_EQ(buffer.count, 2);
  EXPECT_EQ(buffer.points[0], RealPoint(1, 1));
  // The first step slid the start one pixel toward the target; the three blind steps were dropped.
  EXPECT_EQ(buffer.startPoint, RealPoint(51, 50));
  EXPECT_FALSE(t.StartFlag());
  EXPECT_EQ(t.Count(), 0);
}

TEST(EdgeTracer, FollowsAnEdgeAndNeverStepsBack) {
  // A dark region left of a wavy boundary, light right of it; the target lies straight below.
  RasterSurface s(300, 300, 2.0);
  auto boundary = [](int32_t y) { return 150 + int32_t(std::lround(20 * std::sin(y / 25.0))); };
  s.Fill([&](int32_t x, int32_t y) { return x < boundary(y) ? 0x202020u : 0xE0E0E0u; });
  TraceBuffer buffer;
  EdgeTracer t(&s, &buffer);
  t.Restart();
  const RealPoint from(boundary(20) / 2.0, 10), to(boundary(260) / 2.0, 130);
  ASSERT_TRUE(t.Trace(from, to, 5));
  ASSERT_GT(buffer.count, 100);
  for (int32_t i = 2; i <= t.Count(); ++i) {
    EXPECT_FALSE(t.PixelAtIndex(i) == t.PixelAtIndex(i - 2)) << i;
    EXPECT_LE(std::abs(t.PixelAtIndex(i).x - boundary(t.PixelAtIndex(i).y)), 2) << i;
  }
  for (int32_t i = 0; i < buffer.count; ++i) {
    const RealPoint v = buffer.points[i].Scaled(2.0);  // back to view pixels
    EXPECT_LE(std::fabs(v.x - boundary(int32_t(v.y))), 3.0) << i;
  }
  // The path ends near the target and the run stays within the pixel limit.
  EXPECT_LT(buffer.points[buffer.count - 1].Minus(to).Length(), 8.0);
  EXPECT_LT(t.Count(), EdgeTracer::kMaxPixels);
}

TEST(EdgeTracer, StaysOnAStraightEdgeTowardTheTarget) {
  // A horizontal edge between rows 99 and 100, the target along it.
  RasterSurface s(300, 300);
  s.Fill([](int32_t, int32_t y) { return y < 100 ? 0x101010u : 0xF0F0F0u; });
  TraceBuffer buffer;
  EdgeTracer t(&s, &buffer);
  const int32_t first = t.EdgeStrength(50, 99), second = t.EdgeStrength(50, 100);
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  t.Restart();
  ASSERT_TRUE(t.Trace(RealPoint(40, 99), RealPoint(200, 99), 0));
  for (int32_t i = 1; i <= t.Count(); ++i) EXPECT_NEAR(t.PixelAtIndex(i).y, 99.5, 1.0) << i;
}

}  // namespace
