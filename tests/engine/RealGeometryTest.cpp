/*
 * Checks the arithmetic of rectangles, points and transforms in floating-point and integer form.
 * The rectangle tests pin down edge order, emptiness and touching edges, where the two forms do
 * not always agree. The conversion tests cover rounding and saturation on the way to 32-bit and
 * 16-bit coordinates. The transform tests fix the order of composition, the inverse with
 * perspective terms and the coefficient order shared with the perspective matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/geometry/Geometry.h"
#include "imagekit/core/PerspectiveMatrix.h"

namespace {

void ExpectRect(const RealRect& r, double l, double t, double rr, double b) {
  EXPECT_DOUBLE_EQ(r.left, l);
  EXPECT_DOUBLE_EQ(r.top, t);
  EXPECT_DOUBLE_EQ(r.right, rr);
  EXPECT_DOUBLE_EQ(r.bottom, b);
}

TEST(RealRectTest, SettersNormaliseRawCopiesDoNot) {
  ExpectRect(RealRect(5, 7, 1, 2), 1, 2, 5, 7);
  // The conversion from an integer rectangle keeps the edges as given, and a rectangle whose right
  // edge lies left of its left edge counts as empty.
  const RealRect raw = RealRect::FromIntRect(IntRect::Make(5, 7, 1, 2));
  ExpectRect(raw, 5, 7, 1, 2);
  EXPECT_TRUE(raw.IsEmpty());
  RealRect r(0, 0, 10, 10);
  r.SetLeftKeepOrder(20);  // right follows
  ExpectRect(r, 20, 0, 20, 10);
  r.SetBottomKeepOrder(-5);  // top follows
  ExpectRect(r, 20, -5, 20, -5);
}

TEST(RealRectTest, HalfOpenContainmentAndTouchingEdges) {
  const RealRect r(0, 0, 10, 10);
  struct { RealPoint p; bool in; } points[] = {{{0, 0}, true}, {{10, 5}, false}, {{5, 10}, false}, {{9.999, 9.999}, true}};
  for (auto& c : points) EXPECT_EQ(r.ContainsPoint(c.p), c.in) << c.p.x << "," << c.p.y;
  // The real rectangle does not contain itself, while the integer one does, so the two checks are
  // not interchangeable.
  EXPECT_FALSE(r.ContainsRect(r));
  EXPECT_TRUE(IntRect::Make(0, 0, 10, 10).ContainsRect(IntRect::Make(0, 0, 10, 10)));
  const RealRect right(10, 0, 20, 10);
  // The rectangles share only the line x = 10, which is no overlap under the half-open rule. The
  // intersection is then all zeros, not a zero-width strip at 10. An overlap is reported as -1, so
  // comparing the result with 1 would miss it.
  EXPECT_EQ(r.Intersects(right), 0);
  ExpectRect(r.Intersection(right), 0, 0, 0, 0);
  EXPECT_EQ(r.Intersects(RealRect(5, 5, 15, 15)), -1);
}

TEST(RealRectTest, UnionAndEqualityRulesForEmptyRectangles) {
  // Zero wide but 5 high, hence empty. Union ignores it on either side, yet UnionPoint still uses
  // its edges: 3, 3, 3, 8 with the origin gives 0, 0, 3, 8.
  const RealRect empty = RealRect::Raw(3, 3, 3, 8);
  ExpectRect(empty.Union(RealRect(0, 0, 1, 1)), 0, 0, 1, 1);
  ExpectRect(RealRect(0, 0, 1, 1).Union(empty), 0, 0, 1, 1);
  ExpectRect(empty.UnionPoint({0, 0}), 0, 0, 3, 8);
  // Two empty rectangles count as equal wherever they lie, even if one has reversed edges.
  EXPECT_FALSE(empty.NotEqual(RealRect::Raw(7, 7, 1, 1)));
  EXPECT_TRUE(empty.NotEqual(RealRect(0, 0, 1, 1)));
  EXPECT_TRUE(RealRect(0, 0, 1, 1).ApproxEqual(RealRect(0, 0, 1, 1 + 1e-13)));
  EXPECT_FALSE(RealRect(0, 0, 1, 1).ApproxEqual(RealRect(0, 0, 1, 1 + 1e-11)));
}

TEST(RealRectTest, FitAspectShrinksFromTopLeft) {
  // Only the proportions of the argument matter: 20 by 10 is 2 to 1, so a width of 100 keeps a
  // height of 50. A 5 by 5 argument leaves 100 by 100 as it is.
  struct { RealRect to; double r, b; } cases[] = {
      {RealRect(0, 0, 20, 10), 100, 50}, {RealRect(0, 0, 10, 20), 50, 100}, {RealRect(0, 0, 5, 5), 100, 100}};
  for (auto& c : cases) {
    RealRect r(0, 0, 100, 100);
    r.FitAspect(c.to);
    ExpectRect(r, 0, 0, c.r, c.b);
  }
  IntRect i = IntRect::Make(0, 0, 100, 100);
  i.FitAspect(IntRect::Make(0, 0, 3, 1));  // 33.33 rounds outward
  EXPECT_EQ(i, IntRect::Make(0, 0, 100, 34));
}

TEST(IntRectTest, RoundingAndSaturation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Left and top round down, right and bottom round up, so the result covers the input: 0.2, -0.2,
  // 9.1 gives 0, -1, 10. NaN becomes INT32_MIN on whichever edge it appears.
  struct { RealRect in; IntRect out; } cases[] = {
      {RealRect::Raw(0.2, -0.2, 9.1, 9.0), IntRect::Make(0, -1, 10, 9)},
      {RealRect::Raw(-3e9, 0, 3e9, 1), IntRect::Make(INT32_MIN, 0, INT32_MAX, 1)},
      {RealRect::Raw(nan, -0.5, 0.5, nan), IntRect::Make(INT32_MIN, -1, 1, INT32_MIN)},
  };
  for (auto& c : cases) EXPECT_EQ(IntRect::FromRealRect(c.in), c.out);
  // Points round down in both coordinates, so 2.9 becomes 2, where a rectangle's right edge would
  // become 3.
  EXPECT_EQ(IntPoint::FromRealPoint({-0.5, 2.9}), IntPoint(-1, 2));
  EXPECT_EQ(IntPoint::FromRealPoint({5e9, -5e9}), IntPoint(INT32_MAX, INT32_MIN));

  const RCT t = IntRect::Make(-40000, 0, 40000, 10).ToRCT();
  EXPECT_EQ(t.top, 0);
  EXPECT_EQ(t.left, -32768);
  EXPECT_EQ(t.bottom, 10);
  EXPECT_EQ(t.right, 32767);
  const PNT p = IntPoint(70000, -7).ToPNT();
  EXPECT_EQ(p.h, 32767);
  EXPECT_EQ(p.v, -7);
  // The fields run top, left, bottom, right, and reversed edges are put in order: top 10 and
  // bottom 0 swap, as do left 20 and right 5.
  EXPECT_EQ(IntRect::FromRCT(RCT{10, 20, 0, 5}), IntRect::Make(5, 0, 20, 10));
}

TEST(RealPointTest, ApproxEqualIsRelativeAndParallelIsCrossProduct) {
  // The difference 0.5 is within 1000 * 1e-3 = 1; in the next line the same 0.5 is far beyond 1 *
  // 1e-3.
  EXPECT_TRUE(RealPoint(1000, 0).ApproxEqual({1000.5, 0}, 1e-3));
  EXPECT_FALSE(RealPoint(1, 0).ApproxEqual({1.5, 0}, 1e-3));
  EXPECT_TRUE(RealPoint(1e-5, 1).ApproxEqual({-1e-5, 1}, 1e-3));  // both below the tolerance
  EXPECT_FALSE(RealPoint(0, 1).ApproxEqual({0, 2}, 1e-3));
  // The cross product 2 * -2 - 4 * -1 is 0, so opposite directions count as parallel; below it is
  // 2 * 2.001 - 4 * 1 = 0.002.
  EXPECT_TRUE(RealPoint(2, 4).IsParallel({-1, -2}));
  EXPECT_FALSE(RealPoint(2, 4).IsParallel({1, 2.001}));
}

TEST(RealTransformTest, ComposeInverseAndMapping) {
  const RealTransform move = RealTransform::Translation(1, 0);
  RealTransform scale;
  scale.SetScale(2);
  // The argument of Compose acts first: (1, 1) is scaled to (2, 2), then moved to (3, 2). The
  // other order would give (4, 2).
  const RealPoint p = move.Compose(scale).MapPoint({1, 1});
  EXPECT_DOUBLE_EQ(p.x, 3);
  EXPECT_DOUBLE_EQ(p.y, 2);

  RealTransform persp = RealTransform::Affine(1.5, 0.2, -0.3, 0.9, 10, -4);
  persp.px = 0.001;
  persp.py = -0.002;
  for (const RealTransform& t : {RealTransform::Affine(0, -2, 3, 0, 5, 7), persp}) {
    // A matrix with perspective terms is fixed only up to a common factor, so the ones expected on
    // the diagonal also show that this factor has been divided out.
    const RealTransform id = t.Compose(t.Inverse());
    for (double v : {id.m00 - 1, id.m01, id.m10, id.m11 - 1, id.tx, id.ty, id.px, id.py}) EXPECT_NEAR(v, 0, 1e-12);
    const RealPoint q = t.Inverse().MapPoint(t.MapPoint({12, -3}));
    EXPECT_NEAR(q.x, 12, 1e-9);
    EXPECT_NEAR(q.y, -3, 1e-9);
  }
}

TEST(RealTransformTest, AnglesScalesAndRects) {
  EXPECT_DOUBLE_EQ(RealTransform::Affine(0, -1, 1, 0, 0, 0).RotationAngle(), M_PI / 2);
  EXPECT_DOUBLE_EQ(RealTransform().RotationAngle(), 0);
  const RealTransform t = RealTransform::Affine(3, 0, 0, 4, 0, 0);
  EXPECT_DOUBLE_EQ(t.ScaleX(), 3);
  EXPECT_DOUBLE_EQ(t.ScaleY(), 4);
  // A 45-degree rotation maps the rectangle to its turned box; for a square both diagonals
  // become axis-parallel lines and the result is the second diagonal's (empty) span.
  const double c = std::sqrt(0.5);
  const RealTransform turn = RealTransform::Affine(c, -c, c, c, 0, 0);
  // With x' = c(x - y) and y' = c(x + y), corner (2, 0) goes to (2c, 2c), (0, 1) to (-c, c) and
  // (2, 1) to (c, 3c), which gives the four edges below.
  const RealRect r = turn.MapRect(RealRect(0, 0, 2, 1));
  EXPECT_NEAR(r.left, -c, 1e-12);
  EXPECT_NEAR(r.right, 2 * c, 1e-12);
  EXPECT_NEAR(r.top, 0, 1e-12);
  EXPECT_NEAR(r.bottom, 3 * c, 1e-12);
  const RealRect sq = turn.MapRect(RealRect(0, 0, 1, 1));
  EXPECT_NEAR(sq.left, -c, 1e-12);
  EXPECT_NEAR(sq.right, c, 1e-12);
  EXPECT_NEAR(sq.top, c, 1e-12);
  EXPECT_NEAR(sq.bottom, c, 1e-12);
}

TEST(RealTransformTest, PerspectiveMatrixCoefficientOrder) {
  // Eight different values make any swapped pair visible. The middle two change places on the way:
  // m01 = 2 lands in c and m10 = 3 in b.
  RealTransform t = RealTransform::Affine(1, 2, 3, 4, 5, 6);
  t.px = 7;
  t.py = 8;
  const PerspectiveMatrix m = t.ToPerspectiveMatrix();
  EXPECT_EQ(m.a, 1);
  EXPECT_EQ(m.b, 3);
  EXPECT_EQ(m.c, 2);
  EXPECT_EQ(m.d, 4);
  EXPECT_EQ(m.x0, 5);
  EXPECT_EQ(m.y0, 6);
  EXPECT_EQ(m.px, 7);
  EXPECT_EQ(m.py, 8);
  EXPECT_EQ(RealTransform::FromPerspectiveMatrix(m), t);
}

}  // namespace
