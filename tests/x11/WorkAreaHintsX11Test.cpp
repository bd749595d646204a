// The project window's status line under the pointer on a real X server (xdotool): over the work
// area it shows the hint of the tool in use, before and during a cutout stroke; after the control
// bar's Cancel has ended the positioning mode it no longer shows the Cancel button's hint.
#include <string>

#include "tools/edit/AttributeBar.h"
#include "tools_edit/EditingFixture.h"
#include "ui/HelpContext.h"
#include "ui/StatusLine.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt_native.h"
#include "x11/XInput.h"

namespace {

// The program's help manager, without its help file.
struct Help : HelpManagerBase {
    std::string GetHelpFile() override { return {}; }
    void OpenHelpFile(const std::string&, long, long) override {}
};

class WorkAreaHintsX11Test : public edittest::EditingTest {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
        // Made first, as the program makes it before any window.
        help_ = std::make_unique<Help>();
        EditingTest::SetUp();
        AddPhoto(RealRect(20, 20, 120, 100));
        doc_->SelectAll();
        RCT r{40, 40, 700, 600};
        xvt_vobj_move(Win(), &r);
        QWidget* widget = xvt_native_widget(Win());
        ASSERT_TRUE(WaitShown(widget) && WaitPlaced(widget));
        xvt_scr_set_focus_vobj(Win());
        ASSERT_TRUE(WaitActive(widget));
    }
    void TearDown() override
    {
        EditingTest::TearDown();
        help_.reset();
    }

    std::string Line() const
    {
        StatusLineView* line = doc_->GetProjectWindow()->GetStatusLine();
        return line ? line->GetTextView()->GetTitle().c_str() : "(no status line)";
    }
    static std::string Text(long id)
    {
        char buffer[512] = {};
        xvt_res_get_str(id, buffer, sizeof buffer);
        return buffer;
    }
    // A window point on the screen.
    QPoint Screen(const QPoint& p) const { return xvt_native_widget(Win())->mapToGlobal(p); }
    static std::string Xy(const QPoint& p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); }
    // The pointer moved to a window point (beside it first: a move to where it is brings no event).
    bool MoveTo(const QPoint& p)
    {
        const QPoint s = Screen(p);
        return XdotoolTaken("mousemove " + Xy(s + QPoint(1, 1)) + " mousemove --sync " + Xy(s));
    }
    bool ClickAt(const QPoint& p) { return MoveTo(p) && XdotoolTaken("click 1"); }
    ObjectAttributeBar* Bar() const
    {
        return dynamic_cast<ObjectAttributeBar*>(doc_->GetProjectWindow()->GetLayoutViews().view1537);
    }

    std::unique_ptr<Help> help_;
};

// The edge highlighter chosen: over the photo the line asks for the first anchor point; once it
// is set, for the next one.
TEST_F(WorkAreaHintsX11Test, TheToolsHintShowsOverTheWorkAreaBeforeAndDuringAStroke)
{
    Choose(19);
    ASSERT_TRUE(MoveTo(At(50, 50)));
    EXPECT_EQ(Line(), Text(19144));
    ASSERT_TRUE(ClickAt(At(40, 40)));
    ASSERT_TRUE(MoveTo(At(90, 45)));
    EXPECT_EQ(Line(), Text(19146));
    ASSERT_TRUE(MoveTo(At(60, 80)));
    EXPECT_EQ(Line(), Text(19146));
}

// The positioning mode begun from the control bar's thumbnail: over Cancel the line shows its
// hint; the click on it ends the mode and the hint with it, the pointer not moved.
TEST_F(WorkAreaHintsX11Test, CancelsHintGoesWithTheModeItEnds)
{
    ObjectAttributeBar* bar = Bar();
    ASSERT_NE(bar, nullptr);
    CView* thumbnail = bar->Control(1543);
    ASSERT_TRUE(thumbnail && thumbnail->IsVisible()) << "no thumbnail of the photo in the control bar";
    ASSERT_TRUE(ClickAt(Centre(thumbnail)));
    CView* cancel = bar->Control(1544);
    ASSERT_TRUE(WaitFor([&] { return cancel && cancel->IsVisible(); })) << "the mode did not begin";
    ASSERT_TRUE(MoveTo(Centre(cancel)));
    ASSERT_EQ(Line(), Text(19162));
    ASSERT_TRUE(XdotoolTaken("click 1"));
    ASSERT_TRUE(WaitFor([&] { return !cancel->IsVisible(); })) << "Cancel did not end the mode";
    EXPECT_NE(Line(), Text(19162));
}

}  // namespace
