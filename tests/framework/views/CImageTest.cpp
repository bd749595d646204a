/*
 * These tests check who owns the native image behind a CImage. Images made from a resource id
 * share one counted entry in SharedXvtImage, while blank images and copies have a native image of
 * their own. A counting loader replaces the real one, so a test can tell a shared image from one
 * loaded again.
 */
#include <gtest/gtest.h>

#include "framework/base/CImage.h"
#include "framework/base/SharedXvtImage.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

// Number of times the loader ran, set back to 0 for each test.
int gLoads = 0;

// The width is the last two digits of the id, so 10003 gives 3. The one marked pixel lets a test
// see that a copy has the contents too.
XVT_IMAGE Load(long id)
{
    ++gLoads;
    XVT_IMAGE im = xvt_image_create(XVT_IMAGE_RGB, static_cast<short>(id % 100), 7, 0);
    xvt_image_set_pixel(im, 1, 1, 0x00123456);
    return im;
}

struct CImageTest : ::testing::Test {
    void SetUp() override
    {
        xvt_test::EnsureApp();
        gLoads = 0;
        SharedXvtImage::SetLoader(Load);
    }
    void TearDown() override { SharedXvtImage::SetLoader(nullptr); }
};

TEST_F(CImageTest, ResourceImagesAreSharedAndFreedWithTheLastUser)
{
    CImage a(10003L);
    CImage b(10003L);
    EXPECT_EQ(gLoads, 1);
    EXPECT_EQ(a.GetXVTImage(), b.GetXVTImage());
    EXPECT_EQ(SharedXvtImage::CountOf(10003), 2);
    a.Clear();
    a.Clear();  // twice is harmless
    EXPECT_EQ(SharedXvtImage::CountOf(10003), 1);
    EXPECT_EQ(b.GetWidth(), 3);
    b.Clear();
    EXPECT_EQ(SharedXvtImage::CountOf(10003), 0);
    SharedXvtImage::Release(10003);  // no entry: nothing
    // The entry went with its last user, so the same id has to be loaded a second time.
    CImage c(10003L);
    EXPECT_EQ(gLoads, 2);
}

// A copy of a shared image must not release the entry it never acquired.
TEST_F(CImageTest, CopiesOfResourceImagesOwnPrivateImages)
{
    CImage shared(10004L);
    {
        CImage copy(shared);
        CImage assigned;
        assigned = shared;
        EXPECT_NE(copy.GetXVTImage(), shared.GetXVTImage());
        EXPECT_NE(assigned.GetXVTImage(), shared.GetXVTImage());
        // A resource id of 0 marks the copy as not belonging to the shared entry.
        EXPECT_EQ(copy.GetResourceId(), 0);
        EXPECT_EQ(xvt_image_get_pixel(copy.GetXVTImage(), 1, 1) & 0xFFFFFFu, 0x123456u);
    }
    // Both copies are gone by now. Had either released the entry, the count would be 0 and the
    // image of the remaining user destroyed.
    EXPECT_EQ(SharedXvtImage::CountOf(10004), 1);
    EXPECT_EQ(shared.GetWidth(), 4);
    EXPECT_EQ(xvt_image_get_pixel(shared.GetXVTImage(), 1, 1) & 0xFFFFFFu, 0x123456u);
}

TEST_F(CImageTest, BlankImagesAreDestroyedNotReleased)
{
    CImage blank(XVT_IMAGE_RGB, 5, 6);
    EXPECT_EQ(blank.GetWidth(), 5);
    EXPECT_EQ(blank.GetHeight(), 6);
    // Assigning an image to itself must not free the native image before copying it.
    blank = blank;
    EXPECT_NE(blank.GetXVTImage(), nullptr);
    blank.Clear();
    EXPECT_EQ(blank.GetXVTImage(), nullptr);
    CImage empty;
    empty.Clear();
}

}  // namespace
