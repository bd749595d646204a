/*
 * Draws a picture view into a toolkit window and reads single pixels back to see where the image
 * landed. The fixture supplies the window, a root view of the same size and two plain-coloured
 * images; a test puts its view below the root, sets an image and draws the whole tree. Setting an
 * image alone is not expected to paint, so pixels are read after Draw. The images belong to the
 * fixture and must outlive the views that point to them.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "framework/core/CSubview.h"
#include "framework/core/CGlobalClassLib.h"
#include "ui/PictureSubview.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

// Ignores every event, so the window's own events paint nothing and the pixels come from Draw
// alone.
long Quiet(WINDOW, EVENT*) { return 0; }

// The caller owns the image and has to destroy it.
XVT_IMAGE Filled(short w, short h, COLOR c)
{
    XVT_IMAGE im = xvt_image_create(XVT_IMAGE_RGB, w, h, 0);
    for (short y = 0; y < h; ++y)
        for (short x = 0; x < w; ++x)
            xvt_image_set_pixel(im, x, y, c);
    return im;
}

struct PictureSubviewTest : ::testing::Test {
    // As a member it exists before SetUp makes the first view and lasts until after TearDown has
    // deleted the root.
    CGlobalClassLib lib;
    WINDOW win = NULL_WIN;
    CSubview* root = nullptr;
    XVT_IMAGE red = nullptr;
    XVT_IMAGE blue = nullptr;
    void SetUp() override
    {
        xvt_test::EnsureApp();
        RCT r{0, 0, 300, 300};
        win = xvt_win_create(W_DOC, &r, "picture", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
        ASSERT_NE(win, NULL_WIN);
        root = new CSubview(nullptr, CRect(0, 0, 300, 300));
        root->SetOwnXVTWindow(win);
        red = Filled(200, 100, 0x00FF0000);
        blue = Filled(20, 10, 0x000000FF);
    }
    void TearDown() override
    {
        // The views go before the images they refer to, and the toolkit is reset last, once
        // nothing uses the window.
        delete root;
        // The view never frees its images.
        xvt_image_destroy(red);
        xvt_image_destroy(blue);
        xvt_test::Reset();
    }
    // The mask drops the alpha byte, so results compare directly with 0xRRGGBB values.
    QRgb At(int x, int y) const { return xvt_test::BackingImage(win).pixel(x, y) & 0xFFFFFFu; }
    void Draw() { root->DoDraw(CGlobalClassLib::GetNullRect()); }
};

TEST_F(PictureSubviewTest, WithoutAnImageDrawsNothing)
{
    auto* view = new PictureSubview(root, CRect(10, 10, 50, 50));
    EXPECT_EQ(view->GetImage(), nullptr);
    const QRgb before = At(20, 20);
    Draw();
    EXPECT_EQ(At(20, 20), before);
}

TEST_F(PictureSubviewTest, DrawsUnscaledFromTheTruncatedCorner)
{
    // The corner becomes (10, 20); rounding would give 11 across. The 200 by 100 image then covers
    // 10 to 209 and 20 to 119, and the checks take its last pixels and their neighbours.
    auto* view = new PictureSubview(root, CRect(10.7f, 20.2f, 280.0f, 200.0f));
    EXPECT_TRUE(view->SetImage(red));
    Draw();
    EXPECT_EQ(At(10, 20), 0xFF0000u);
    EXPECT_EQ(At(209, 119), 0xFF0000u);
    EXPECT_NE(At(210, 119), 0xFF0000u);
    EXPECT_NE(At(209, 120), 0xFF0000u);
    EXPECT_NE(At(9, 20), 0xFF0000u);
    EXPECT_NE(At(10, 19), 0xFF0000u);
    EXPECT_NE(At(250, 150), 0xFF0000u);  // the rest of the frame stays background
}

TEST_F(PictureSubviewTest, SecondImageReplacesTheFirstOnTheNextDrawing)
{
    // The offsets add up to 5 + 10 = 15, so the 20 by 10 blue image covers 15 to 34 across and 15
    // to 24 down. The red one would have reached 214, which is why (35, 15) shows any remains of
    // it.
    auto* box = new CSubview(root, CRect(5, 5, 295, 295));
    auto* view = new PictureSubview(box, CRect(10, 10, 250, 250));
    view->SetImage(red);
    view->SetImage(blue);
    EXPECT_EQ(view->GetImage(), blue);
    Draw();
    EXPECT_EQ(At(15, 15), 0x0000FFu);  // enclosure's offset added
    EXPECT_EQ(At(34, 24), 0x0000FFu);
    EXPECT_NE(At(35, 15), 0xFF0000u);  // nothing of the first image
    EXPECT_NE(At(35, 15), 0x0000FFu);
}

}  // namespace
