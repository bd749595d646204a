// The widgets behind windows and the events they deliver: painting, drops, the mouse and keys.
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
#include <QMenu>
#include <QToolButton>
#include <QMenuBar>
#include <QRadioButton>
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

// ---- widgets ----

Canvas::Canvas(WINDOW i, QWidget* parent) : QWidget(parent), id(i) {
  setProperty("xvt_id", QVariant::fromValue<qlonglong>(i));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

// Local files named by a drop, or none: this machine's files (no host, or "localhost") by absolute
// paths, as the system opens them; a file on another host, a relative name or a name with a zero
// in it is left out.
std::vector<std::string> DroppedFiles(const QMimeData* m) {
  std::vector<std::string> files;
  if (!m || !m->hasUrls()) return files;
  for (QUrl u : m->urls()) {
    if (!u.isLocalFile()) continue;
    if (u.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) u.setHost(QString());
    if (!u.host().isEmpty()) continue;
    QString path = u.toLocalFile();
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) continue;
    // "file:////x" names the file the system opens as "/x", not a network path "//x".
    qsizetype slashes = 0;
    while (slashes < path.size() && path[slashes] == QLatin1Char('/')) ++slashes;
    files.push_back(U(path.mid(slashes - 1)));
  }
  return files;
}

// A window with a drop target takes drags through it; otherwise file drops reach the native hook.
// A window that takes both gets files through the hook unless the drag also carries a picture.
static bool ThroughTarget(Win* w, const QMimeData* m) {
  return w && w->dropTarget && !(w->acceptFiles && m && !m->hasImage() && !DroppedFiles(m).empty());
}

void Canvas::dragEnterEvent(QDragEnterEvent* e) {
  if (Win* w = Get(id); ThroughTarget(w, e->mimeData())) return OleDragEnter(w, e);
  if (!DroppedFiles(e->mimeData()).empty()) e->acceptProposedAction();
}

void Canvas::dragMoveEvent(QDragMoveEvent* e) {
  if (Win* w = Get(id); ThroughTarget(w, e->mimeData())) return OleDragMove(w, e);
  if (!DroppedFiles(e->mimeData()).empty()) e->acceptProposedAction();
}

void Canvas::dragLeaveEvent(QDragLeaveEvent*) {
  if (Win* w = Get(id); w && w->dropTarget) OleDragLeave(w);
}

// The program learns of the drop through its native hook, as of a shell drop; DragFinish frees it.
void Canvas::dropEvent(QDropEvent* e) {
  if (Win* w = Get(id); ThroughTarget(w, e->mimeData())) return OleDrop(w, e);
  std::vector<std::string> files = DroppedFiles(e->mimeData());
  if (files.empty()) return;
  e->acceptProposedAction();
  auto hook = reinterpret_cast<XVT_NATIVE_HOOK>(S().attrs[ATTR_NATIVE_HOOK]);
  if (!hook) return;
  QPoint at = e->position().toPoint();
  auto* drop = new XvtDrop{std::move(files), POINT{at.x(), at.y()}};
  hook(id, XVT_WM_DROPFILES, reinterpret_cast<unsigned long>(drop), 0);
}

namespace {

// Calls waiting for the first window on the screen.
struct FirstPaint {
  bool done = false;
  std::vector<std::pair<void (*)(void*), void*>> calls;
};

FirstPaint& First() {
  static FirstPaint f;
  return f;
}

}  // namespace

void Canvas::paintEvent(QPaintEvent* e) {
  Win* w = Get(id);
  if (!w) return;
  if (devicePixelRatioF() != Ratio(w)) {
    // Moved to a screen of another density: a new image at its pixels, drawn again by the program.
    ResizeImage(w, w->client);
    if (!(w = Get(id))) return;
    xvt_dwin_invalidate_rect(id, nullptr);
  }
  QPainter p(this);
  p.setClipRegion(e->region());
  if (BlankBacking(w)) p.fillRect(rect(), Qt::white);  // nothing drawn yet
  else p.drawImage(QPoint(0, 0), w->image);
  if (QEventLoop* early = S().earlyPaintLoop; early && w->kind == Kind::Task) early->quit();
  // The task window's paint during the program's start-up does not count.
  if (!First().done && w->created && !S().earlyPaintLoop) {
    // Queued: they run after this paint has reached the screen.
    First().done = true;
    for (const auto& [call, data] : std::exchange(First().calls, {})) xvt_native_post_call(call, data);
  }
}

void Canvas::resizeEvent(QResizeEvent*) {
  Win* w = Get(id);
  if (w && w->docArea) w->docArea->setGeometry(rect());
  if (!w || size() == w->client) return;
  ResizeImage(w, size());
}

void Canvas::mousePressEvent(QMouseEvent* e) { MouseEvent(this, e, E_MOUSE_DOWN); }
void Canvas::mouseReleaseEvent(QMouseEvent* e) { MouseEvent(this, e, E_MOUSE_UP); }
void Canvas::mouseMoveEvent(QMouseEvent* e) {
  CallNativeHook(id, XVT_WM_MOUSEMOVE, 0, 0);
  MouseEvent(this, e, E_MOUSE_MOVE);
}
void Canvas::mouseDoubleClickEvent(QMouseEvent* e) { MouseEvent(this, e, E_MOUSE_DBL); }
void Canvas::wheelEvent(QWheelEvent* e) {
  Win* w = Get(id);
  const int turn = e->angleDelta().y();
  if (!w || turn == 0) return;
  const QPoint p = e->globalPosition().toPoint() - ClientOrigin(w);
  const long where = long((uint32_t(uint16_t(p.x()))) | (uint32_t(uint16_t(p.y())) << 16));
  CallNativeHook(id, XVT_WM_MOUSEWHEEL, static_cast<unsigned long>(static_cast<long>(turn)), where);
}

// The Windows virtual-key code of a Qt key (0 when the accelerator table cannot name it).
static int VirtualKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Delete: return 46;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Backspace: return 8;
    default: return 0;
  }
}

// Keys of accelerator table 9001 reach a window with a menu bar as E_COMMAND, but only for a
// command that the bar has, enabled once the program has brought the bar up to date; the key of an
// absent or disabled command is swallowed.
static bool Accelerator(Win* w, QKeyEvent* e) {
  if (!w->menu) return false;
  const auto* table = resources::Accelerators(9001);
  int vk = VirtualKey(e->key());
  if (!table || !vk) return false;
  Qt::KeyboardModifiers m = e->modifiers();
  int flags = resources::Accelerator::kVirtualKey |
              ((m & Qt::ShiftModifier) ? resources::Accelerator::kShift : 0) |
              ((m & Qt::ControlModifier) ? resources::Accelerator::kCtrl : 0) |
              ((m & Qt::AltModifier) ? resources::Accelerator::kAlt : 0);
  const WINDOW id = w->id;
  bool updated = false;
  for (const auto& a : *table) {
    if (a.key != vk || a.flags != flags) continue;
    if (!updated) {
      updated = true;
      SetUpMenus(id);
      if (!(w = Get(id)) || !w->menu) return true;
    }
    MENU_ITEM* items = xvt_menu_get_tree(w->id);
    bool live = false;
    // An item counts when it and every menu above it are enabled.
    std::function<void(MENU_ITEM*)> find = [&](MENU_ITEM* list) {
      for (MENU_ITEM* i = list; i && (i->tag || i->text || i->child || i->separator); ++i) {
        if (i->separator || !i->enabled) continue;
        if (i->child)
          find(i->child);
        else if (i->tag == a.command)
          live = true;
      }
    };
    find(items);
    xvt_res_free_menu_tree(items);
    if (!live) return true;
    EVENT ev{};
    ev.type = E_COMMAND;
    ev.v.cmd.tag = a.command;
    ev.v.cmd.shift = (m & Qt::ShiftModifier) ? TRUE : FALSE;
    ev.v.cmd.control = (m & Qt::ControlModifier) ? TRUE : FALSE;
    Dispatch(w, ev);
    return true;
  }
  return false;
}

// Alt and a letter open the menu whose title has that mnemonic: of the window's own bar, else of
// the task window's bar. The bar and the menu's action, or nulls.
static std::pair<QMenuBar*, QAction*> MenuOfMnemonic(Win* top, const QKeyEvent* e) {
  Qt::KeyboardModifiers m = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  int key = e->key();
  if (m != Qt::AltModifier || !((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)))
    return {nullptr, nullptr};
  const QKeySequence wanted(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(key)));
  for (Win* w : {top, Get(S().task)}) {
    // A bar the mouse cannot reach either (its window held by a modal one) opens no menu.
    if (!w || !w->menuBar || !w->menuBar->isVisible() || !w->menuBar->isEnabled() || w->inputDisabled) continue;
    for (QAction* a : w->menuBar->actions())
      if (a->menu() && a->isVisible() && a->isEnabled() && QKeySequence::mnemonic(a->text()) == wanted)
        return {w->menuBar, a};
  }
  return {nullptr, nullptr};
}

static bool OpenMenuByMnemonic(Win* top, QKeyEvent* e) {
  const auto [bar, a] = MenuOfMnemonic(top, e);
  if (!a) return false;
  // A title the bar has no room for lies in its overflow list: the menu opens under that list's
  // button, where the mouse reaches the title.
  QToolButton* more = nullptr;
  for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    if (b->isVisible()) more = b;
  const QRect title = bar->actionGeometry(a);
  if (more && (title.isEmpty() || !bar->rect().contains(title) || title.right() >= more->x()))
    a->menu()->popup(more->mapToGlobal(QPoint(0, more->height())));
  else
    bar->setActiveAction(a);
  // Opened from the keyboard: its first live item is chosen, ready for the arrows.
  for (QAction* item : a->menu()->actions())
    if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
      a->menu()->setActiveAction(item);
      break;
    }
  return true;
}

static Win* TopOf(WINDOW id) {
  Win* top = Get(id);
  while (top && top->kind == Kind::Child) top = Get(top->parent);
  return top;
}

Win* ControlOfWidget(QWidget* widget) {
  Win* control = nullptr;
  for (QWidget* x = widget; x && !x->isWindow() && !control; x = x->parentWidget()) {
    const QVariant id = x->property("xvt_id");
    if (id.isValid()) control = Get(static_cast<WINDOW>(id.toLongLong()));
  }
  return control && control->kind == Kind::Control ? control : nullptr;
}

void TabToControlWindow(WINDOW control, QKeyEvent* e) {
  Win* c = Get(control);
  Win* owner = c ? Get(c->parent) : nullptr;
  if (!owner || owner->dead) return;
  EVENT ev{};
  bool ok = false;
  KeyToEvent(e->key(), e->text(), e->modifiers(), ev, &ok);
  if (ok) Dispatch(owner, ev);
}

bool ArrowKeyFromRadioButton(QWidget* receiver, QKeyEvent* e) {
  if (!qobject_cast<QRadioButton*>(receiver) || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return false;
  const int key = e->key();
  if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right &&
      key != Qt::Key_Home && key != Qt::Key_End)
    return false;
  Win* control = ControlOfWidget(receiver);
  Win* owner = control ? Get(control->parent) : nullptr;
  if (!owner || owner->dead) return false;
  EVENT ev{};
  bool ok = false;
  KeyToEvent(key, e->text(), e->modifiers(), ev, &ok);
  if (!ok) return false;
  // Off a text line, Home and End go to the first and the last.
  if (ev.v.chr.ch == K_LHOME) ev.v.chr.ch = K_HOME;
  if (ev.v.chr.ch == K_LEND) ev.v.chr.ch = K_END;
  Dispatch(owner, ev);
  return true;
}

void MarkControlFocus(QWidget* widget, Qt::FocusReason reason) {
  if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason) return;
  if (!ControlOfWidget(widget)) return;
  QWidget* top = widget->window();
  if (!top || top->testAttribute(Qt::WA_KeyboardFocusChange)) return;
  // Qt draws the focus frame of buttons, lists and boxes only once the keys have moved the focus
  // in that window; here the program moves it.
  top->setAttribute(Qt::WA_KeyboardFocusChange);
  widget->update();
}

bool MenuKeyFromControl(QWidget* receiver, QKeyEvent* e) {
  if (!(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
  if (dynamic_cast<Canvas*>(receiver) || qobject_cast<QMenuBar*>(receiver) || qobject_cast<QMenu*>(receiver))
    return false;
  // A native control, or a text edit (a number field of a control bar).
  Win* control = ControlOfWidget(receiver);
  for (QWidget* x = receiver; !control && x && !x->isWindow(); x = x->parentWidget())
    if (const QVariant id = x->property("xvt_id"); id.isValid())
      if (Win* w = Get(static_cast<WINDOW>(id.toLongLong())); w && w->kind == Kind::TextEdit) control = w;
  if (!control) return false;
  Win* top = TopOf(control->parent);
  if (!top || !top->menu) return false;
  // A control that uses the key (an edit field's Ctrl+C) keeps it.
  QKeyEvent probe(QEvent::ShortcutOverride, e->key(), e->modifiers(), e->text());
  probe.ignore();
  QApplication::sendEvent(receiver, &probe);
  // A text edit takes Alt and a letter too, but does nothing with it: a menu's letter opens the menu.
  const bool altOnly = (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == Qt::AltModifier;
  if (probe.isAccepted() && !(control->kind == Kind::TextEdit && altOnly)) return false;
  return Accelerator(top, e) || OpenMenuByMnemonic(top, e);
}

bool Canvas::event(QEvent* e) {
  // The menu bars of the task window and of the documents in it share one window, so Qt would
  // hand Alt and a letter to each bar with that letter in turn: the key comes here instead and
  // opens the menu of the window that has the keys.
  if (e->type() == QEvent::ShortcutOverride)
    if (Win* top = TopOf(id); top && MenuOfMnemonic(top, static_cast<QKeyEvent*>(e)).second) {
      e->accept();
      return true;
    }
  return QWidget::event(e);
}

void Canvas::keyPressEvent(QKeyEvent* e) {
  CallNativeHook(id, XVT_WM_KEYDOWN, static_cast<unsigned long>(e->key()), 0);
  Win* w = Get(id);
  if (!w) return;
  Win* top = TopOf(id);
  if (top && Accelerator(top, e)) return;
  if (top && OpenMenuByMnemonic(top, e)) return;
  EVENT ev{};
  bool ok = false;
  KeyToEvent(e->key(), e->text(), e->modifiers(), ev, &ok);
  if (ok) Dispatch(w, ev);
}

void Canvas::keyReleaseEvent(QKeyEvent* e) {
  CallNativeHook(id, XVT_WM_KEYUP, static_cast<unsigned long>(e->key()), 0);
}

void Canvas::focusInEvent(QFocusEvent*) {
  S().focus = id;
  Win* top = Get(id);
  while (top && top->kind == Kind::Child) top = Get(top->parent);
  if (top && top->menu) S().documentFocus = id;
}

void ReturnFocusSoon(QWidget* from) {
  QTimer::singleShot(0, [back = QPointer<QWidget>(from)] {
    // A window of the program's own that opened a dialog of the toolkit's takes the keys back.
    Win* task = Get(S().task);
    if (back && back->isVisible() && back->isEnabled() && back->property("xvt_frame").isValid() &&
        (!task || back != task->frame.data()) && !QApplication::activeModalWidget() &&
        !QApplication::activePopupWidget()) {
      if (!back->isActiveWindow()) back->activateWindow();
      if (QWidget* f = back->focusWidget()) f->setFocus(Qt::OtherFocusReason);
      return;
    }
    // The keys the program gave a window while another one held them go there once that one has
    // gone, and stay there until a widget has taken the keys.
    State& s = S();
    if (Win* f = Get(s.focusAfterHolder); f && (!s.focusHolder || !s.focusHolder->isVisible())) {
      s.focusAfterHolder = NULL_WIN;
      s.focusGiven = f->kind == Kind::Control || f->kind == Kind::TextEdit ? f->widget.data()
                                                                           : static_cast<QWidget*>(f->canvas);
    }
    if (QWidget* x = s.focusGiven; x && x->isVisible() && x->isEnabled() && !QApplication::activeModalWidget()) {
      if (!x->window()->isActiveWindow()) x->window()->activateWindow();
      x->setFocus(Qt::OtherFocusReason);
      return;
    }
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
    // Keys the program last gave to a window of its own (a tool window over the documents) stay there.
    if (Win* f = Get(S().focus); f && !f->dead)
      if (Win* own = TopOf(f->id); own && own->frame && !own->sub && own->kind != Kind::Task && !own->dead &&
                                   own->frame->isVisible() && own->frame->isEnabled()) {
        QWidget* x = f->kind == Kind::Control || f->kind == Kind::TextEdit ? f->widget.data()
                                                                           : static_cast<QWidget*>(f->canvas);
        if (!own->frame->isActiveWindow()) own->frame->activateWindow();
        if (x && x->isVisible()) x->setFocus(Qt::OtherFocusReason);
        return;
      }
    Win* d = Get(S().documentFocus);
    if (!d || d->dead || !d->canvas) return;
    QWidget* canvas = d->canvas;
    QWidget* top = canvas->window();
    if (!top || !top->isVisible() || !canvas->isVisible()) return;
    QWidget* f = QApplication::focusWidget();
    // A window of its own or a control of the main window keeps the keys; a menu bar does not.
    if (f && f != top && !qobject_cast<QMenuBar*>(f)) return;
    if (!top->isActiveWindow()) top->activateWindow();
    canvas->setFocus(Qt::OtherFocusReason);
  });
}

Frame::Frame(WINDOW i, QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f), id(i) {
  setProperty("xvt_frame", QVariant::fromValue<qlonglong>(i));
}

void Frame::Layout() {
  std::shared_ptr<Win> keep = Get(id) ? Hold(id) : nullptr;  // E_SIZE may destroy the window
  Win* w = keep.get();
  if (!w || !w->canvas) return;
  int menuH = w->menuBar ? w->menuBar->sizeHint().height() : 0;
  int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  int vw = w->vbar ? sb : 0, hh = w->hbar ? sb : 0;
  if (w->menuBar) w->menuBar->setGeometry(0, 0, width(), menuH);
  if (w->vbar) w->vbar->setGeometry(width() - vw, menuH, vw, std::max(0, height() - menuH - hh));
  if (w->hbar) w->hbar->setGeometry(0, height() - hh, std::max(0, width() - vw), hh);
  w->canvas->setGeometry(0, menuH, std::max(0, width() - vw), std::max(0, height() - menuH - hh));
}

void Frame::resizeEvent(QResizeEvent*) { Layout(); }

void Frame::showEvent(QShowEvent*) {
  Win* w = Get(id);
  if (!w || w->frameShown) return;
  w->frameShown = true;
  InstallPendingMenu(w);
}

void Frame::closeEvent(QCloseEvent* e) {
  e->ignore();
  Win* w = Get(id);
  if (!w) return;
  EVENT ev{};
  if (w->kind == Kind::Task) {
    ev.type = E_QUIT;
    ev.v.query.abort_ok = TRUE;
  } else {
    ev.type = E_CLOSE;
  }
  Dispatch(w, ev);
}

void Frame::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    // A dialog frame has no minimise command. A window manager that offers one anyway must not
    // hide a modal window while it holds the program's other windows disabled: it comes straight
    // back.
    Win* w = Get(id);
    Win* task = Get(S().task);
    const bool holding = windowModality() != Qt::NonModal || (w && w->fixedFrame && task && task->inputDisabled);
    if (w && holding && isEnabled()) {
      QPointer<Frame> self(this);
      QTimer::singleShot(0, this, [self] {
        if (!self || !(self->windowState() & Qt::WindowMinimized)) return;
        self->setWindowState(self->windowState() & ~Qt::WindowMinimized);
        self->show();
        self->raise();
        self->activateWindow();
      });
    }
    return;
  }
  if (e->type() != QEvent::ActivationChange) return;
  Win* w = Get(id);
  if (!w || w->sub) return;  // a document's focus follows its subwindow
  EVENT ev{};
  ev.type = E_FOCUS;
  ev.v.active.active = isActiveWindow() ? TRUE : FALSE;
  Dispatch(w, ev);
}

void MouseEvent(Canvas* c, QMouseEvent* e, EVENT_TYPE type) {
  Win* w = Get(S().trap);
  if (!w) w = Get(c->id);
  if (!w) return;
  QPoint g = e->globalPosition().toPoint();
  QPoint p = g - ClientOrigin(w);
  EVENT ev{};
  ev.type = type;
  ev.v.mouse.where.h = static_cast<short>(p.x());
  ev.v.mouse.where.v = static_cast<short>(p.y());
  Qt::MouseButton b = e->button();
  if (type == E_MOUSE_MOVE) {
    Qt::MouseButtons bs = e->buttons();
    b = (bs & Qt::LeftButton) ? Qt::LeftButton : (bs & Qt::RightButton) ? Qt::RightButton
        : (bs & Qt::MiddleButton) ? Qt::MiddleButton : Qt::NoButton;
  }
  ev.v.mouse.button = b == Qt::RightButton ? 1 : b == Qt::MiddleButton ? 2 : 0;
  ev.v.mouse.shift = (e->modifiers() & Qt::ShiftModifier) ? TRUE : FALSE;
  ev.v.mouse.control = (e->modifiers() & Qt::ControlModifier) ? TRUE : FALSE;
  Dispatch(w, ev);
}

// ---- keys ----

void KeyToEvent(int key, const QString& text, Qt::KeyboardModifiers mods, EVENT& ev, bool* ok) {
  ev = EVENT{};
  ev.type = E_CHAR;
  ev.v.chr.shift = (mods & Qt::ShiftModifier) ? TRUE : FALSE;
  ev.v.chr.control = (mods & Qt::ControlModifier) ? TRUE : FALSE;
  *ok = true;
  bool ctl = mods & Qt::ControlModifier;
  bool keypad = mods & Qt::KeypadModifier;
  int code = -1;
  bool virt = true;
  switch (key) {
    case Qt::Key_Return: code = K_CR; virt = false; break;
    case Qt::Key_Enter: code = K_ENTER; virt = false; break;
    case Qt::Key_Backspace: code = K_BS; virt = false; break;
    case Qt::Key_Tab: code = K_TAB; virt = false; break;
    case Qt::Key_Backtab: code = K_BTAB; break;
    case Qt::Key_Escape: code = K_ESC; virt = false; break;
    case Qt::Key_Delete: code = K_DEL; virt = false; break;
    case Qt::Key_Up: code = K_UP; break;
    case Qt::Key_Down: code = K_DOWN; break;
    case Qt::Key_Right: code = ctl ? K_WRIGHT : K_RIGHT; break;
    case Qt::Key_Left: code = ctl ? K_WLEFT : K_LEFT; break;
    case Qt::Key_PageUp: code = K_PREV; break;
    case Qt::Key_PageDown: code = K_NEXT; break;
    case Qt::Key_Home: code = ctl ? K_HOME : K_LHOME; break;
    case Qt::Key_End: code = ctl ? K_END : K_LEND; break;
    case Qt::Key_Insert: code = K_INS; break;
    case Qt::Key_Help: code = K_HELP; break;
    case Qt::Key_Clear: code = K_CLEAR; break;
    case Qt::Key_Copy: code = K_COPY; break;
    case Qt::Key_Cut: code = K_CUT; break;
    case Qt::Key_Paste: code = K_PASTE; break;
    default: break;
  }
  if (code < 0 && key >= Qt::Key_F1 && key <= Qt::Key_F24) code = K_F1 + (key - Qt::Key_F1);
  if (code < 0 && keypad && text.isEmpty()) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) code = K_KP0 + (key - Qt::Key_0);
    else if (key == Qt::Key_Asterisk) code = K_KP_MUL;
    else if (key == Qt::Key_Minus) code = K_KP_SUB;
    else if (key == Qt::Key_Plus) code = K_KP_ADD;
    else if (key == Qt::Key_Slash) code = K_KP_DIV;
    else if (key == Qt::Key_Period) code = K_KP_DEC;
    else if (key == Qt::Key_Equal) code = K_KP_EQ;
  }
  if (code < 0) {
    virt = false;
    if (ctl && key >= Qt::Key_A && key <= Qt::Key_Z) {
      code = (ev.v.chr.shift ? 'A' : 'a') + (key - Qt::Key_A);
    } else if (!text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() != 127) {
      code = text[0].unicode();
    } else if (!text.isEmpty() && text[0].unicode() > 0 && text[0].unicode() < 32) {
      code = text[0].unicode();
    }
  }
  if (code < 0) {
    *ok = false;
    return;
  }
  ev.v.chr.ch = static_cast<unsigned short>(code);
  ev.v.chr.virtual_key = virt ? TRUE : FALSE;
}

}  // namespace xvt

using namespace xvt;

// ---- native handles ----

WINDOW xvt_native_window(long native_handle) {
  return Get(static_cast<WINDOW>(native_handle)) ? static_cast<WINDOW>(native_handle) : NULL_WIN;
}

QWidget* xvt_native_widget(WINDOW win) {
  Win* w = Get(win);
  if (!w) return nullptr;
  if (w->frame) return w->frame;
  if (w->canvas) return w->canvas;
  return w->widget;
}

long xvt_native_send(long native_handle, unsigned int message, unsigned long first, long second) {
  auto hook = reinterpret_cast<XVT_NATIVE_HOOK>(S().attrs[ATTR_NATIVE_HOOK]);
  if (!hook) return 0;
  return hook(static_cast<WINDOW>(native_handle), message, first, second);
}

void xvt_native_post(long native_handle, unsigned int message, unsigned long first, long second) {
  EnsureApp(0, nullptr);
  QMetaObject::invokeMethod(
      qApp, [=]() { xvt_native_send(native_handle, message, first, second); },
      Qt::QueuedConnection);
}

void xvt_native_after_first_paint(void (*call)(void*), void* data) {
  if (!call) return;
  if (xvt::First().done)
    xvt_native_post_call(call, data);
  else
    xvt::First().calls.emplace_back(call, data);
}

void xvt_native_post_call(void (*call)(void*), void* data) {
  // Any thread: the application object is only read, and queued calls are thread-safe.
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !call) return;
  QMetaObject::invokeMethod(app, [call, data]() { call(data); }, Qt::QueuedConnection);
}

namespace {

// Runs the call now, or, while a modal window is open, once it has closed (looked at again a
// tenth of a second later).
void RunOutsideModal(void (*call)(void*), void* data) {
  if (QApplication::activeModalWidget()) {
    QTimer::singleShot(100, QCoreApplication::instance(), [call, data]() { RunOutsideModal(call, data); });
    return;
  }
  call(data);
}

}  // namespace

int xvt_app_in_modal(void) { return QApplication::instance() && QApplication::activeModalWidget() ? 1 : 0; }

void xvt_native_post_call_outside_modal(void (*call)(void*), void* data) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !call) return;
  QMetaObject::invokeMethod(app, [call, data]() { RunOutsideModal(call, data); }, Qt::QueuedConnection);
}
