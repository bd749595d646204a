// The toolkit on a real X server: test.sh runs this program under Xvfb twice, without a window
// manager and under openbox; input comes from xdotool, as a user's would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QMessageBox>
#include <QScreen>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "framework/core/CMenuBar.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"
#include "xvt/xvt_native.h"
#include "xvt/xvt_oledrag.h"
#include "x11/XInput.h"

namespace {

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

std::string& NameOf(WINDOW w)
{
    static std::map<WINDOW, std::string> names;
    return names[w];
}

long Handler(WINDOW w, EVENT* ev)
{
    if (ev->type == E_MOUSE_DOWN)
        Log().push_back(NameOf(w) + " down");
    else if (ev->type == E_MOUSE_DBL)
        Log().push_back(NameOf(w) + " double");
    else if (ev->type == E_CHAR)
        Log().push_back(NameOf(w) + " char " + std::string(1, static_cast<char>(ev->v.chr.ch)));
    else if (ev->type == E_COMMAND)
        Log().push_back(NameOf(w) + " command " + std::to_string(ev->v.cmd.tag));
    return 0;
}

// A click at a point of a window's client area, through the X server; returns once this program
// has handled the click's events.
void Click(WINDOW w, int x, int y)
{
    PNT p{static_cast<short>(y), static_cast<short>(x)};
    xvt_vobj_translate_points(w, static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &p, 1);
    // A synchronous move to where the pointer already is waits for a motion that never comes:
    // step beside the point first.
    EXPECT_TRUE(XdotoolTaken("mousemove " + std::to_string(p.h + 1) + " " + std::to_string(p.v + 1) +
                             " mousemove --sync " + std::to_string(p.h) + " " + std::to_string(p.v) + " click 1"))
        << "the click was not taken";
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
        Log().clear();
    }
    void TearDown() override { xvt_test::Reset(); }

    static WINDOW Make(const char* name, int x, int y, int menuBar = 0)
    {
        RCT r{static_cast<short>(y), static_cast<short>(x), static_cast<short>(y + 150),
              static_cast<short>(x + 200)};
        WINDOW w = xvt_win_create(W_DOC, &r, name, menuBar, NULL_WIN, WSF_SIZE | WSF_CLOSE, EM_ALL, Handler, 0);
        NameOf(w) = name;
        EXPECT_TRUE(WaitShown(xvt_native_widget(w))) << name << " never showed";
        return w;
    }
};

TEST_F(DesktopTest, ClicksAndKeysReachTheWindow)
{
    WINDOW a = Make("a", 100, 100);
    Click(a, 40, 40);
    ASSERT_TRUE(WaitFor([] { return !Log().empty(); })) << "the click never came";
    xvt_scr_set_focus_vobj(a);
    ASSERT_TRUE(WaitActive(xvt_native_widget(a)));
    Xdotool("type --delay 30 ab");
    WaitFor([] { return Log().size() >= 3; });
    EXPECT_EQ(Log(), (std::vector<std::string>{"a down", "a char a", "a char b"}));
}

// Shortcut keys typed on the keyboard reach only the commands the window's menu bar has, enabled:
// the bar of 9001 has no Undo (Ctrl+Z), its Save (Ctrl+S) is disabled, its Close (Ctrl+W) is live.
TEST_F(DesktopTest, ShortcutsReachOnlyTheMenuBarsLiveCommands)
{
    WINDOW m = Make("m", 100, 100, 9001);
    xvt_menu_set_item_enabled(m, 32004, FALSE);
    // The click is over (its press logged) before the log is cleared for the keys. It lands away
    // from the last test's click, or the two make a double click.
    Click(m, 50, 50);
    ASSERT_TRUE(WaitFor([] { return !Log().empty(); })) << "the click never came";
    // Without a window manager a click activates nothing.
    xvt_scr_set_focus_vobj(m);
    ASSERT_TRUE(WaitActive(xvt_native_widget(m)));
    Log().clear();
    ASSERT_TRUE(XdotoolTaken("key --delay 50 ctrl+z ctrl+s ctrl+w")) << "the keys were not taken";
    EXPECT_EQ(Log(), std::vector<std::string>{"m command 32003"});
}

// Alt and a letter typed on the keyboard open the menu with that mnemonic, with its first item
// chosen; the arrows move and Enter chooses. The bar is the task window's, as the program builds it.
TEST_F(DesktopTest, AltAndALetterOpenTheMenuAndEnterChooses)
{
    WINDOW m = Make("m", 100, 100);
    {
        CMenuBar bar(nullptr, 7502);
        MENU_ITEM* tree = bar.BuildMenuTree();
        xvt_menu_set_tree(m, tree);
        xvt_res_free_menu_tree(tree);
    }
    Click(m, 60, 60);
    ASSERT_TRUE(WaitFor([] { return !Log().empty(); })) << "the click never came";
    ASSERT_TRUE(WaitActive(xvt_native_widget(m)));
    Log().clear();
    Xdotool("key alt+f");
    WaitFor([] { return QApplication::activePopupWidget() != nullptr; });
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu opened";
    EXPECT_EQ(menu->title(), "&File");
    Xdotool("key --delay 80 Down Down Up Return");
    WaitFor([] { return !Log().empty(); });
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(Log(), std::vector<std::string>{"m command 32002"});
}

// A title the bar has no room for lies in the bar's overflow list: Alt and its letter open its menu
// under the list's button, inside the window, where the mouse reaches the title.
TEST_F(DesktopTest, AltAndTheLetterOfAnOverflowedTitleOpenItsMenuUnderTheOverflowButton)
{
    WINDOW m = Make("m", 100, 100);
    {
        CMenuBar bar(nullptr, 7502);
        MENU_ITEM* tree = bar.BuildMenuTree();
        xvt_menu_set_tree(m, tree);
        xvt_res_free_menu_tree(tree);
    }
    QWidget* frame = xvt_native_widget(m)->window();
    QMenuBar* bar = frame->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    frame->resize(120, frame->height());
    ASSERT_TRUE(WaitFor([&] { return bar->width() <= 120; }));
    QToolButton* more = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            if (b->isVisible())
                more = b;
        return more != nullptr;
    })) << "the bar shows every title in 120 pixels";
    QAction* window = bar->actions().last();
    ASSERT_EQ(window->text(), "&Window");
    ASSERT_GE(bar->actionGeometry(window).right(), more->x()) << "the Window title is not in the overflow";
    Click(m, 60, 60);
    ASSERT_TRUE(WaitFor([] { return !Log().empty(); })) << "the click never came";
    ASSERT_TRUE(WaitActive(xvt_native_widget(m)));
    Xdotool("key alt+w");
    WaitFor([] { return QApplication::activePopupWidget() != nullptr; });
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu opened";
    EXPECT_EQ(menu->title(), "&Window");
    const QPoint under = more->mapToGlobal(QPoint(0, more->height()));
    EXPECT_LE(std::abs(menu->x() - under.x()), 2) << "the menu opened away from the overflow button";
    EXPECT_LE(std::abs(menu->y() - under.y()), 2);
    EXPECT_LT(menu->x(), frame->geometry().right()) << "the menu opened beside the window";
    Xdotool("key Escape");
    EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
}

// A loop built like the program's main loop sleeps while nothing happens on a real X server: a
// second with a window on screen brings only a few passes; a toolkit timer still wakes it, each
// pass brought by a tick or little else.
TEST_F(DesktopTest, AnIdleLoopSleepsUntilAnEventOrItsTimer)
{
    WINDOW w = Make("idle", 100, 100);
    // The window's first events (shown, placed, painted) are over once a wait runs its whole time.
    for (int i = 0; i < 300; ++i) {
        QElapsedTimer quiet;
        quiet.start();
        xvt_app_wait_events_for(200);
        if (quiet.elapsed() >= 190)
            break;
    }
    auto passesOver = [](int ms) {
        int passes = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            ++passes;
            xvt_app_wait_events_for(ms - t.elapsed());
        }
        return passes;
    };
    EXPECT_LT(passesOver(1000), 5);
    int ticks = 0;
    static int* tickCount;
    tickCount = &ticks;
    xvt_win_set_handler(w, [](WINDOW, EVENT* ev) -> long {
        if (ev->type == E_TIMER)
            ++*tickCount;
        return 0;
    });
    // Passes until eight ticks have come, however long a busy machine makes them take.
    long timer = xvt_timer_create(w, 100);
    int passes = 0;
    QElapsedTimer limit;
    limit.start();
    while (ticks < 8 && limit.elapsed() < kPatienceSeconds * 1000) {
        ++passes;
        xvt_app_wait_events_for(1000);
    }
    xvt_timer_destroy(timer);
    EXPECT_GE(ticks, 8) << "the timer did not wake the loop";
    EXPECT_LE(passes, ticks + 5);
}

// A modal window blocks the other windows, also when it was on screen before it went modal.
TEST_F(DesktopTest, AModalWindowBlocksTheOthers)
{
    WINDOW other = Make("other", 100, 100);
    WINDOW modal = Make("modal", 450, 100);
    // The timer fires inside the modal loop; the click returns once the program has handled it.
    QTimer::singleShot(0, [&] {
        Click(other, 40, 40);
        xvt_vobj_destroy(modal);  // ends the modal loop
    });
    xvt_win_process_modal(modal);
    EXPECT_TRUE(Log().empty()) << Log().front();
    // Away from the blocked click, or the two make a double click.
    Click(other, 80, 80);  // no longer blocked
    WaitFor([] { return !Log().empty(); });
    EXPECT_EQ(Log(), std::vector<std::string>{"other down"});
}

// A window that trapped the pointer lets it go when a message box starts: the box takes clicks.
TEST_F(DesktopTest, AMessageBoxTakesTheClickFromATrappingWindow)
{
    WINDOW a = Make("a", 100, 100);
    xvt_win_trap_pointer(a);
    bool clicked = false, seen = false;
    // Once the box is on the screen, its button is clicked through the X server.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (seen || !box || !box->windowHandle() || !box->windowHandle()->isExposed())
            return;
        seen = true;
        poll.stop();
        QAbstractButton* ok = box->buttons().value(0);
        ASSERT_NE(ok, nullptr);
        QObject::connect(ok, &QAbstractButton::clicked, [&] { clicked = true; });
        ClickWidget(ok);
        // The click went elsewhere when the box is still there: it is ended so that the test goes on.
        if (!WaitFor([&] { return clicked || QApplication::activeModalWidget() != box; }, 30000))
            box->done(0);
    });
    poll.start();
    xvt_dm_post_note("%s", "note");
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(std::find(Log().begin(), Log().end(), "a down") == Log().end());
}

// Documents live inside the task window: a click on the task window leaves them above it, and a
// click on a document brings it above the others.
WINDOW gTask = NULL_WIN;
std::vector<std::string> gStacking;

WINDOW MakeDocument(const char* name, int x, int y)
{
    RCT r{static_cast<short>(y), static_cast<short>(x), static_cast<short>(y + 150), static_cast<short>(x + 200)};
    WINDOW w = xvt_win_create(W_DOC, &r, name, 0, gTask, WSF_SIZE | WSF_CLOSE, EM_ALL, Handler, 0);
    NameOf(w) = name;
    return w;
}

void ClickTask(int x, int y) { Click(gTask, x, y); }

long StackingTask(WINDOW w, EVENT* ev)
{
    Handler(w, ev);
    if (ev->type != E_CREATE)
        return 0;
    gTask = w;
    NameOf(w) = "task";
    WINDOW a = MakeDocument("a", 20, 60);
    WINDOW b = MakeDocument("b", 120, 110);  // made last: above a where they overlap
    if (!WaitShown(xvt_native_widget(a)) || !WaitShown(xvt_native_widget(b)))
        gStacking.push_back("the documents never showed");
    const int overlapX = 170, overlapY = 170;  // in both client areas
    // Each click is taken (logged) before the next.
    auto taken = [](auto click) {
        const size_t n = Log().size();
        click();
        WaitFor([n] { return Log().size() > n; });
    };
    taken([] { ClickTask(500, 400); });  // the task window's own client area
    taken([&] { ClickTask(overlapX, overlapY); });
    taken([&] { Click(a, 20, 20); });  // a part of a that b does not cover: a comes to the top
    taken([&] { ClickTask(overlapX, overlapY); });
    taken([] { ClickTask(500, 400); });  // the task window again: the documents stay in front of it
    taken([&] { ClickTask(overlapX, overlapY); });
    gStacking = Log();
    if (const char* dir = std::getenv("TESSALY_X11_SHOTS"))  // screenshots to look at, on request
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString(dir) + "/documents.png");
    RCT outer;
    xvt_vobj_get_outer_rect(b, &outer);
    if (outer.top >= 110 || outer.left > 120)
        gStacking.push_back("no caption round b");
    xvt_app_destroy();
    return 0;
}

TEST_F(DesktopTest, DocumentsStayInsideTheTaskWindowAndStackByClicks)
{
    XVT_CONFIG cfg{};
    cfg.appl_name = "Tessaly";
    cfg.taskwin_title = "Tessaly";
    char arg0[] = "tessaly";
    char* argv[] = {arg0, nullptr};
    xvt_app_create(1, argv, 0, StackingTask, &cfg);
    EXPECT_EQ(gStacking, (std::vector<std::string>{"task down", "b down", "a down", "a down", "task down", "a down"}));
}

// A real drag from one window to another: the button goes down on the first, whose handler
// starts the drag loop; the pointer moves to the second and the button comes up there.
struct DragTarget : IDropTarget {
    std::vector<std::string> calls;
    HRESULT QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override { Note("enter"); *e = DROPEFFECT_COPY; return S_OK; }
    HRESULT DragOver(DWORD, POINTL, DWORD* e) override { Note("over"); *e = DROPEFFECT_COPY; return S_OK; }
    HRESULT DragLeave() override { Note("leave"); return S_OK; }
    HRESULT Drop(IDataObject* d, DWORD, POINTL, DWORD* e) override
    {
        FORMATETC f{static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Scenograph 1.0")), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        Note(d->QueryGetData(&f) == S_OK ? "drop own" : "drop foreign");
        *e = DROPEFFECT_COPY;
        return S_OK;
    }
    void Note(const char* c) { if (calls.empty() || calls.back() != c) calls.push_back(c); }
};

struct DragSource : IDropSource {
    HRESULT QueryInterface(REFIID, void** out) override { *out = nullptr; return E_NOINTERFACE; }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        return escape ? DRAGDROP_S_CANCEL : (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

HRESULT gDragResult = E_FAIL;
DWORD gDragEffect = 0;

long DragStarter(WINDOW w, EVENT* ev)
{
    if (ev->type != E_MOUSE_DOWN || gDragResult != E_FAIL)
        return Handler(w, ev);
    IDataObject* d = nullptr;
    if (CoCreateInstance(CLSID_TessalyDataObject, nullptr, 5, IID_IDataObject, reinterpret_cast<void**>(&d)) != S_OK)
        return 0;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, 20);
    FORMATETC f{static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Scenograph 1.0")), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = h;
    d->SetData(&f, &m, TRUE);
    DragSource source;
    gDragResult = DoDragDrop(d, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &gDragEffect);
    d->Release();
    return 0;
}

TEST_F(DesktopTest, ADragCarriesTheProgramsDataToAnotherWindow)
{
    RCT ra{100, 100, 250, 300};
    WINDOW from = xvt_win_create(W_DOC, &ra, "from", 0, NULL_WIN, WSF_SIZE | WSF_CLOSE, EM_ALL, DragStarter, 0);
    WINDOW to = Make("to", 500, 100);
    DragTarget target;
    ASSERT_EQ(RegisterDragDrop(xvt_vobj_get_attr(to, ATTR_NATIVE_WINDOW), &target), S_OK);
    // The target lives on this stack: it is revoked however the test ends, or a late drop of a slow
    // drag would reach it after the test.
    struct Revoke {
        WINDOW w;
        ~Revoke() { RevokeDragDrop(xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW)); }
    } revoke{to};
    ASSERT_TRUE(WaitShown(xvt_native_widget(from)));
    PNT a{40, 40}, b{60, 80};
    WINDOW screen = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW));
    xvt_vobj_translate_points(from, screen, &a, 1);
    xvt_vobj_translate_points(to, screen, &b, 1);
    auto at = [](PNT p) { return std::to_string(p.h) + " " + std::to_string(p.v); };
    // The hand's moves, each once this program has handled the one before (the later ones inside
    // the drag's own loop).
    EXPECT_TRUE(StepInput({{"mousemove --sync " + at(a) + " mousedown 1", {}},
                           {"mousemove " + std::to_string(a.h + 30) + " " + std::to_string(a.v + 10), {}},
                           {"mousemove " + at(b), {}},
                           {"mousemove " + std::to_string(b.h + 5) + " " + std::to_string(b.v + 5), {}},
                           {"mouseup 1", {}}},
                          [] { return gDragResult != E_FAIL; }));
    EXPECT_EQ(gDragResult, DRAGDROP_S_DROP);
    EXPECT_EQ(gDragEffect, DROPEFFECT_COPY);
    ASSERT_FALSE(target.calls.empty());
    EXPECT_EQ(target.calls.front(), "enter");
    EXPECT_EQ(target.calls.back(), "drop own");
}

}  // namespace
