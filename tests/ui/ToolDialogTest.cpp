// The tool-window base: a drag tracker takes every mouse event and key of the window and stops its
// commands; Esc cancels the window even during a drag; the pointer-trap count follows the trackers.
#include <gtest/gtest.h>

#include <Qt>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "framework/core/PointerDragHandler.h"
#include "ui/ModalDialog.h"
#include "ui/ValueTrack.h"
#include "xvt/xvt_test.h"

namespace {

std::vector<std::string>& Journal()
{
    static std::vector<std::string> j;
    return j;
}

struct Pad : CView {
    using CView::CView;
    void MouseDown(CPoint p, short b, short s, short c) override
    {
        Journal().push_back("pad down");
        CView::MouseDown(p, b, s, c);
    }
};

struct ToolWindow : TToolDialog {
    ValueTrack* track = nullptr;
    Pad* pad = nullptr;
    std::vector<long> commands;
    explicit ToolWindow(CDocument* doc) : TToolDialog(doc, CRect(0, 0, 300, 160), "Tool", 0x802)
    {
        track = new ValueTrack(this, CRect(10, 10, 230, 40));
        const CRect line(20, 25, 221, 25);
        track->SetUp(&line, nullptr, nullptr, nullptr, ValueTrack::Glue{}, 0, 0, 200, 0, 1, 0, 9628, 0, 0, 1,
                     0x0AC0C0C0u, 0x0BFFFFFFu, 0x09808080u, 12, 0, 0x0AC0C0C0u);
        pad = new Pad(this, CRect(10, 80, 100, 120));
    }
    ~ToolWindow() override { Journal().push_back("deleted"); }
    void DoCommand(long command, CObjectRWC* data) override
    {
        commands.push_back(command);
        TrackerDependentWindow::DoCommand(command, data);
    }
    short DoCancel(short close) override
    {
        Journal().push_back("cancel");
        return TToolDialog::DoCancel(close);
    }
};

struct ToolDialogTest : dialog_test::DialogTest {
    void SetUp() override
    {
        Journal().clear();
        DialogTest::SetUp();
    }
};

// The program's own commands (the framework's are 20000 and above).
std::vector<long> ProgramCommands(const std::vector<long>& all)
{
    std::vector<long> out;
    for (long c : all)
        if (c < 20000)
            out.push_back(c);
    return out;
}

TEST_F(ToolDialogTest, ADragHoldsTheWindowsInputUntilItEnds)
{
    auto* w = new ToolWindow(doc_);
    w->Open(0);
    WINDOW win = w->GetOwnXVTWindow();
    const long before = GetPointerTrapCount();
    const CPoint h = w->track->GetThumbPosition();
    xvt_test::MouseDown(win, int(h.x), int(h.y));
    ASSERT_TRUE(w->IsTracking());
    EXPECT_EQ(GetPointerTrapCount(), before + 1);
    EXPECT_TRUE(IsPointerTrapped());
    EXPECT_EQ(w->GetEventTarget(), w->track);
    // Meanwhile commands are dropped and the other views hear nothing.
    w->DoCommand(4242, nullptr);
    xvt_test::MouseMove(win, int(h.x) + 60, int(h.y));
    xvt_test::MouseDown(win, 50, 100);  // a second press, on the pad: the tracker's
    EXPECT_TRUE(Journal().empty());
    xvt_test::MouseUp(win, int(h.x) + 60, int(h.y));
    EXPECT_FALSE(w->IsTracking());
    EXPECT_EQ(GetPointerTrapCount(), before);
    EXPECT_FLOAT_EQ(w->track->GetValue().x, 60);
    EXPECT_EQ(ProgramCommands(w->commands), (std::vector<long>{4242, 9628}));  // 4242 reached the window's override only
    xvt_test::MouseDown(win, 50, 100);
    xvt_test::MouseUp(win, 50, 100);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"pad down"}));
    w->Close();
}

TEST_F(ToolDialogTest, EscDuringADragEndsItAsAClickAndTheNextEscCancelsTheWindow)
{
    auto* w = new ToolWindow(doc_);
    w->Open(0);
    WINDOW win = w->GetOwnXVTWindow();
    const CPoint h = w->track->GetThumbPosition();
    const float start = w->track->GetValue().x;
    xvt_test::MouseDown(win, int(h.x), int(h.y));
    xvt_test::MouseMove(win, int(h.x) + 30, int(h.y));
    ASSERT_TRUE(w->IsTracking());
    // The drag takes the key: it ends as a click, the value back, the window open, the pointer free.
    xvt_test::Key(win, Qt::Key_Escape);
    EXPECT_FALSE(w->IsTracking());
    EXPECT_FLOAT_EQ(w->track->GetValue().x, start);
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(PointerDragHandler::TrackingWindows(), 0);
    EXPECT_FALSE(IsPointerTrapped());
    xvt_test::MouseUp(win, int(h.x) + 30, int(h.y));
    // The next Esc reaches the window: the queued close ran from the filter.
    xvt_test::Key(win, Qt::Key_Escape);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"cancel", "deleted"}));
}

TEST_F(ToolDialogTest, SettingATrackerOverAnotherKeepsTheCount)
{
    auto* w = new ToolWindow(doc_);
    w->Open(0);
    const long before = GetPointerTrapCount();
    auto* first = new PointerDragHandler(w->pad);
    EXPECT_EQ(GetPointerTrapCount(), before + 1);
    auto* second = new PointerDragHandler(w->pad);
    EXPECT_EQ(w->GetPointerTracker(), second);
    EXPECT_EQ(GetPointerTrapCount(), before + 1);
    delete first;  // no longer the window's: leaves it alone
    EXPECT_TRUE(w->IsTracking());
    delete second;
    EXPECT_FALSE(w->IsTracking());
    EXPECT_EQ(GetPointerTrapCount(), before);
    // A window destroyed while holding a tracker lowers the count.
    auto* left = new PointerDragHandler(w->pad);
    EXPECT_EQ(GetPointerTrapCount(), before + 1);
    w->Close();
    EXPECT_EQ(GetPointerTrapCount(), before);
    delete left;  // after its window: touches nothing
}

}  // namespace
