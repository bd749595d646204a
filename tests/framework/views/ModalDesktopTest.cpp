// The modal layer of the desktop: a modal state disables the other windows and every window's
// menus (the modal window's own too) and undoes it at the end; a modal run shows the arrow and
// puts back a watch cursor that was showing.
#include "AppFixture.h"
#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/views/ModalDesktop.h"
#include "power/CMenus.h"
#include "support/WhenShown.h"

namespace {

struct ModalDesktopTest : AppTest {
    TModalDesktop* desktop = nullptr;
    TestDoc* doc = nullptr;

    void SetUp() override
    {
        AppTest::SetUp();
        CGlobalClassLib& g = CGlobalClassLib::Require();
        CDesktop* old = g.GetDesktop();
        desktop = new TModalDesktop(app_);
        // The state of the desktop AppTest set up is copied over before that desktop is deleted,
        // and the document is created only once the replacement is installed.
        if (old) {
            *desktop = *old;
            delete old;
        }
        g.SetDesktop(desktop);
        doc = new TestDoc(app_, "d");
        ResetBusyCursor();
    }
    void TearDown() override
    {
        // The foreground test is static and would otherwise carry over into later tests; the busy
        // cursor is reset for the same reason.
        TModalDesktop::SetForegroundTestForTests(nullptr);
        ResetBusyCursor();
        delete doc;
        AppTest::TearDown();
    }
    // Answers whether every item directly in the bar's submenus has the given state, stopping at
    // the first that differs.
    static bool AllItems(CMenuBar* bar, bool enabled)
    {
        int n = 0;
        for (CSubmenu* sub : bar->GetItems())
            for (CMenuItem* item : sub->GetItems()) {
                ++n;
                if (item->IsEnabled() != enabled)
                    return false;
            }
        // A bar without items answers false, so an empty menu cannot pass for either state.
        return n > 0;
    }
};

TEST_F(ModalDesktopTest, AModalStateDisablesTheOthersAndEveryMenuThenUndoesIt)
{
    auto* other = new CWindow(doc, CRect(0, 0, 200, 100), "other", 3, W_DOC, 9001);
    auto* modal = new CWindow(doc, CRect(20, 20, 220, 120), "modal", 3, W_DOC, 9001);
    // AllItems dereferences the bar, hence the asserts before it is used.
    ASSERT_NE(other->GetMenuBar(), nullptr);
    ASSERT_NE(modal->GetMenuBar(), nullptr);
    desktop->SetModalState(modal, 1);
    EXPECT_EQ(desktop->GetFrontWindow(), modal);
    EXPECT_FALSE(other->IsEnabled());
    EXPECT_TRUE(modal->IsEnabled());
    EXPECT_TRUE(AllItems(other->GetMenuBar(), false));
    EXPECT_TRUE(AllItems(modal->GetMenuBar(), false));
    // The stack holds RWCollectable pointers, so the window is converted to that base before
    // comparing.
    EXPECT_EQ(desktop->GetModalStack().top(), static_cast<RWCollectable*>(modal));
    desktop->SetModalState(modal, 0);
    EXPECT_TRUE(other->IsEnabled());
    EXPECT_TRUE(AllItems(other->GetMenuBar(), true));
    EXPECT_TRUE(AllItems(modal->GetMenuBar(), true));
    EXPECT_EQ(desktop->GetModalStack().entries(), 0u);
    modal->Close();
    other->Close();
}

TEST_F(ModalDesktopTest, StartingInTheBackgroundRaisesAndFocusesTheWindow)
{
    auto* modal = new CWindow(doc, CRect(20, 20, 220, 120), "modal", 3, W_DOC, 0);
    modal->Hide();
    // Makes the desktop believe the application is in the background, whatever the real state of
    // the test run.
    TModalDesktop::SetForegroundTestForTests([] { return false; });
    desktop->SetModalState(modal, 1);
    EXPECT_TRUE(modal->IsVisible());
    // The window is visible at once, but the focus is read only after pending events have been
    // processed.
    xvt_test::Settle();
    EXPECT_EQ(xvt_scr_get_focus_topwin(), modal->GetOwnXVTWindow());
    desktop->SetModalState(modal, 0);
    modal->Close();
}

TEST_F(ModalDesktopTest, AModalRunShowsTheArrowAndPutsTheWatchBack)
{
    for (bool busyBefore : {true, false}) {
        auto* modal = new CWindow(doc, CRect(20, 20, 220, 120), "modal", 3, W_DOC, 0);
        if (busyBefore)
            BeginBusyCursor();
        // Starts as true so that the check below fails if the callback never runs.
        bool busyDuring = true;
        // Has to exist before DoModal, which does not return until RemoveModal ends the run from
        // inside this callback.
        WhenModal<> inside(
            [&](CWindow*) {
                busyDuring = IsBusyCursorOn();
                desktop->RemoveModal(modal);
            },
            modal);
        desktop->DoModal(modal);
        EXPECT_FALSE(busyDuring);
        EXPECT_EQ(IsBusyCursorOn(), busyBefore);
        // Clears the watch that the first round leaves on, so the second starts with the arrow.
        CancelBusyCursor();
        modal->Close();
    }
}

}  // namespace
