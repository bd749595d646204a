// The status bar's text field: scrolling a text wider than the field, sizing to the status bar,
// and the percentage field a long operation shows through the field's progress monitor.
#include <chrono>
#include <string>
#include <vector>

#include "framework/core/CKitViews.h"
#include "gallery/ViewTimer.h"
#include "support/WidgetWindow.h"
#include "ui/PercentField.h"
#include "ui/StatusLine.h"
#include "xvt/xvt_test.h"

namespace {

// Passes toolkit timer events on to the field, as the main window does.
struct TimerRoot : CSubview {
    StatusLineView* field = nullptr;
    using CSubview::CSubview;
    void DoTimer(long id) override
    {
        if (field)
            field->DoTimer(id);
    }
};

struct StatusLineTest : WidgetWindowTest {
    CStatusBar* bar = nullptr;
    StatusLineView* field = nullptr;
    std::vector<bool> locks;

    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        bar = new CStatusBar(root, CRect(0, 200, 300, 220));
        field = new StatusLineView(bar, CRect(0, 0, 200, 14));
        bar->AddField(1, field, -1, 1);
        field->SetInputLock([this](bool locked) { locks.push_back(locked); });
    }

    // A text at least `extra` units wider than the field.
    std::string TextWiderBy(float extra)
    {
        std::string s;
        const float target = field->GetFrame().Width() + extra;
        while (s.size() < 400) {
            s += "W";
            field->GetTextView()->CText::SetTitle(s);
            if (field->GetTextView()->GetFrame().Width() > target)
                break;
        }
        return s;
    }
};

TEST_F(StatusLineTest, ATextThatFitsNeverMoves)
{
    field->SetText("Size: 10 x 15");
    EXPECT_FALSE(field->IsTimerRunning());
    EXPECT_LT(field->GetOverflow(), 0);
    for (int i = 0; i < 5; ++i)
        field->DoTimer(field->GetTimerId());
    EXPECT_FLOAT_EQ(field->GetTextView()->GetFrame().left, 0);
    EXPECT_FLOAT_EQ(field->GetScrollOffset(), StatusLineView::kStartOffset);
}

TEST_F(StatusLineTest, AWideTextRestsThenScrollsTwoUnitsATickAndStartsOver)
{
    field->SetText(TextWiderBy(40));
    const float overflow = field->GetOverflow();
    ASSERT_GT(overflow, 0);
    ASSERT_TRUE(field->IsTimerRunning());
    const long id = field->GetTimerId();
    field->DoTimer(id + 1000);  // another timer's event changes nothing
    EXPECT_FLOAT_EQ(field->GetScrollOffset(), StatusLineView::kStartOffset);
    // The first tick starts over at -16; eight ticks rest, then the text moves left.
    field->DoTimer(id);
    EXPECT_FLOAT_EQ(field->GetScrollOffset(), -16);
    EXPECT_FLOAT_EQ(field->GetTextView()->GetFrame().left, 0);
    for (int i = 0; i < 8; ++i)
        field->DoTimer(id);
    EXPECT_FLOAT_EQ(field->GetScrollOffset(), 0);
    EXPECT_FLOAT_EQ(field->GetTextView()->GetFrame().left, 0);
    field->DoTimer(id);
    EXPECT_FLOAT_EQ(field->GetTextView()->GetFrame().left, -2);
    // It goes on until the offset passes overflow + 20, then starts over.
    int ticks = 0;
    float last = 0;
    while (field->GetScrollOffset() > 0 && ticks < 1000) {
        last = field->GetScrollOffset();
        field->DoTimer(id);
        ++ticks;
    }
    EXPECT_FLOAT_EQ(field->GetScrollOffset(), -16);
    EXPECT_LE(last, overflow + 20);
    EXPECT_GT(last + 2, overflow + 20);
    EXPECT_FLOAT_EQ(field->GetTextView()->GetFrame().left, 0);
}

TEST_F(StatusLineTest, TheToolkitTimerDrivesTheScrolling)
{
    auto* timerRoot = new TimerRoot(nullptr, CRect(0, 0, 300, 240));
    timerRoot->SetOwnXVTWindow(win);
    timerRoot->field = field;
    widget_window::Root() = timerRoot;
    field->SetText(TextWiderBy(30));
    // The timer's steps come as the loop runs them: on a busy machine later than their interval.
    xvt_test::PumpUntil([this] { return field->GetScrollOffset() != StatusLineView::kStartOffset; }, 60000);
    EXPECT_NE(field->GetScrollOffset(), StatusLineView::kStartOffset);
    // A resize clears the text and stops the timer.
    field->Resize(CRect(0, 0, 150, 14));
    EXPECT_EQ(std::string(field->GetTextView()->GetTitle()), "");
    EXPECT_FALSE(field->IsTimerRunning());
    widget_window::Root() = root;
    timerRoot->SetOwnXVTWindow(NULL_WIN);
    delete timerRoot;
}

// The scrolling text's timer is one of the program's window timers: stopping them all (as a scan
// does while the scanning source has control) stops it, and starting them again restarts it.
TEST_F(StatusLineTest, TheScrollingTimerRestsWithTheWindowTimers)
{
    field->SetText(TextWiderBy(30));
    ASSERT_TRUE(field->IsTimerRunning());
    const long before = field->GetTimerId();
    StopAllTimers();
    EXPECT_FALSE(field->IsTimerRunning());
    EXPECT_EQ(field->GetTimerId(), 0);
    StartAllTimers();
    ASSERT_TRUE(field->IsTimerRunning());
    EXPECT_NE(field->GetTimerId(), before);
    // The new timer's events scroll the text.
    field->DoTimer(field->GetTimerId());
    EXPECT_FLOAT_EQ(field->GetScrollOffset(), -16);
    field->SetText("Size: 10 x 15");
    EXPECT_FALSE(field->IsTimerRunning());
}

TEST_F(StatusLineTest, SizesToTheStatusBarLessItsSpacingsAndTheReservedWidth)
{
    float s[4];
    bar->GetSpacing(s);
    field->SetText("kept?");
    field->SetReservedWidth(100);
    const float expected = 300 - (4 * s[0] + 4 * s[1] + 2 * s[2] + 4 * s[3] + 100);
    EXPECT_FLOAT_EQ(field->GetFrame().Width(), expected);
    EXPECT_EQ(std::string(field->GetTextView()->GetTitle()), "");  // sizing clears the text
    field->SetReservedWidth(1000);
    EXPECT_FLOAT_EQ(field->GetFrame().Width(), 1);
}

TEST_F(StatusLineTest, AnOperationShowsItsPercentageAndEscapeStopsIt)
{
    field->SetText("Size");
    TProgressMonitor* monitor = field->GetMonitor();
    monitor->Begin(200);
    EXPECT_EQ(locks, std::vector<bool>{true});
    field->RequestStop();  // before the field is shown: forgotten
    EXPECT_EQ(monitor->Advance(50, 0), 1);
    PercentField* percent = field->GetProgressField();
    ASSERT_NE(percent, nullptr);
    EXPECT_FLOAT_EQ(percent->GetMaximum(), 200);
    EXPECT_FLOAT_EQ(percent->GetPercent(), 25);
    EXPECT_EQ(percent->GetDecimals(), 0);
    const CRect f = percent->GetFrame();
    EXPECT_GT(f.left, field->GetTextView()->GetFrame().right);
    EXPECT_FLOAT_EQ(f.Width(), 202);
    EXPECT_FLOAT_EQ(f.top, 2);
    EXPECT_FLOAT_EQ(f.bottom, field->GetFrame().Height() - 2);
    // Escape while shown: the next update answers stop.
    field->RequestStop();
    EXPECT_EQ(field->UpdateProgress(60), 0);
    monitor->End();
    EXPECT_EQ(field->GetProgressField(), nullptr);
    EXPECT_EQ(field->GetStopFlag(), 0);
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));
}

TEST_F(StatusLineTest, TheProgressFieldIsCutAtTheFieldsEdgeUnlessItStartsTooCloseToIt)
{
    field->Resize(CRect(0, 0, 40, 14));  // empty text: starts at 20, 20 + 10 < 40
    field->ShowProgress(10, 1);
    ASSERT_NE(field->GetProgressField(), nullptr);
    EXPECT_FLOAT_EQ(field->GetProgressField()->GetFrame().left, 20);
    EXPECT_FLOAT_EQ(field->GetProgressField()->GetFrame().right, 38);
    field->HideProgress();
    field->Resize(CRect(0, 0, 25, 14));  // 20 + 10 >= 25: keeps its width past the field
    field->ShowProgress(10, 1);
    ASSERT_NE(field->GetProgressField(), nullptr);
    EXPECT_FLOAT_EQ(field->GetProgressField()->GetFrame().Width(), 202);
    EXPECT_EQ(field->UpdateProgress(20), 1);
    EXPECT_FLOAT_EQ(field->GetProgressField()->GetValue(), 10);  // held at the maximum
    field->HideProgress();
    EXPECT_EQ(field->GetProgressField(), nullptr);
}

}  // namespace
