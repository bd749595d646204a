// Event delivery: creation, destruction, order, masks, pointer trapping, timers, keys.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QPixmap>
#include <QPixmapCache>

#include "xvt/xvt_native.h"

#include "XvtFixture.h"

// Drives the toolkit through its C interface with real windows and simulated input, then checks
// the events it hands back. Windows made here use Recorder as their handler, which appends events
// to the shared Log() and lets a test react at once through OnEvent(). A test typically pumps with
// Settle(), clears the log so that creation traffic does not count, acts, and then asks CountOf,
// TypesFor or the log itself what arrived. Order matters throughout: some events come inside the
// call that causes them, while others wait for the event loop. Later tests check what Qt itself
// shows or receives, such as cursors, drops, clipboard changes and keys.
TEST_F(XvtTest, CreateArrivesBeforeCreateReturnsAndDestroyOnDestroy) {
  WINDOW seenInCreate = NULL_WIN;
  OnEvent() = [&](WINDOW w, EVENT* ev) {
    if (ev->type == E_CREATE) seenInCreate = w;
    return 0L;
  };
  WINDOW w = MakeWindow();
  ASSERT_NE(w, NULL_WIN);
  // The local was filled in by the handler while MakeWindow() was still running, so equality
  // proves both that creation is reported synchronously and that the event already carries the
  // final handle.
  EXPECT_EQ(seenInCreate, w);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().front().ev.type, E_CREATE);
  EXPECT_TRUE(xvt_vobj_is_valid(w));
  xvt_vobj_destroy(w);
  EXPECT_FALSE(xvt_vobj_is_valid(w));
  EXPECT_EQ(CountOf(w, E_DESTROY), 1);
  EXPECT_EQ(Log().back().ev.type, E_DESTROY);
  // Nothing reaches a destroyed window, and its handle stays invalid.
  xvt_test::Settle();
  // Both calls name a dead handle and have to be ignored. The last log entry is still the destroy
  // event afterwards, so no update was produced for it.
  xvt_dwin_invalidate_rect(w, nullptr);
  xvt_dwin_update(w);
  EXPECT_EQ(Log().back().ev.type, E_DESTROY);
}

// Cursor ids show as cursors of their kind; the pairs that tools tell apart look different.
TEST_F(XvtTest, CursorIdsShowDistinctShapes) {
  WINDOW w = MakeWindow();
  QWidget* top = xvt_native_widget(w);
  ASSERT_NE(top, nullptr);
  // Sets the cursor, then reads back what Qt would show. The cursor may sit on an inner widget
  // rather than on the top one, so the first child with a cursor of its own wins and the top
  // widget is the fallback.
  auto shown = [&](CURSOR id) {
    xvt_win_set_cursor(w, id);
    for (QWidget* child : top->findChildren<QWidget*>())
      if (child->testAttribute(Qt::WA_SetCursor)) return child->cursor();
    return top->cursor();
  };
  // Bitmap cursors all share the shape Qt::BitmapCursor, so shape alone cannot tell two of them
  // apart; for those the pixmaps are compared as images.
  auto same = [](const QCursor& a, const QCursor& b) {
    return a.shape() == b.shape() && (a.shape() != Qt::BitmapCursor || a.pixmap().toImage() == b.pixmap().toImage());
  };
  EXPECT_EQ(shown(0).shape(), Qt::ArrowCursor);
  EXPECT_EQ(shown(206).shape(), Qt::SizeAllCursor);
  EXPECT_EQ(shown(15000).shape(), Qt::OpenHandCursor);
  const struct {
    CURSOR a, b;
  } pairs[] = {{226, 227}, {234, 235}, {206, 207}, {207, 208}, {15002, 15003}, {15002, 226}};
  for (const auto& p : pairs) EXPECT_FALSE(same(shown(p.a), shown(p.b))) << p.a << " " << p.b;
  // The counter-check to the pairs above: 208 and 209 are expected to look alike, which also shows
  // that same() can answer true for two different ids.
  EXPECT_TRUE(same(shown(208), shown(209)));
}

TEST_F(XvtTest, FirstUpdateFollowsCreation) {
  WINDOW w = MakeWindow(120, 80);
  xvt_test::Settle();
  // At least two entries are required before indexing. The update must come directly after the
  // creation, with nothing between them.
  auto t = TypesFor(w);
  ASSERT_GE(t.size(), 2u);
  EXPECT_EQ(t[0], E_CREATE);
  EXPECT_EQ(t[1], E_UPDATE);
  for (auto& s : Log())
    if (s.ev.type == E_UPDATE) {
      // The first update covers the whole client area: a 120 by 80 window reports right 120 and
      // bottom 80.
      EXPECT_EQ(s.ev.v.update.rct.right, 120);
      EXPECT_EQ(s.ev.v.update.rct.bottom, 80);
    }
}

TEST_F(XvtTest, DestroyInsideOwnHandlerIsSafe) {
  WINDOW w = MakeWindow();
  RCT r = Rect(5, 5, 60, 30);
  WINDOW btn = xvt_ctl_create(WC_PUSHBUTTON, &r, "Close", w, 0, 0, 7);
  ASSERT_NE(btn, NULL_WIN);
  OnEvent() = [&](WINDOW win, EVENT* ev) {
    // One handler serves both halves of the test: the button click arrives as E_CONTROL, the press
    // in the second window as E_MOUSE_DOWN. Either way the window goes away while its own event is
    // still being handled, and the toolkit must not touch it after the handler returns.
    if (ev->type == E_CONTROL || ev->type == E_MOUSE_DOWN) {
      xvt_vobj_destroy(win);
      xvt_dwin_invalidate_rect(win, nullptr);  // harmless on a destroyed window
    }
    return 0L;
  };
  // The click destroys the parent, and with it the button whose click is still in progress. Both
  // handles must be invalid afterwards, yet the parent hears E_DESTROY only once.
  xvt_test::Click(btn);
  EXPECT_FALSE(xvt_vobj_is_valid(w));
  EXPECT_FALSE(xvt_vobj_is_valid(btn));
  EXPECT_EQ(CountOf(w, E_DESTROY), 1);
  xvt_test::Settle();

  WINDOW w2 = MakeWindow();
  xvt_test::MouseDown(w2, 10, 10);
  EXPECT_FALSE(xvt_vobj_is_valid(w2));
  // The release belongs to a window that its press already destroyed. It must vanish without
  // reaching the handler, which the zero count of E_MOUSE_UP confirms.
  xvt_test::MouseUp(w2, 10, 10);
  xvt_test::Settle();
  EXPECT_EQ(CountOf(w2, E_MOUSE_UP), 0);
  EXPECT_EQ(CountOf(w2, E_DESTROY), 1);
}

TEST_F(XvtTest, ChildrenAreDestroyedWithTheirParent) {
  WINDOW top = MakeWindow();
  RCT r = Rect(10, 10, 80, 60);
  WINDOW child = xvt_win_create(W_DOC, &r, "", 0, top, 0, EM_ALL, Recorder, 0);
  ASSERT_NE(child, NULL_WIN);
  EXPECT_EQ(xvt_vobj_get_parent(child), top);
  TXEDIT tx = xvt_tx_create(child, &r, 0, nullptr, 0, 100);
  ASSERT_NE(tx, NULL_TXEDIT);
  // The text edit was created without a handler argument, so Recorder is attached here; its
  // E_DESTROY could not be counted otherwise.
  xvt_win_set_handler(tx, Recorder);
  xvt_vobj_destroy(top);
  EXPECT_FALSE(xvt_vobj_is_valid(child));
  EXPECT_FALSE(xvt_vobj_is_valid(tx));
  EXPECT_EQ(CountOf(top, E_DESTROY), 1);
  EXPECT_EQ(CountOf(child, E_DESTROY), 1);
  EXPECT_EQ(CountOf(tx, E_DESTROY), 1);
  // The parent hears first, then its children.
  std::vector<WINDOW> order;
  for (auto& s : Log())
    if (s.ev.type == E_DESTROY) order.push_back(s.win);
  // The tree is three levels deep, top holding child and child holding tx, so this fixes the order
  // from the outermost window inwards.
  EXPECT_EQ(order, (std::vector<WINDOW>{top, child, tx}));
}

// One event mask together with the kinds of event expected to pass it. The flags are compared with
// "exactly one arrived", so a duplicate fails a case that expects true.
struct MaskCase {
  EVENT_MASK mask;
  bool mouse;
  bool key;
  bool update;
  bool command;
};
// Googletest finds this by overload and uses it to name the case in its messages, instead of
// dumping the bytes of the struct.
inline void PrintTo(const MaskCase& c, std::ostream* os) { *os << "mask " << c.mask; }

class MaskTest : public XvtTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskTest, MaskedEventsAreDroppedAndUpdatesWait) {
  const MaskCase& c = GetParam();
  WINDOW w = MakeWindow();
  // Each array holds one item followed by a zeroed entry. The menu call receives no count, so the
  // end of each list has to be found in the data.
  MENU_ITEM items[2] = {};
  MENU_ITEM top[2] = {};
  char title[] = "File", open[] = "Open";
  items[0].tag = 501;
  items[0].text = open;
  items[0].enabled = 1;
  top[0].tag = 500;
  top[0].text = title;
  top[0].enabled = 1;
  top[0].child = items;
  xvt_menu_set_tree(w, top);
  // The window's first update must be delivered and cleared away before the mask changes, or it
  // would be counted together with the update requested below.
  xvt_test::Settle();
  Log().clear();
  xvt_win_set_event_mask(w, c.mask);
  EXPECT_EQ(xvt_win_get_event_mask(w), c.mask);
  // One event of each kind is provoked under the mask: press and release, a key, a menu choice and
  // an invalidation. The updates need the Settle() that follows, so the counts are read only after
  // it.
  xvt_test::MouseDown(w, 5, 5);
  xvt_test::MouseUp(w, 5, 5);
  xvt_test::Key(w, Qt::Key_Escape, "\x1b");
  xvt_test::ChooseMenuItem(w, 501);
  xvt_dwin_invalidate_rect(w, nullptr);
  xvt_test::Settle();
  EXPECT_EQ(CountOf(w, E_MOUSE_DOWN) == 1, c.mouse);
  EXPECT_EQ(CountOf(w, E_CHAR) == 1, c.key);
  EXPECT_EQ(CountOf(w, E_COMMAND) == 1, c.command);
  EXPECT_EQ(CountOf(w, E_UPDATE) == 1, c.update);
  // Restoring the mask delivers the update that waited; dropped input stays dropped.
  xvt_win_set_event_mask(w, EM_ALL);
  xvt_test::Settle();
  EXPECT_EQ(CountOf(w, E_UPDATE), 1);
  EXPECT_EQ(CountOf(w, E_MOUSE_DOWN) == 1, c.mouse);
}

// The masks are bit sets: -17 is ~0x10, so it clears just the bit that the next case sets alone.
// The last mask clears the bits of 0xE3E0, which do not include 0x10, so updates still pass while
// mouse and menu events are dropped.
INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTest,
    ::testing::Values(MaskCase{EM_ALL, true, true, true, true},
                      MaskCase{-17, true, true, false, true},          // all but updates
                      MaskCase{0x10, false, false, true, false},       // updates only
                      MaskCase{~0xE3E0L, false, true, true, false}));  // long operation

TEST_F(XvtTest, TrappedPointerGetsMovesOutsideItsWindow) {
  WINDOW a = MakeWindow(100, 100);
  RCT r = Rect(300, 60, 400, 160);
  WINDOW b = xvt_win_create(W_DOC, &r, "b", 0, NULL_WIN, 0, EM_ALL, Recorder, 0);
  xvt_test::Settle();
  Log().clear();
  // While a traps the pointer, a move over b is reported to a in a's own coordinates. a's client
  // area starts at 40,60 on the screen and b's at 300,60, so the point 10,20 in b becomes 10 + 260
  // = 270 across and stays 20 down.
  xvt_win_trap_pointer(a);
  xvt_test::MouseMove(b, 10, 20);
  EXPECT_EQ(CountOf(b, E_MOUSE_MOVE), 0);
  ASSERT_EQ(CountOf(a, E_MOUSE_MOVE), 1);
  const EVENT& ev = Log().back().ev;
  // b's client origin is 260 pixels right of a's.
  EXPECT_EQ(ev.v.mouse.where.h, 270);
  EXPECT_EQ(ev.v.mouse.where.v, 20);
  // After the release the same move goes to the window under the pointer again, which shows that
  // the trap leaves nothing behind.
  xvt_win_release_pointer();
  xvt_test::MouseMove(b, 10, 20);
  EXPECT_EQ(CountOf(b, E_MOUSE_MOVE), 1);
}

TEST_F(XvtTest, MouseEventsCarryPointButtonAndModifiers) {
  WINDOW w = MakeWindow();
  xvt_test::Settle();
  Log().clear();
  xvt_test::MouseDown(w, 12, 34, 0, true, false);
  xvt_test::MouseUp(w, 13, 35, 1, false, true);
  xvt_test::MouseDouble(w, 14, 36);
  auto t = TypesFor(w);
  // The exact list is compared, so an extra move or a second press caused by the double click
  // would fail here, and the indexes used below are known to exist.
  ASSERT_EQ(t, (std::vector<EVENT_TYPE>{E_MOUSE_DOWN, E_MOUSE_UP, E_MOUSE_DBL}));
  EXPECT_EQ(Log()[0].ev.v.mouse.where.h, 12);
  EXPECT_EQ(Log()[0].ev.v.mouse.where.v, 34);
  EXPECT_EQ(Log()[0].ev.v.mouse.shift, TRUE);
  EXPECT_EQ(Log()[0].ev.v.mouse.button, 0);
  EXPECT_EQ(Log()[1].ev.v.mouse.button, 1);
  EXPECT_EQ(Log()[1].ev.v.mouse.control, TRUE);
}

// A Qt key with its text and modifiers, and the code the handler should see. virt tells codes for
// keys without a character, such as arrows, from plain characters.
struct KeyCase {
  int qt;
  const char* text;
  bool shift, control;
  unsigned ch;
  bool virt;
};
inline void PrintTo(const KeyCase& c, std::ostream* os) { *os << "key " << c.qt << (c.shift ? " shift" : "") << (c.control ? " control" : ""); }

class KeyTest : public XvtTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, KeysArriveWithToolkitCodes) {
  const KeyCase& c = GetParam();
  WINDOW w = MakeWindow();
  Log().clear();
  // One simulated key must give exactly one E_CHAR; the check before Log().back() guards against
  // reading an unrelated or absent entry.
  xvt_test::Key(w, c.qt, c.text, c.shift, c.control);
  ASSERT_EQ(CountOf(w, E_CHAR), 1);
  const EVENT& ev = Log().back().ev;
  EXPECT_EQ(ev.v.chr.ch, c.ch);
  EXPECT_EQ(ev.v.chr.virtual_key != 0, c.virt);
  EXPECT_EQ(ev.v.chr.shift != 0, c.shift);
  EXPECT_EQ(ev.v.chr.control != 0, c.control);
}

// Codes depend on the modifiers as well as the key. With control, S carries the control character
// \x13 as text but must arrive as 's', while Home changes from 307 to 309 and Left from 304 to
// 313. The UTF-8 pair c3 a9 becomes the single code 0xE9. Function keys run on from 331, so F15 is
// 331 + 14 = 345.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    ::testing::Values(KeyCase{Qt::Key_A, "a", false, false, 'a', false},
                      KeyCase{Qt::Key_A, "A", true, false, 'A', false},
                      KeyCase{Qt::Key_S, "\x13", false, true, 's', false},
                      KeyCase{Qt::Key_Eacute, "\xc3\xa9", false, false, 0xE9, false},
                      KeyCase{Qt::Key_Return, "\r", false, false, 13, false},
                      KeyCase{Qt::Key_Backspace, "\b", false, false, 8, false},
                      KeyCase{Qt::Key_Tab, "\t", false, false, 9, false},
                      KeyCase{Qt::Key_Escape, "\x1b", false, false, 27, false},
                      KeyCase{Qt::Key_Delete, "", false, false, 127, false},
                      KeyCase{Qt::Key_Up, "", false, false, 301, true},
                      KeyCase{Qt::Key_Down, "", false, false, 302, true},
                      KeyCase{Qt::Key_Right, "", false, false, 303, true},
                      KeyCase{Qt::Key_Left, "", false, false, 304, true},
                      KeyCase{Qt::Key_PageUp, "", false, false, 305, true},
                      KeyCase{Qt::Key_PageDown, "", false, false, 306, true},
                      KeyCase{Qt::Key_Home, "", false, false, 307, true},
                      KeyCase{Qt::Key_End, "", false, false, 308, true},
                      KeyCase{Qt::Key_Home, "", false, true, 309, true},
                      KeyCase{Qt::Key_End, "", false, true, 310, true},
                      KeyCase{Qt::Key_Insert, "", false, false, 312, true},
                      KeyCase{Qt::Key_Left, "", false, true, 313, true},
                      KeyCase{Qt::Key_Right, "", false, true, 314, true},
                      KeyCase{Qt::Key_Backtab, "", true, false, 315, true},
                      KeyCase{Qt::Key_F1, "", false, false, 331, true},
                      KeyCase{Qt::Key_F15, "", false, false, 345, true},
                      KeyCase{Qt::Key_F16, "", false, false, 346, true}));

// A loop that polls an idle toolkit sleeps in it instead of spinning.
TEST_F(XvtTest, AnIdlePollingLoopSleepsBetweenTurns) {
  MakeWindow();
  xvt_test::Settle();
  // Each idle turn waits for events (up to 10 ms) and comes back while nothing happens: thirty
  // turns end, and take longer than thirty turns that did not wait (a busy machine only adds).
  QElapsedTimer t;
  t.start();
  for (int turn = 0; turn < 30; ++turn) xvt_app_process_pending_events();
  // Thirty full waits would take about 300 ms. The limit is only 100 so that turns cut short by
  // stray events do not fail the test, while a loop that spins would end far sooner.
  EXPECT_GT(t.elapsed(), 100) << "each idle turn waits for events, up to 10 ms";
}

// A sleep that only an event ends empties Qt's pixmap cache first: while the cache holds anything
// its flush timer wakes the program every 10 to 30 seconds, and an idle program must not wake.
TEST_F(XvtTest, ASleepUntilAnEventEmptiesQtsPixmapCache) {
  WINDOW w = MakeWindow();
  xvt_test::Settle();
  QPixmap piece(8, 8);
  piece.fill(Qt::red);
  const QString key = QStringLiteral("tessaly-idle-piece");
  ASSERT_TRUE(QPixmapCache::insert(key, piece));
  QPixmap found;
  // A turn that does not sleep keeps it.
  xvt_app_wait_events_for(0);
  EXPECT_TRUE(QPixmapCache::find(key, &found));
  Log().clear();
  EVENT ev{};
  ev.type = E_USER;
  ev.v.user.id = 4242;
  // The event is queued before the wait starts, so the endless wait below has something to end it
  // and the test cannot hang.
  xvt_win_post_event(w, &ev);
  xvt_app_wait_events_for(-1);  // the posted event ends the sleep
  EXPECT_EQ(CountOf(w, E_USER), 1);
  EXPECT_FALSE(QPixmapCache::find(key, &found));
  // The first sleep emptied the cache, so the pixmap goes in again before the same check is made
  // for xvt_app_wait_events(). The log keeps running, which is why the second count of E_USER is
  // 2.
  ASSERT_TRUE(QPixmapCache::insert(key, piece));
  xvt_win_post_event(w, &ev);
  xvt_app_wait_events();
  EXPECT_EQ(CountOf(w, E_USER), 2);
  EXPECT_FALSE(QPixmapCache::find(key, &found));
}

// Runs the event loop until done() holds, however slow a busy machine makes the timers (at most a
// minute); whether it came.
template <class Done>
bool PumpUntil(Done done) {
  // The limit is in milliseconds. Callers assert the result, so a condition that never holds ends
  // the test instead of blocking it.
  return xvt_test::PumpUntil(done, 60000);
}

TEST_F(XvtTest, TimersFireInOrderUntilDestroyed) {
  WINDOW w = MakeWindow();
  // Taken before the timers exist, so a measured delay can only come out longer than the true one;
  // the lower bounds below stay valid however long creation takes.
  const unsigned long t0 = xvt_timer_get_ticks();
  long fast = xvt_timer_create(w, 15);
  long slow = xvt_timer_create(w, 40);
  ASSERT_GT(fast, 0);
  ASSERT_GT(slow, 0);
  EXPECT_NE(fast, slow);
  // An interval of 0 and a missing window are both refused with -1, which is why valid ids are
  // checked to be above 0.
  EXPECT_EQ(xvt_timer_create(w, 0), -1);
  EXPECT_EQ(xvt_timer_create(NULL_WIN, 10), -1);
  // Counts the logged ticks of one timer. The id has to be compared because several timers can
  // share a window and all arrive as E_TIMER.
  auto fired = [](long id) {
    return std::count_if(Log().begin(), Log().end(),
                         [&](const Seen& s) { return s.ev.type == E_TIMER && s.ev.v.timer.id == id; });
  };
  // The ticks when each timer first fires.
  unsigned long firstFast = 0, firstSlow = 0;
  OnEvent() = [&](WINDOW, EVENT* ev) {
    if (ev->type == E_TIMER) {
      unsigned long& first = ev->v.timer.id == fast ? firstFast : firstSlow;
      if (!first) first = xvt_timer_get_ticks();
    }
    return 0L;
  };
  ASSERT_TRUE(PumpUntil([&] { return fired(slow) >= 1 && fired(fast) >= 3; }));
  // The first ticks are known now. Without the handler later timer events go to the log alone, and
  // the two values stay as measured.
  OnEvent() = nullptr;
  std::vector<long> ids;
  for (auto& s : Log())
    if (s.ev.type == E_TIMER) ids.push_back(s.ev.v.timer.id);
  EXPECT_EQ(ids[0], fast);  // the shorter interval comes first
  EXPECT_GE(firstFast - t0, 15u);
  EXPECT_GE(firstSlow - t0, 40u);
  // Neither fires more often than its interval allows.
  const unsigned long elapsed = xvt_timer_get_ticks() - t0;
  // The most a timer can fire is once per full interval, plus one for rounding: after 100 ms the
  // fast one may have fired at most 100 / 15 = 6, plus 1, so 7 times.
  EXPECT_LE(fired(fast), long(elapsed / 15) + 1);
  EXPECT_LE(fired(slow), long(elapsed / 40) + 1);

  // A destroyed timer stays silent while the other goes on.
  xvt_timer_destroy(fast);
  Log().clear();
  // Waiting for two ticks of the surviving timer gives the destroyed one ample time to show
  // itself; a fixed sleep would prove less on a slow machine.
  ASSERT_TRUE(PumpUntil([&] { return fired(slow) >= 2; }));
  EXPECT_EQ(fired(fast), 0);

  // A window's timers end with it: another window's timer fires twice, the destroyed one's not.
  xvt_vobj_destroy(w);
  Log().clear();
  WINDOW other = MakeWindow();
  long beat = xvt_timer_create(other, 40);
  ASSERT_GT(beat, 0);
  ASSERT_TRUE(PumpUntil([&] { return fired(beat) >= 2; }));
  EXPECT_EQ(CountOf(w, E_TIMER), 0);
  EXPECT_EQ(fired(slow), 0);
}

TEST_F(XvtTest, PostedUserEventsArriveFromTheLoopInOrder) {
  WINDOW w = MakeWindow();
  xvt_test::Settle();
  Log().clear();
  for (long id : {777L, 778L, 10000L}) {
    EVENT ev{};
    ev.type = E_USER;
    ev.v.user.id = id;
    ev.v.user.data = id * 2;
    // ev ends with each turn of this loop, before anything is delivered, so the queued event must
    // keep its own contents. The data field, twice the id, shows that id and data stay together:
    // 777 arrives with 1554.
    xvt_win_post_event(w, &ev);
  }
  // Posting only queues. The handler must not run until the loop is pumped by the next call.
  EXPECT_EQ(CountOf(w, E_USER), 0);
  xvt_app_process_pending_events();
  std::vector<long> ids;
  for (auto& s : Log())
    if (s.ev.type == E_USER) {
      ids.push_back(s.ev.v.user.id);
      EXPECT_EQ(s.ev.v.user.data, s.ev.v.user.id * 2);
    }
  EXPECT_EQ(ids, (std::vector<long>{777, 778, 10000}));
}

TEST_F(XvtTest, HandlerCanBeReplacedAndChained) {
  WINDOW w = MakeWindow();
  // The replacement handler has to be a plain function pointer, so its lambda cannot capture and
  // reaches its state through statics. The counter is reset by hand because a static outlives one
  // run of the test.
  static EVENT_HANDLER previous;
  static int chained;
  chained = 0;
  previous = xvt_win_get_handler(w);
  EXPECT_EQ(previous, &Recorder);
  xvt_win_set_handler(w, [](WINDOW win, EVENT* ev) -> long {
    ++chained;
    return previous(win, ev);
  });
  xvt_test::MouseDown(w, 1, 1);
  EXPECT_EQ(chained, 1);
  EXPECT_EQ(CountOf(w, E_MOUSE_DOWN), 1);
}

TEST_F(XvtTest, GeometryTranslationAndMove) {
  WINDOW w = MakeWindow(200, 150);
  RCT c;
  xvt_vobj_get_client_rect(w, &c);
  EXPECT_EQ(c.left, 0);
  EXPECT_EQ(c.top, 0);
  EXPECT_EQ(c.right, 200);
  EXPECT_EQ(c.bottom, 150);
  RCT o;
  xvt_vobj_get_outer_rect(w, &o);
  // The outer rectangle is the frame as the screen shows it, round the client area.
  QRect frame = xvt_native_widget(w)->frameGeometry();
  // The toolkit's right and bottom edges lie just outside the rectangle, whereas a QRect built
  // from two points includes both. Taking 1 from each makes the two comparable.
  EXPECT_EQ(QRect(QPoint(o.left, o.top), QPoint(o.right - 1, o.bottom - 1)), frame);
  EXPECT_TRUE(frame.contains(QRect(40, 60, 200, 150)));
  WINDOW screen = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW));
  EXPECT_EQ(xvt_vobj_get_parent(w), screen);
  PNT p = Pt(5, 7);
  // The client area starts at 40,60 on the screen, so 5,7 becomes 45,67. Translating back must
  // restore the point exactly.
  xvt_vobj_translate_points(w, screen, &p, 1);
  EXPECT_EQ(p.h, 45);
  EXPECT_EQ(p.v, 67);
  xvt_vobj_translate_points(screen, w, &p, 1);
  EXPECT_EQ(p.h, 5);
  EXPECT_EQ(p.v, 7);

  Log().clear();
  RCT m = Rect(10, 20, 310, 220);
  xvt_vobj_move(w, &m);
  // The size event comes from inside the move call, without pumping, and exactly once. It reports
  // the new client size: 310 - 10 = 300 by 220 - 20 = 200.
  ASSERT_EQ(CountOf(w, E_SIZE), 1);
  EXPECT_EQ(Log().back().ev.v.size.width, 300);
  EXPECT_EQ(Log().back().ev.v.size.height, 200);
  xvt_vobj_get_client_rect(w, &c);
  EXPECT_EQ(c.right, 300);
  // The backing image has to follow the new size at once, and the rectangle given to the move
  // places the client area, not the frame: the client origin lands at 10,20.
  EXPECT_EQ(xvt_test::BackingImage(w).width(), 300);
  p = Pt(0, 0);
  xvt_vobj_translate_points(w, screen, &p, 1);
  EXPECT_EQ(p.h, 10);
  EXPECT_EQ(p.v, 20);
}

TEST_F(XvtTest, WindowStateAttributesAndData) {
  WINDOW w = MakeWindow(100, 100, WSF_SIZE | WSF_CLOSE | 0x800);
  EXPECT_EQ(xvt_vobj_get_type(w), W_DOC);
  EXPECT_EQ(xvt_vobj_get_flags(w), WSF_SIZE | WSF_CLOSE | 0x800);
  xvt_vobj_set_data(w, 4242);
  EXPECT_EQ(xvt_vobj_get_data(w), 4242);
  xvt_vobj_set_visible(w, FALSE);
  EXPECT_FALSE(xvt_vobj_is_visible(w));
  xvt_vobj_set_visible(w, TRUE);
  EXPECT_TRUE(xvt_vobj_is_visible(w));
  xvt_vobj_set_enabled(w, FALSE);
  EXPECT_FALSE(xvt_vobj_is_enabled(w));
  xvt_vobj_set_enabled(w, TRUE);
  // -1 is the answer until a cursor has been set, so callers can tell "none chosen" from a real
  // id.
  EXPECT_EQ(xvt_win_get_cursor(w), -1);
  xvt_win_set_cursor(w, 246);
  EXPECT_EQ(xvt_win_get_cursor(w), 246);
  xvt_win_set_cursor(w, -5);  // negative ids change nothing
  EXPECT_EQ(xvt_win_get_cursor(w), 246);
  EXPECT_EQ(xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW), w);
  xvt_vobj_set_attr(w, ATTR_KEY_NAVIGATOR, TRUE);
  EXPECT_EQ(xvt_vobj_get_attr(w, ATTR_KEY_NAVIGATOR), TRUE);
  // NULL_WIN addresses the attributes of the toolkit as a whole rather than of one window.
  EXPECT_GT(xvt_vobj_get_attr(NULL_WIN, ATTR_HSCROLL_HEIGHT), 0);
  EXPECT_GT(xvt_vobj_get_attr(NULL_WIN, ATTR_VSCROLL_WIDTH), 0);
  EXPECT_GT(xvt_vobj_get_attr(NULL_WIN, ATTR_RADIO_SIZE), 0);
  EXPECT_GT(xvt_vobj_get_attr(NULL_WIN, ATTR_LIST_ROW_HEIGHT), 0);
  EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_DISPLAY_TYPE), DISPLAY_DIRECT_COLOR);
  xvt_vobj_set_attr(NULL_WIN, ATTR_MODAL_MODE, 1);
  EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_MODAL_MODE), 1);
  xvt_scr_set_focus_vobj(w);
  EXPECT_EQ(xvt_scr_get_focus_vobj(), w);
  EXPECT_EQ(xvt_scr_get_focus_topwin(), w);
}

TEST_F(XvtTest, CreationHookMakesAFixedFrame) {
  // The hook is a function pointer passed through a long, so it cannot capture; the static counter
  // is how it reports back.
  static int calls;
  calls = 0;
  XVT_CREATE_HOOK hook = [](unsigned long* ex, const char**, const char**, unsigned long* style,
                            int*, int*, int*, int*) {
    ++calls;
    *ex |= 0x1;
    *style |= 0x40000A;
  };
  xvt_vobj_set_attr(NULL_WIN, ATTR_CREATE_HOOK_ON, 1);
  // The hook runs only while its switch is on. The modal window raises the count to 1, and the
  // plain window made after switching it off leaves it there.
  xvt_vobj_set_attr(NULL_WIN, ATTR_CREATE_HOOK, reinterpret_cast<long>(hook));
  WINDOW w = MakeWindow(120, 90, WSF_SIZE, NULL_WIN, W_MODAL);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(xvt_vobj_get_flags(w) & WSF_MODAL, WSF_MODAL);
  xvt_vobj_set_attr(NULL_WIN, ATTR_CREATE_HOOK_ON, 0);
  MakeWindow();
  EXPECT_EQ(calls, 1);
}

TEST_F(XvtTest, ModalLoopRunsUntilTheWindowIsDestroyed) {
  WINDOW w = MakeWindow(100, 80, 0, NULL_WIN, W_MODAL);
  long t = xvt_timer_create(w, 10);
  int ticks = 0;
  OnEvent() = [&](WINDOW win, EVENT* ev) {
    // Only the destruction ends xvt_win_process_modal(), so the handler does it on the third tick.
    // The count stays exactly 3 because the timer ends with its window.
    if (ev->type == E_TIMER && ++ticks == 3) xvt_vobj_destroy(win);
    return 0L;
  };
  xvt_win_process_modal(w);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(xvt_vobj_is_valid(w));
  // The timer is already gone with its window, so destroying the id late has to be harmless.
  xvt_timer_destroy(t);
}

TEST_F(XvtTest, ActivationArrivesAsFocusEvents) {
  WINDOW a = MakeWindow(100, 80);
  RCT r = Rect(300, 60, 400, 140);
  WINDOW b = xvt_win_create(W_DOC, &r, "b", 0, NULL_WIN, 0, EM_ALL, Recorder, 0);
  // a must hold the focus first; otherwise moving it to b would give no loss to observe.
  xvt_scr_set_focus_vobj(a);
  xvt_test::Settle();
  Log().clear();
  xvt_scr_set_focus_vobj(b);
  xvt_test::Settle();
  EXPECT_EQ(xvt_scr_get_focus_topwin(), b);
  bool aLost = false, bGained = false;
  // Only the presence of the loss and the gain is checked, so their order and any further focus
  // events do not matter.
  for (auto& s : Log()) {
    if (s.win == a && s.ev.type == E_FOCUS && !s.ev.v.active.active) aLost = true;
    if (s.win == b && s.ev.type == E_FOCUS && s.ev.v.active.active) bGained = true;
  }
  EXPECT_TRUE(aLost);
  EXPECT_TRUE(bGained);
}

TEST_F(XvtTest, ResizeHandlerMayDestroyTheWindow) {
  WINDOW w = MakeWindow(100, 80);
  OnEvent() = [](WINDOW win, EVENT* ev) {
    if (ev->type == E_SIZE) xvt_vobj_destroy(win);
    return 0L;
  };
  RCT r = Rect(0, 0, 150, 120);
  // The handler runs inside this call and destroys the window being moved, so the move must cope
  // with the window being gone when the handler returns.
  xvt_vobj_move(w, &r);
  EXPECT_FALSE(xvt_vobj_is_valid(w));
  EXPECT_EQ(CountOf(w, E_DESTROY), 1);
}

TEST_F(XvtTest, NativeMessagesReachTheHook) {
  struct Msg {
    WINDOW w;
    unsigned msg;
    unsigned long first;
    long second;
  };
  static std::vector<Msg> msgs;
  msgs.clear();
  XVT_NATIVE_HOOK hook = [](WINDOW w, unsigned m, unsigned long a, long b) -> long {
    msgs.push_back({w, m, a, b});
    return 1;
  };
  xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, reinterpret_cast<long>(hook));
  WINDOW w = MakeWindow();
  long native = xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW);
  EXPECT_EQ(xvt_native_window(native), w);
  EXPECT_NE(xvt_native_widget(w), nullptr);
  // A sent message runs the hook before returning and passes back its answer, 1. The posted one
  // waits for the loop, so only one entry exists until Settle().
  EXPECT_EQ(xvt_native_send(native, XVT_WM_USER + 1, 1, 42), 1);
  xvt_native_post(native, XVT_WM_USER, 0, 0);
  ASSERT_EQ(msgs.size(), 1u);
  xvt_test::Settle();
  // The platform may add activation or pointer messages of its own while pumping.
  std::erase_if(msgs, [](const Msg& m) { return m.msg < static_cast<unsigned>(XVT_WM_USER); });
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].msg, XVT_WM_USER + 1u);
  EXPECT_EQ(msgs[0].second, 42);
  EXPECT_EQ(msgs[1].msg, static_cast<unsigned>(XVT_WM_USER));
  msgs.clear();
  xvt_test::Key(w, Qt::Key_A, "a");
  ASSERT_GE(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].msg, static_cast<unsigned>(XVT_WM_KEYDOWN));
  EXPECT_EQ(msgs[1].msg, static_cast<unsigned>(XVT_WM_KEYUP));
  xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, 0);
  // With no hook installed a sent message is answered with 0, and a handle that belongs to no
  // window maps to NULL_WIN.
  EXPECT_EQ(xvt_native_send(native, XVT_WM_USER, 0, 0), 0);
  EXPECT_EQ(xvt_native_window(12345678), NULL_WIN);
}

// Files dragged from the file manager (URIs) reach a window that accepts them as a shell drop.
TEST_F(XvtTest, FilesDroppedFromTheFileManagerReachTheHook) {
  static std::vector<std::string> got;
  static POINT at;
  got.clear();
  XVT_NATIVE_HOOK hook = [](WINDOW, unsigned m, unsigned long a, long) -> long {
    if (m != XVT_WM_DROPFILES) return 1;
    HDROP d = reinterpret_cast<HDROP>(a);
    // The index 0xFFFFFFFF asks for the number of files instead of a name. A null buffer asks for
    // a length, which must match what is then copied, not counting the terminating zero.
    UINT n = DragQueryFileA(d, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      char buf[256];
      EXPECT_EQ(DragQueryFileA(d, i, nullptr, 0), DragQueryFileA(d, i, buf, sizeof buf));
      got.push_back(buf);
    }
    DragQueryPoint(d, &at);
    DragFinish(d);
    return 1;
  };
  xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, reinterpret_cast<long>(hook));
  WINDOW w = MakeWindow();
  DragAcceptFiles(xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW), TRUE);
  QWidget* canvas = nullptr;
  // Drops go to the inner widget that stands for the toolkit window, found by its xvt_id property;
  // the frame widget round it is not the target.
  for (QWidget* c : xvt_native_widget(w)->findChildren<QWidget*>())
    if (c->property("xvt_id").toLongLong() == w) canvas = c;
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->acceptDrops());
  QMimeData data;
  // Only this machine's files, by absolute paths that can be copied out whole.
  data.setUrls({QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl("https://example.com/x.jpg"),
                QUrl::fromLocalFile("/tmp/c.vox"), QUrl("file://localhost/tmp/d.tif"),
                QUrl("file://LocalHost/tmp/e.fpx"), QUrl("file://server/share/f.jpg"),
                QUrl("file:///tmp/g%00.jpg"), QUrl("file:h.jpg"), QUrl("file:////tmp/i.jpg")});
  QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(30, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &drop);
  // Five of the nine addresses survive, in order. The host localhost counts as this machine in
  // either spelling. The web address, the other server, the relative path and the name with an
  // embedded zero, which would end the string early, are left out.
  EXPECT_EQ(got, (std::vector<std::string>{"/tmp/a b.jpg", "/tmp/c.vox", "/tmp/d.tif", "/tmp/e.fpx",
                                            "/tmp/i.jpg"}));
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, 40);
  xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, 0);
}

// The clipboard viewer chain: Qt's clipboard changes reach the front viewer's hook; a window that
// leaves is announced to the front viewer; messages to handles of no window go nowhere.
TEST_F(XvtTest, ClipboardViewerChain) {
  struct Got {
    WINDOW win;
    unsigned message;
    unsigned long first;
    long second;
    bool operator==(const Got&) const = default;
  };
  static std::vector<Got> got;
  got.clear();
  XVT_NATIVE_HOOK hook = [](WINDOW w, unsigned m, unsigned long a, long b) -> long {
    if (m == XVT_WM_DRAWCLIPBOARD || m == XVT_WM_CHANGECBCHAIN) got.push_back({w, m, a, b});
    return 1;
  };
  xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, reinterpret_cast<long>(hook));
  const long a = xvt_vobj_get_attr(MakeWindow(), ATTR_NATIVE_WINDOW);
  const long b = xvt_vobj_get_attr(MakeWindow(), ATTR_NATIVE_WINDOW);
  EXPECT_EQ(SetClipboardViewer(a), 0);
  // Each new viewer goes to the front and is told who was there before: nobody for a, then a for
  // b.
  EXPECT_EQ(SetClipboardViewer(b), a);
  QGuiApplication::clipboard()->setText("one");
  // Only b is told. Passing the message on is up to the viewer, and this hook just records it, so
  // a hears nothing.
  EXPECT_EQ(got, (std::vector<Got>{{WINDOW(b), XVT_WM_DRAWCLIPBOARD, 0, 0}}));
  got.clear();
  EXPECT_TRUE(ChangeClipboardChain(a, 0));
  EXPECT_EQ(got, (std::vector<Got>{{WINDOW(b), XVT_WM_CHANGECBCHAIN, static_cast<unsigned long>(a), 0}}));
  got.clear();
  // With b gone as well the chain is empty, and the next clipboard change must reach no hook.
  EXPECT_TRUE(ChangeClipboardChain(b, 0));
  QGuiApplication::clipboard()->setText("two");
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(SendMessageA(0, XVT_WM_DRAWCLIPBOARD, 0, 0), 0);
  EXPECT_EQ(SendMessageA(987654, XVT_WM_DRAWCLIPBOARD, 0, 0), 0);
  EXPECT_TRUE(got.empty());
  xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, 0);
}

TEST_F(XvtTest, BusyCursorUntilAWindowCursorIsSet) {
  WINDOW w = MakeWindow();
  xvt_scr_set_busy_cursor();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // The busy cursor is an application-wide override in Qt and would hide any window cursor, so
  // setting one has to remove the override.
  xvt_win_set_cursor(w, CURSOR_ARROW);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(xvt_win_get_cursor(w), CURSOR_ARROW);
}

TEST_F(XvtTest, TextLengthsStopAtTheTerminatingZero) {
  WINDOW w = MakeWindow();
  // -1 measures up to the terminating zero. A length of 100 must stop there too, instead of
  // reading past the string, while 2 measures only "ab".
  int whole = xvt_dwin_get_text_width(w, "abc", -1);
  EXPECT_EQ(xvt_dwin_get_text_width(w, "abc", 100), whole);
  EXPECT_LT(xvt_dwin_get_text_width(w, "abc", 2), whole);
}

TEST_F(XvtTest, AKeyHoldLetsADialogShownMeanwhileTakeItsKeys) {
  // Keys reach a window's QWindow first; those of the dialog the held step shows go through.
  QDialog dialog;
  auto* field = new QLineEdit(&dialog);
  dialog.setModal(true);
  dialog.show();
  field->setFocus();
  xvt_native_hold_keys(true);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  // The events are sent to the QWindow, where real keys enter, and not to the field itself. The
  // window handle is asked for only after show(), since a widget has none before its native window
  // exists.
  QCoreApplication::sendEvent(dialog.windowHandle(), &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(dialog.windowHandle(), &release);
  int vk = 0;
  BOOL control = FALSE;
  // Nothing may have been held back: the dialog took the key, so there is no key press to peek at,
  // and the letter shows up in the field.
  EXPECT_FALSE(PeekKeyDown(&vk, &control));
  xvt_native_hold_keys(false);
  EXPECT_EQ(field->text(), "a");
  dialog.hide();
}
