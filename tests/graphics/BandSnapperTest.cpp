#include "graphics/geometry/BandSnapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/masks/BandEdge.h"
#include "foundation/MemoryPool.h"
#include "graphics/objects/BezierPath.h"

namespace {

// An image given by a function of its pixel position; page and image coordinates are the same
// up to a scale.
class FunctionImage : public BandImageSource {
 public:
  FunctionImage(std::function<uint8_t(double x, double y)> f, double scale = 1.0) : f_(std::move(f)), scale_(scale) {}
  RealPoint DocToImage(const RealPoint& p) const override { return p.Scaled(scale_); }
  bool ReadBlock(const int32_t c[8], uint8_t px[64]) override {
    ++reads;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const double u = i / 4.0, v = j / 4.0;
        const double x = ((1 - u) * (1 - v) * c[0] + u * (1 - v) * c[2] + (1 - u) * v * c[4] + u * v * c[6]) / 4096.0;
        const double y = ((1 - u) * (1 - v) * c[1] + u * (1 - v) * c[3] + (1 - u) * v * c[5] + u * v * c[7]) / 4096.0;
        uint8_t* p = px + (j * 4 + i) * 4;
        p[0] = 0;
        p[1] = p[2] = p[3] = f_(x, y);
      }
    return true;
  }
  long reads = 0;

 private:
  std::function<uint8_t(double, double)> f_;
  double scale_;
};

std::vector<WidthPoint> Circle(double cx, double cy, double r, int n, float width) {
  std::vector<WidthPoint> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.14159265358979 * i / n;
    ring.push_back({float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), width});
  }
  return ring;
}

// The smallest and largest distance from (cx, cy) of points along the path's segments.
void RadiusRange(const BezierPath& path, double cx, double cy, double* lo, double* hi) {
  *lo = 1e9;
  *hi = 0;
  for (BezierSegment* s = path.Head(); s; s = s->next)
    for (int k = 0; k <= 16; ++k) {
      const double t = k / 16.0, u = 1 - t;
      const double x = u * u * u * s->start.x + 3 * u * u * t * s->control1.x + 3 * u * t * t * s->control2.x + t * t * t * s->end.x;
      const double y = u * u * u * s->start.y + 3 * u * u * t * s->control1.y + 3 * u * t * t * s->control2.y + t * t * t * s->end.y;
      const double d = std::hypot(x - cx, y - cy);
      *lo = std::min(*lo, d);
      *hi = std::max(*hi, d);
    }
}

TEST(BandSnapper, FindsTheDiscEdgeInsideTheBand) {
  // A light disc of radius 60 on a dark, noisy ground; the band is drawn 6 units off the edge.
  FunctionImage image([](double x, double y) -> uint8_t {
    const double d = std::hypot(x - 150, y - 150);
    const int noise = int(std::fmod(std::fabs(std::sin(x * 12.9898 + y * 78.233)) * 43758.5453, 1.0) * 24) - 12;
    return uint8_t(std::clamp((d < 60 ? 200 : 50) + noise, 0, 255));
  });
  const auto ring = Circle(150, 150, 66, 12, 24);
  BandSnapper snapper(&image);
  BezierPath path;
  ASSERT_EQ(snapper.Snap(ring.data(), int32_t(ring.size()), 4.0, &path), BandSnapResult::kDone);
  EXPECT_EQ(snapper.PieceCount(), 12);
  EXPECT_EQ(path.SubpathCount(), 1);
  EXPECT_EQ(path.Head()->start, path.Tail()->end);  // closed
  double lo, hi;
  RadiusRange(path, 150, 150, &lo, &hi);
  EXPECT_GT(lo, 60 - 2.5) << hi;
  EXPECT_LT(hi, 60 + 2.5) << lo;
}

TEST(BandSnapper, UniformAreaRunsAlongTheBandsMiddleAndShortPiecesGet16Columns) {
  FunctionImage image([](double, double) -> uint8_t { return 128; });
  const WidthPoint ring[4] = {{0, 0, 10}, {5, 0, 10}, {5, 5, 10}, {0, 5, 10}};
  BandSnapper snapper(&image);
  ASSERT_EQ(snapper.SamplePieces(), BandSnapResult::kDone);  // no sections yet: no pieces
  BezierPath path;
  ASSERT_EQ(snapper.Snap(ring, 4, 0.5, &path), BandSnapResult::kDone);
  ASSERT_EQ(snapper.PieceCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(snapper.Piece(i).Columns(), 16);
  EXPECT_EQ(snapper.PointCount(), 64);
  std::vector<CPoint> points;
  ASSERT_EQ(snapper.CollectPoints(&points), 64);
  // The middle row of every column lies on the stroke's square (within the grid's half cell).
  for (const CPoint& p : points) {
    const double toSide = std::min({std::fabs(p.x - 0), std::fabs(p.x - 5), std::fabs(p.y - 0), std::fabs(p.y - 5)});
    EXPECT_LT(toSide, 0.5) << p.x << "," << p.y;
  }
}

TEST(BandSnapper, FewerThanThreeDistinctPointsGiveNothing) {
  FunctionImage image([](double, double) -> uint8_t { return 0; });
  const WidthPoint twice[3] = {{10, 10, 4}, {10, 10, 4}, {40, 10, 4}};
  BandSnapper snapper(&image);
  BezierPath path;
  EXPECT_EQ(snapper.Snap(twice, 3, 2.0, &path), BandSnapResult::kTooFewPoints);
  EXPECT_EQ(snapper.Snap(twice, 2, 2.0, &path), BandSnapResult::kTooFewPoints);
  EXPECT_EQ(path.Count(), 0);
  EXPECT_EQ(image.reads, 0);
}

// Strokes and photos larger than the detector's 10000-entry arrays: a ring whose edge points
// add up past 10000, and a piece longer than 10000 grid columns, which keeps 9998.
TEST(BandSnapper, LongStrokesAndHugePiecesStayWithinTheArrays) {
  FunctionImage image([](double x, double y) -> uint8_t { return std::hypot(x - 2000, y - 2000) < 1500 ? 220 : 30; });
  const auto ring = Circle(2000, 2000, 1500, 800, 20);  // 800 pieces of about 11.8 units: 16 columns each
  BandSnapper snapper(&image);
  BezierPath path;
  ASSERT_EQ(snapper.Snap(ring.data(), int32_t(ring.size()), 4.0, &path), BandSnapResult::kDone);
  EXPECT_EQ(snapper.PointCount(), 800 * 16);
  double lo, hi;
  RadiusRange(path, 2000, 2000, &lo, &hi);
  EXPECT_GT(lo, 1500 - 2.5);
  EXPECT_LT(hi, 1500 + 2.5);

  FunctionImage flat([](double, double) -> uint8_t { return 90; });
  const WidthPoint huge[3] = {{0, 0, 8}, {30000, 0, 8}, {15000, 20}};
  BandSnapper big(&flat);
  BezierPath other;
  ASSERT_EQ(big.Snap(huge, 3, 4.0, &other), BandSnapResult::kDone);
  for (int i = 0; i < big.PieceCount(); ++i) {
    EXPECT_LE(big.Piece(i).Columns(), BandSnapper::kMaxPieceColumns);
    EXPECT_LE(big.Piece(i).Rows(), BandSnapper::kMaxPieceRows);
  }
  EXPECT_EQ(big.Piece(0).Columns(), BandSnapper::kMaxPieceColumns);
}

int gCalls = 0;
int gFailAt = 0;
void* Failing(size_t n) { return ++gCalls == gFailAt ? nullptr : PoolAlloc(n); }

TEST(BandSnapper, AllocationFailuresAreReported) {
  FunctionImage image([](double x, double) -> uint8_t { return x < 50 ? 0 : 255; });
  const auto ring = Circle(50, 50, 20, 6, 10);
  SetBandEdgeAllocator(Failing);
  // The grids come first (6), then each piece's edge image and its working blocks.
  for (int failAt : {1, 4, 7, 8, 10, 12}) {
    gCalls = 0;
    gFailAt = failAt;
    BandSnapper snapper(&image);
    BezierPath path;
    EXPECT_EQ(snapper.Snap(ring.data(), 6, 2.0, &path), BandSnapResult::kNoMemory) << failAt;
    EXPECT_EQ(path.Count(), 0);
  }
  SetBandEdgeAllocator(nullptr);
}

}  // namespace
