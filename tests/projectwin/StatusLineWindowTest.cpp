// The project window's status line: made from the window's description as the status bar's first
// field, and a long operation's progress through it: the window takes no input but Escape, which
// stops the operation once its percentage shows.
#include <Qt>

#include "ProjectWindowFixture.h"
#include "ui/ControlLayoutClasses.h"
#include "ui/PercentField.h"
#include "projectwin/StatusHint.h"
#include "ui/StatusLine.h"

namespace {

using pwtest::ProjectWindowTest;

struct StatusLineWindowTest : ProjectWindowTest {
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        RegisterControlLayoutClasses();
    }
};

TEST_F(StatusLineWindowTest, TheStatusLineIsTheBarsFirstFieldLeavingRoomForTheSizeText)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    TVarnekWin* win = doc->GetProjectWindow();
    StatusLineView* line = win->GetStatusLine();
    ASSERT_NE(line, nullptr);
    auto* bar = dynamic_cast<CStatusBar*>(line->GetEnclosure());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetField(1), line);
    CView* text = win->FindSubviewById(TVarnekWin::kStatusTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(line->GetReservedWidth(), text->GetFrame().Width());
    EXPECT_LE(line->GetFrame().right, text->GetFrame().left);
    EXPECT_GE(line->GetFrame().Width(), 1);
}

TEST_F(StatusLineWindowTest, ALongOperationLocksTheWindowAndEscapeStopsIt)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    TVarnekWin* win = doc->GetProjectWindow();
    TProgressMonitor* monitor = win->GetProgressMonitor();
    ASSERT_NE(monitor, nullptr);
    const WINDOW w = win->GetOwnXVTWindow();

    monitor->Begin(100);
    EXPECT_TRUE(win->IsInputLocked());
    xvt_test::Key(w, Qt::Key_Escape);  // before the percentage shows: forgotten
    xvt_test::Settle();
    EXPECT_EQ(monitor->Advance(10, 0), 1);
    ASSERT_NE(win->GetStatusLine()->GetProgressField(), nullptr);
    // Other keys do nothing while locked: Delete would remove the selection.
    xvt_test::Key(w, Qt::Key_Delete);
    xvt_test::Key(w, Qt::Key_Escape);
    xvt_test::Settle();
    EXPECT_EQ(win->GetStatusLine()->UpdateProgress(20), 0);
    monitor->End();
    EXPECT_FALSE(win->IsInputLocked());
    EXPECT_EQ(win->GetStatusLine()->GetProgressField(), nullptr);
}

// While a long operation runs the window is the desktop's modal front window and the program does
// not close; afterwards it may again, and both windows take input.
TEST_F(StatusLineWindowTest, ALongOperationMakesItsWindowTheModalOne)
{
    TVarnekDoc* doc = NewProject(1);
    TVarnekDoc* other = NewProject(2);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(other, nullptr);
    TVarnekWin* win = doc->GetProjectWindow();
    TVarnekWin* second = other->GetProjectWindow();
    CDesktop* desktop = CGlobalClassLib::Get()->GetDesktop();
    TProgressMonitor* monitor = win->GetProgressMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(second->IsEnabled());
    EXPECT_EQ(desktop->CanCloseAll(), 1);

    monitor->Begin(100);
    EXPECT_EQ(desktop->GetFrontWindow(), win);
    EXPECT_EQ(desktop->CanCloseAll(), 0);
    monitor->End();
    EXPECT_TRUE(second->IsEnabled());
    EXPECT_TRUE(win->IsEnabled());
    EXPECT_EQ(desktop->CanCloseAll(), 1);
}

}  // namespace

namespace {

TEST_F(StatusLineWindowTest, TextsAndHintsShowInTheStatusLine)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    TVarnekWin* win = doc->GetProjectWindow();
    ASSERT_NE(win->GetStatusHint(), nullptr);
    win->ShowStatusText("Saving");
    EXPECT_EQ(std::string(win->GetStatusLine()->GetTextView()->GetTitle()), "Saving");
    win->RestoreStatusText();
    win->GetStatusHint()->SetHint(19166);
    EXPECT_EQ(std::string(win->GetStatusLine()->GetTextView()->GetTitle()),
              "Look here for instructions and information.");
}

}  // namespace
