/*
 * Exercises windows end to end: creation attributes, closing through child windows and documents,
 * gathered updates on a resize, and the routing of timers, commands, pointer moves and keys. Probe
 * views and windows append strings to one shared journal that the tests compare as a whole, so
 * entries left by the set-up have to be cleared before the step under test. Commands are checked
 * further up, in the lists kept by the test document and application. Documents are made on the
 * fixture's application and deleting one closes its remaining windows, which is why few tests
 * close windows themselves. Where a result depends on toolkit events, Settle has to come before
 * the check.
 */
#include <QImage>
#include <Qt>

#include "AppFixture.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CNAV.h"
#include "power/CEnvironment.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"

namespace {

// A subview that records the commands and mouse events it gets.
struct Spot : CSubview {
    std::string name;
    Spot(CSubview* enc, const CRect& f, std::string n) : CSubview(enc, f), name(std::move(n)) {}
    void DoCommand(long command, CObjectRWC* data) override
    {
        // The entry names the receiver first and then the view the command is about. The two
        // differ while a view traps the pointer: "A leave E" means that A was told about E. Data
        // that is null or concerns something other than a Spot gives "?". Returning here keeps
        // these two commands from climbing to the enclosure.
        if (command == 20012 || command == 20013) {
            auto* info = dynamic_cast<EnterLeaveInfo*>(data);
            auto* about = info ? dynamic_cast<Spot*>(info->view) : nullptr;
            AppJournal().push_back(name + (command == 20012 ? " enter " : " leave ") + (about ? about->name : "?"));
            return;
        }
        // Other commands must go on to the base class, as the climb to document and application
        // starts here.
        CSubview::DoCommand(command, data);
    }
    void MouseDown(CPoint p, short b, short s, short c) override
    {
        AppJournal().push_back(name + " down");
        CSubview::MouseDown(p, b, s, c);
    }
    void MouseMove(CPoint, short, short, short) override { AppJournal().push_back(name + " move"); }
    void DoTimer(long id) override { AppJournal().push_back(name + " timer " + std::to_string(id)); }
};

using CWindowTest = AppTest;

TEST_F(CWindowTest, CreationAttributeRules)
{
    auto* doc = new TestDoc(app_, "d");
    struct Case {
        long attributes, type;
        long wantAttributes;
        short closeable, sizable;
    };
    // Bit 0x0002 makes a document window closeable and bit 0x0001 makes it sizable. A modal window
    // gains 0x8000 and is closeable but not sizable whatever those bits say: 0x0003 becomes 0x8003
    // with closeable 1 and sizable 0.
    const Case cases[] = {
        {0x0003, W_MODAL, 0x8003, 1, 0},
        {0x0000, W_MODAL, 0x8000, 1, 0},
        {0x0003, W_DOC, 0x0003, 1, 1},
        {0x0002, W_DOC, 0x0002, 1, 0},
        {0x0001, W_DOC, 0x0001, 0, 1},
    };
    for (const Case& c : cases) {
        // The modal cases ask for menu bar 77 and still have to report id 0 below, so a modal
        // window drops the id it is given.
        auto* w = new CWindow(doc, CRect(0, 0, 100, 80), "w", c.attributes, c.type, c.type == W_MODAL ? 77 : 0);
        EXPECT_EQ(w->GetAttributes(), c.wantAttributes);
        EXPECT_EQ(w->IsCloseable(), c.closeable);
        EXPECT_EQ(w->IsSizable(), c.sizable);
        EXPECT_EQ(w->GetMenuBarId(), 0);
        EXPECT_EQ(w->GetWindow(), w);
        // Close succeeds even for the 0x0001 window that is not closeable: the attribute does not
        // bind a call from the program.
        EXPECT_TRUE(w->Close());
    }
    delete doc;
}

// Two controls of the front window activated in turn: the second takes the key focus from the
// first, which is active no more.
TEST_F(CWindowTest, ActivatingASecondControlDeactivatesTheFirst)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new CWindow(doc, CRect(0, 0, 200, 100), "w", 0);
    // The focus view is asked of the desktop below, not of the window, so the window is made its
    // front window before either button is activated.
    Desktop()->SetFrontWindow(w);
    auto* a = new NButton(w, CRect(10, 10, 90, 30), "a");
    auto* b = new NButton(w, CRect(10, 40, 90, 60), "b");
    a->Activate();
    EXPECT_TRUE(a->IsActive());
    EXPECT_EQ(Desktop()->GetFocusView(), a);
    b->Activate();
    EXPECT_TRUE(b->IsActive());
    EXPECT_FALSE(a->IsActive()) << "the first control stayed active";
    EXPECT_EQ(Desktop()->GetFocusView(), b);
    delete doc;
}

TEST_F(CWindowTest, ScrollBarAttributesMakeWindowBarsAndInvisibleClearsTheFlag)
{
    auto* doc = new TestDoc(app_, "d");
    // 0x000C holds the two scroll bar bits and 0x0010 creates the window hidden. The plain window
    // below has none of these bits, hence no horizontal bar and a visible start.
    auto* w = new CWindow(doc, CRect(0, 0, 100, 80), "w", 0x000C | 0x0010);
    EXPECT_NE(w->GetHScrollBar(), nullptr);
    EXPECT_NE(w->GetVScrollBar(), nullptr);
    EXPECT_FALSE(w->IsVisible());
    auto* plain = new CWindow(doc, CRect(0, 0, 100, 80), "p", 0);
    EXPECT_EQ(plain->GetHScrollBar(), nullptr);
    EXPECT_TRUE(plain->IsVisible());
    EXPECT_NE(plain->GetEnterLeaveHandler(), nullptr);
    delete doc;  // closes both
    EXPECT_EQ(Desktop()->CountWindows(), 0);
}

TEST_F(CWindowTest, ChildWindowsCloseLastOpenedFirstAndLeaveTheParentList)
{
    auto* doc = new TestDoc(app_, "d");
    auto* parent = new TestWin(doc, "parent");
    // Passing the parent's native window makes this a child window. It still belongs to the same
    // document, so the document counts parent and children alike.
    auto* first = new TestWin(doc, "first", 3, W_DOC, parent->GetOwnXVTWindow(), CRect(0, 0, 50, 50));
    new TestWin(doc, "second", 3, W_DOC, parent->GetOwnXVTWindow(), CRect(0, 0, 50, 50));
    ASSERT_NE(parent->GetChildWindows(), nullptr);
    EXPECT_EQ(parent->GetChildWindows()->entries(), 2u);
    EXPECT_EQ(first->GetParentWindow(), parent);
    auto* top = new TestWin(doc, "top");
    EXPECT_EQ(top->GetParentWindow(), nullptr);  // parent is the screen

    AppJournal().clear();
    EXPECT_TRUE(parent->Close());
    // The parent is asked first but destroyed last. Each child is asked and destroyed before the
    // next one is asked, so the list of children shrinks while Close walks it.
    const std::vector<std::string> want = {"close parent", "close second", "destroy second", "close first",
                                           "destroy first", "destroy parent"};
    EXPECT_EQ(AppJournal(), want);
    // Four windows were opened and three are gone; only "top", which has no parent window, is
    // left.
    EXPECT_EQ(doc->HasWindows(), 1);
    delete doc;
}

// A child whose document refuses to close must not make the parent's Close loop: the parent stays open.
TEST_F(CWindowTest, ChildThatRefusesKeepsParentOpenWithoutLooping)
{
    auto* doc = new TestDoc(app_, "d");
    auto* parent = new TestWin(doc, "parent");
    // The child gets a document of its own, so the refusal comes from a document other than the
    // one that owns the parent.
    auto* childDoc = new TestDoc(app_, "c");
    auto* child = new TestWin(childDoc, "child", 3, W_DOC, parent->GetOwnXVTWindow(), CRect(0, 0, 50, 50));
    childDoc->SetModified(1);
    // The answer has to be queued before Close, which asks about the modified document while it
    // runs.
    xvt_test::PushButton(2);  // Cancel
    AppJournal().clear();
    EXPECT_FALSE(parent->Close());
    // One "close child" shows that the child was not asked again, and the missing "destroy"
    // entries show that neither window was torn down.
    EXPECT_EQ(AppJournal(), (std::vector<std::string>{"close parent", "close child"}));
    EXPECT_NE(parent->GetOwnXVTWindow(), NULL_WIN);
    EXPECT_NE(child->GetOwnXVTWindow(), NULL_WIN);
    EXPECT_EQ(parent->GetChildWindows()->entries(), 1u);
    // With the flag cleared the same call goes through without another queued answer, and each
    // window leaves the list of its own document.
    childDoc->SetModified(0);
    EXPECT_TRUE(parent->Close());
    EXPECT_EQ(doc->HasWindows(), 0);
    EXPECT_EQ(childDoc->HasWindows(), 0);
    delete childDoc;
    delete doc;
}

TEST_F(CWindowTest, RefusedCloseLeavesEverythingOpen)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    doc->SetModified(1);
    xvt_test::PushButton(2);
    EXPECT_FALSE(w->Close());
    EXPECT_NE(w->GetOwnXVTWindow(), NULL_WIN);
    // Both sides are checked: the framework still holds a native window, and the toolkit still
    // regards it as valid.
    EXPECT_TRUE(xvt_vobj_is_valid(w->GetOwnXVTWindow()));
    EXPECT_EQ(doc->HasWindows(), 1);
    EXPECT_TRUE(Desktop()->HasWindow(w));
    // Deleting the document closes the window once more, so the flag that led to the refusal is
    // cleared first.
    doc->SetModified(0);
    delete doc;
}

TEST_F(CWindowTest, CloseRequestFromTheToolkitClosesOnlyCloseableWindows)
{
    auto* doc = new TestDoc(app_, "d");
    auto* closeable = new TestWin(doc, "c", CWindow::kCloseable);
    auto* fixed = new TestWin(doc, "f", 0);
    EVENT ev{};
    ev.type = E_CLOSE;
    // The same event goes to both windows. The count stays at 2 after the fixed one and falls to 1
    // after the closeable one; the fixed window goes later with its document.
    xvt_win_dispatch_event(fixed->GetOwnXVTWindow(), &ev);
    EXPECT_EQ(doc->HasWindows(), 2);
    xvt_win_dispatch_event(closeable->GetOwnXVTWindow(), &ev);
    EXPECT_EQ(doc->HasWindows(), 1);
    delete doc;
}

// Notes the clip rectangle of each Draw call, so a test can tell both how often the window was
// drawn and which area was asked for.
struct DrawnWin : TestWin {
    std::vector<CRect> draws;
    DrawnWin(CDocument* d) : TestWin(d, "drawn") {}
    void Draw(const CRect& clip) override { draws.push_back(clip); }
};

TEST_F(CWindowTest, ResizeInvalidatesTheBoundingBoxOfItsUpdatesOnce)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new DrawnWin(doc);
    WINDOW n = w->GetOwnXVTWindow();
    // The first painting of the new window has to be over before the list is cleared, or its
    // rectangles would be counted as results of the resize.
    xvt_test::Settle();
    xvt_dwin_update(n);
    w->draws.clear();

    // No updates while resizing: nothing invalidated.
    w->DoSize(150, 120);
    xvt_dwin_update(n);
    EXPECT_TRUE(w->draws.empty());
    EXPECT_EQ(w->GetFrame(), CRect(0, 0, 150, 120));

    // Updates that arrive while resizing are not drawn but invalidated once as one box.
    RCT a{10, 10, 20, 20}, b{40, 50, 60, 70};
    xvt_dwin_invalidate_rect(n, &a);
    xvt_dwin_invalidate_rect(n, &b);
    // The size is the same as before; what matters is that two updates are pending when the resize
    // starts.
    w->DoSize(150, 120);
    EXPECT_TRUE(w->draws.empty());
    // Were the window still collecting, the update below would be gathered instead of drawn.
    EXPECT_FALSE(w->IsCollectingUpdates());
    xvt_dwin_update(n);
    ASSERT_EQ(w->draws.size(), 1u);
    // RCT lists top, left, bottom, right, while CRect lists left, top, right, bottom. So b covers
    // x 50 to 70 and y 40 to 60, and together with a the box runs from (10, 10) to (70, 60).
    EXPECT_EQ(w->draws[0], CRect(10, 10, 70, 60));
    delete doc;
}

TEST_F(CWindowTest, SetFrameWaitsForTheSizeEvent)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    CRect before = w->GetFrame();
    RCT outer;
    xvt_vobj_get_outer_rect(w->GetOwnXVTWindow(), &outer);
    w->SetFrame(CRect(0, 0, 300, 250));
    (void)before;
    // The window's frame follows the toolkit's size event, so that event has to be handled before
    // width and height are read.
    xvt_test::Settle();
    EXPECT_EQ(w->GetFrame().Width(), 300);
    EXPECT_EQ(w->GetFrame().Height(), 250);
    delete doc;
}

TEST_F(CWindowTest, TimerAndUserGoToSelectedViewElseDocumentNeverWhileBroadcasting)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    auto* spot = new Spot(w, CRect(0, 0, 40, 40), "A");
    // Nothing is selected yet, so the timer falls through to the document. Once the spot is
    // selected, timer 2 stops there and the document's list keeps its single entry.
    w->DoTimer(1);
    EXPECT_EQ(doc->timers, std::vector<long>{1});
    w->SetSelectedView(spot);
    w->DoTimer(2);
    EXPECT_EQ(AppJournal().back(), "A timer 2");
    EXPECT_EQ(doc->timers.size(), 1u);
    delete doc;
}

TEST_F(CWindowTest, CommandsClimbToDocumentAndApplicationMenuCommand20003Dropped)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    auto* spot = new Spot(w, CRect(0, 0, 40, 40), "A");
    // The spot hands 4242 to its base class, and it climbs through the window to the document and
    // on to the application. Both note it, so a command seen by the document is not used up there.
    spot->DoCommand(4242, nullptr);
    EXPECT_EQ(doc->commands, std::vector<long>{4242});
    EXPECT_EQ(app_->commands, std::vector<long>{4242});
    // 20003 must leave no trace, while the ordinary menu command after it does reach the
    // application.
    w->DoMenuCommand(20003, 0, 0);
    w->DoMenuCommand(32006, 0, 0);
    EXPECT_EQ(app_->menuCommands, std::vector<long>{32006});
    delete doc;
}

TEST_F(CWindowTest, EnterLeaveTracking)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w", 3, W_DOC, NULL_WIN, CRect(0, 0, 200, 200));
    auto* a = new Spot(w, CRect(0, 0, 50, 50), "A");
    new Spot(w, CRect(100, 0, 150, 50), "B");
    // E lies inside A and covers (10, 10) to (20, 20) of it, so the point (15, 15) is within both
    // views.
    new Spot(a, CRect(10, 10, 20, 20), "E");
    CMouseHandler* h = w->GetMouseHandler();
    // The mouse handler gets each move first; only when it returns false does the move go to the
    // window for ordinary delivery.
    auto move = [&](float x, float y) {
        if (!h->DispatchMove(CPoint(x, y), 0, 0, 0))
            w->DoMouseMove(CPoint(x, y), 0, 0, 0);
    };
    AppJournal().clear();
    move(180, 180);  // empty area: the window itself
    move(5, 5);
    move(6, 6);
    move(120, 5);
    move(15, 15);  // nested view
    // The move over the empty area leaves no entry. (5, 5) enters A, (6, 6) stays in it and gives
    // a plain move, and (120, 5) leaves A before it enters B. At (15, 15) the innermost view
    // counts: E is entered, and A gets no command.
    EXPECT_EQ(AppJournal(), (std::vector<std::string>{"A enter A", "A move", "A move", "A leave A", "B enter B", "B move",
                                                      "B leave B", "E enter E", "E move"}));
    // With a trapping view everything goes to it.
    CView* trap = w->FindSubviewById(a->GetId());
    w->TrapPointer(trap);
    AppJournal().clear();
    move(120, 5);
    // The pointer goes from E to B, but A receives both commands and the move. The data still
    // names the views really left and entered.
    EXPECT_EQ(AppJournal(), (std::vector<std::string>{"A leave E", "A enter B", "A move"}));
    w->ReleasePointer();
    delete doc;
}

TEST_F(CWindowTest, DestroyedNestedTrackedViewIsForgotten)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w", 3, W_DOC, NULL_WIN, CRect(0, 0, 200, 200));
    auto* a = new Spot(w, CRect(0, 0, 50, 50), "A");
    auto* e = new Spot(a, CRect(10, 10, 20, 20), "E");
    w->GetMouseHandler()->DispatchMove(CPoint(15, 15), 0, 0, 0);
    EXPECT_EQ(w->GetTrackedView(), e);
    delete e;  // a nested view: the window is not told directly
    AppJournal().clear();
    w->GetMouseHandler()->DispatchMove(CPoint(5, 5), 0, 0, 0);
    // There is no leave entry for E: the window must have dropped its pointer to the deleted view,
    // or this move would send a command to freed memory.
    EXPECT_EQ(AppJournal(), (std::vector<std::string>{"A enter A"}));
    EXPECT_EQ(w->GetTrackedView(), a);
    delete a;
    EXPECT_EQ(w->GetTrackedView(), nullptr);
    AppJournal().clear();
    w->GetMouseHandler()->DispatchMove(CPoint(150, 150), 0, 0, 0);
    EXPECT_TRUE(AppJournal().empty());
    delete doc;
}

TEST_F(CWindowTest, ButtonClickIsRoutedThroughTheToolkitToTheViewCommand)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new TestWin(doc, "w");
    auto* b = new NButton(w, CRect(10, 10, 90, 40), "OK");
    b->SetCommand(812);
    // The click goes to the button's own native window, and 812 must arrive at the document
    // exactly once.
    xvt_test::Click(b->GetOwnXVTWindow());
    xvt_test::Settle();
    EXPECT_EQ(doc->commands, std::vector<long>{812});
    delete doc;
}

// A drawn button's enter and leave commands follow the pointer through the toolkit, pressed or
// not; moving between its face and its border is neither; a button without them sends none.
TEST_F(CWindowTest, DrawnButtonsSendTheirEnterAndLeaveCommandsAsThePointerCrossesThem)
{
    struct Step {
        const char* what;
        int x, y;
    };
    // The button spans (20, 20)-(100, 60), its face (27, 27)-(67, 47) inside it.
    const Step steps[] = {{"move", 150, 100}, {"move", 40, 35}, {"move", 90, 55}, {"move", 150, 100},
                          {"move", 90, 55},   {"down", 90, 55}, {"move", 40, 35}, {"move", 150, 100},
                          {"move", 90, 55},   {"up", 90, 55},   {"move", 10, 10}};
    struct Case {
        long enter, leave;
        std::vector<long> sent;
    };
    // 701 is sent on the press and 700 on the release; 20003 in a slot means that nothing is sent.
    // In the first case the pointer enters and leaves (702, 703), enters and presses (702, 701),
    // leaves while pressed and comes back (703, 702), then releases and leaves (700, 703). The
    // moves between (40, 35) and (90, 55) add nothing.
    const Case cases[] = {
        {702, 703, {702, 703, 702, 701, 703, 702, 700, 703}},
        {20003, 703, {703, 701, 703, 700, 703}},
        {20003, 20003, {701, 700}},
    };
    for (const Case& c : cases) {
        auto* doc = new TestDoc(app_, "d");
        auto* w = new TestWin(doc, "w");
        auto* b = new CButton(w, CRect(20, 20, 100, 60));
        // The text's frame is relative to the button, so (7, 7) is (27, 27) in the window. It puts
        // a nested view under some of the steps, and crossing its edge must not count as leaving
        // the button.
        new CText(b, CRect(7, 7, 47, 27), "face");
        b->SetCommands(700, 701, c.enter, c.leave);
        w->Show();
        xvt_test::Settle();
        const WINDOW native = w->GetOwnXVTWindow();
        for (const Step& s : steps) {
            if (std::string(s.what) == "down")
                xvt_test::MouseDown(native, s.x, s.y);
            else if (std::string(s.what) == "up")
                xvt_test::MouseUp(native, s.x, s.y);
            else
                xvt_test::MouseMove(native, s.x, s.y);
            xvt_test::Settle();
        }
        std::vector<long> sent;
        // Other commands may climb to the document as well, so only those from 700 to 799 are
        // compared.
        for (long command : doc->commands)
            if (command >= 700 && command < 800)
                sent.push_back(command);
        EXPECT_EQ(sent, c.sent) << c.enter << " " << c.leave;
        delete doc;
    }
}

TEST_F(CWindowTest, MenuBarIdFromTheResourcesIsBuiltAndLabelled)
{
    auto* doc = new TestDoc(app_, "d");
    auto* w = new CWindow(doc, CRect(0, 0, 200, 100), "m", 3, W_DOC, 9001);
    CMenuBar* bar = w->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetWindow(), w);
    // Where an item has a shortcut, its title carries it after a tab; "Exit" and "Revert to Saved"
    // have none and stay bare.
    EXPECT_STREQ(bar->GetItemTitle(32004).data(), "Save\tCtrl+S");
    EXPECT_STREQ(bar->GetItemTitle(32001).data(), "New\tCtrl+N");
    EXPECT_STREQ(bar->GetItemTitle(32009).data(), "Exit");
    EXPECT_STREQ(bar->GetItemTitle(32006).data(), "Revert to Saved");
    delete doc;
}

}  // namespace

namespace {

// The window clears its client area on an update: second colour with the background style, else
// the first, else the toolkit's background.
TEST_F(CWindowTest, BackgroundFallsBackColourByColour)
{
    auto* doc = new TestDoc(app_, "d");
    auto* win = new TestWin(doc, "w");
    struct Case {
        short style;
        COLOR first, second;
        unsigned want;
    };
    // With style 1 the second colour wins if it is valid, otherwise the first is used. Style 0
    // ignores a valid second colour, and with neither colour set the result is white.
    const Case cases[] = {
        {1, 0xFF0000, COLOR_INVALID, 0xFF0000u}, {1, 0xFF0000, 0x00FF00, 0x00FF00u},
        {0, 0xFF0000, 0x00FF00, 0xFF0000u},      {1, COLOR_INVALID, COLOR_INVALID, 0xFFFFFFu},
    };
    for (const Case& c : cases) {
        CEnvironment e;
        e.SetBackgroundColor(c.first);
        e.SetSecondColors(c.second, COLOR_BLACK, COLOR_WHITE, COLOR_BLACK);
        win->SetEnvironment(e, 0);
        win->SetBackgroundStyle(c.style);
        // A null rectangle invalidates the whole client area, so the pixel read below is sure to
        // be repainted for each case.
        xvt_dwin_invalidate_rect(win->GetOwnXVTWindow(), nullptr);
        xvt_test::Settle();
        // QImage::pixel returns alpha in the top byte; the mask removes it so that only red, green
        // and blue are compared.
        EXPECT_EQ(xvt_test::BackingImage(win->GetOwnXVTWindow()).pixel(5, 5) & 0xFFFFFFu, c.want)
            << c.style << " " << c.first << " " << c.second;
        EXPECT_TRUE(CEnvironment::GetColorSwitch());
    }
    delete doc;
}

}  // namespace

namespace {

// A window navigator that notes each key it is asked about.
struct NotingNavigator : WindowKeyNavigator {
    // Belongs to the test, not to the navigator, and must live for as long as keys can arrive.
    std::vector<unsigned>* seen;
    NotingNavigator(CSubview* w, std::vector<unsigned>* s) : WindowKeyNavigator(w), seen(s) {}
    bool FindMnemonicEntry(const KeyEvent& key, CNAV** nav, NavEntry** entry) override
    {
        // The code is noted before the base class looks for a match, so a key without a mnemonic
        // is counted too.
        seen->push_back(key.GetCode());
        return WindowKeyNavigator::FindMnemonicEntry(key, nav, entry);
    }
};

// A key typed into a window reaches its navigator once, through the registry, which also keeps a
// key raised while the navigator works from reaching it again.
TEST_F(CWindowTest, KeysReachTheNavigatorOnceThroughTheRegistry)
{
    auto* doc = new TestDoc(app_, "d");
    auto* win = new TestWin(doc, "w");
    new NButton(win, CRect(10, 10, 80, 30), "button");
    std::vector<unsigned> seen;
    auto* nav = new NotingNavigator(win, &seen);
    win->SetKeyHandler(nav);
    // Setting the key handler also enters it in the registry under the native window, which is
    // where typed keys find it.
    EXPECT_EQ(CGlobalClassLib::Get()->GetWindowHandlerRegistry()->Find(win->GetOwnXVTWindow()), nav);
    xvt_scr_set_focus_vobj(win->GetOwnXVTWindow());
    xvt_test::Settle();
    xvt_test::Key(win->GetOwnXVTWindow(), Qt::Key_Q, "q");
    // The navigator sees the typed character, a lower-case q, and not the value of Qt::Key_Q,
    // which is that of the capital. A second delivery would show up as a second element.
    EXPECT_EQ(seen, std::vector<unsigned>{'q'});
    delete doc;
}

}  // namespace
