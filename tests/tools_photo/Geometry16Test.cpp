// The short point and rectangle: conversions from the kit's float geometry, the half-open
// rectangle's tests, corners in any order, offsets and intersections.
#include <gtest/gtest.h>

#include "tools/photo/Geometry16.h"

TEST(Geometry16Test, ConversionsAndTheHalfOpenRectangle)
{
    const Rect16 r(CRect(10.7, 20.2, 30.9, 40.5));
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 40);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.Width(), 20);
    EXPECT_EQ(r.Height(), 20);
    EXPECT_EQ(r.ToCRect(), CRect(10, 20, 30, 40));
    EXPECT_EQ(Point16(CPoint(-3.9, 7.9)), Point16(-3, 7));  // toward zero

    const Rect16 flat(0, 5, 10, 5);
    EXPECT_TRUE(flat.IsEmpty());
    EXPECT_FALSE(flat.Contains(Point16(3, 5)));
    const Rect16 box(0, 0, 10, 10);
    EXPECT_TRUE(box.Contains(Point16(0, 0)));
    EXPECT_FALSE(box.Contains(Point16(10, 10)));
    EXPECT_FALSE(box.Contains(Point16(9, 10)));
    EXPECT_EQ(Rect16(10, 10, 0, 0), box);
    EXPECT_EQ(Rect16(Point16(10, 0), Point16(0, 10)), box);
}

TEST(Geometry16Test, OffsetsIntersectionsAndWrapping)
{
    Rect16 r(0, 0, 10, 10);
    EXPECT_EQ(r.Offset(Point16(5, -2)), Rect16(5, -2, 15, 8));
    EXPECT_EQ(r.OffsetBack(Point16(5, -2)), Rect16(0, 0, 10, 10));
    const Rect16 other(5, 5, 20, 20);
    EXPECT_EQ(r.Intersection(other), Rect16(5, 5, 10, 10));
    EXPECT_EQ(r, Rect16(0, 0, 10, 10));  // the copy-returning form leaves it alone
    EXPECT_TRUE(Rect16(0, 0, 4, 4).Intersect(Rect16(6, 6, 9, 9)).IsEmpty());
    Point16 p(32767, -32768);
    p += Point16(1, -1);
    EXPECT_EQ(p, Point16(-32768, 32767));
    EXPECT_EQ(Point16(3, 4) - Point16(1, 1), Point16(2, 3));
}
