// The pointer's screen position as a float point.
#include <gtest/gtest.h>

#include "tools/photo/PointerPosition.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_test.h"

TEST(PointerPositionTest, TheScreenPositionAsAPoint)
{
    xvt_test::EnsureApp();
    xvt_native_set_pointer(321, 45);
    CPoint p(-1, -1);
    EXPECT_EQ(&GetPointerPosition(p), &p);
    EXPECT_EQ(p, CPoint(321, 45));
    xvt_native_clear_input();
}
