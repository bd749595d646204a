// Float vector geometry, stroke outlines and colour samples.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/geometry/ColorSamples.h"
#include "engine/geometry/FloatGeometry.h"

namespace {

// Angles are in degrees from the positive x axis, growing towards positive y, from 0 up to but not
// including 360. A component below about 0.001 counts as zero: (5, 0.0005) would otherwise give
// about 0.0057 degrees, far outside the 1e-6 tolerance, and (-5, -0.0009) about 180.01.
TEST(FloatGeometryTest, VectorAngles) {
  struct Case {
    double x, y, want;
  } cases[] = {{1, 0, 0},      {-1, 0, 180},  {0, 1, 90},     {0, -1, 270},   {5, 0.0005, 0},
               {-5, -0.0009, 180}, {0.0009, -3, 270}, {1, 1, 45}, {-1, 1, 135}, {-1, -1, 225},
               {1, -1, 315}};
  for (const auto& c : cases) EXPECT_NEAR(VectorAngle(c.x, c.y), c.want, 1e-6) << c.x << "," << c.y;
}

TEST(FloatGeometryTest, SegmentProjection) {
  const CPoint s(0, 0), e(10, 0);
  struct Case {
    CPoint p;
    // Project leaves the parameter unlimited, while ClosestPoint holds it to 0..1 and leaves that
    // value in t. For (15, -2) the projection is 150 / 100 = 1.5, which becomes 1 and gives the
    // end point (10, 0).
    double projT, closestT;
    CPoint closest;
  } cases[] = {{CPoint(4, 3), 0.4, 0.4, CPoint(4, 0)},
               {CPoint(15, -2), 1.5, 1.0, CPoint(10, 0)},
               {CPoint(-5, 1), -0.5, 0.0, CPoint(0, 0)}};
  for (const auto& c : cases) {
    double t;
    Segment::Project(s, e, c.p, t);
    EXPECT_NEAR(t, c.projT, 1e-9);
    const CPoint q = Segment::ClosestPoint(s, e, c.p, t);
    EXPECT_EQ(t, c.closestT);
    EXPECT_TRUE(CPoint::NearlyEqual(q, c.closest));
  }
  EXPECT_DOUBLE_EQ(PointDistance(CPoint(1, 1), CPoint(4, 5)), 5.0);
}

// The outline points of a vertex: half the width on each side, on the bisector.
TEST(FloatGeometryTest, OffsetPairs) {
  struct Case {
    const char* name;
    // Only the middle point's width counts; the neighbours have width 0 and just give directions.
    // Point a lies to the left of the direction of travel when y points up. At the corner half the
    // width is sqrt(2), which along the diagonal is a step of 1 in x and in y, hence (9, 1) and
    // (11, -1).
    WidthPoint p, v, n;
    CPoint a, b;
  } cases[] = {
      {"straight along x", {0, 0, 0}, {10, 0, 4}, {20, 0, 0}, CPoint(10, 2), CPoint(10, -2)},
      {"straight along y", {5, 0, 0}, {5, 10, 2}, {5, 20, 0}, CPoint(4, 10), CPoint(6, 10)},
      // A right-angle corner: the pair lies on the diagonal through the vertex.
      {"corner", {0, 0, 0}, {10, 0, 2 * std::sqrt(2.0f)}, {10, 10, 0}, CPoint(9, 1), CPoint(11, -1)},
  };
  for (const auto& c : cases) {
    const BandSection pr = OffsetPairOfVertex(c.p, c.v, c.n);
    EXPECT_NEAR(pr.a.x, c.a.x, 1e-4) << c.name;
    EXPECT_NEAR(pr.a.y, c.a.y, 1e-4) << c.name;
    EXPECT_NEAR(pr.b.x, c.b.x, 1e-4) << c.name;
    EXPECT_NEAR(pr.b.y, c.b.y, 1e-4) << c.name;
    // The width is measured along the bisector, so a corner is not widened as a mitre join would
    // be.
    EXPECT_NEAR(PointDistance(pr.a, pr.b), c.v.width, 1e-4) << c.name;
  }
}

TEST(FloatGeometryTest, StrokeOutlineOfAClosedPath) {
  OffsetPairList list;
  const WidthPoint two[2] = {{0, 0, 2}, {10, 0, 2}};
  // The result is not the number of pairs: two points give 2 with an empty list, and below three
  // points after four give 4 with a count of 3.
  EXPECT_EQ(BuildStrokeOutline(list, two, 2), 2);
  EXPECT_EQ(list.Count(), 0);

  // A square: every vertex is a corner, its pair on the diagonal, one point inside, one outside.
  const WidthPoint square[4] = {{0, 0, 2}, {10, 0, 2}, {10, 10, 2}, {0, 10, 2}};
  EXPECT_EQ(BuildStrokeOutline(list, square, 4), 4);
  ASSERT_EQ(list.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    const BandSection& pr = list.At(i);
    const CPoint v(square[i].x, square[i].y);
    EXPECT_NEAR(PointDistance(pr.a, v), 1.0, 1e-4);
    EXPECT_NEAR(PointDistance(pr.b, v), 1.0, 1e-4);
    // The first and last vertices pass this test only if the path wraps round, so that each has a
    // neighbour on both sides.
    const auto inside = [](const CPoint& p) { return p.x > 0 && p.x < 10 && p.y > 0 && p.y < 10; };
    EXPECT_NE(inside(pr.a), inside(pr.b)) << i;
  }
  // Rebuilding a shorter path reuses the array; a longer one grows it.
  EXPECT_EQ(BuildStrokeOutline(list, square, 3), 4);
  EXPECT_EQ(list.Count(), 3);
  list.Clear();
  // Clear keeps the array, so there is still room for a pair. After Free there is none, and Append
  // answers 0 instead of allocating.
  EXPECT_EQ(list.Append(square[0], square[1], square[2]), 1);
  list.Free();
  EXPECT_EQ(list.Append(square[0], square[1], square[2]), 0);
}

TEST(ColorSamplesTest, FixedCapacityListAndDistance) {
  ColorSampleList l;
  // Append answers the new count, or 0 when there is no room; it does not allocate, so Reserve
  // must come first.
  EXPECT_EQ(l.Append(1, 2, 3), 0);
  EXPECT_EQ(l.Reserve(2), 2);
  EXPECT_EQ(l.Append(1, 2, 3), 1);
  EXPECT_EQ(l.Append(4, 5, 6), 2);
  EXPECT_EQ(l.Append(7, 8, 9), 0);  // full: unchanged
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Reserve(1), 2);  // kept
  EXPECT_EQ(l.Reserve(5), 5);  // grown, samples copied
  EXPECT_EQ(l.At(1).g, 5);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Capacity(), 5);

  struct Case {
    ColorTriple a, b;
    // Straight-line distance over the three channels: differences 3, 4 and 0 give 5. Both argument
    // orders must agree.
    long double want;
  } cases[] = {{{10, 20, 30}, {10, 20, 30}, 0}, {{0, 0, 0}, {3, 4, 0}, 5}, {{0, 3, 0}, {0, 0, 4}, 5},
               {{255, 255, 255}, {0, 0, 0}, std::sqrt(3.0L) * 255}};
  for (const auto& c : cases) {
    EXPECT_NEAR(double(ColorDistance(c.a, c.b)), double(c.want), 1e-9);
    EXPECT_NEAR(double(ColorDistance(c.b, c.a)), double(c.want), 1e-9);
  }
}

}  // namespace
