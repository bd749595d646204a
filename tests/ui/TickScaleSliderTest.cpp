// The tick scale and its slider, driven through a toolkit window: where each kind of tick lies and
// how it is drawn, the slider's parts laid out along each side, presses on the arrows, the track
// and the thumb, and the value's limits.
#include <cstdlib>
#include <vector>

#include "support/WidgetWindow.h"
#include "ui/TickScaleSlider.h"
#include "xvt/xvt_test.h"

namespace {

struct CountingSlider : TickScaleSlider {
    int changes = 0;
    using TickScaleSlider::TickScaleSlider;
    void ValueChanged() override { ++changes; }
};

// The views' room is 240 by 240.
struct TickScaleTest : WidgetWindowTest {
    // A slider 200 x 40 at (20, 100) along the bottom: 0..100, increment 1, ticks every 10.
    CountingSlider* MakeSlider(long side = TickScaleSlider::kAtBottom, CRect frame = CRect(20, 100, 220, 140))
    {
        auto* s = new CountingSlider(root, frame);
        s->Configure(0, 100, 1, 50, side, 1, 0, 10, 5, 2, 0.5f, 0.5f, 4, 0.4f, 0.6f, 1, TickScaleSlider::Colors());
        return s;
    }
};

}  // namespace

TEST_F(TickScaleTest, TicksLieInwardFromTheirEdge)
{
    const struct {
        long side;
        CRect frame;
        short vertical;
        float major, mid, minor;
    } cases[] = {
        {ScaleView::kBottom, CRect(10, 10, 210, 51), 0, 30, 40, 45},
        {ScaleView::kTop, CRect(10, 10, 210, 51), 0, 30, 20, 15},
        {ScaleView::kRight, CRect(10, 10, 51, 210), 1, 30, 40, 45},
        {ScaleView::kLeft, CRect(10, 10, 51, 210), 1, 30, 20, 15},
    };
    for (const auto& c : cases) {
        auto* scale = new ScaleView(root, c.frame);
        scale->SetAll(c.side, 0, 100, 1, 0, 4, 0, 10, 5, 2, 0.5f, 0.5f, 1.0f, 0, 0);
        EXPECT_EQ(scale->IsVertical(), c.vertical) << c.side;
        EXPECT_FLOAT_EQ(scale->GetScaleLength(), 199) << c.side;
        EXPECT_FLOAT_EQ(scale->GetTickSpace(), 40) << c.side;
        EXPECT_FLOAT_EQ(scale->GetMajorPosition(), c.major) << c.side;
        EXPECT_FLOAT_EQ(scale->GetMidPosition(), c.mid) << c.side;
        EXPECT_FLOAT_EQ(scale->GetMinorPosition(), c.minor) << c.side;
        root->RemoveSubview(scale);
        delete scale;
    }
}

// Eleven ticks over 0..100 on a 200-pixel scale: major ones 40 long at 0 and 100, a middle one 20
// long at 50, minor ones 10 long; a narrower frame keeps the ticks' spacing.
TEST_F(TickScaleTest, TheScaleDrawsEachKindOfTick)
{
    auto* scale = new ScaleView(root, CRect(10, 10, 210, 51));
    Draw();
    xvt_test::Settle();
    const struct {
        int x, y;
        bool inked;
    } pixels[] = {
        {10, 12, true},  {10, 49, true},   // major at x 10: 10..50
        {30, 38, false}, {30, 47, true},   // minor at 10 -> x 30: 40..50
        {110, 28, false}, {110, 33, true}, // middle at 50 -> x 110: 30..50
        {209, 12, true},                   // major at 100 -> x 209
        {20, 47, false},                   // between ticks
    };
    for (const auto& p : pixels)
        EXPECT_EQ(At(p.x, p.y) != 0xFFFFFFu, p.inked) << p.x << "," << p.y;
    scale->SetFrame(CRect(10, 10, 110, 51));
    EXPECT_FLOAT_EQ(scale->GetMaximum(), 100.0f * 99 / 199);
}

// Settings that would never end or divide by zero draw nothing.
TEST_F(TickScaleTest, ScalesWithoutStepsOrRangeDrawNothing)
{
    auto* scale = new ScaleView(root, CRect(10, 10, 210, 51));
    for (float step : {0.0f, -5.0f, 1e-9f}) {
        scale->SetAll(ScaleView::kBottom, 0, 100, 1, 0, 4, 0, step, 5, 2, 0.5f, 0.5f, 1.0f, 0, 0);
        Draw();
    }
    scale->SetAll(ScaleView::kBottom, 5, 5, 1, 0, 4, 0, 10, 5, 2, 0.5f, 0.5f, 1.0f, 0, 0);
    Draw();
    xvt_test::Settle();
    EXPECT_EQ(At(10, 40), 0xFFFFFFu);
}

TEST_F(TickScaleTest, TheSliderLaysItsPartsAlongItsSide)
{
    CountingSlider* s = MakeSlider();
    // Thickness 40: arrows 16, thumb half 12, gap 8, margins 37, scale length 125.
    EXPECT_EQ(s->GetTrackRect(), CRect(24, 24, 176, 40));
    EXPECT_EQ(s->GetFirstArrowRect(), CRect(0, 24, 16, 40));
    EXPECT_EQ(s->GetSecondArrowRect(), CRect(184, 24, 200, 40));
    EXPECT_EQ(s->GetThumbRect(), CRect(88, 12, 112, 39));
    EXPECT_EQ(s->GetThumb()->GetFrame(), s->GetThumbRect());
    EXPECT_EQ(s->GetSide(), ScaleView::kTop);
    EXPECT_FLOAT_EQ(s->GetStartMargin(), 37);
    EXPECT_FLOAT_EQ(s->GetScaleLength(), 125);
    // Upright along the right edge, the scale to its left.
    CountingSlider* v = MakeSlider(TickScaleSlider::kAtRight, CRect(195, 0, 235, 100));
    EXPECT_EQ(v->GetTrackRect(), CRect(24, 24, 40, 76));
    EXPECT_EQ(v->GetFirstArrowRect(), CRect(24, 0, 40, 16));
    EXPECT_EQ(v->GetSecondArrowRect(), CRect(24, 84, 40, 100));
    EXPECT_EQ(v->GetThumbRect(), CRect(12, 38, 39, 62));
    EXPECT_EQ(v->GetSide(), ScaleView::kLeft);
    Click(195 + 32, 92);  // the lower arrow
    EXPECT_FLOAT_EQ(v->GetValue(), 51);
    // A copy takes the looks, not the value.
    v->SetValue(20);
    TickScaleSlider copy(*v);
    EXPECT_FLOAT_EQ(copy.GetArrowFraction(), 0.4f);
    EXPECT_EQ(copy.GetStyle(), 1);
    EXPECT_EQ(copy.GetColors().thumbPressed, v->GetColors().thumbPressed);
    EXPECT_FLOAT_EQ(copy.GetValue(), 50);
    EXPECT_EQ(copy.GetThumb(), nullptr);
    root->RemoveSubview(&copy);
}

TEST_F(TickScaleTest, ArrowsStepAndTheTrackPages)
{
    CountingSlider* s = MakeSlider();
    Click(20 + 192, 100 + 32);  // second arrow
    EXPECT_FLOAT_EQ(s->GetValue(), 51);
    EXPECT_EQ(s->changes, 1);
    Click(20 + 8, 100 + 32);  // first arrow, twice
    Click(20 + 8, 100 + 32);
    EXPECT_FLOAT_EQ(s->GetValue(), 49);
    EXPECT_EQ(s->changes, 3);
    // A page is the thumb's width in value: 24 x 100 / 125.
    Click(20 + 160, 100 + 32);
    EXPECT_NEAR(s->GetValue(), 68.2, 1e-4);
    Click(20 + 30, 100 + 32);
    EXPECT_NEAR(s->GetValue(), 49, 1e-4);
    EXPECT_EQ(s->GetThumb()->GetFrame(), s->GetThumbRect());
    // The ends hold.
    s->SetValue(99.5f);
    Click(20 + 192, 100 + 32);
    EXPECT_FLOAT_EQ(s->GetValue(), 100);
    s->SetValue(-5);
    EXPECT_FLOAT_EQ(s->GetValue(), 0);
    s->SetValue(250);
    EXPECT_FLOAT_EQ(s->GetValue(), 100);
}

// Dragging the thumb: whole increments, whole ticks while Shift is held; the release tells the
// owner once.
TEST_F(TickScaleTest, TheThumbFollowsThePointer)
{
    CountingSlider* s = MakeSlider();
    xvt_test::MouseDown(win, 20 + 100, 100 + 30);
    xvt_test::Settle();
    EXPECT_EQ(s->GetThumb()->IsPressed(), 1);
    xvt_test::MouseMove(win, 20 + 78, 100 + 30);  // 32.8
    xvt_test::Settle();
    EXPECT_FLOAT_EQ(s->GetValue(), 33);
    xvt_test::MouseMove(win, 20 + 78, 100 + 30, true);
    xvt_test::Settle();
    EXPECT_FLOAT_EQ(s->GetValue(), 30);
    xvt_test::MouseMove(win, 20 + 400, 100 + 30);  // beyond the end
    xvt_test::Settle();
    EXPECT_FLOAT_EQ(s->GetValue(), 100);
    EXPECT_EQ(s->changes, 0);
    xvt_test::MouseUp(win, 20 + 400, 100 + 30);
    xvt_test::Settle();
    EXPECT_EQ(s->changes, 1);
    EXPECT_EQ(s->GetThumb()->IsPressed(), 0);
    EXPECT_EQ(s->GetThumbRect(), CRect(150, 12, 174, 39));
}

// The ticks are diamonds, their inner edges lit from the upper left; the thumb and the track show
// their faces.
TEST_F(TickScaleTest, TheSliderDrawsDiamondTicks)
{
    MakeSlider();
    MakeSlider(TickScaleSlider::kAtRight, CRect(195, 0, 235, 100));
    Draw();
    xvt_test::Settle();
    if (const char* shot = std::getenv("TESSALY_SCREENSHOT_TICK_SLIDER"))
        xvt_test::BackingImage(win).save(shot);
    // Major fraction 0.3 of 39: ticks 12 long, diamonds of half-size 6 centred at (57, 106).
    EXPECT_EQ(At(55, 103), 0xFFFFFFu);  // upper left, white
    EXPECT_EQ(At(60, 108), 0x808080u);  // lower right, grey
    EXPECT_EQ(At(58, 102), 0xC0C0C0u);  // upper right, light grey
    EXPECT_NE(At(57, 100), 0xFFFFFFu);  // its top corner, in the pen colour
    EXPECT_EQ(At(120, 130), 0xC0C0C0u);  // the thumb's face
    EXPECT_EQ(At(60, 133), 0xC0C0C0u);   // the track's face
}
