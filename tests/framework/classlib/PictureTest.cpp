/*
 * These tests check how a picture view sizes itself to its image, who owns that image and which
 * pixels it draws. The fixture joins a root view to a real XVT window and installs a loader that
 * makes up resource images, so no resource file is needed. Drawing starts at the root, and the
 * result is read from the window's backing image.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "framework/base/SharedXvtImage.h"
#include "framework/core/CSubview.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CPicture.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

long Quiet(WINDOW, EVENT*) { return 0; }

// Makes an image for a resource id: the last two digits are its width and the height is fixed at
// 7, so id 1020 gives 20 by 7.
XVT_IMAGE Load(long id)
{
    XVT_IMAGE im = xvt_image_create(XVT_IMAGE_RGB, static_cast<short>(id % 100), 7, 0);
    for (short y = 0; y < 7; ++y)
        for (short x = 0; x < id % 100; ++x)
            xvt_image_set_pixel(im, x, y, 0x0000FF00);
    return im;
}

// Returns a new image in one colour, which the caller owns until it is handed over.
CImage* Filled(short w, short h, COLOR c)
{
    auto* im = new CImage(XVT_IMAGE_RGB, w, h);
    for (short y = 0; y < h; ++y)
        for (short x = 0; x < w; ++x)
            xvt_image_set_pixel(im->GetXVTImage(), x, y, c);
    return im;
}

struct PictureTest : ::testing::Test {
    CGlobalClassLib lib;
    CSubview* root = nullptr;
    WINDOW win = NULL_WIN;
    void SetUp() override
    {
        xvt_test::EnsureApp();
        SharedXvtImage::SetLoader(Load);
        RCT r{0, 0, 100, 100};
        win = xvt_win_create(W_DOC, &r, "picture", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
        ASSERT_NE(win, NULL_WIN);
        root = new CSubview(nullptr, CRect(0, 0, 100, 100));
        root->SetOwnXVTWindow(win);
    }
    // The root goes first, while its window still exists; the toolkit reset and the removal of the
    // loader follow.
    void TearDown() override
    {
        delete root;
        xvt_test::Reset();
        SharedXvtImage::SetLoader(nullptr);
    }
    // The mask drops the alpha byte, so pixels compare as plain RGB values.
    QRgb At(int x, int y) const { return xvt_test::BackingImage(win).pixel(x, y) & 0xFFFFFFu; }
};

TEST_F(PictureTest, FrameIsTheImageSizeAndTheImageIsAPrivateCopy)
{
    CImage* source = Filled(10, 7, 0x00FF0000);
    auto* p = new CPicture(root, CPoint(5, 6), *source);
    EXPECT_EQ(p->GetFrame(), CRect(5, 6, 15, 13));
    ASSERT_NE(p->GetImage(), nullptr);
    EXPECT_NE(p->GetImage()->GetXVTImage(), source->GetXVTImage());
    delete source;  // the picture keeps its own
    EXPECT_EQ(p->GetImage()->GetWidth(), 10);
}

TEST_F(PictureTest, SetImageTakesTheNewImageAndResizes)
{
    CImage shared(1020L);  // a resource image, 20 x 7
    auto* p = new CPicture(root, CPoint(1, 2), shared);
    EXPECT_EQ(p->GetFrame(), CRect(1, 2, 21, 9));
    CImage* next = Filled(4, 30, 0x000000FF);
    // Unlike the constructor, which copies, this takes the image itself. The test therefore never
    // deletes it.
    p->SetImage(next);
    EXPECT_EQ(p->GetImage(), next);
    EXPECT_EQ(p->GetFrame(), CRect(1, 2, 5, 32));
    p->SetImage(next);  // the same image again stays
    EXPECT_EQ(p->GetImage(), next);
    // Without an image the frame shrinks to nothing at its old place, (1, 2).
    p->SetImage(nullptr);
    EXPECT_EQ(p->GetImage(), nullptr);
    EXPECT_EQ(p->GetFrame(), CRect(1, 2, 1, 2));
    root->DoDraw(CGlobalClassLib::GetNullRect());  // nothing to draw, no fault
}

TEST_F(PictureTest, DrawsTheImageInItsFrame)
{
    CImage* red = Filled(10, 10, 0x00FF0000);
    new CPicture(root, CPoint(20, 30), *red);
    delete red;
    root->DoDraw(CGlobalClassLib::GetNullRect());
    EXPECT_EQ(At(20, 30), 0xFF0000u);
    // (29, 39) is the last pixel of a 10 by 10 image placed at (20, 30); the right and bottom
    // edges at 30 and 40 are outside.
    EXPECT_EQ(At(29, 39), 0xFF0000u);
    EXPECT_NE(At(30, 40), 0xFF0000u);
    EXPECT_NE(At(19, 30), 0xFF0000u);
}

}  // namespace
