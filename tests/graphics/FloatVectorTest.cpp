// Polar operations on float vectors: angles near the axes, quadrants, rotation and construction
// from length and angle with the shortened pi.
#include <gtest/gtest.h>

#include "graphics/geometry/FloatVector.h"

namespace {

TEST(FloatVectorTest, AnglesOfATableOfVectors)
{
    struct Case {
        float x, y;
        double degrees;
    } cases[] = {{1, 0.0005f, 0},   {-1, 0.0005f, 180}, {0.0005f, -2, 270}, {-1, -1, 225},
                 {1, -1, 315},      {-0.0f, 0, 0},      {0.0005f, 3, 90},   {1, 1, 45}};
    for (const Case& c : cases)
        EXPECT_NEAR(FloatVector(c.x, c.y).Angle(), c.degrees, 1e-4) << c.x << "," << c.y;
}

TEST(FloatVectorTest, RotateFromPolarAddAndDistance)
{
    FloatVector v(1, 0);
    v.Rotate(90);
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, 1, 1e-6);
    const FloatVector p = FloatVector::FromPolar(2, 180);
    EXPECT_NEAR(p.x, -2, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
    FloatVector a(1, 2);
    a.Add(2, 2);
    a.AddVector(FloatVector(0, 0));
    EXPECT_DOUBLE_EQ(a.Distance(FloatVector(0, 0)), 5.0);
}

}  // namespace
