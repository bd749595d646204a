// Windows: creation, the task window's document area, attributes, geometry, visibility, focus,
// the cursor and the screen.
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QKeySequence>
#include <QThread>
#include <QApplication>
#include <QPalette>
#include <QIcon>
#include <QPixmap>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "Resources.h"
#include "xvt/XvtInternal.h"
#include "xvt/xvt_calls.h"

namespace xvt {

namespace {

// Room the subwindow takes round a document's frame: caption and borders.
QMargins SubwindowMargins(QMdiSubWindow* sub) {
  sub->ensurePolished();
  return sub->contentsMargins();
}

// The document area passes input on its empty background to the task window's client area,
// which it covers and lets show through.
class DocAreaFilter : public QObject {
 public:
  explicit DocAreaFilter(Canvas* c) : QObject(c), canvas_(c) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    EVENT_TYPE type;
    switch (e->type()) {
      case QEvent::MouseButtonPress: type = E_MOUSE_DOWN; break;
      case QEvent::MouseButtonRelease: type = E_MOUSE_UP; break;
      case QEvent::MouseMove: type = E_MOUSE_MOVE; break;
      case QEvent::MouseButtonDblClick: type = E_MOUSE_DBL; break;
      default: return false;
    }
    if (type == E_MOUSE_DOWN) canvas_->setFocus(Qt::MouseFocusReason);
    MouseEvent(canvas_, static_cast<QMouseEvent*>(e), type);
    return true;
  }

 private:
  Canvas* canvas_;
};

// A subwindow knows which title-bar button a press is on only from the pointer's last move over
// it; after a modal box, or when it opens under a pointer at rest, it has seen none. The press is
// preceded by a move to its own place, so that a click on the close box closes whatever came before.
class SubwindowPressFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonPress) return false;
    auto* press = static_cast<QMouseEvent*>(e);
    if (press->button() != Qt::LeftButton || press->buttons() != Qt::LeftButton) return false;
    QMouseEvent move(QEvent::MouseMove, press->position(), press->scenePosition(), press->globalPosition(),
                     Qt::NoButton, Qt::NoButton, press->modifiers());
    QCoreApplication::sendEvent(o, &move);
    return false;
  }
};

void SendFocus(QMdiSubWindow* sub, bool active) {
  if (!sub || !sub->widget()) return;
  QVariant v = sub->widget()->property("xvt_frame");
  Win* w = v.isValid() ? Get(static_cast<WINDOW>(v.toLongLong())) : nullptr;
  if (!w) return;
  EVENT ev{};
  ev.type = E_FOCUS;
  ev.v.active.active = active ? TRUE : FALSE;
  Dispatch(w, ev);
}

// The task window's document area, made with its first document.
QMdiArea* DocumentArea(Win* task) {
  if (task->docArea || !task->canvas) return task->docArea;
  auto* area = new QMdiArea(task->canvas);
  area->setFrameShape(QFrame::NoFrame);
  area->setBackground(Qt::NoBrush);
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  area->viewport()->setFocusPolicy(Qt::NoFocus);
  area->setFocusPolicy(Qt::NoFocus);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // When the active document closes, the one active before it comes to the front (not the next one
  // made): the documents stack in the order they were used.
  area->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  area->viewport()->installEventFilter(new DocAreaFilter(task->canvas));
  auto last = std::make_shared<QPointer<QMdiSubWindow>>();
  QObject::connect(area, &QMdiArea::subWindowActivated, area, [last](QMdiSubWindow* now) {
    if (*last == now) return;
    QPointer<QMdiSubWindow> before = *last;
    *last = now;
    SendFocus(before, false);
    SendFocus(now, true);
    // The document brought to the front takes the keys, unless one of its own controls has them.
    QVariant v = now && now->widget() ? now->widget()->property("xvt_frame") : QVariant();
    if (Win* w = v.isValid() ? Get(static_cast<WINDOW>(v.toLongLong())) : nullptr; w && w->canvas && w->menu) {
      S().documentFocus = w->id;
      QWidget* held = now->window()->focusWidget();
      if (!held || !now->isAncestorOf(held)) w->canvas->setFocus(Qt::OtherFocusReason);
    }
  });
  area->setGeometry(task->canvas->rect());
  area->show();
  task->docArea = area;
  return area;
}

}  // namespace

void PlaceFrame(Win* w, const QRect& client) {
  if (!w->frame) return;
  std::shared_ptr<Win> keep = w->shared_from_this();  // E_SIZE may destroy the window
  int menuH = w->menuBar ? w->menuBar->sizeHint().height() : 0;
  int sb = w->frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QSize fs(client.width() + (w->vbar ? sb : 0), client.height() + menuH + (w->hbar ? sb : 0));
  bool fixed = w->frame->minimumSize() == w->frame->maximumSize() && w->frame->minimumSize().width() > 0;
  if (fixed) w->frame->setFixedSize(fs);
  QPoint at = client.topLeft() - QPoint(0, menuH);
  if (w->sub) {
    QMargins m = SubwindowMargins(w->sub);
    QRect outer(at - QPoint(m.left(), m.top()), fs.grownBy(m));
    if (fixed) w->sub->setFixedSize(outer.size());
    w->sub->setGeometry(outer);
  } else {
    w->frame->setGeometry(QRect(ClientOrigin(Get(w->parent)) + at, fs));
  }
  if (w->dead || !w->frame) return;
  w->frame->Layout();
}

}  // namespace xvt

using namespace xvt;

extern "C" {

// ---- attributes ----

long xvt_vobj_get_attr(WINDOW win, long attr) {
  EnsureApp(0, nullptr);
  State& s = S();
  if (win != NULL_WIN) {
    Win* w = Get(win);
    if (!w) return 0;
    if (attr == ATTR_NATIVE_WINDOW) return w->id;
    auto it = w->attrs.find(attr);
    return it == w->attrs.end() ? 0 : it->second;
  }
  switch (attr) {
    case ATTR_BACK_COLOR: return static_cast<long>(COLOR_WHITE);
    case ATTR_TASK_MENU_BAR: return reinterpret_cast<long>(&s.taskMenuBar);
    case ATTR_DISPLAY_TYPE: return DISPLAY_DIRECT_COLOR;
    case ATTR_LIST_FRAME_HEIGHT:
    case ATTR_LIST_ROW_HEIGHT: {
      static int frame = -1, row = -1;
      if (row < 0) {
        QListWidget lw;
        lw.addItem(QStringLiteral("Xg"));
        lw.resize(200, 200);
        row = std::max(1, lw.visualItemRect(lw.item(0)).height());
        frame = 2 * lw.frameWidth();
      }
      return attr == ATTR_LIST_ROW_HEIGHT ? row : frame;
    }
    case ATTR_HSCROLL_HEIGHT:
    case ATTR_VSCROLL_WIDTH: return qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    case ATTR_RADIO_SIZE: return qApp->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth);
    case ATTR_SCREEN_WINDOW: return s.screen;
    case ATTR_TASK_WINDOW: return Get(s.task) ? s.task : NULL_WIN;
    case ATTR_CASCADE_X:
    case ATTR_CASCADE_Y: return 24;
    case ATTR_MODULE_INSTANCE: return 1;
    default: break;
  }
  auto it = s.attrs.find(attr);
  return it == s.attrs.end() ? 0 : it->second;
}

void xvt_vobj_set_attr(WINDOW win, long attr, long value) {
  EnsureApp(0, nullptr);
  if (win != NULL_WIN) {
    if (Win* w = Get(win)) w->attrs[attr] = value;
    return;
  }
  State& s = S();
  s.attrs[attr] = value;
  if (attr == ATTR_MEMORY_FUNCS) {
    auto* f = reinterpret_cast<const XVT_MEMORY_FUNCS*>(value);
    if (f && f->alloc && f->free && f->realloc && f->zalloc) {
      s.mem = *f;
      s.memSet = true;
    } else {
      s.memSet = false;
    }
  }
}

// ---- windows ----

WINDOW xvt_win_create(WIN_TYPE type, const RCT* rct, const char* title, int menu_bar_id,
                      WINDOW parent, long flags, EVENT_MASK mask, EVENT_HANDLER eh,
                      long app_data) {
  EnsureApp(0, nullptr);
  State& s = S();
  Win* p = parent == NULL_WIN ? Get(s.screen) : Get(parent);
  if (!p || !rct || (p->kind != Kind::Screen && p->kind != Kind::Task && p->kind != Kind::Window &&
                     p->kind != Kind::Child)) {
    Error("xvt_win_create: bad parent or rectangle");
    return NULL_WIN;
  }
  // While the task window runs, a document window (of the task window, or named without a parent)
  // lives in the task window's document area; its coordinates are the task window's.
  Win* task = Get(s.task);
  bool doc = type == W_DOC && task && task->canvas && s.appRunning && !s.appDone &&
             (parent == NULL_WIN || p->kind == Kind::Task);
  if (doc) p = task;
  auto sp = std::make_shared<Win>();
  sp->id = NewWindowId();
  sp->type = type;
  sp->flags = flags | (type == W_MODAL ? WSF_MODAL : 0);
  sp->eh = eh;
  sp->data = app_data;
  sp->mask = mask;
  sp->parent = p->id;
  sp->title = title ? title : "";
  bool top = p->kind == Kind::Screen || p->kind == Kind::Task;
  sp->kind = top ? Kind::Window : Kind::Child;
  Win* w = AddWin(sp);
  p->children.push_back(w->id);

  QRect r = ToQRect(*rct);
  int x = r.left(), y = r.top(), cw = std::max(0, r.width()), ch = std::max(0, r.height());
  if (top && s.attrs[ATTR_CREATE_HOOK_ON] == 1) {
    if (auto hook = reinterpret_cast<XVT_CREATE_HOOK>(s.attrs[ATTR_CREATE_HOOK])) {
      unsigned long ex = 0, st = 0;
      const char* cls = "xvt";
      const char* t = w->title.c_str();
      hook(&ex, &cls, &t, &st, &x, &y, &cw, &ch);
      if (ex & 0x1) w->fixedFrame = true;
    }
  }
  if (w->fixedFrame) doc = false;  // a dialog frame stays a window of its own
  if (top) {
    // While the task window runs it owns every top-level window (they stay above it, transient
    // for it under a window manager), whichever parent the program named.
    QWidget* owner = doc                                          ? nullptr
                     : p->kind == Kind::Task                        ? static_cast<QWidget*>(p->frame)
                     : task && task->frame && s.appRunning && !s.appDone ? static_cast<QWidget*>(task->frame)
                                                                          : nullptr;
    Qt::WindowFlags wf = doc ? Qt::Widget : (type == W_MODAL || w->fixedFrame) ? Qt::Dialog : Qt::Window;
    w->frame = new Frame(w->id, owner, wf);
    w->canvas = new Canvas(w->id, w->frame);
    w->frame->setWindowTitle(Q(w->title.c_str()));
    // Asked for modal from the start: its first show makes it so, and the modal loop need not show
    // it again.
    if (flags & WSF_MODAL) w->frame->setWindowModality(Qt::ApplicationModal);
    if (menu_bar_id > 0 && type != W_MODAL) {
      if (MENU_ITEM* tree = xvt_res_get_menu(menu_bar_id)) {
        xvt_menu_set_tree(w->id, tree);
        xvt_res_free_menu_tree(tree);
      }
    }
    if (flags & WSF_HSCROLL) {
      w->hbar = new QScrollBar(Qt::Horizontal, w->frame);
      WireScrollBar(w->hbar, w->id, HSCROLL);
    }
    if (flags & WSF_VSCROLL) {
      w->vbar = new QScrollBar(Qt::Vertical, w->frame);
      WireScrollBar(w->vbar, w->id, VSCROLL);
    }
    if (!(flags & WSF_SIZE) || w->fixedFrame) w->frame->setFixedSize(1, 1);  // sized by PlaceFrame
    if (doc) {
      Qt::WindowFlags sf = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
      if (flags & WSF_SIZE) sf |= Qt::WindowMinMaxButtonsHint;
      w->sub = DocumentArea(task)->addSubWindow(w->frame, sf);
      w->sub->installEventFilter(new SubwindowPressFilter(w->sub));
    }
    PlaceFrame(w, QRect(x, y, cw, ch));
    if (flags & WSF_DISABLED) w->frame->setEnabled(false);
  } else {
    w->canvas = new Canvas(w->id, ParentWidget(p));
    w->canvas->setGeometry(QRect(x, y, cw, ch));
    if (flags & WSF_DISABLED) w->canvas->setEnabled(false);
  }
  InitDrawState(w);
  w->client = QSize(cw, ch);
  SetBlankBacking(w, QSize(cw, ch), w->canvas->devicePixelRatioF());
  std::shared_ptr<Win> keep = sp;
  EVENT ev{};
  ev.type = E_CREATE;
  w->created = true;
  Dispatch(w, ev);
  if (w->dead) return NULL_WIN;
  if (!(flags & WSF_INVISIBLE)) {
    if (w->sub) w->sub->show();
    else if (w->frame) w->frame->show();
    else if (w->canvas) w->canvas->show();
  }
  xvt_dwin_invalidate_rect(w->id, nullptr);
  return w->id;
}

void xvt_vobj_destroy(WINDOW win) {
  Win* w = Get(win);
  if (!w) return;
  if (w->kind == Kind::Screen) return;
  if (w->kind == Kind::Task) {
    xvt_app_destroy();
    return;
  }
  DestroyWin(w, true);
}

XVT_BOOLEAN xvt_vobj_is_valid(WINDOW win) {
  Win* w = Get(win);
  return w && !w->destroying ? TRUE : FALSE;
}

WIN_TYPE xvt_vobj_get_type(WINDOW win) {
  Win* w = Get(win);
  return w ? w->type : 0;
}

long xvt_vobj_get_flags(WINDOW win) {
  Win* w = Get(win);
  return w ? w->flags : 0;
}

WINDOW xvt_vobj_get_parent(WINDOW win) {
  Win* w = Get(win);
  return w ? w->parent : NULL_WIN;
}

static QSize ClientSize(Win* w) {
  switch (w->kind) {
    case Kind::Control:
    case Kind::TextEdit:
      return w->placed.isValid() ? w->placed.size() : w->widget ? w->widget->size() : QSize();
    default:
      return w->client;
  }
}

RCT* xvt_vobj_get_client_rect(WINDOW win, RCT* rct) {
  Win* w = Get(win);
  if (!rct) return rct;
  *rct = RCT{};
  if (!w) return rct;
  QSize sz = ClientSize(w);
  rct->right = static_cast<short>(sz.width());
  rct->bottom = static_cast<short>(sz.height());
  return rct;
}

RCT* xvt_vobj_get_outer_rect(WINDOW win, RCT* rct) {
  Win* w = Get(win);
  if (!rct) return rct;
  *rct = RCT{};
  if (!w) return rct;
  Win* p = Get(w->parent);
  QPoint org = ClientOrigin(w) - ClientOrigin(p);
  QSize sz = ClientSize(w);
  QRect r(org, sz);
  // A window's frame as it is on screen: caption and borders (a window manager's, or a
  // document's subwindow), menu bar and scroll bars.
  if (w->sub) r = w->sub->geometry();  // the document area lies on the task window's client area
  else if (w->frame) r = w->frame->frameGeometry().translated(-ClientOrigin(p));
  else if (w->placed.isValid() && (w->kind == Kind::Control || w->kind == Kind::TextEdit)) r = w->placed;
  *rct = ToRCT(r);
  return rct;
}

void xvt_vobj_translate_points(WINDOW from, WINDOW to, PNT* pnts, int npnts) {
  Win* a = Get(from);
  Win* b = Get(to);
  if (!a || !b || !pnts) return;
  QPoint d = ClientOrigin(a) - ClientOrigin(b);
  for (int i = 0; i < npnts; ++i) {
    pnts[i].h = static_cast<short>(pnts[i].h + d.x());
    pnts[i].v = static_cast<short>(pnts[i].v + d.y());
  }
}

void xvt_vobj_move(WINDOW win, const RCT* rct) {
  Win* w = Get(win);
  if (!w || !rct) return;
  std::shared_ptr<Win> keep = w->shared_from_this();  // E_SIZE may destroy the window
  QRect r = ToQRect(*rct);
  r.setWidth(std::max(0, r.width()));
  r.setHeight(std::max(0, r.height()));
  switch (w->kind) {
    case Kind::Window:
    case Kind::Task: {
      if (!w->frame) return;
      PlaceFrame(w, r);
      if (w->dead) return;
      ResizeImage(w, r.size());
      break;
    }
    case Kind::Child:
      if (w->canvas) w->canvas->setGeometry(r);
      if (w->dead) return;
      ResizeImage(w, r.size());
      break;
    case Kind::Control:
    case Kind::TextEdit:
      PlaceControl(w, r);
      break;
    default:
      break;
  }
}

static QWidget* TopWidget(Win* w) {
  if (w->sub) return w->sub;
  if (w->frame) return w->frame;
  if (w->canvas) return w->canvas;
  return w->widget;
}

static bool Within(const QWidget* x, const QWidget* f) { return f && (f == x || x->isAncestorOf(f)); }

// The widget that holds the keys for f: a menu bar holds them only while its menu is used, then
// they go back to the document.
static QWidget* KeyHolder(QWidget* f) {
  if (qobject_cast<QMenuBar*>(f))
    if (Win* d = Get(S().documentFocus); d && d->canvas) return d->canvas;
  return f;
}

// Gives held the focus back; a document's client area becomes the document with the keys again.
static void RestoreFocus(QWidget* held) {
  held->setFocus(Qt::OtherFocusReason);
  if (auto* canvas = dynamic_cast<Canvas*>(held)) {
    Win* top = Get(canvas->id);
    while (top && top->kind == Kind::Child) top = Get(top->parent);
    if (top && top->menu) S().documentFocus = canvas->id;
  }
}

// Hiding a window that holds the key focus makes the toolkit pass the focus along the tab chain,
// which may end on a control of the hidden window itself: the keys would go where no one sees.
// The focus leaves the window instead, and comes back where it was when the window is shown again.
void xvt_vobj_set_visible(WINDOW win, XVT_BOOLEAN visible) {
  Win* w = Get(win);
  QWidget* x = w ? TopWidget(w) : nullptr;
  if (!x) return;
  if (!visible) {
    if (!x->isHidden()) {
      if (QWidget* f = KeyHolder(QApplication::focusWidget()); Within(x, f)) w->focusHidden = f;
    }
    x->setVisible(false);
    if (QWidget* f = QApplication::focusWidget(); Within(x, f)) f->clearFocus();
    if (w->focusHidden) w->focusHiddenMovedTo = QApplication::focusWidget();
    return;
  }
  x->setVisible(true);
  QPointer<QWidget> held = w->focusHidden;
  QWidget* movedTo = w->focusHiddenMovedTo;
  w->focusHidden = w->focusHiddenMovedTo = nullptr;
  if (!held) return;
  // A control hidden meanwhile leaves the keys to the window's own client area.
  if ((!held->isVisible() || !held->isEnabled()) && w->canvas) held = w->canvas;
  if (!held->isVisible() || !held->isEnabled()) return;
  // A widget of another window that took the keys meanwhile keeps them.
  if (QWidget* now = QApplication::focusWidget(); now && now != movedTo && now->isVisible() && !Within(x, now))
    return;
  RestoreFocus(held);
}

XVT_BOOLEAN xvt_vobj_is_visible(WINDOW win) {
  Win* w = Get(win);
  QWidget* x = w ? TopWidget(w) : nullptr;
  return x && !x->isHidden() ? TRUE : FALSE;
}

namespace {

// Disabling a window that holds the key focus makes the toolkit move the focus away for good;
// the window takes it back when it is enabled again, as the user left it.
void HoldFocus(Win* w, QWidget* x) {
  if (QWidget* f = KeyHolder(x->window()->focusWidget()); Within(x, f) && !w->focusHeld) w->focusHeld = f;
}

void GiveFocusBack(Win* w, QWidget* x, bool disabled) {
  if (disabled) {
    if (w->focusHeld) w->focusMovedTo = x->window()->focusWidget();
    return;
  }
  QPointer<QWidget> held = w->focusHeld;
  QPointer<QWidget> movedTo = w->focusMovedTo;
  w->focusHeld = nullptr;
  w->focusMovedTo = nullptr;
  State& s = S();
  if (!held && s.focusHeldLater && Within(x, s.focusHeldLater)) {
    held = s.focusHeldLater;
    movedTo = s.focusMovedToLater;
  }
  if (held && held->isVisible() && !held->isEnabled()) {
    // Held inside a window that is still disabled: that one gives it back.
    s.focusHeldLater = held;
    s.focusMovedToLater = movedTo;
    return;
  }
  if (held == s.focusHeldLater) s.focusHeldLater = s.focusMovedToLater = nullptr;
  if (!held || !held->isEnabled() || !held->isVisible()) return;
  // Meanwhile the toolkit may have handed the focus to a window's client area or menu bar when a
  // window was activated; a control the user chose keeps it.
  QWidget* now = held->window()->focusWidget();
  if (now != movedTo && !dynamic_cast<Canvas*>(now) && !qobject_cast<QMenuBar*>(now)) return;
  // Setting the focus in a window that is not active makes it the window's own focus, taken
  // when the window is activated again.
  RestoreFocus(held);
}

}  // namespace

void xvt_vobj_set_enabled(WINDOW win, XVT_BOOLEAN enabled) {
  Win* w = Get(win);
  if (!w) return;
  QWidget* x = TopWidget(w);
  if (!x) return;
  if (!enabled) HoldFocus(w, x);
  if (w->kind == Kind::Task && x->isWindow()) {
    // As on the original platform, disabling the task window leaves the windows it owns (the
    // dialogs run modally over it) enabled: only its own contents stop taking input.
    w->inputDisabled = enabled == 0;
    for (QObject* o : x->children())
      if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow()) c->setEnabled(enabled != 0);
  } else {
    x->setEnabled(enabled != 0);
  }
  GiveFocusBack(w, x, enabled == 0);
}

XVT_BOOLEAN xvt_vobj_is_enabled(WINDOW win) {
  Win* w = Get(win);
  QWidget* x = w ? TopWidget(w) : nullptr;
  return x && x->isEnabled() && !w->inputDisabled ? TRUE : FALSE;
}

void xvt_vobj_raise(WINDOW win) {
  Win* w = Get(win);
  if (!w) return;
  if (w->sub && w->sub->mdiArea()) w->sub->mdiArea()->setActiveSubWindow(w->sub);
  if (QWidget* x = TopWidget(w)) {
    if (!Offscreen() || !x->isWindow()) x->raise();
    if (x->isWindow()) x->activateWindow();
  }
}

long xvt_vobj_get_data(WINDOW win) {
  Win* w = Get(win);
  return w ? w->data : 0;
}

void xvt_vobj_set_data(WINDOW win, long app_data) {
  if (Win* w = Get(win)) w->data = app_data;
}

void xvt_vobj_set_palet(WINDOW win, XVT_PALETTE palet) {
  if (Win* w = Get(win)) w->palet = palet;
}

XVT_PALETTE xvt_vobj_get_palet(WINDOW win) {
  Win* w = Get(win);
  return w ? w->palet : nullptr;
}

EVENT_HANDLER xvt_win_get_handler(WINDOW win) {
  Win* w = Get(win);
  return w ? w->eh : nullptr;
}

void xvt_win_set_handler(WINDOW win, EVENT_HANDLER eh) {
  if (Win* w = Get(win)) w->eh = eh;
}

EVENT_MASK xvt_win_get_event_mask(WINDOW win) {
  Win* w = Get(win);
  return w ? w->mask : 0;
}

void xvt_win_set_event_mask(WINDOW win, EVENT_MASK mask) {
  Win* w = Get(win);
  if (!w) return;
  w->mask = mask;
  if ((mask & EM_BIT(E_UPDATE)) && !w->pending.isEmpty()) ScheduleUpdate(w);
}

void xvt_win_set_doc_title(WINDOW win, const char* title) { xvt_vobj_set_title(win, title); }

void xvt_win_trap_pointer(WINDOW win) {
  Win* w = Get(win);
  if (!w) return;
  xvt_win_release_pointer();
  S().trap = win;
  if (w->canvas && w->canvas->isVisible() && !Offscreen()) w->canvas->grabMouse();
}

void xvt_win_release_pointer(void) {
  State& s = S();
  if (Win* w = Get(s.trap))
    if (w->canvas && !Offscreen()) w->canvas->releaseMouse();
  s.trap = NULL_WIN;
}

void xvt_win_process_modal(WINDOW win) {
  Win* w = Get(win);
  if (!w || !w->frame || w->modalLoop) return;
  std::shared_ptr<Win> keep = w->shared_from_this();
  xvt_win_release_pointer();
  // Qt applies modality only when a window is shown: a window already on screen is shown again.
  // (Hidden and shown again before a window manager has taken it, it can stay off the screen:
  // windows that know they are modal are made so before their first show.)
  if (w->frame->windowModality() != Qt::ApplicationModal) {
    if (w->frame->isVisible()) w->frame->hide();
    w->frame->setWindowModality(Qt::ApplicationModal);
  }
  w->frame->show();
  w->frame->activateWindow();
  QEventLoop loop;
  w->modalLoop = &loop;
  if (!w->dead) loop.exec();
  w->modalLoop = nullptr;
}

// A crosshair with a small filled square below right of its centre.
static QCursor MarkedCross() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::white);
  painter.drawRect(14, 4, 3, 23);
  painter.drawRect(4, 14, 23, 3);
  painter.setPen(Qt::black);
  painter.drawLine(15, 5, 15, 26);
  painter.drawLine(5, 15, 26, 15);
  painter.fillRect(19, 19, 7, 7, Qt::white);
  painter.fillRect(20, 20, 5, 5, Qt::black);
  painter.end();
  return QCursor(pixmap, 15, 15);
}

// A magnifying glass with a plus (zoom in) or a minus (zoom out) in its lens.
static QCursor Magnifier(bool plus) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::white, 5));
  painter.drawEllipse(QRectF(3, 3, 16, 16));
  painter.drawLine(QPointF(17, 17), QPointF(27, 27));
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(3, 3, 16, 16));
  painter.setPen(QPen(Qt::black, 3));
  painter.drawLine(QPointF(17, 17), QPointF(27, 27));
  painter.setPen(QPen(Qt::black, 2));
  painter.drawLine(QPointF(7, 11), QPointF(15, 11));
  if (plus) painter.drawLine(QPointF(11, 7), QPointF(11, 15));
  painter.end();
  return QCursor(pixmap, 11, 11);
}

static QCursor CursorFor(CURSOR c) {
  switch (c) {
    case 0: return QCursor(Qt::ArrowCursor);
    case 206:  // move: four-way arrows
    case 235:  // an outline's anchor to move
      return QCursor(Qt::SizeAllCursor);
    case 207: return QCursor(Qt::SizeFDiagCursor);  // a corner handle
    case 208:
    case 209: return QCursor(Qt::SizeHorCursor);  // a middle handle
    case 227: return MarkedCross();  // the edge-following cutout, apart from the plain one (226)
    case 15000: return QCursor(Qt::OpenHandCursor);
    case 15001: return QCursor(Qt::ClosedHandCursor);
    case 15002: return Magnifier(true);
    case 15003: return Magnifier(false);
    default: return QCursor(Qt::CrossCursor);
  }
}

CURSOR xvt_win_get_cursor(WINDOW win) {
  Win* w = Get(win);
  return w ? w->cursor : -1;
}

void xvt_win_set_cursor(WINDOW win, CURSOR cursor) {
  Win* w = Get(win);
  if (!w || cursor < 0) return;
  w->cursor = cursor;
  QWidget* x = w->canvas ? static_cast<QWidget*>(w->canvas) : w->widget.data();
  if (x) x->setCursor(CursorFor(cursor));
  ShowBusy(false);
}

void xvt_win_post_event(WINDOW win, EVENT* ev) {
  if (!ev || !Get(win)) return;
  EVENT copy = *ev;
  QMetaObject::invokeMethod(
      qApp, [win, copy]() mutable { Dispatch(Get(win), copy); }, Qt::QueuedConnection);
}

long xvt_win_dispatch_event(WINDOW win, EVENT* ev) {
  if (!ev) return 0;
  return Dispatch(Get(win), *ev);
}

// ---- screen, focus ----

static WINDOW IdOfWidget(QWidget* x) {
  for (; x; x = x->parentWidget()) {
    QVariant v = x->property("xvt_id");
    if (v.isValid()) return static_cast<WINDOW>(v.toLongLong());
    v = x->property("xvt_frame");
    if (v.isValid()) return static_cast<WINDOW>(v.toLongLong());
  }
  return NULL_WIN;
}

WINDOW xvt_scr_get_focus_topwin(void) {
  QWidget* a = QApplication::activeWindow();
  // In the task window, its active document.
  if (Win* t = Get(S().task); t && (!a || t->frame == a) && t->docArea && t->docArea->activeSubWindow())
    if (QWidget* d = t->docArea->activeSubWindow()->widget()) a = d;
  if (a) {
    QVariant v = a->property("xvt_frame");
    if (v.isValid() && Get(static_cast<WINDOW>(v.toLongLong())))
      return static_cast<WINDOW>(v.toLongLong());
  }
  Win* w = Get(S().focus);
  while (w && w->kind != Kind::Window && w->kind != Kind::Task) w = Get(w->parent);
  return w ? w->id : NULL_WIN;
}

WINDOW xvt_scr_get_focus_vobj(void) {
  WINDOW id = IdOfWidget(QApplication::focusWidget());
  if (Get(id)) return id;
  return Get(S().focus) ? S().focus : NULL_WIN;
}

namespace {

// Keys typed while a window that was just given the focus waits to be activated reach the window
// that had the keys before; they are handed on to the new window's focus, in their order. A mouse
// press anywhere, or the window activated, hidden or gone, ends the hand-on.
class TypeAhead : public QObject {
 public:
  static TypeAhead& Get() {
    static TypeAhead* one = [] {
      auto* t = new TypeAhead;
      qApp->installEventFilter(t);
      return t;
    }();
    return *one;
  }
  void Expect(QWidget* target) { target_ = target; }

 protected:
  bool eventFilter(QObject* receiver, QEvent* e) override {
    if (!target_) return false;
    QWidget* top = target_->window();
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        target_ = nullptr;
        return false;
      case QEvent::WindowActivate:
      case QEvent::Hide:
        if (receiver == top) target_ = nullptr;
        return false;
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* w = qobject_cast<QWidget*>(receiver);
        if (!w || !e->spontaneous() || top->isActiveWindow() || !top->isVisible()) {
          if (top->isActiveWindow() || !top->isVisible()) target_ = nullptr;
          return false;
        }
        if (w->window() == top || QApplication::activeModalWidget() || QApplication::activePopupWidget())
          return false;
        auto* k = static_cast<QKeyEvent*>(e);
        QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), ushort(k->count()));
        QCoreApplication::sendEvent(target_.data(), &copy);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QPointer<QWidget> target_;
};

}  // namespace

void xvt_scr_set_focus_vobj(WINDOW win) {
  Win* w = Get(win);
  if (!w) return;
  S().focus = win;
  QWidget* x = w->kind == Kind::Control || w->kind == Kind::TextEdit
                   ? w->widget.data()
                   : static_cast<QWidget*>(w->canvas);
  if (!x) return;
  // A window opened from another one that holds the keys (the About box's Technical Support text)
  // takes them once that one has gone.
  QWidget* active = QApplication::activeWindow();
  const bool held = active && active != x->window();
  S().focusAfterHolder = held ? win : NULL_WIN;
  S().focusHolder = held ? active : nullptr;
  S().focusGiven = nullptr;
  if (QWidget* top = x->window(); top && top->isVisible()) {
    top->activateWindow();
    if (!top->isActiveWindow() && !Offscreen()) TypeAhead::Get().Expect(x);
  }
  x->setFocus(Qt::OtherFocusReason);
}

void xvt_scr_set_busy_cursor(void) {
  EnsureApp(0, nullptr);
  ShowBusy(true);
}

void xvt_scr_beep(void) {
  EnsureApp(0, nullptr);
  ++S().beeps;
  QApplication::beep();
}

void xvt_scr_get_pointer(PNT* pnt) {
  if (!pnt) return;
  EnsureApp(0, nullptr);
  QPoint p = QCursor::pos();
  pnt->h = static_cast<short>(p.x());
  pnt->v = static_cast<short>(p.y());
}

void xvt_scr_get_key_state(XVT_BOOLEAN* shift, XVT_BOOLEAN* control) {
  EnsureApp(0, nullptr);
  Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  if (shift) *shift = (m & Qt::ShiftModifier) ? TRUE : FALSE;
  if (control) *control = (m & Qt::ControlModifier) ? TRUE : FALSE;
}

}  // extern "C"
