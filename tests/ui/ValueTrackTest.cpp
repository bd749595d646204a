// The value track driven through a toolkit window: value and point mapping, dragging the thumb with
// the mouse, the click slop, Escape, commands, undoable changes and resizing with glue.
#include <cmath>
#include <vector>

#include "support/WidgetWindow.h"
#include "ui/ValueTrack.h"
#include "xvt/xvt_test.h"

#include <Qt>

namespace {

using widget_window::CommandRecorder;

struct ValueTrackTest : WidgetWindowTest {
    CommandRecorder* box = nullptr;
    ValueTrack* track = nullptr;

    // A slider: track 101 units wide on the line y = 50 of the window, range 0..100 in steps of
    // `step`, an own thumb 10 high (5 wide).
    void MakeSlider(float step = 1, long command = 3508, long undoName = 0)
    {
        box = new CommandRecorder(root, CRect(0, 0, 300, 240));
        track = new ValueTrack(box, CRect(10, 40, 131, 60));
        const CRect line(20, 50, 121, 50);
        track->SetUp(&line, nullptr, nullptr, nullptr, ValueTrack::Glue{}, 0, 0, 100, 0, step, 0, command, undoName,
                     0, 1, 0x0AC0C0C0u, 0x0BFFFFFFu, 0x09808080u, 10, 0, 0x0AC0C0C0u);
    }
    void Drag(int x0, int y0, int x1, int y1)
    {
        xvt_test::MouseDown(win, x0, y0);
        xvt_test::MouseMove(win, x1, y1);
        xvt_test::MouseUp(win, x1, y1);
        xvt_test::Settle();
    }
    // The window point of the thumb's hot spot.
    CPoint Hot() { return track->GetThumbPosition(); }
};

TEST_F(ValueTrackTest, PointsAndValuesMapByWholeSteps)
{
    MakeSlider();
    struct Case {
        float x;
        float expected;
    } cases[] = {{20, 0}, {120, 100}, {60.4f, 40}, {60.5f, 41}, {5, 0}, {500, 100}};
    for (const Case& c : cases) {
        const CPoint p = track->ConstrainPoint(CPoint(c.x, 50), 0, 0);
        EXPECT_FLOAT_EQ(track->PointToValue(p).x, c.expected) << "x " << c.x;
    }
    // The maximum stands one unit inside the track's right edge.
    EXPECT_FLOAT_EQ(track->ValueToPoint(CPoint(100, 0)).x, 120);
    EXPECT_FLOAT_EQ(track->GetValue().x, 0);  // set-up places the thumb at the minimum
    // Height 0: every value has the midpoint of its y range.
    EXPECT_FLOAT_EQ(track->GetValueRange().top, 0);
    EXPECT_FLOAT_EQ(track->GetValueRange().Height(), 0);
}

TEST_F(ValueTrackTest, NarrowTracksAndStepZeroPinTheValue)
{
    MakeSlider(0);
    EXPECT_FLOAT_EQ(track->PointToValue(CPoint(90, 50)).x, 0);  // step 0: the minimum everywhere
    auto* narrow = new ValueTrack(root, CRect(0, 0, 50, 50));
    const CRect one(10, 10, 11, 10);
    narrow->SetUp(&one, nullptr, nullptr, nullptr, ValueTrack::Glue{}, 20, 0, 60, 0, 1, 0, ValueTrack::kNoCommand, 0, 0,
                  0, 0, 0, 0, 10, 0, 0);
    EXPECT_FLOAT_EQ(narrow->GetValueRange().left, 40);
    EXPECT_FLOAT_EQ(narrow->GetValueRange().right, 40);
    EXPECT_FLOAT_EQ(narrow->GetValue().x, 40);
}

TEST_F(ValueTrackTest, DraggingTheThumbMovesTheValueAndSendsOneCommandAtTheEnd)
{
    MakeSlider();
    const CPoint h = Hot();
    xvt_test::MouseDown(win, int(h.x), int(h.y));
    xvt_test::MouseMove(win, int(h.x) + 30, int(h.y) + 7);
    xvt_test::Settle();
    EXPECT_FLOAT_EQ(track->GetValue().x, 30);
    EXPECT_NE(track->GetTracker(), nullptr);
    EXPECT_TRUE(box->commands.empty());  // nothing during the drag
    xvt_test::MouseMove(win, int(h.x) + 55, int(h.y));
    xvt_test::MouseUp(win, int(h.x) + 55, int(h.y));
    xvt_test::Settle();
    EXPECT_FLOAT_EQ(track->GetValue().x, 55);
    EXPECT_EQ(track->GetTracker(), nullptr);
    ASSERT_EQ(box->Numbers(), std::vector<long>{3508});
    EXPECT_EQ(box->commands[0].second, track);
    // Dragging past the end stops at the maximum.
    const CPoint h2 = Hot();
    Drag(int(h2.x), int(h2.y), 290, int(h2.y));
    EXPECT_FLOAT_EQ(track->GetValue().x, 100);
    EXPECT_EQ(box->commands.size(), 2u);
}

TEST_F(ValueTrackTest, AReleaseWithinOneUnitIsAClickThatChangesNothing)
{
    MakeSlider();
    track->SetValue(CPoint(40, 0), 0, 0);
    const CPoint h = Hot();
    Drag(int(h.x), int(h.y), int(h.x) + 1, int(h.y));
    EXPECT_FLOAT_EQ(track->GetValue().x, 40);
    EXPECT_TRUE(box->commands.empty());
    EXPECT_EQ(track->GetTracker(), nullptr);
    Drag(int(h.x), int(h.y), int(h.x) + 2, int(h.y));
    EXPECT_FLOAT_EQ(track->GetValue().x, 42);
    EXPECT_EQ(box->Numbers(), std::vector<long>{3508});
}

TEST_F(ValueTrackTest, EscapeDuringADragPutsTheThumbBack)
{
    MakeSlider();
    track->SetValue(CPoint(10, 0), 0, 0);
    const CPoint h = Hot();
    xvt_test::MouseDown(win, int(h.x), int(h.y));
    xvt_test::MouseMove(win, int(h.x) + 40, int(h.y));
    xvt_test::Settle();
    EXPECT_FLOAT_EQ(track->GetValue().x, 50);
    xvt_test::Key(win, Qt::Key_Escape, "\x1b");
    xvt_test::Settle();
    EXPECT_FLOAT_EQ(track->GetValue().x, 10);
    EXPECT_EQ(track->GetTracker(), nullptr);
    // The pointer is free again: a later press reaches the views.
    xvt_test::MouseUp(win, int(h.x) + 40, int(h.y));
    EXPECT_TRUE(box->commands.empty());
}

TEST_F(ValueTrackTest, WithoutACommandADragIsSilent)
{
    MakeSlider(1, ValueTrack::kNoCommand);
    const CPoint h = Hot();
    Drag(int(h.x), int(h.y), int(h.x) + 20, int(h.y));
    EXPECT_FLOAT_EQ(track->GetValue().x, 20);
    EXPECT_TRUE(box->commands.empty());
}

TEST_F(ValueTrackTest, WithoutAHistoryAnUndoableChangeIsStillMade)
{
    MakeSlider(1, 3508, 17100);
    track->SetValue(CPoint(30, 0), 1, 1);
    EXPECT_FLOAT_EQ(track->GetValue().x, 30);
    EXPECT_EQ(box->Numbers(), std::vector<long>{3508});
}

TEST_F(ValueTrackTest, MovingClampsAndASliderThumbSettlesAboveTheLine)
{
    MakeSlider();
    track->MoveThumbTo(CPoint(400, 80), 0, 0);
    EXPECT_FLOAT_EQ(Hot().x, 120);
    EXPECT_FLOAT_EQ(Hot().y, 49);  // one unit above the track line
    EXPECT_FLOAT_EQ(track->GetValue().x, 100);
}

TEST_F(ValueTrackTest, ResizingWithGlueKeepsTheValue)
{
    box = new CommandRecorder(root, CRect(0, 0, 300, 240));
    track = new ValueTrack(box, CRect(10, 40, 131, 60));
    const CRect line(20, 50, 121, 50);
    ValueTrack::Glue stretch{0xFF, 0xFF, 0xFF, 0xFF};
    track->SetUp(&line, nullptr, nullptr, nullptr, stretch, 0, 0, 100, 0, 1, 0, 3508, 0, 0, 0, 0, 0, 0, 10, 0, 0);
    track->SetValue(CPoint(50, 0), 0, 0);
    track->Resize(CRect(10, 40, 231, 60));  // 100 units wider to the right
    EXPECT_FLOAT_EQ(track->GetTrackRect().right, 221);
    EXPECT_FLOAT_EQ(track->GetTrackRect().left, 20);
    EXPECT_NEAR(track->GetValue().x, 50, 1);
    EXPECT_TRUE(box->commands.empty());

    auto* moving = new ValueTrack(box, CRect(10, 100, 131, 120));
    const CRect line2(20, 110, 121, 110);
    ValueTrack::Glue right{0, 0xFF, 0, 0};
    moving->SetUp(&line2, nullptr, nullptr, nullptr, right, 0, 0, 100, 0, 1, 0, 3508, 0, 0, 0, 0, 0, 0, 10, 0, 0);
    moving->SetValue(CPoint(20, 0), 0, 0);
    moving->Resize(CRect(10, 100, 161, 120));
    EXPECT_FLOAT_EQ(moving->GetTrackRect().left, 50);
    EXPECT_FLOAT_EQ(moving->GetTrackRect().right, 151);
    EXPECT_FLOAT_EQ(moving->GetValue().x, 20);
}

TEST_F(ValueTrackTest, DisablingHidesTheThumbAndEnablingLeavesItHidden)
{
    MakeSlider();
    Draw();
    const CPoint h = Hot();
    EXPECT_NE(At(int(h.x), int(h.y) - 3), 0xFFFFFFu);  // the thumb is drawn
    track->Disable();
    EXPECT_EQ(track->IsThumbVisible(), 0);
    track->Enable();
    EXPECT_EQ(track->IsThumbVisible(), 0);
    Drag(int(h.x), int(h.y), int(h.x) + 20, int(h.y));  // a hidden thumb is not pressed
    EXPECT_FLOAT_EQ(track->GetValue().x, 0);
    track->ShowThumb();
    EXPECT_EQ(track->IsThumbVisible(), 1);
}

TEST_F(ValueTrackTest, APadMovesOnBothAxes)
{
    auto* pad = new ValueTrack(root, CRect(20, 20, 221, 221));
    // Range 0..180 in steps of 0.1 over the pad's own frame, thumb 20 x 20 given by the caller.
    auto* thumb = new TrackThumb(pad, CRect(0, 0, 20, 20));
    pad->SetUp(nullptr, nullptr, thumb, nullptr, ValueTrack::Glue{}, 0, 0, 180, 180, 0.1f, 0.1f, 3508, 0, 0, 0, 0, 0, 0,
               0, 0, 0);
    EXPECT_FLOAT_EQ(pad->GetTrackRect().left, 30);
    EXPECT_FLOAT_EQ(pad->GetTrackRect().right, 212);
    const CPoint h = pad->GetThumbPosition();
    Drag(int(h.x), int(h.y), int(h.x) + 91, int(h.y) + 45);
    const CPoint v = pad->GetValue();
    EXPECT_NEAR(v.x, 90.5, 0.06);
    EXPECT_NEAR(v.y, 44.8, 0.06);
    EXPECT_EQ(pad->GetThumb(), thumb);
}

// A view under the pad that keeps every area it is asked to draw.
struct DrawnAreas : CView {
    using CView::CView;
    std::vector<CRect> areas;
    void Draw(const CRect& clip) override { areas.push_back(clip); }
    bool Drawn(float x, float y) const
    {
        for (const CRect& r : areas)
            if (r.left <= x && x < r.right && r.top <= y && y < r.bottom)
                return true;
        return false;
    }
};

// A thumb dragged down and right redraws every point of its old and new places, but not the two
// empty corners of their bounding box.
TEST_F(ValueTrackTest, AMovedThumbRedrawsItsTwoPlacesWithoutTheCorners)
{
    auto* under = new DrawnAreas(root, CRect(0, 0, 300, 240));
    auto* pad = new ValueTrack(root, CRect(20, 20, 221, 221));
    auto* thumb = new TrackThumb(pad, CRect(0, 0, 20, 20));
    pad->SetUp(nullptr, nullptr, thumb, nullptr, ValueTrack::Glue{}, 0, 0, 180, 180, 0.1f, 0.1f, 3508, 0, 0, 0, 0, 0, 0,
               0, 0, 0);
    const CRect before = thumb->GetGlobalFrame();
    const CPoint h = pad->GetThumbPosition();
    under->areas.clear();
    Drag(int(h.x), int(h.y), int(h.x) + 10, int(h.y) + 8);
    const CRect after = thumb->GetGlobalFrame();
    ASSERT_GT(after.left, before.left);
    ASSERT_LT(after.left, before.right);  // the two places overlap
    ASSERT_GT(after.top, before.top);
    ASSERT_LT(after.top, before.bottom);
    for (const CRect& place : {before, after})
        for (float x : {place.left, place.right - 1})
            for (float y : {place.top, place.bottom - 1})
                EXPECT_TRUE(under->Drawn(x, y)) << x << ", " << y;
    EXPECT_FALSE(under->Drawn(after.right - 1, before.top)) << "the top right corner";
    EXPECT_FALSE(under->Drawn(before.left, after.bottom - 1)) << "the bottom left corner";
}

}  // namespace
