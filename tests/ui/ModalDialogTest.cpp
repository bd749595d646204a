// Dialogs built from a layout registered here, run modally while scripted input arrives: OK, Cancel,
// keys, the close box and the Close command end the loop through the queued close, and the dialog
// object is gone afterwards.

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "framework/views/PAFactory.h"
#include "app/XApplication.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CNativeView.h"
#include "power/CUnits.h"
#include "ui/ModalDialog.h"
#include "DialogFixture.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_test.h"

namespace {

// The buttons' init functions attach the two command numbers, and TestDialog::DoCommand turns them
// into OK and Cancel. Each layout has its own probe id, so DialogData has to look for both.
enum : long {
    kDialogId = 3100,
    kOkButtonId = 3101,
    kCancelButtonId = 3102,
    kProbeId = 3103,
    kPlainDialogId = 3110,  // the probe alone: no native control takes the key focus
    kPlainProbeId = 3111,
    kOkCommand = 3901,
    kCancelCommand = 3902,
};

// One log shared by probes, dialogs and tests, in the order things happen. It lives outside the
// dialog because the destructor's "deleted" line has to be readable once the object is gone.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> j;
    return j;
}

struct Layouts : PAFactory {};

// Built on first call, so it exists when the registration object below uses it during static
// initialisation.
Layouts& Factory()
{
    static Layouts f;
    return f;
}

// A view that records what reaches it and answers the cursor question with its own cursor.
struct Probe : CView {
    // An answer that differs from the default cursor 0, so a test can tell whether the probe was
    // asked.
    short cursor = 7;
    bool passKeys = false;
    CursorQuery lastQuery;
    Probe(CSubview* enclosure, const CRect& frame) : CView(enclosure, frame) {}
    // -1 means no press has arrived; a press stores 0 or 1 here.
    short downShift = -1, downControl = -1;
    void MouseDown(CPoint p, short b, short s, short c) override
    {
        Journal().push_back("down " + std::to_string(b));
        downShift = s;
        downControl = c;
        CView::MouseDown(p, b, s, c);
    }
    void MouseDouble(CPoint p, short b, short s, short c) override
    {
        Journal().push_back("double " + std::to_string(b));
        CView::MouseDouble(p, b, s, c);
    }
    // The key is logged before the choice is made. With passKeys off the probe swallows it, so
    // Return never becomes OK; with it on, the base class hands it on and the journal reads "key
    // 13", "ok".
    void DoKey(const KeyEvent& key) override
    {
        Journal().push_back("key " + std::to_string(key.code));
        if (passKeys)
            CView::DoKey(key);
    }
    void DoUser(long id, void* data) override
    {
        if (id == USER_CURSOR_QUERY_VIEW) {
            auto* q = static_cast<CursorQuery*>(data);
            // The copy is taken before the answer is written, so lastQuery.cursor keeps the
            // default that came with the question, not the probe's own 7.
            lastQuery = *q;
            q->cursor = cursor;
            return;
        }
        CView::DoUser(id, data);
    }
};

// Pointers into the view tree, filled in while TestDialog's constructor creates the subviews. They
// do not own the views and must not be used once the dialog is deleted.
struct DialogData : CDataMembers {
    NButton* ok = nullptr;
    NButton* cancel = nullptr;
    Probe* probe = nullptr;
    void Bind(PAFactory* f) override
    {
        ok = dynamic_cast<NButton*>(f->FindCreatedObject(kOkButtonId));
        cancel = dynamic_cast<NButton*>(f->FindCreatedObject(kCancelButtonId));
        probe = dynamic_cast<Probe*>(f->FindCreatedObject(kProbeId));
        // The plain layout registers its probe under another id, so the second lookup runs only
        // when the first finds none.
        if (!probe)
            probe = dynamic_cast<Probe*>(f->FindCreatedObject(kPlainProbeId));
    }
};

struct TestDialog : TModalDialog {
    DialogData data;
    short defaultCursor = 0;
    TestDialog(CDocument* doc, long layout = kDialogId)
        : TModalDialog(doc, CRect(0, 0, 300, 200), "Dialog", 0x802)
    {
        // Runs in the constructor body, when the window base and the data member both exist: the
        // new views take the dialog as parent and their pointers go into data.
        Factory().CreateSubviews(this, layout, 0, &data);
    }
    ~TestDialog() override { Journal().push_back("deleted"); }
    // A click on the OK button arrives here as 3901 and goes on to DoOk(1), whose argument asks
    // for the close to be queued as well. Other commands keep the base class's handling.
    void DoCommand(long command, CObjectRWC* d) override
    {
        if (command == kOkCommand)
            DoOk(1);
        else if (command == kCancelCommand)
            DoCancel(1);
        else
            TModalDialog::DoCommand(command, d);
    }
    // Logged before the base class acts, so a press always stands ahead of the "deleted" it leads
    // to. The same holds for DoCancel.
    short DoOk(short close) override
    {
        Journal().push_back("ok");
        return TModalDialog::DoOk(close);
    }
    short DoCancel(short close) override
    {
        Journal().push_back("cancel");
        return TModalDialog::DoCancel(close);
    }
    short GetDefaultCursor(const CPoint& p, short s, short c) override
    {
        // 0 stands for "no override" and leaves the answer to the base class; a test sets -1 to
        // make the window answer without asking a view.
        return defaultCursor ? defaultCursor : TModalDialog::GetDefaultCursor(p, s, c);
    }
};

CObjectRWC* MakeOk(PAFactory*, CObjectRWC* parent)
{
    return new NButton(dynamic_cast<CSubview*>(parent), CRect(20, 150, 100, 180), "OK");
}
CObjectRWC* MakeCancel(PAFactory*, CObjectRWC* parent)
{
    return new NButton(dynamic_cast<CSubview*>(parent), CRect(120, 150, 200, 180), "Cancel");
}
CObjectRWC* MakeProbe(PAFactory*, CObjectRWC* parent)
{
    return new Probe(dynamic_cast<CSubview*>(parent), CRect(40, 30, 140, 100));
}
void InitOk(PAFactory*, CObjectRWC* o, long) { dynamic_cast<CView*>(o)->SetCommand(kOkCommand); }
void InitCancel(PAFactory*, CObjectRWC* o, long) { dynamic_cast<CView*>(o)->SetCommand(kCancelCommand); }

// The constructor of the single object below registers both layouts before any test runs. The
// first has OK, Cancel and the probe; the second has the probe alone, with no init function
// because it sends no command.
struct Registration {
    Registration()
    {
        Factory().RegisterView(kOkButtonId, 20952, 3, MakeOk, InitOk, kDialogId, 0, 1, 3, 0);
        Factory().RegisterView(kCancelButtonId, 20952, 3, MakeCancel, InitCancel, kDialogId, 0, 1, 3, 1);
        Factory().RegisterView(kProbeId, 1, 3, MakeProbe, nullptr, kDialogId, 0, 1, 3, 2);
        Factory().RegisterView(kPlainProbeId, 1, 3, MakeProbe, nullptr, kPlainDialogId, 0, 1, 1, 0);
    }
} registration;

using dialog_test::Doc;

class ModalDialogTest : public dialog_test::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The journal is static and outlives each test, so lines left by the test before would
        // otherwise show up in this one's comparisons.
        Journal().clear();
    }

    // Opens the dialog modally; the action runs from inside the modal loop.
    void RunModal(TestDialog* dialog, std::function<void(TestDialog*, WINDOW)> action)
    {
        // The window handle is read before the loop starts and captured by value. Open(1) returns
        // only after the loop has ended, and by then the dialog may be deleted, so nothing here
        // touches it afterwards.
        WINDOW w = dialog->GetOwnXVTWindow();
        InModalLoop(dialog, [=] { action(dialog, w); }, [dialog] { dialog->Open(1); });
    }
    // The dialog is gone, the modal stack empty, the document keeps only its anchor.
    void ExpectClosedAndDeleted()
    {
        // Guards the call to back() below, which is undefined on an empty vector.
        ASSERT_FALSE(Journal().empty());
        EXPECT_EQ(Journal().back(), "deleted");
        EXPECT_EQ(Desktop()->GetModalStack().entries(), 0u);
        EXPECT_EQ(doc_->HasWindows(), 1);
        EXPECT_FALSE(app_->HasQueuedMessages());
    }
};

// Dispatches the menu command straight to the window's handler, with all other event fields zero,
// so no real menu is needed.
void SendCommand(WINDOW w, long tag)
{
    EVENT ev{};
    ev.type = E_COMMAND;
    ev.v.cmd.tag = static_cast<MENU_TAG>(tag);
    xvt_win_dispatch_event(w, &ev);
}

// Closes the native widget, which raises the toolkit's close event just as a click on the close
// box does.
void PressCloseBox(WINDOW w) { xvt_native_widget(w)->close(); }

TEST_F(ModalDialogTest, ScriptedInputEndsTheModalLoopThroughTheQueuedClose)
{
    struct Case {
        const char* name;
        std::function<void(TestDialog*, WINDOW)> act;
        const char* press;
    };
    // Each row gives an input and the one journal line it must cause ahead of "deleted". The OK
    // row, for example, runs from click to command 3901 to DoOk(1), which logs "ok" and queues the
    // close that deletes the dialog.
    const Case cases[] = {
        {"OK button", [](TestDialog* d, WINDOW) { xvt_test::Click(d->data.ok->GetOwnXVTWindow()); }, "ok"},
        {"Cancel button", [](TestDialog* d, WINDOW) { xvt_test::Click(d->data.cancel->GetOwnXVTWindow()); },
         "cancel"},
        {"Esc", [](TestDialog*, WINDOW w) { xvt_test::Key(w, Qt::Key_Escape); }, "cancel"},
        {"Return", [](TestDialog*, WINDOW w) { xvt_test::Key(w, Qt::Key_Return); }, "ok"},
        {"keypad Enter", [](TestDialog*, WINDOW w) { xvt_test::Key(w, Qt::Key_Enter); }, "ok"},
        {"close box", [](TestDialog*, WINDOW w) { PressCloseBox(w); }, "cancel"},
        {"File Close", [](TestDialog*, WINDOW w) { SendCommand(w, 32003); }, "cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal().clear();
        auto* dialog = new TestDialog(doc_);
        // The button rows dereference these pointers inside the modal loop, so a layout that
        // failed to build must stop the test here.
        ASSERT_NE(dialog->data.ok, nullptr);
        RunModal(dialog, c.act);
        // The whole journal is compared, so a second "ok" or "cancel" fails as surely as a missing
        // one.
        EXPECT_EQ(Journal(), (std::vector<std::string>{c.press, "deleted"}));
        ExpectClosedAndDeleted();
    }
}

TEST_F(ModalDialogTest, CloseRequestsAfterOkOnlyCloseAndTheExtraTasksNeverRun)
{
    // OK has posted its close; further requests reach the queue before it runs. The first close
    // deletes the dialog, so the later ones must not reach it.
    const std::pair<const char*, std::function<void(WINDOW)>> followUps[] = {
        {"Esc", [](WINDOW w) { xvt_test::Key(w, Qt::Key_Escape); }},
        {"close box", [](WINDOW w) { PressCloseBox(w); }},
        {"File Close", [](WINDOW w) { SendCommand(w, 32003); }},
    };
    for (const auto& [name, followUp] : followUps) {
        SCOPED_TRACE(name);
        Journal().clear();
        auto* dialog = new TestDialog(doc_);
        // The structured binding is captured through a named reference because C++17 lambdas
        // cannot capture one directly. References are enough here, as RunModal returns only after
        // the action has run.
        RunModal(dialog, [&, &request = followUp](TestDialog* d, WINDOW w) {
            EXPECT_EQ(d->DoOk(1), 1);
            EXPECT_EQ(d->RequestClose(), 1);  // a second task, queued behind the first
            EXPECT_TRUE(app_->HasQueuedMessages());
            request(w);  // a third request; then the filter runs the queue
        });
        // Three close requests leave one "ok" and one "deleted". Even Esc adds no "cancel",
        // because the dialog is closing already.
        EXPECT_EQ(Journal(), (std::vector<std::string>{"ok", "deleted"}));
        ExpectClosedAndDeleted();
    }
}

TEST_F(ModalDialogTest, ClosingFlagAndPendingCloseTasks)
{
    auto* dialog = new TestDialog(doc_);
    dialog->Open(0);
    EXPECT_EQ(dialog->IsClosing(), 0);
    // With 0 the dialog is only marked as closing and nothing is queued. The RequestClose further
    // down is what posts the task that ProcessQueuedMessages then runs.
    EXPECT_EQ(dialog->DoCancel(0), 1);
    EXPECT_EQ(dialog->IsClosing(), 1);
    EXPECT_FALSE(app_->HasQueuedMessages());
    EXPECT_EQ(dialog->RequestClose(), 1);  // closing already: no second Cancel
    EXPECT_EQ(Journal(), (std::vector<std::string>{"cancel"}));
    // Deletes the dialog; the pointer is dead until it is assigned again below.
    app_->ProcessQueuedMessages();
    EXPECT_EQ(Journal(), (std::vector<std::string>{"cancel", "deleted"}));
    EXPECT_EQ(doc_->HasWindows(), 1);

    // A dialog that goes away some other way takes its pending close tasks with it: none may
    // reach a later window that happens to get the same address.
    dialog = new TestDialog(doc_);
    dialog->Open(0);
    EXPECT_EQ(dialog->DoOk(1), 1);
    EXPECT_EQ(dialog->RequestClose(), 1);
    EXPECT_TRUE(app_->HasQueuedMessages());
    // A direct close while two tasks are waiting, one from DoOk(1) and one from RequestClose. Both
    // must leave the queue together with the dialog.
    dialog->Close();
    EXPECT_FALSE(app_->HasQueuedMessages());
}

TEST_F(ModalDialogTest, OnlyPrimaryButtonPressesReachTheViews)
{
    auto* dialog = new TestDialog(doc_);
    dialog->Open(0);
    WINDOW w = dialog->GetOwnXVTWindow();
    // The point (60, 50) lies inside the probe's frame, x 40 to 140 and y 30 to 100, so an empty
    // journal means the press was held back and did not merely miss.
    xvt_test::MouseDown(w, 60, 50, 1);
    xvt_test::MouseUp(w, 60, 50, 1);
    xvt_test::MouseDouble(w, 60, 50, 1);
    xvt_test::MouseDown(w, 60, 50, 2);
    EXPECT_TRUE(Journal().empty());
    xvt_test::MouseDown(w, 60, 50, 0);
    xvt_test::MouseUp(w, 60, 50, 0);
    xvt_test::MouseDouble(w, 60, 50, 0);
    // Releases leave no line because the probe does not log them.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"down 0", "double 0"}));
    dialog->Close();
}

TEST_F(ModalDialogTest, PressTakesTheKeysHeldAtThatMomentAndSetsTheCursor)
{
    auto* dialog = new TestDialog(doc_);
    dialog->Open(0);
    WINDOW w = dialog->GetOwnXVTWindow();
    xvt_win_set_cursor(w, 0);
    // The key state set here is the opposite of the flags passed with the press: Shift up and
    // Control down, against shift true and control false. The probe receiving 0 and 1 shows that
    // the key state wins over the event.
    xvt_native_set_key(VK_SHIFT, false);
    xvt_native_set_key(VK_CONTROL, true);
    xvt_test::MouseDown(w, 60, 50, 0, /*shift*/ true, /*control*/ false);
    xvt_test::MouseUp(w, 60, 50, 0);
    EXPECT_EQ(dialog->data.probe->downShift, 0);
    EXPECT_EQ(dialog->data.probe->downControl, 1);
    EXPECT_EQ(dialog->data.probe->lastQuery.control, 1);
    EXPECT_EQ(xvt_win_get_cursor(w), 7);  // the probe's answer
    dialog->Close();
}

TEST_F(ModalDialogTest, EnterActsAsOkOnlyWhenNoFocusedViewKeepsIt)
{
    using Lines = std::vector<std::string>;
    struct Case {
        int key;
        bool focus, passOn;
        Lines journal;
    };
    // With no focus the probe logs nothing. With focus, Return reaches it first as "key 13" and
    // becomes OK only if passed on.
    const Case cases[] = {
        {Qt::Key_Return, false, false, {"ok", "deleted"}},
        {Qt::Key_Return, true, false, {"key 13"}},
        {Qt::Key_Return, true, true, {"key 13", "ok", "deleted"}},
        // Code 3 (keypad Enter) and Esc act before the focused view sees them.
        {Qt::Key_Enter, true, false, {"ok", "deleted"}},
        {Qt::Key_Escape, true, false, {"cancel", "deleted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " focus " << c.focus << " pass " << c.passOn);
        Journal().clear();
        auto* dialog = new TestDialog(doc_, kPlainDialogId);
        ASSERT_NE(dialog->data.probe, nullptr);
        dialog->Open(0);
        dialog->data.probe->passKeys = c.passOn;
        if (c.focus)
            dialog->SetKeyFocus(dialog->data.probe);
        xvt_test::Key(dialog->GetOwnXVTWindow(), c.key);
        EXPECT_EQ(Journal(), c.journal);
        // Only the row where the probe keeps Return leaves the dialog open. In the others it is
        // deleted already and must not be touched.
        if (Journal().back() != "deleted")
            dialog->Close();
    }
}

TEST_F(ModalDialogTest, CursorQuestionIsAnsweredByTheViewUnderThePointer)
{
    auto* dialog = new TestDialog(doc_);
    dialog->Open(0);
    WINDOW w = dialog->GetOwnXVTWindow();
    const WINDOW screen = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW));
    auto pointAt = [&](short x, short y) {
        // PNT takes the vertical coordinate first. The point is given in the dialog's coordinates
        // and translated, since the pointer is set in screen coordinates.
        PNT p{y, x};
        xvt_vobj_translate_points(w, screen, &p, 1);
        xvt_native_set_pointer(p.h, p.v);
    };
    // Sends the question as a user event carrying the address of cell, where the handler writes
    // the cursor. The dispatch is synchronous, so the local variable is still alive when it is
    // written.
    auto ask = [&]() {
        short cell = 0;
        EVENT ev{};
        ev.type = E_USER;
        ev.v.user.id = USER_CURSOR_QUERY_WINDOW;
        ev.v.user.data = reinterpret_cast<long>(&cell);
        xvt_win_dispatch_event(w, &ev);
        return cell;
    };
    Probe* probe = dialog->data.probe;

    pointAt(50, 45);
    xvt_native_set_key(VK_SHIFT, true);
    xvt_native_set_key(VK_CONTROL, false);
    EXPECT_EQ(ask(), 7);
    EXPECT_EQ(probe->lastQuery.view, probe);
    // The probe's frame starts at (40, 30), so window point (50, 45) becomes (10, 15).
    EXPECT_EQ(probe->lastQuery.where.x, 10);  // local to the probe
    EXPECT_EQ(probe->lastQuery.where.y, 15);
    EXPECT_EQ(probe->lastQuery.shift, 1);
    EXPECT_EQ(probe->lastQuery.control, 0);
    EXPECT_EQ(probe->lastQuery.cursor, 0);  // the default, the arrow

    // Cleared so that a null view afterwards proves the probe was not asked again.
    probe->lastQuery = CursorQuery{};
    pointAt(250, 20);  // over no view
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(probe->lastQuery.view, nullptr);

    // Back over the probe, so it is the window's -1, and later its disabled state, that keeps the
    // question from the view.
    pointAt(50, 45);
    dialog->defaultCursor = -1;  // the window decides alone
    EXPECT_EQ(ask(), -1);
    EXPECT_EQ(probe->lastQuery.view, nullptr);
    dialog->defaultCursor = 0;

    dialog->Disable();
    EXPECT_EQ(ask(), 0);
    EXPECT_EQ(probe->lastQuery.view, nullptr);
    dialog->Enable();

    // While any window holds the pointer, the cursor stays as it is.
    xvt_win_set_cursor(w, 2);
    // The count belongs to no particular window, so each increment needs its decrement; one left
    // over would freeze the cursor for later tests too.
    IncrementPointerTrapCount();
    EXPECT_TRUE(IsPointerTrapped());
    dialog->UpdateCursor(CPoint(50, 45), 0, 0);
    EXPECT_EQ(xvt_win_get_cursor(w), 2);
    DecrementPointerTrapCount();
    EXPECT_FALSE(IsPointerTrapped());
    // The same call as before, now with the count back at zero, so the probe's 7 takes effect.
    dialog->UpdateCursor(CPoint(50, 45), 0, 0);
    EXPECT_EQ(xvt_win_get_cursor(w), 7);
    dialog->Close();
}

TEST_F(ModalDialogTest, FilterIsInstalledOverTheFrameworkHandler)
{
    auto* dialog = new TestDialog(doc_);
    WINDOW w = dialog->GetOwnXVTWindow();
    EXPECT_EQ(xvt_win_get_handler(w), &DependentWindowEventHook);
    // The dialog remembers the handler it replaced, so the framework's own handling stays
    // reachable behind the filter.
    EXPECT_EQ(dialog->GetPreviousHandler(), &CWindow::EventHandler);
    EXPECT_EQ(dialog->GetClassInfo(), CModal::ClassDescriptor());
    EXPECT_EQ(dialog->IsVisible(), 0);  // invisible until opened

    RCT r{10, 10, 60, 60};
    // A window with the filter installed but no dialog object behind it: the hook has to cope with
    // finding none and return 0.
    WINDOW bare = xvt_win_create(W_DOC, &r, "bare", 0, NULL_WIN, 0, EM_ALL, &DependentWindowEventHook, 0);
    ASSERT_NE(bare, NULL_WIN);
    EVENT ev{};
    ev.type = E_CLOSE;
    EXPECT_EQ(DependentWindowEventHook(bare, &ev), 0);
    xvt_vobj_destroy(bare);
    dialog->Close();
}

// Where the window's outer rectangle lies in the reference window's client coordinates.
RCT OuterIn(WINDOW window, WINDOW reference)
{
    RCT o;
    xvt_vobj_get_outer_rect(window, &o);
    // The outer rectangle comes in the parent's coordinates, so the corners are translated from
    // the parent, not from the window itself. PNT lists v before h, and RCT runs top, left,
    // bottom, right.
    PNT p[2] = {{o.top, o.left}, {o.bottom, o.right}};
    xvt_vobj_translate_points(xvt_vobj_get_parent(window), reference, p, 2);
    return RCT{p[0].v, p[0].h, p[1].v, p[1].h};
}

long NoHandler(WINDOW, EVENT*) { return 0; }

TEST_F(ModalDialogTest, CentringPutsTheOuterFrameInTheMiddleOfTheParent)
{
    RCT pr{50, 60, 250, 361};  // client 301 x 200
    WINDOW parent = xvt_win_create(W_DOC, &pr, "parent", 0, NULL_WIN, 0, EM_ALL, &NoHandler, 0);
    struct Case {
        short width, height;
    };
    // Smaller and larger than the parent; odd differences show the halving toward zero.
    for (Case c : {Case{100, 50}, Case{400, 300}, Case{301, 169}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        RCT r{0, 0, c.height, c.width};
        WINDOW child = xvt_win_create(W_DOC, &r, "child", 0, parent, 0, EM_ALL, &NoHandler, 0);
        ASSERT_NE(child, NULL_WIN);
        // Only computes the frame; the window stays put until the xvt_vobj_move below. The size
        // must come back unchanged.
        CRect f = TModalDialog::CenterOnParent(child);
        EXPECT_EQ(f.Width(), c.width);
        EXPECT_EQ(f.Height(), c.height);
        RCT move{static_cast<short>(f.top), static_cast<short>(f.left), static_cast<short>(f.bottom),
                 static_cast<short>(f.right)};
        xvt_vobj_move(child, &move);
        RCT o = OuterIn(child, parent);
        const int ow = o.right - o.left, oh = o.bottom - o.top;
        // Integer division drops the fraction toward zero: an outer width of 400 would give (301 -
        // 400) / 2 = -49, not -50.
        EXPECT_EQ(o.left, (301 - ow) / 2);
        EXPECT_EQ(o.top, (200 - oh) / 2);
        xvt_vobj_destroy(child);
    }
    xvt_vobj_destroy(parent);
}

// Top-level windows, whose parent is the screen, are centred on the application's frame window.
struct TaskRun {
    std::vector<std::pair<int, int>> offsets;  // outer left and top relative to the centred place
    bool done = false;
};
// The toolkit calls TaskHandler with a window and an event only, so the test passes its results
// through this pointer. It must be set before xvt_app_create and is cleared afterwards, as it
// points to a local.
TaskRun* gTaskRun = nullptr;

// Creation starts a timer, and the first tick does the measuring from inside the running event
// loop. Other events are ignored.
long TaskHandler(WINDOW task, EVENT* ev)
{
    if (ev->type == E_CREATE) {
        xvt_timer_create(task, 5);
    } else if (ev->type == E_TIMER && !gTaskRun->done) {
        // Set before any window is created, so a further timer event cannot start a second round.
        gTaskRun->done = true;
        RCT t;
        xvt_vobj_get_client_rect(task, &t);
        const WINDOW screen = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW));
        for (short size : {short(80), short(3000)}) {  // the second is larger than the frame window
            RCT r{0, 0, size, size};
            WINDOW w = xvt_win_create(W_DOC, &r, "top", 0, screen, 0, EM_ALL, &NoHandler, 0);
            CRect f = TModalDialog::CenterOnParent(w);
            RCT move{static_cast<short>(f.top), static_cast<short>(f.left), static_cast<short>(f.bottom),
                     static_cast<short>(f.right)};
            xvt_vobj_move(w, &move);
            RCT o = OuterIn(w, task);
            const int ow = o.right - o.left, oh = o.bottom - o.top;
            // The client rectangle starts at 0, so right and bottom are its width and height. A
            // correctly centred window gives the pair (0, 0).
            gTaskRun->offsets.emplace_back(o.left - (t.right - ow) / 2, o.top - (t.bottom - oh) / 2);
            if (size > t.right) {
                // In a frame window 1000 wide, an outer width of 3000 would put the left edge at
                // -1000.
                EXPECT_LT(o.left, 0);  // not moved back onto the screen
            }
            xvt_vobj_destroy(w);
        }
        // Ends the loop, which lets xvt_app_create return to the test.
        xvt_app_destroy();
    }
    return 0;
}

// Raw toolkit windows only: the application's own life runs inside xvt_app_create here.
TEST(ModalDialogCentringTest, TopLevelWindowsAreCentredOnTheFrameWindow)
{
    xvt_test::EnsureApp();
    TaskRun run;
    gTaskRun = &run;
    XVT_CONFIG cfg{};
    cfg.base_appl_name = cfg.appl_name = cfg.taskwin_title = "Tessaly";
    char arg0[] = "tessaly";
    char* argv[] = {arg0, nullptr};
    xvt_app_create(1, argv, 0, &TaskHandler, &cfg);
    gTaskRun = nullptr;
    using Offsets = std::vector<std::pair<int, int>>;
    // Two pairs are expected, one for each size, so the test also fails if the timer never fired
    // and the list stayed empty.
    EXPECT_EQ(run.offsets, (Offsets{{0, 0}, {0, 0}}));
    xvt_test::Reset();
}

TEST_F(ModalDialogTest, CentredModalDialogIsShownCentredOnTheScreen)
{
    auto* dialog = new CentredModalDialog(CRect(0, 0, 220, 120), "Centred");
    ASSERT_TRUE(dialog->Open());
    WINDOW w = dialog->GetXVTWindow();
    ASSERT_NE(w, NULL_WIN);
    dialog->ShowCentred();
    EXPECT_TRUE(xvt_vobj_is_visible(w));
    // The expected place is worked out from the client area of the window's actual parent, using
    // the same halving as the centring tests above.
    const WINDOW screen = xvt_vobj_get_parent(w);
    RCT s;
    xvt_vobj_get_client_rect(screen, &s);
    RCT o = OuterIn(w, screen);
    EXPECT_EQ(o.left, (s.right - (o.right - o.left)) / 2);
    EXPECT_EQ(o.top, (s.bottom - (o.bottom - o.top)) / 2);
    dialog->Close();
}

}  // namespace
