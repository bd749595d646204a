/*
 * Checks a framed colour swatch: its default look, copying and assigning, its inner rectangle, and
 * the pixels of its frame and fill. The fixture puts a root container on a toolkit window cleared
 * to white; tests add swatches to it, call Draw and read the window's backing image. Nothing
 * clears the window between draws, so a test that needs an empty background clears it itself.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "framework/core/CSubview.h"
#include "framework/core/CGlobalClassLib.h"
#include "ui/ColorSwatchView.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

long Quiet(WINDOW, EVENT*) { return 0; }

// Pure red, blue and green on white, so a single pixel tells which part of the swatch painted it.
// Comparisons use only the low 24 bits, because the top byte differs between toolkit colours and
// image pixels.
constexpr COLOR kLight = 0x00FF0000u;
constexpr COLOR kDark = 0x000000FFu;
constexpr COLOR kFill = 0x0000FF00u;
constexpr QRgb kBack = 0xFFFFFFu;

struct ColorSwatchViewTest : ::testing::Test {
    // As a fixture member it exists before SetUp builds the views and outlasts the root deleted in
    // TearDown.
    CGlobalClassLib lib;
    WINDOW win = NULL_WIN;
    CSubview* root = nullptr;
    void SetUp() override
    {
        xvt_test::EnsureApp();
        RCT r{0, 0, 200, 200};
        win = xvt_win_create(W_DOC, &r, "swatch", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
        ASSERT_NE(win, NULL_WIN);
        xvt_dwin_clear(win, kBack);
        root = new CSubview(nullptr, CRect(0, 0, 200, 200));
        root->SetOwnXVTWindow(win);
    }
    void TearDown() override
    {
        delete root;
        xvt_test::Reset();
    }
    QRgb At(int x, int y) const { return xvt_test::BackingImage(win).pixel(x, y) & 0xFFFFFFu; }
    void Draw() { root->DoDraw(CGlobalClassLib::GetNullRect()); }
    // The colours met going inward from an edge point, one per pixel, as letters: L light, D dark,
    // F fill, B background, ? other.
    std::string Walk(int x, int y, int dx, int dy, int n) const
    {
        std::string s;
        for (int i = 0; i < n; ++i, x += dx, y += dy) {
            QRgb c = At(x, y);
            s += c == (kLight & 0xFFFFFFu) ? 'L' : c == (kDark & 0xFFFFFFu) ? 'D' : c == kFill ? 'F' : c == kBack ? 'B' : '?';
        }
        return s;
    }
};

TEST_F(ColorSwatchViewTest, ConstructionDefaultsAndCopies)
{
    auto* swatch = new ColorSwatchView(root, CRect(10, 10, 50, 50));
    EXPECT_EQ(swatch->GetFrameStyle(), 0);
    EXPECT_EQ(swatch->GetBorderWidth(), 1.0f);
    EXPECT_EQ(swatch->GetLightColor(), 0x0BFFFFFFu);
    EXPECT_EQ(swatch->GetDarkColor(), 0x08404040u);
    EXPECT_EQ(swatch->IsFilled(), 0);
    EXPECT_EQ(swatch->GetFillColor(), 0x0AC0C0C0u);

    // These six values all differ from the defaults, so a copy that missed one would show it.
    swatch->SetAppearance(3, 4.5f, kLight, kDark, 1, kFill);
    auto* copy = new ColorSwatchView(*swatch);
    EXPECT_EQ(copy->GetFrameStyle(), 3);
    EXPECT_EQ(copy->GetBorderWidth(), 4.5f);
    EXPECT_EQ(copy->GetLightColor(), kLight);
    EXPECT_EQ(copy->GetDarkColor(), kDark);
    EXPECT_EQ(copy->IsFilled(), 1);
    EXPECT_EQ(copy->GetFillColor(), kFill);
    EXPECT_EQ(copy->GetFrame(), swatch->GetFrame());

    // From a plain container: its frame, the default look.
    CSubview plain(root, CRect(5, 5, 25, 45));
    auto* fromPlain = new ColorSwatchView(plain);
    EXPECT_EQ(fromPlain->GetFrame(), CRect(5, 5, 25, 45));
    EXPECT_EQ(fromPlain->GetFrameStyle(), 0);
    EXPECT_EQ(fromPlain->GetBorderWidth(), 1.0f);
    EXPECT_EQ(fromPlain->IsFilled(), 0);

    // Assigning a plain container keeps the look; assigning a swatch takes it.
    *copy = static_cast<const CSubview&>(plain);
    // The cast selects the assignment from a container, which carries no look to take over.
    EXPECT_EQ(copy->GetFrameStyle(), 3);
    EXPECT_EQ(copy->GetFillColor(), kFill);
    *fromPlain = *swatch;
    EXPECT_EQ(fromPlain->GetFrameStyle(), 3);
    EXPECT_EQ(fromPlain->GetBorderWidth(), 4.5f);
    EXPECT_EQ(fromPlain->GetFillColor(), kFill);
    // The plain container lives on the stack, so it has to leave the root before it goes out of
    // scope.
    root->RemoveSubview(&plain);
}

TEST_F(ColorSwatchViewTest, InnerRectangleShrinksBySizeAndMovesToTheWindow)
{
    auto* box = new CSubview(root, CRect(30, 40, 190, 190));
    struct Case {
        CRect frame;
        float width;
        CRect inner;  // own coordinates
    } cases[] = {
        {CRect(10, 20, 110, 70), 1.0f, CRect(1, 1, 99, 49)},
        {CRect(10, 20, 110, 70), 0.0f, CRect(0, 0, 100, 50)},
        {CRect(0, 0, 40, 30), 2.5f, CRect(2.5, 2.5, 37.5, 27.5)},
        {CRect(0, 0, 40, 40), 20.0f, CRect(20, 20, 20, 20)},
    };
    for (const Case& c : cases) {
        auto* swatch = new ColorSwatchView(box, c.frame);
        swatch->SetAppearance(1, c.width, kLight, kDark, 0, kFill);
        EXPECT_EQ(swatch->GetInnerRect(), c.inner);
        CRect global = c.inner;
        // Adds the offsets of box and swatch: the first case becomes (41, 61, 139, 109) in the
        // window.
        global.Offset(30 + c.frame.left, 40 + c.frame.top);
        EXPECT_EQ(swatch->GetInnerFrame(), global);
        box->RemoveSubview(swatch);
        delete swatch;
    }
}

TEST_F(ColorSwatchViewTest, FrameStylesDrawTheirBevelsOutsideTheFill)
{
    // Styles 0 and 1 are one band, dark or light at the top and left and the opposite at the
    // bottom and right. Styles 2 and 3 are two bands with the colours swapped between them. The
    // outer band takes half the width rounded down: width 3 gives 1 and 2 pixels, width 4 gives 2
    // and 2.
    struct Case {
        long style;
        float width;
        const char* fromTop;     // down from the top edge, 5 pixels
        const char* fromBottom;  // up from the bottom edge, 5 pixels; null: not checked
    } cases[] = {
        {0, 3.0f, "DDDFF", "LLLFF"},
        {1, 3.0f, "LLLFF", "DDDFF"},
        {2, 3.0f, "DLLFF", "LDDFF"},
        {3, 3.0f, "LDDFF", "DLLFF"},
        {2, 4.0f, "DDLLF", "LLDDF"},
        {1, 1.9f, "LFFFF", nullptr},  // a bevel of 1 (truncated width)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " width " << c.width);
        xvt_dwin_clear(win, kBack);
        auto* swatch = new ColorSwatchView(root, CRect(20, 20, 80, 80));
        swatch->SetAppearance(c.style, c.width, kLight, kDark, 1, kFill);
        Draw();
        // The walks start at the middle of an edge, away from the corners where two sides meet.
        EXPECT_EQ(Walk(50, 20, 0, 1, 5), c.fromTop);
        EXPECT_EQ(Walk(20, 50, 1, 0, 5), c.fromTop);  // left like top
        if (c.fromBottom) {
            // Right and bottom are exclusive, so 79 is the last row and column of a swatch ending
            // at 80.
            EXPECT_EQ(Walk(50, 79, 0, -1, 5), c.fromBottom);
            EXPECT_EQ(Walk(79, 50, -1, 0, 5), c.fromBottom);  // right like bottom
        }
        EXPECT_EQ(At(19, 50), kBack);
        EXPECT_EQ(At(80, 50), kBack);
        // Taken out before it is deleted, so the next Draw meets only the new swatch.
        root->RemoveSubview(swatch);
        delete swatch;
    }
}

TEST_F(ColorSwatchViewTest, FillOnlyWhenSetAndOnlyInsideTheFrame)
{
    auto* swatch = new ColorSwatchView(root, CRect(20, 20, 60, 60));
    swatch->SetAppearance(1, 2.0f, kLight, kDark, 0, kFill);
    Draw();
    EXPECT_EQ(At(40, 40), kBack);
    swatch->SetFill(1, kFill, 0);  // no redraw asked
    // The pixel keeps its colour until the next Draw, although the fill is already set.
    EXPECT_EQ(At(40, 40), kBack);
    Draw();
    EXPECT_EQ(At(40, 40), kFill);
    EXPECT_EQ(Walk(40, 20, 0, 1, 3), "LLF");

    // Width half the size: no inner area, so the frame is all there is.
    xvt_dwin_clear(win, kBack);
    // The swatch is 40 x 40, so a border of 20 from each side meets in the middle.
    swatch->SetAppearance(0, 20.0f, kLight, kDark, 1, kFill);
    Draw();
    int filled = 0;
    for (int y = 15; y < 65; ++y)
        for (int x = 15; x < 65; ++x)
            filled += At(x, y) == kFill;
    EXPECT_EQ(filled, 0);
    // Shows that the frame was drawn, so the count of zero does not come from an empty window.
    EXPECT_EQ(At(40, 20), kDark & 0xFFFFFFu);
}

}  // namespace
