// The point conversions at the edges of their ranges.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/geometry/PointConversions.h"

TEST(PointConversionsTest, PixelCentresAndEquality)
{
    // A pixel's centre lies half a unit past its index, for negative indices too: -1 gives -0.5,
    // not -1.5.
    const RealPoint c = RealPoint::FromPixel(IntPoint(-1, 0));
    EXPECT_EQ(c.x, -0.5);
    EXPECT_EQ(c.y, 0.5);
    EXPECT_FALSE(RealPoint(0, 0).IsEqual(RealPoint(1e-12, 0)));
    EXPECT_TRUE(RealPoint(0, 0).IsEqual(RealPoint(9e-13, -9e-13)));
    // A tolerance given is used.
    EXPECT_TRUE(RealPoint(0, 0).IsEqual(RealPoint(0.4, -0.4), 0.5));
    EXPECT_FALSE(RealPoint(0, 0).IsEqual(RealPoint(0.4, -0.6), 0.5));
}

TEST(PointConversionsTest, NearnessIsRelativeToTheSmallerMagnitude)
{
    // The allowed difference is 0.01 times the smaller magnitude: 100 allows 1, so 0.5 passes,
    // while 0.5 allows 0.005, so 0.02 fails. In y, 0.001 passes although the smaller magnitude is
    // 0.
    EXPECT_TRUE(RealPoint({100, 0}).ApproxEqual(RealPoint{100.5, 0.001}, 0.01));
    EXPECT_FALSE(RealPoint({0.5, 0}).ApproxEqual(RealPoint{0.52, 0}, 0.01));
}

TEST(PointConversionsTest, IntegerAndToolkitPointsSaturate)
{
    // Fractions round down, so -0.5 becomes -1 and 1.999 becomes 1; values past the 32-bit range
    // stop at its nearer end instead of wrapping.
    const struct {
        double x, y;
        int32_t ix, iy;
    } cases[] = {{-0.5, 2.5e9, -1, 2147483647}, {-3e9, 1.999, std::numeric_limits<int32_t>::min(), 1},
                 {2147483647.5, -2147483648.0, 2147483647, std::numeric_limits<int32_t>::min()}};
    for (const auto& c : cases) {
        const IntPoint p = IntPointFromDoublePoint(RealPoint{c.x, c.y});
        EXPECT_EQ(p.x, c.ix) << c.x;
        EXPECT_EQ(p.y, c.iy) << c.y;
    }
    const PNT t = IntPoint(40000, -40000).ToPNT();
    EXPECT_EQ(t.h, 32767);
    EXPECT_EQ(t.v, -32768);
    // x fills the high 16 bits and y the low 16, each saturated first: 32767 is 0x7FFF and -32768
    // is 0x8000.
    EXPECT_EQ(ToToolkitWord(IntPoint(40000, -40000)), 0x7FFF8000u);
    EXPECT_EQ(ToToolkitWord(IntPoint(-1, 2)), 0xFFFF0002u);
}

TEST(PointConversionsTest, BothCornersGoThroughTheTransformInOrder)
{
    struct MirrorAndDouble : PointTransform {
        mutable std::vector<IntPoint> seen;
        void TransformPoint(IntPoint& p) const override
        {
            // Recorded before the point is changed, so the list holds the corners as they arrived.
            seen.push_back(p);
            p = IntPoint(-2 * p.x, 2 * p.y);
        }
    } transform;
    IntRect r(1, 2, 10, 20);
    ScaledRectHelper{r}.ScaleBoth(transform);
    ASSERT_EQ(transform.seen.size(), 2u);
    EXPECT_EQ(transform.seen[0].x, 1);
    EXPECT_EQ(transform.seen[0].y, 2);
    EXPECT_EQ(transform.seen[1].x, 10);
    EXPECT_EQ(transform.seen[1].y, 20);
    // Mirrored corners stay where the transform put them.
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.right, -20);
    EXPECT_EQ(r.bottom, 40);
}
