/*
 * Checks menu and string resources, the registry of live fonts, and the vector helpers of points
 * and rectangles. Tests that touch resources or fonts call EnsureApp first, while the geometry
 * test needs no application.
 */
#include <gtest/gtest.h>

#include "power/CFont.h"
#include "power/CGeometry.h"
#include "power/CResourceMenu.h"
#include "power/CString.h"
#include "xvt/xvt_test.h"

namespace {

TEST(ResourceMenu, ReadsTheMenuTree)
{
    xvt_test::EnsureApp();
    CResourceMenu m(9001);
    ASSERT_TRUE(m.IsLoaded());
    EXPECT_EQ(m.GetResourceId(), 9001);
    CSubmenu* s = m.MakeSubmenu();
    CMenuItem* file = s->FindItem(32000);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(file->GetSubmenu(), nullptr);
    EXPECT_NE(s->FindItem(32002), nullptr);
    // The caller owns the tree that MakeSubmenu builds. Items returned by FindItem belong to it
    // and are not deleted separately.
    delete s;
    CResourceMenu none(4711);
    EXPECT_FALSE(none.IsLoaded());
}

TEST(ResourceString, TextOfAnIdOrEmpty)
{
    xvt_test::EnsureApp();
    EXPECT_EQ(CString(1000L), "Organize your Projects");
    EXPECT_TRUE(CString(1806L).IsEmpty());
}

TEST(FontRegistry, TracksLiveFontsAndMapsThem)
{
    xvt_test::EnsureApp();
    CFontRegistryInit keep;
    // Other fonts may already be alive, so the counts are checked against this baseline. The copy
    // registers as a font of its own, hence two more, and both leave the registry when the block
    // ends.
    std::size_t before = CFontRegistry::Get()->Count();
    {
        CFont a("Courier New", 10);
        CFont b(a);
        EXPECT_EQ(CFontRegistry::Get()->Count(), before + 2);
        CFontRegistry::Get()->MapAll();
        EXPECT_NE(a.GetXvtFont(), nullptr);
        CFontRegistry::Get()->ReleaseAll();
    }
    EXPECT_EQ(CFontRegistry::Get()->Count(), before);
}

TEST(FloatGeometry, VectorHelpers)
{
    CPoint p(0, 5);
    EXPECT_TRUE(p.Normalize());
    EXPECT_EQ(p, CPoint(0, 1));
    CPoint z;
    // A zero vector has no direction, so Normalize reports failure instead of dividing by a zero
    // length.
    EXPECT_FALSE(z.Normalize());
    // A difference of 0.00005 per coordinate counts as equal, while 0.0002 in one coordinate is
    // already too much.
    EXPECT_TRUE(CPoint::NearlyEqual(CPoint(1, 1), CPoint(1.00005, 0.99995)));
    EXPECT_FALSE(CPoint::NearlyEqual(CPoint(1, 1), CPoint(1.0002, 1)));
    EXPECT_EQ(CPoint::Scaled(CPoint(1, 2), 2), CPoint(2, 4));
    EXPECT_EQ(CPoint::Negated(CPoint(1, -2)), CPoint(-1, 2));
    // The corners may come in either order: the smaller x and y, 2 and 1, become left and top.
    EXPECT_EQ(CRect::FromCorners(CPoint(5, 1), CPoint(2, 7)), CRect(2, 1, 5, 7));
    EXPECT_EQ(CRect(0, 0, 4, 2).Center(), CPoint(2, 1));
    EXPECT_EQ(CRect::UnionWith(CRect(0, 0, 1, 1), CRect(2, 2, 3, 3)), CRect(0, 0, 3, 3));
}

}  // namespace
