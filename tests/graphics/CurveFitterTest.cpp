#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/geometry/CurveFitter.h"

namespace {

constexpr double k120 = 2.0943951023333334;

bool Near(CPoint a, CPoint b, float tol = 1e-3f) { return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol; }

TEST(CurveFitterTest, StraightSamplesFitOneCurve) {
  std::vector<CPoint> line;
  for (int i = 0; i < 10; ++i) line.emplace_back(10.0 * i, 0);
  CurveFitter fitter(int32_t(line.size()), line.data(), false, k120);
  const auto curves = fitter.Fit(0.5f);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_TRUE(Near(curves[0].P0, CPoint(0, 0)));
  EXPECT_TRUE(Near(curves[0].P1, CPoint(30, 0)));
  EXPECT_TRUE(Near(curves[0].P2, CPoint(60, 0)));
  EXPECT_TRUE(Near(curves[0].P3, CPoint(90, 0)));
  // The outside tangents of an open outline are zero.
  EXPECT_EQ(fitter.In(0), CPoint(0, 0));
  EXPECT_EQ(fitter.Out(9), CPoint(0, 0));
}

std::vector<CPoint> Square(int perSide, float side) {
  std::vector<CPoint> s;
  const CPoint corners[4] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
  for (int c = 0; c < 4; ++c) {
    const CPoint a = corners[c], b = corners[(c + 1) % 4];
    for (int i = 0; i < perSide; ++i) {
      const float t = float(i) / perSide;
      s.emplace_back(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
    }
  }
  return s;
}

// The curves of a closed outline form one closed chain.
void ExpectClosedChain(const std::vector<CubicQuad>& curves) {
  ASSERT_FALSE(curves.empty());
  for (size_t i = 0; i < curves.size(); ++i)
    EXPECT_TRUE(Near(curves[i].P3, curves[(i + 1) % curves.size()].P0)) << i;
}

TEST(CurveFitterTest, ClosedSquareKeepsItsCorners) {
  const auto samples = Square(25, 100);
  CurveFitter fitter(int32_t(samples.size()), samples.data(), true, k120);
  const auto curves = fitter.Fit(0.5f);
  ExpectClosedChain(curves);
  for (CPoint corner : {CPoint(0, 0), CPoint(100, 0), CPoint(100, 100), CPoint(0, 100)}) {
    bool found = false;
    for (const CubicQuad& c : curves) found |= Near(c.P0, corner);
    EXPECT_TRUE(found) << corner.x << "," << corner.y;
  }
  // Every curve stays on the square's edges: each is straight between two corners.
  for (const CubicQuad& c : curves) {
    for (CPoint p : FlattenCubicFloat(c, 0.1f)) {
      const bool onEdge = std::fabs(p.x) < 0.3f || std::fabs(p.x - 100) < 0.3f || std::fabs(p.y) < 0.3f ||
                          std::fabs(p.y - 100) < 0.3f;
      EXPECT_TRUE(onEdge) << p.x << "," << p.y;
    }
  }
}

TEST(CurveFitterTest, ClosedCurveSeamReplacesTheFirstCurve) {
  // A square traced from the middle of its top edge: the last curve runs on across the first
  // sample to the top right corner and takes the first curve's place.
  auto samples = Square(24, 120);
  std::rotate(samples.begin(), samples.begin() + 12, samples.end());
  ASSERT_TRUE(Near(samples[0], CPoint(60, 0)));
  CurveFitter fitter(int32_t(samples.size()), samples.data(), true, k120);
  const auto curves = fitter.Fit(0.5f);
  ASSERT_EQ(curves.size(), 4u);
  ExpectClosedChain(curves);
  EXPECT_TRUE(Near(curves.front().P0, CPoint(0, 0)));
  EXPECT_TRUE(Near(curves.front().P3, CPoint(120, 0)));
  for (const CubicQuad& c : curves) {
    EXPECT_FALSE(Near(c.P0, samples[0]));
    EXPECT_FALSE(Near(c.P3, samples[0]));
  }

  std::vector<CPoint> circle;
  for (int i = 0; i < 90; ++i) {
    const double a = 2 * M_PI * i / 90;
    circle.emplace_back(100 + 60 * std::cos(a), 100 + 60 * std::sin(a));
  }
  const auto round = CurveFitter(int32_t(circle.size()), circle.data(), true, k120).Fit(0.25f);
  ASSERT_GE(round.size(), 2u);
  ExpectClosedChain(round);
  for (const CubicQuad& c : round)
    for (CPoint p : FlattenCubicFloat(c, 0.05f)) EXPECT_NEAR(std::hypot(p.x - 100, p.y - 100), 60, 0.3);
}

TEST(CurveFitterTest, FlatteningAndTinyCurves) {
  std::vector<float> params;
  const auto two = FlattenCubicFloat(CubicQuad({0, 0}, {0.00005f, 0}, {10, 0.00005f}, {10, 0}), 0.1f, &params);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(params, (std::vector<float>{0, 1}));
  const auto many = FlattenCubicFloat(CubicQuad({0, 0}, {0, 100}, {100, 100}, {100, 0}), 0.01f, &params);
  EXPECT_LE(many.size(), 1025u);
  EXPECT_GT(many.size(), 20u);
  EXPECT_EQ(params.front(), 0);
  EXPECT_EQ(params.back(), 1);
  EXPECT_TRUE(CurveFitter::IsTiny(CubicQuad({0, 0}, {0.1f, 0}, {0.2f, 0.1f}, {0.3f, 0}), 0.5f));
  EXPECT_FALSE(CurveFitter::IsTiny(CubicQuad({0, 0}, {0.1f, 0}, {0.2f, 0.1f}, {0.6f, 0}), 0.5f));
  // One sample gives no curve.
  const CPoint one(3, 3);
  EXPECT_TRUE(CurveFitter(1, &one, true, k120).Fit(1).empty());
}

// Evenly spaced samples along a closed polygon.
std::vector<CPoint> Outline(const std::vector<CPoint>& corners, int count) {
  std::vector<float> at{0};
  for (size_t i = 0; i < corners.size(); ++i) {
    const CPoint a = corners[i], b = corners[(i + 1) % corners.size()];
    at.push_back(at.back() + std::hypot(b.x - a.x, b.y - a.y));
  }
  std::vector<CPoint> s;
  size_t edge = 0;
  for (int k = 0; k < count; ++k) {
    const float d = at.back() * k / count;
    while (at[edge + 1] < d) ++edge;
    const CPoint a = corners[edge], b = corners[(edge + 1) % corners.size()];
    const float t = (d - at[edge]) / (at[edge + 1] - at[edge]);
    s.emplace_back(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
  }
  return s;
}

// A closed outline closes whichever sample it is traced from, and its curves pass every sample.
TEST(CurveFitterTest, ClosedOutlinesCloseFromEveryStart) {
  const std::vector<std::vector<CPoint>> outlines = {
      Outline({{0, 100}, {0, 40}, {50, 0}, {100, 40}, {100, 100}}, 60),  // a house
      Square(25, 100),
  };
  for (size_t o = 0; o < outlines.size(); ++o) {
    for (size_t start = 0; start < outlines[o].size(); ++start) {
      auto samples = outlines[o];
      std::rotate(samples.begin(), samples.begin() + long(start), samples.end());
      const auto curves = CurveFitter(int32_t(samples.size()), samples.data(), true, k120).Fit(0.5f);
      SCOPED_TRACE("outline " + std::to_string(o) + " from sample " + std::to_string(start));
      ExpectClosedChain(curves);
      std::vector<CPoint> path;
      for (const CubicQuad& c : curves)
        for (CPoint p : FlattenCubicFloat(c, 0.05f)) path.push_back(p);
      for (CPoint q : samples) {
        float nearest = 1e9f;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
          const CPoint a = path[i], b = path[i + 1];
          const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
          const float t = len2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0f, 1.0f) : 0;
          nearest = std::min(nearest, std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
        }
        EXPECT_LT(nearest, 0.6f) << q.x << "," << q.y;
      }
    }
  }
}

}  // namespace

namespace {

// The deviation walks the polyline forward only: a point of Q is measured from the segment found
// for the point before it onwards, never against an earlier segment.
TEST(CurveFitterTest, DeviationWalksForwardOnly) {
  const std::vector<CPoint> u = {CPoint(0, 0), CPoint(10, 0), CPoint(10, 10), CPoint(0, 10)};
  // Along the same way: each point's nearest segment.
  EXPECT_FLOAT_EQ(PolylineDeviation(u, {CPoint(1, 1), CPoint(9, 1), CPoint(9, 9), CPoint(2, 9.5f)}), 1.0f);
  // Back to the start after the last segment: measured against that segment.
  EXPECT_FLOAT_EQ(PolylineDeviation(u, {CPoint(5, 10), CPoint(1, 0.5f)}), 9.5f);
  // Beyond the end: the last segment; one point alone: its distance.
  EXPECT_FLOAT_EQ(PolylineDeviation(u, {CPoint(-3, 14)}), 5.0f);
  EXPECT_FLOAT_EQ(PolylineDeviation({CPoint(1, 1)}, {CPoint(4, 5)}), 5.0f);
  EXPECT_FLOAT_EQ(PolylineDeviation({}, {CPoint(4, 5)}), 0.0f);
}

}  // namespace
