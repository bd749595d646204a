// The drag tracking action: the pointer steps of a drag reach the action in toolkit points, and the
// release hands the action to its document's history.
#include <string>
#include <vector>

#include "../framework/views/AppSession.h"
#include "framework/core/CView.h"
#include "framework/core/CWindow.h"
#include "framework/views/PointerCapture.h"
#include "framework/views/TUndoDoc.h"
#include "app/XApplication.h"
#include "ui/DragTrackingAction.h"
#include "xvt/xvt_test.h"

namespace {

struct App : XApplication {};

struct Doc : TUndoDoc {
    explicit Doc(CApplication* a) : TUndoDoc(a, 1) {}
    short BuildWindow() override { return 1; }
};

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

std::string Pt(const PNT& p) { return std::to_string(p.h) + "," + std::to_string(p.v); }

struct Recording : DragTrackingAction {
    explicit Recording(CView* view) : DragTrackingAction(view) {}
    ~Recording() override { Log().push_back("deleted"); }
    void BeginTracking() override { Log().push_back("begin " + Pt(anchor)); }
    void ConstrainPoint(PNT& p) override
    {
        if (p.h > 100)
            p.h = 100;  // a limit the action keeps
    }
    void TrackStep(bool changed, bool feedback) override
    {
        Log().push_back(std::string(changed ? "step " : "before ") + std::to_string(int(feedback)) + " " + Pt(previous) +
                        " " + Pt(current));
    }
    void EndTracking() override { Log().push_back("end"); }
    void Perform() override { Log().push_back("do"); }
};

struct PressView : CView {
    using CView::CView;
    void MouseDown(CPoint p, short button, short shift, short control) override
    {
        action = new Recording(this);
        action->MouseDown(p, button, shift, control);
    }
    Recording* action = nullptr;
};

class DragTrackingActionTest : public AppSessionTest<App> {
protected:
    void SetUp() override
    {
        AppSessionTest::SetUp();
        Log().clear();
        doc_ = new Doc(app_);
        window_ = new PointerCapture<CWindow>(doc_, CRect(20, 20, 320, 220), "Drag");
        view_ = new PressView(window_, CRect(0, 0, 300, 200));
        window_->Show();
        xvt_test::Settle();
    }
    void TearDown() override
    {
        doc_->SetModified(0);
        window_->Close();
        delete doc_;
        AppSessionTest::TearDown();
    }
    WINDOW Win() const { return window_->GetOwnXVTWindow(); }
    void Settle()
    {
        xvt_test::Settle();
        app_->ProcessQueuedMessages();
        xvt_test::Settle();
    }

    Doc* doc_ = nullptr;
    CWindow* window_ = nullptr;
    PressView* view_ = nullptr;
};

}  // namespace

TEST(ToolkitPointTest, TruncatedTowardZeroInSixteenBits)
{
    const struct {
        float x, y;
        short h, v;
    } cases[] = {{12.9f, -3.7f, 12, -3}, {0.5f, -0.5f, 0, 0}, {32767.9f, -32768.2f, 32767, -32768},
                 {65537.0f, 40000.0f, 1, -25536}, {3e10f, -3e10f, -1, 0}};
    for (const auto& c : cases) {
        const PNT p = PointToToolkitPoint(CPoint(c.x, c.y));
        EXPECT_EQ(p.h, c.h) << c.x;
        EXPECT_EQ(p.v, c.v) << c.y;
    }
    const CPoint back = ToolkitPointToPoint(PNT{-3, 12});
    EXPECT_EQ(back.x, 12.0f);
    EXPECT_EQ(back.y, -3.0f);
}

// A move from A to B: the action sees a (0, 1) step while current is still A, then a (1, 1) step
// with previous A and current B; the release takes the feedback back and hands the action to the
// document, which does it once.
TEST_F(DragTrackingActionTest, StepsThenTheHistory)
{
    xvt_test::MouseDown(Win(), 10, 20);
    xvt_test::MouseMove(Win(), 40, 50);
    xvt_test::MouseMove(Win(), 250, 50);  // held at 100 by the action
    xvt_test::MouseUp(Win(), 250, 50);
    Settle();
    const std::vector<std::string> want = {
        "begin 10,20",         "step 1 10,20 10,20", "before 1 10,20 10,20", "step 1 10,20 40,50",
        "before 1 10,20 40,50", "step 1 40,50 100,50", "before 1 40,50 100,50", "end", "do"};
    EXPECT_EQ(Log(), want);
    EXPECT_TRUE(doc_->CanUndo());  // kept in the history
}

// A press and release on the spot still ends as a drag and reaches the history.
TEST_F(DragTrackingActionTest, PressAndReleaseIsADrag)
{
    xvt_test::MouseDown(Win(), 30, 30);
    xvt_test::MouseUp(Win(), 30, 30);
    Settle();
    EXPECT_EQ(Log(), (std::vector<std::string>{"begin 30,30", "step 1 30,30 30,30", "before 1 30,30 30,30", "end", "do"}));
}
