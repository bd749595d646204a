/*
 * Checks the desktop's bookkeeping: which windows it lists, which one is in front, where the key
 * focus ends, and what is on the modal stack and in the dialog list. The tests open windows under
 * a TestDoc, or free-standing dialogs, then activate, close or delete them and read the state back
 * from the desktop. RunModal returns only after its window has closed, so tests that enter a modal
 * loop first arm a timer whose callback closes the window from inside the loop.
 */
#include "../views/AppFixture.h"
#include "framework/core/CDialog.h"

#include <QAbstractEventDispatcher>
#include <QObject>

#include <functional>

namespace {

using CDesktopTest = AppTest;

TEST_F(CDesktopTest, FrontWindowFollowsActivationAndRemoval)
{
    auto* doc = new TestDoc(app_, "d");
    auto* a = new TestWin(doc, "a");
    auto* b = new TestWin(doc, "b");
    COldDesktop* d = Desktop();
    // Constructing a TestWin is enough to put it on the desktop; no AddWindow call is needed.
    EXPECT_EQ(d->CountWindows(), 2);
    EXPECT_TRUE(d->WindowActivated(a));
    EXPECT_EQ(d->GetFrontWindow(), a);
    EXPECT_EQ(d->WindowList().last(), a);  // moved to the end
    // Closing the front window leaves no front window at all. The desktop does not promote b by
    // itself, so b has to be set explicitly.
    EXPECT_TRUE(a->Close());
    EXPECT_EQ(d->GetFrontWindow(), nullptr);
    d->SetFrontWindow(b);
    EXPECT_EQ(d->GetFrontWindow(), b);
    delete doc;
}

TEST_F(CDesktopTest, ActivatingAWindowOffTheDesktopDoesNotAddIt)
{
    auto* doc = new TestDoc(app_, "d");
    auto* a = new TestWin(doc, "a");
    COldDesktop* d = Desktop();
    // RemoveWindow only takes the window off the list. The object stays alive, so it can still
    // become the front window, and the result of WindowActivated tells whether it was listed.
    d->RemoveWindow(a);
    EXPECT_FALSE(d->WindowActivated(a));
    EXPECT_EQ(d->GetFrontWindow(), a);
    EXPECT_FALSE(d->HasWindow(a));
    d->AddWindow(a);
    delete doc;
}

TEST_F(CDesktopTest, FocusViewFollowsTheKeyFocusChain)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    auto* box = new CSubview(w, CRect(0, 0, 100, 100));
    auto* leaf = new CView(box, CRect(0, 0, 10, 10));
    COldDesktop* d = Desktop();
    EXPECT_EQ(d->GetFocusView(), nullptr);
    d->SetFrontWindow(w);
    EXPECT_EQ(d->GetFocusView(), w);
    // The focus view is found by following the links from the front window: w leads to box and box
    // to leaf. While no link is set, the window itself is the answer.
    w->SetKeyFocus(box);
    box->SetKeyFocus(leaf);
    EXPECT_EQ(d->GetFocusView(), leaf);
    delete doc;
}

// Windows that act once from a timer while a modal loop runs.
struct TimedWin : TestWin {
    // Runs at most once, because DoTimer empties it before making the call.
    std::function<void()> onTimer;
    long timer = 0;
    TimedWin(CDocument* d, std::string n) : TestWin(d, std::move(n)) {}
    // The interval is 5 ms. DoTimer destroys the timer the first time it fires, so each Arm gives
    // one call.
    void Arm() { timer = xvt_timer_create(GetOwnXVTWindow(), 5); }
    void DoTimer(long id) override
    {
        xvt_timer_destroy(id);
        // The callback moves into a local because f() may delete this window, and with it the
        // member, while the function is still running. A moved-from std::function has an
        // unspecified state, hence the explicit reset.
        if (auto f = std::move(onTimer)) {
            onTimer = nullptr;
            f();  // may close and so delete this window: nothing after it
        }
    }
};

TEST_F(CDesktopTest, NestedModalLoopsReenableWhatTheyDisabled)
{
    auto* doc = new TestDoc(app_, "d");
    auto* main = new TestWin(doc, "main");
    auto* outer = new TimedWin(doc, "outer");
    auto* inner = new TimedWin(doc, "inner");
    COldDesktop* d = Desktop();
    main->Disable();  // disabled for another reason: enabled at the end too
    std::vector<std::string> seen;
    inner->onTimer = [&] {
        seen.push_back(std::string("inner: outer ") + (outer->IsEnabled() ? "on" : "off") + ", main " +
                       (main->IsEnabled() ? "on" : "off") + ", stack " + std::to_string(d->GetModalStack().entries()));
        inner->Close();
    };
    outer->onTimer = [&] {
        seen.push_back(std::string("outer: main ") + (main->IsEnabled() ? "on" : "off"));
        // The timer must be armed before RunModal, which blocks until inner closes. Armed
        // afterwards, it would come too late to end the loop.
        inner->Arm();
        d->RunModal(inner);
        seen.push_back(std::string("outer after inner: outer ") + (outer->IsEnabled() ? "on" : "off") + ", main " +
                       (main->IsEnabled() ? "on" : "off"));
        outer->Close();
    };
    outer->Arm();
    d->RunModal(outer);
    // The order of the entries shows the nesting. Inner reports while both other windows are off,
    // closing it brings back outer alone, and main has to wait until the last loop ends.
    EXPECT_EQ(seen, (std::vector<std::string>{"outer: main off", "inner: outer off, main off, stack 2",
                                              "outer after inner: outer on, main off"}));
    EXPECT_TRUE(main->IsEnabled());
    EXPECT_EQ(d->GetModalStack().entries(), 0u);
    EXPECT_EQ(doc->HasWindows(), 1);
    delete doc;
}

TEST_F(CDesktopTest, RemovingAnOuterModalLeavesTheTopActive)
{
    auto* doc = new TestDoc(app_, "d");
    auto* a = new TestWin(doc, "a");
    auto* outer = new TestWin(doc, "outer");
    auto* inner = new TestWin(doc, "inner");
    COldDesktop* d = Desktop();
    // The cast lets the test push windows straight onto the stack, so it gets a two-level modal
    // state without running any loop. The windows below the top are disabled by hand to match.
    auto& stack = const_cast<RWOrdered&>(d->GetModalStack());
    a->Disable();
    outer->Disable();
    stack.push(outer);
    stack.push(inner);
    // Outer lies below the top, so inner stays the active modal window and CanCloseAll keeps
    // refusing while one entry is left.
    d->RemoveModal(outer);
    EXPECT_EQ(stack.entries(), 1u);
    EXPECT_FALSE(a->IsEnabled());  // nothing re-enabled
    EXPECT_FALSE(d->CanCloseAll());
    EXPECT_TRUE(inner->IsEnabled());
    // The stack is now empty, so every window is enabled again, including outer, which had left
    // the stack earlier.
    d->RemoveModal(inner);
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_TRUE(outer->IsEnabled());
    EXPECT_TRUE(d->CanCloseAll());
    delete doc;
}

TEST_F(CDesktopTest, ExactModalDialogsGoOnTheModalStack)
{
    auto* plain = new CDialog(CRect(0, 0, 100, 80), "plain");
    auto* modal = new CModalDialog(CRect(0, 0, 100, 80), "modal");
    ASSERT_TRUE(plain->Open());
    ASSERT_TRUE(modal->Open());
    COldDesktop* d = Desktop();
    // Both dialogs are in the dialog list, but only the CModalDialog is on the stack as well,
    // hence 2 and 1.
    EXPECT_EQ(d->GetDialogs().entries(), 2u);
    EXPECT_EQ(d->GetModalStack().entries(), 1u);
    EXPECT_FALSE(d->CanCloseAll());
    modal->Close();  // the destroy event deletes it
    EXPECT_EQ(d->GetModalStack().entries(), 0u);
    EXPECT_EQ(d->GetDialogs().entries(), 1u);
    plain->Close();
    EXPECT_EQ(d->GetDialogs().entries(), 0u);
}

// A dialog's size operation gets the new width first, then the height, as its window reports them.
TEST_F(CDesktopTest, ADialogIsToldItsNewWidthAndHeightInThatOrder)
{
    struct SizedDialog : CDialog {
        SizedDialog() : CDialog(CRect(0, 0, 100, 80), "sized") {}
        void DoSize(short width, short height) override
        {
            lastWidth = width;
            lastHeight = height;
        }
        // Starting at -1 keeps a size call that never came from looking like a real size.
        short lastWidth = -1, lastHeight = -1;
    };
    auto* dialog = new SizedDialog;
    ASSERT_TRUE(dialog->Open());
    RCT r{};
    xvt_rect_set(&r, 10, 10, 10 + 240, 10 + 90);
    xvt_vobj_move(dialog->GetXVTWindow(), &r);  // the size event comes before the call returns
    RCT client{};
    xvt_vobj_get_client_rect(dialog->GetXVTWindow(), &client);
    // With a square client area, swapped arguments would pass unnoticed, so the two sides must
    // differ before the comparison means anything.
    ASSERT_NE(client.right - client.left, client.bottom - client.top);
    EXPECT_EQ(dialog->lastWidth, client.right - client.left);
    EXPECT_EQ(dialog->lastHeight, client.bottom - client.top);
    dialog->Close();
}

TEST_F(CDesktopTest, ADialogThatDiesOpenLeavesTheDesktop)
{
    COldDesktop* d = Desktop();
    auto* modal = new CModalDialog(CRect(0, 0, 100, 80), "modal");
    auto* plain = new CDialog(CRect(0, 0, 100, 80), "plain");
    ASSERT_TRUE(modal->Open());
    ASSERT_TRUE(plain->Open());
    xvt_vobj_destroy(modal->GetXVTWindow());  // the window goes first: its destroy event deletes the dialog
    xvt_test::Settle();
    EXPECT_EQ(d->GetModalStack().entries(), 0u);
    EXPECT_EQ(d->GetDialogs().entries(), 1u);
    delete plain;  // deleted while open
    EXPECT_EQ(d->GetDialogs().entries(), 0u);
    EXPECT_TRUE(d->CanCloseAll());
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    // With no dialogs left, ReactivateTop has no modal window to favour and enables this ordinary
    // window.
    w->Disable();
    d->ReactivateTop();  // walks only live dialogs
    EXPECT_TRUE(w->IsEnabled());
    delete doc;
}

TEST_F(CDesktopTest, AnIdleModalLoopSleepsUntilInput)
{
    auto* doc = new TestDoc(app_, "d");
    auto* win = new TimedWin(doc, "modal");
    COldDesktop* d = Desktop();
    int wakeUps = 0;
    // The dispatcher emits awake each time it returns from waiting, so the count shows how often
    // the loop ran.
    QMetaObject::Connection c =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
    xvt_timer_create(win->GetOwnXVTWindow(), 150);  // one event, 150 ms later
    win->onTimer = [&] { win->Close(); };
    d->RunModal(win);
    // The lambda holds a reference to the local wakeUps, and the dispatcher outlives this test, so
    // the connection has to end here.
    QObject::disconnect(c);
    EXPECT_EQ(d->GetModalStack().entries(), 0u);
    // Polling every 5 ms would give about 30 wake-ups in 150 ms; a loop that sleeps until input
    // needs only a few.
    EXPECT_LT(wakeUps, 15) << "a polling loop wakes every few milliseconds";
    delete doc;
}

}  // namespace
