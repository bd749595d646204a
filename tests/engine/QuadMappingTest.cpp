// Bilinear mapping between a rectangle and a quadrilateral.
#include <gtest/gtest.h>

#include "engine/render/QuadMapping.h"

namespace {

// Corners in the order 0 (0, 0), 1 (0, 1), 2 (1, 0), 3 (1, 1).
const QuadPoint kRect[4] = {{10, 20}, {10, 60}, {110, 20}, {110, 60}};

TEST(QuadMappingTest, RectangleMapsToItselfBothWays) {
  QuadMapping f, i;
  f.SetupForward(kRect, kRect);
  i.SetupInverse(kRect, kRect);
  for (QuadPoint p : {QuadPoint{10, 20}, QuadPoint{47.5f, 33}, QuadPoint{110, 60}}) {
    EXPECT_NEAR(f.Map(p).x, p.x, 1e-3);
    EXPECT_NEAR(f.Map(p).y, p.y, 1e-3);
    EXPECT_NEAR(i.Map(p).x, p.x, 1e-3);
    EXPECT_NEAR(i.Map(p).y, p.y, 1e-3);
  }
  QuadMapping none;
  EXPECT_FLOAT_EQ(none.Map(QuadPoint{3, 4}).y, 4);
}

TEST(QuadMappingTest, InverseUndoesForwardOnAConvexQuad) {
  const QuadPoint quad[4] = {{0, 0}, {10, 90}, {100, 20}, {120, 110}};
  QuadMapping f, i;
  f.SetupForward(quad, kRect);  // rectangle -> quad
  i.SetupInverse(kRect, quad);  // quad -> rectangle
  EXPECT_FALSE(i.parallelA || i.parallelB);
  for (float x = 10; x <= 110; x += 12.5f)
    for (float y = 20; y <= 60; y += 8) {
      const QuadPoint back = i.Map(f.Map(QuadPoint{x, y}));
      ASSERT_NEAR(back.x, x, 1e-2) << x << "," << y;
      ASSERT_NEAR(back.y, y, 1e-2) << x << "," << y;
    }
}

TEST(QuadMappingTest, ParallelogramAndFarPoints) {
  const QuadPoint para[4] = {{0, 0}, {20, 40}, {100, 0}, {120, 40}};
  QuadMapping i;
  i.SetupInverse(kRect, para);
  EXPECT_TRUE(i.parallelA);
  EXPECT_TRUE(i.parallelB);
  double u, v;
  i.InverseBilinear(QuadPoint{60, 20}, u, v);  // the centre
  EXPECT_NEAR(u, 0.5, 1e-9);
  EXPECT_NEAR(v, 0.5, 1e-9);
  i.InverseBilinear(QuadPoint{-5000, 9000}, u, v);
  EXPECT_EQ(u, -1.0);
  EXPECT_EQ(v, 2.0);
  // A trapezoid whose v edges (Q0Q1, Q2Q3) are parallel and whose u edges are not.
  const QuadPoint trapezoid[4] = {{0, 0}, {0, 40}, {100, -20}, {100, 60}};
  QuadMapping z;
  z.SetupInverse(kRect, trapezoid);
  EXPECT_TRUE(z.parallelA);
  EXPECT_FALSE(z.parallelB);
  // A collapsed edge (corners 0 and 2 together) still inverts along the other axis.
  const QuadPoint tri[4] = {{0, 0}, {0, 100}, {0, 0}, {100, 100}};
  QuadMapping t;
  t.SetupInverse(kRect, tri);
  EXPECT_TRUE(t.coincident[0]);
  t.InverseBilinear(QuadPoint{25, 50}, u, v);
  EXPECT_NEAR(v, 0.5, 1e-6);
  EXPECT_NEAR(u, 0.5, 1e-6);
}

}  // namespace
