// Application, event delivery, window records and the widgets behind them.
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

State& S() {
  static State* s = new State;  // lives as long as the process; Qt objects may outlive statics
  return *s;
}

namespace {

class App : public QApplication {
 public:
  App(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* o, QEvent* e) override {
    ++S().qtDepth;
    bool r = QApplication::notify(o, e);
    --S().qtDepth;
    // After a dialog of the toolkit's own (a file dialog, a message) the keys go back to the
    // document that had them.
    if (e->type() == QEvent::Hide && o->isWidgetType())
      if (auto* w = static_cast<QWidget*>(o); w->isWindow() && w->isModal()) ReturnFocusSoon();
    return r;
  }
};

int gArgc = 1;
std::vector<std::string> gArgStore;
std::vector<char*> gArgv;

Win* MakeScreen() {
  auto w = std::make_shared<Win>();
  w->id = NewWindowId();
  w->kind = Kind::Screen;
  w->type = W_SCREEN;
  QScreen* scr = QGuiApplication::primaryScreen();
  w->client = scr ? scr->geometry().size() : QSize(1024, 768);
  Win* r = AddWin(w);
  S().screen = r->id;
  return r;
}

}  // namespace

void EnsureApp(int argc, char** argv) {
  if (!QApplication::instance()) {
    gArgStore.clear();
    if (argc <= 0 || !argv) {
      gArgStore.push_back("tessaly");
    } else {
      for (int i = 0; i < argc; ++i) gArgStore.push_back(argv[i] ? argv[i] : "");
    }
    gArgv.clear();
    for (auto& a : gArgStore) gArgv.push_back(a.data());
    gArgv.push_back(nullptr);
    gArgc = static_cast<int>(gArgStore.size());
    new App(gArgc, gArgv.data());
    QApplication::setQuitOnLastWindowClosed(false);
    // Disabled text in a grey that stays readable on the light-grey window backgrounds.
    QPalette palette = QApplication::palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    QApplication::setPalette(palette);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState st) {
      CallNativeHook(S().task, XVT_WM_ACTIVATEAPP, st == Qt::ApplicationActive ? 1 : 0, 0);
    });
  }
  if (!Get(S().screen)) MakeScreen();
}

Win* Get(WINDOW w) {
  if (w == NULL_WIN) return nullptr;
  auto& m = S().wins;
  auto it = m.find(w);
  if (it == m.end() || it->second->dead) return nullptr;
  return it->second.get();
}

std::shared_ptr<Win> Hold(WINDOW w) {
  auto& m = S().wins;
  auto it = m.find(w);
  return it == m.end() ? nullptr : it->second;
}

WINDOW NewWindowId() { return S().nextId++; }

Win* AddWin(std::shared_ptr<Win> w) {
  Win* r = w.get();
  S().wins[w->id] = std::move(w);
  return r;
}

bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

void Error(const char* what) {
  if (S().errHandler && S().errHandler(what, S().errContext)) return;
  std::fprintf(stderr, "xvt: %s\n", what);
}

long Dispatch(Win* w, EVENT& ev) {
  if (!w || w->dead) return 0;
  if (w->destroying && ev.type != E_DESTROY) return 0;
  if (ev.type != E_CREATE && ev.type != E_DESTROY && ev.type >= 0 && ev.type < 32 &&
      !(w->mask & EM_BIT(ev.type)))
    return 0;
  if (!w->eh) return 0;
  std::shared_ptr<Win> keep = w->shared_from_this();
  return w->eh(w->id, &ev);
}

Win* ControlOwner(Win* ctl) { return ctl ? Get(ctl->parent) : nullptr; }

void SendControl(Win* ctl, long v1, long v2) {
  if (!ctl) return;
  Win* owner = ControlOwner(ctl);
  if (!owner) return;
  std::shared_ptr<Win> keep = ctl->shared_from_this();
  EVENT ev{};
  ev.type = E_CONTROL;
  ev.v.ctl.id = static_cast<short>(ctl->ctlId);
  ev.v.ctl.ci.type = ctl->type;
  ev.v.ctl.ci.win = ctl->id;
  ev.v.ctl.ci.v1 = v1;
  ev.v.ctl.ci.v2 = v2;
  Dispatch(owner, ev);
}

void CallNativeHook(WINDOW w, unsigned msg, unsigned long first, long second) {
  static bool inHook = false;
  auto hook = reinterpret_cast<XVT_NATIVE_HOOK>(S().attrs[ATTR_NATIVE_HOOK]);
  if (!hook || inHook) return;
  inHook = true;
  hook(w, msg, first, second);
  inHook = false;
}

void ProcessDeferredDeletes() {
  if (S().qtDepth == 0 && QCoreApplication::instance())
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* ParentWidget(Win* p) {
  if (!p) return nullptr;
  switch (p->kind) {
    case Kind::Task:
    case Kind::Window:
    case Kind::Child:
      return p->canvas;
    case Kind::Control:
      return p->widget;
    default:
      return nullptr;
  }
}

QPoint ClientOrigin(Win* w) {
  if (!w) return {};
  switch (w->kind) {
    case Kind::Task:
    case Kind::Window:
    case Kind::Child:
      return w->canvas ? w->canvas->mapToGlobal(QPoint(0, 0)) : QPoint();
    case Kind::Control:
    case Kind::TextEdit:
      if (w->placed.isValid())
        if (Win* p = Get(w->parent)) return ClientOrigin(p) + w->placed.topLeft();
      return w->widget ? w->widget->mapToGlobal(QPoint(0, 0)) : QPoint();
    default:
      return {};
  }
}

void DestroyWidgets(Win* w) {
  if (w->kind == Kind::TextEdit) DestroyTx(w);
  auto drop = [](QWidget* x) {
    if (!x) return;
    x->hide();
    x->setProperty("xvt_id", QVariant());
    x->deleteLater();
  };
  if (w->sub) drop(w->sub);
  else if (w->frame) drop(w->frame);
  else if (w->canvas) drop(w->canvas);
  if (w->widget) drop(w->widget);
  w->menuBar = nullptr;
  w->hbar = w->vbar = nullptr;
}

void DestroyWin(Win* w, bool send) {
  if (!w || w->dead || w->destroying) return;
  std::shared_ptr<Win> keep = w->shared_from_this();
  w->destroying = true;
  State& s = S();
  if (s.trap == w->id) xvt_win_release_pointer();
  TimersOfWindowDestroyed(w->id);
  if (send) {
    EVENT ev{};
    ev.type = E_DESTROY;
    Dispatch(w, ev);
  }
  std::vector<WINDOW> kids = w->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) DestroyWin(Get(*it), send);
  w->dead = true;
  if (Win* p = Get(w->parent)) {
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w->id), c.end());
  }
  if (s.focus == w->id) s.focus = NULL_WIN;
  if (s.documentFocus == w->id) s.documentFocus = NULL_WIN;
  if (s.task == w->id) s.task = NULL_WIN;
  // A window of its own (a dialog, a tool window) hands the keys back.
  if (w->frame && !w->sub && w->kind != Kind::Task) ReturnFocusSoon();
  OleWindowGone(w);
  DestroyWidgets(w);
  if (w->menu) {
    xvt_res_free_menu_tree(w->menu);
    w->menu = nullptr;
  }
  if (w->modalLoop) w->modalLoop->quit();
  s.wins.erase(w->id);
}

QRect ToQRect(const RCT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

RCT ToRCT(const QRect& r) {
  RCT o;
  o.left = static_cast<short>(r.left());
  o.top = static_cast<short>(r.top());
  o.right = static_cast<short>(r.left() + r.width());
  o.bottom = static_cast<short>(r.top() + r.height());
  return o;
}

QString Q(const char* s, int len) {
  if (!s) return {};
  size_t n = len < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(len));  // stop at the zero
  return QString::fromUtf8(s, static_cast<qsizetype>(n));
}

std::string U(const QString& s) { return s.toStdString(); }

void CopyOut(const std::string& s, char* buf, long size) {
  if (!buf || size <= 0) return;
  size_t n = s.size();
  if (n > static_cast<size_t>(size - 1)) {
    n = static_cast<size_t>(size - 1);
    // do not cut a UTF-8 sequence
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buf, s.data(), n);
  buf[n] = 0;
}

void ShowBusy(bool on) {
  if (on == S().busy) return;
  S().busy = on;
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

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
  p.drawImage(QPoint(0, 0), w->image);
  if (!First().done) {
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
    if (!w || !w->menuBar || !w->menuBar->isVisible()) continue;
    for (QAction* a : w->menuBar->actions())
      if (a->menu() && a->isVisible() && a->isEnabled() && QKeySequence::mnemonic(a->text()) == wanted)
        return {w->menuBar, a};
  }
  return {nullptr, nullptr};
}

static bool OpenMenuByMnemonic(Win* top, QKeyEvent* e) {
  const auto [bar, a] = MenuOfMnemonic(top, e);
  if (!a) return false;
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

void ReturnFocusSoon() {
  QTimer::singleShot(0, [] {
    Win* d = Get(S().documentFocus);
    if (!d || d->dead || !d->canvas || QApplication::activeModalWidget() || QApplication::activePopupWidget())
      return;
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

// ---- application ----

extern "C" {

void xvt_app_create(int argc, char** argv, unsigned long, EVENT_HANDLER task_eh,
                    XVT_CONFIG* config) {
  EnsureApp(argc, argv);
  State& s = S();
  if (s.appRunning) {
    Error("xvt_app_create: the application is already running");
    return;
  }
  if (config) {
    s.config = *config;
    s.applName = config->appl_name ? config->appl_name : "";
    s.baseApplName = config->base_appl_name ? config->base_appl_name : "";
    s.taskTitle = config->taskwin_title ? config->taskwin_title : s.applName;
    s.taskMenuBar = config->menu_bar_ID;
    QCoreApplication::setApplicationName(Q(s.applName.c_str()));
  }
  s.files.clear();
  s.processed.clear();
  s.nextFile = 0;
  s.lastFile = -1;
  s.printFlag = false;
  // Only an argument that itself begins with "-" is a switch; after "--" none is.
  bool switches = true;
  for (int i = 1; i < argc && argv; ++i) {
    if (!argv[i]) continue;
    std::string a = argv[i];
    if (switches && a == "--") {
      switches = false;
      continue;
    }
    if (switches && (a == "/p" || a == "/P")) {
      s.printFlag = true;
      continue;
    }
    if (!switches && !a.empty() && a[0] == '-') a = "./" + a;  // a file's name, not a switch
    s.files.push_back(a);
  }
  s.processed.assign(s.files.size(), false);

  auto w = std::make_shared<Win>();
  w->id = NewWindowId();
  w->kind = Kind::Task;
  w->type = W_TASK;
  w->flags = WSF_SIZE | WSF_CLOSE;
  w->eh = task_eh;
  w->parent = s.screen;
  Win* t = AddWin(w);
  s.task = t->id;
  t->title = s.taskTitle;
  t->frame = new Frame(t->id, nullptr, Qt::Window);
  t->canvas = new Canvas(t->id, t->frame);
  t->frame->setWindowTitle(Q(s.taskTitle.c_str()));
  // The program's icon, for the task window and every window and dialog after it.
  std::string_view icon = resources::File("tessaly-icon.png");
  QPixmap iconPixmap;
  if (!icon.empty() &&
      iconPixmap.loadFromData(reinterpret_cast<const uchar*>(icon.data()), static_cast<uint>(icon.size()))) {
    QApplication::setWindowIcon(QIcon(iconPixmap));
    t->frame->setWindowIcon(QIcon(iconPixmap));
  }
  InitDrawState(t);
  if (s.taskMenuBar > 0) {
    if (MENU_ITEM* tree = xvt_res_get_menu(s.taskMenuBar)) {
      xvt_menu_set_tree(t->id, tree);
      xvt_res_free_menu_tree(tree);
    }
  }
  QScreen* scr = QGuiApplication::primaryScreen();
  QRect avail = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768);
  t->frame->setGeometry(avail.adjusted(20, 40, -20, -20));
  t->frame->Layout();
  ResizeImage(t, t->canvas->size());
  t->frame->show();
  s.appRunning = true;
  s.appDone = false;
  EVENT ev{};
  ev.type = E_CREATE;
  t->created = true;
  Dispatch(t, ev);
  xvt_dwin_invalidate_rect(s.task, nullptr);
  if (!s.appDone) {
    QEventLoop loop;
    s.appLoop = &loop;
    loop.exec();
    s.appLoop = nullptr;
  }
  // Whatever the program left open goes without events: its objects are gone.
  std::vector<WINDOW> left;
  for (auto& [id, win] : s.wins)
    if (win->kind != Kind::Screen && Get(win->parent) && Get(win->parent)->kind == Kind::Screen)
      left.push_back(id);
  for (WINDOW id : left) DestroyWin(Get(id), false);
  ResetTimers();
  ProcessDeferredDeletes();
  ShowBusy(false);
  s.appRunning = false;
}

void xvt_app_destroy(void) {
  State& s = S();
  if (!s.appRunning || s.appDone) return;
  s.appDone = true;
  if (Win* t = Get(s.task)) {
    std::shared_ptr<Win> keep = t->shared_from_this();
    t->destroying = true;
    EVENT ev{};
    ev.type = E_DESTROY;
    Dispatch(t, ev);
    std::vector<WINDOW> kids = t->children;
    for (WINDOW k : kids) DestroyWin(Get(k), false);
    t->destroying = false;
    DestroyWin(t, false);
  }
  if (s.appLoop) s.appLoop->quit();
}

void xvt_app_process_pending_events(void) {
  if (!QCoreApplication::instance()) return;
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
  bool any = d ? d->processEvents(QEventLoop::AllEvents) : false;
  if (!d) QCoreApplication::processEvents(QEventLoop::AllEvents);
  ProcessDeferredDeletes();
  if (any || S().qtDepth != 0 || !d) return;
  // Nothing was waiting: a main loop that only polls would keep a processor busy. Sleep until
  // input, a timer or a posted event arrives, at most 10 ms, so that timed work in the loop
  // still comes round in time.
  static QTimer* wake = [] {
    auto* t = new QTimer;
    t->setSingleShot(true);
    return t;
  }();
  wake->start(10);
  d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  wake->stop();
  ProcessDeferredDeletes();
}

void xvt_app_wait_events_for(long ms) {
  if (!QCoreApplication::instance()) return;
  QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
  ProcessDeferredDeletes();
  if (ms == 0 || !d) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ProcessDeferredDeletes();
    return;
  }
  // A limited sleep ends at the latest with a one-shot timer of its own.
  static QTimer* wake = [] {
    auto* t = new QTimer;
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    return t;
  }();
  if (ms > 0) wake->start(static_cast<int>(std::min<long>(ms, 24L * 3600 * 1000)));
  d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  wake->stop();
  ProcessDeferredDeletes();
}

void xvt_app_wait_events(void) {
  if (!QCoreApplication::instance()) return;
  ProcessDeferredDeletes();
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
    d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  else
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  ProcessDeferredDeletes();
}

int xvt_app_get_files_count(XVT_BOOLEAN* print) {
  if (print) *print = S().printFlag ? TRUE : FALSE;
  return static_cast<int>(S().files.size());
}

XVT_BOOLEAN xvt_app_get_file(FILE_SPEC* fs) {
  State& s = S();
  while (s.nextFile < s.files.size() && s.processed[s.nextFile]) ++s.nextFile;
  if (s.nextFile >= s.files.size() || !fs) return FALSE;
  const std::string& a = s.files[s.nextFile];
  *fs = FILE_SPEC{};
  if (!a.empty() && a[0] == '-') {
    CopyOut(a, fs->name, sizeof fs->name);
  } else {
    std::filesystem::path p = std::filesystem::absolute(a).lexically_normal();
    CopyOut(p.parent_path().string(), fs->dir.path, sizeof fs->dir.path);
    CopyOut(p.filename().string(), fs->name, sizeof fs->name);
    std::string ext = p.extension().string();
    if (!ext.empty()) CopyOut(ext.substr(1), fs->type, sizeof fs->type);
  }
  s.lastFile = static_cast<long>(s.nextFile);
  ++s.nextFile;
  return TRUE;
}

void xvt_app_set_file_processed(void) {
  State& s = S();
  if (s.lastFile >= 0 && static_cast<size_t>(s.lastFile) < s.processed.size())
    s.processed[s.lastFile] = true;
}

void xvt_errmsg_set_handler(XVT_ERRMSG_HANDLER handler, void* context) {
  S().errHandler = handler;
  S().errContext = context;
}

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
  w->image = NewBacking(QSize(cw, ch), w->canvas->devicePixelRatioF());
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

void xvt_vobj_set_visible(WINDOW win, XVT_BOOLEAN visible) {
  Win* w = Get(win);
  if (!w) return;
  if (QWidget* x = TopWidget(w)) x->setVisible(visible != 0);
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
  QWidget* f = x->window()->focusWidget();
  // A menu bar holds the keys only while its menu is used; they go back to the document.
  if (qobject_cast<QMenuBar*>(f))
    if (Win* d = Get(S().documentFocus); d && d->canvas) f = d->canvas;
  if (f && (f == x || x->isAncestorOf(f)) && !w->focusHeld) w->focusHeld = f;
}

void GiveFocusBack(Win* w, QWidget* x, bool disabled) {
  if (disabled) {
    if (w->focusHeld) w->focusMovedTo = x->window()->focusWidget();
    return;
  }
  QPointer<QWidget> held = w->focusHeld;
  QWidget* movedTo = w->focusMovedTo;
  w->focusHeld = nullptr;
  w->focusMovedTo = nullptr;
  if (!held || !held->isEnabled() || !held->isVisible()) return;
  // Meanwhile the toolkit may have handed the focus to a window's client area or menu bar when a
  // window was activated; a control the user chose keeps it.
  QWidget* now = held->window()->focusWidget();
  if (now != movedTo && !dynamic_cast<Canvas*>(now) && !qobject_cast<QMenuBar*>(now)) return;
  // Setting the focus in a window that is not active makes it the window's own focus, taken
  // when the window is activated again.
  held->setFocus(Qt::OtherFocusReason);
  if (auto* canvas = dynamic_cast<Canvas*>(held.data())) {
    Win* top = Get(canvas->id);
    while (top && top->kind == Kind::Child) top = Get(top->parent);
    if (top && top->menu) S().documentFocus = canvas->id;
  }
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
  if (w->frame->isVisible()) w->frame->hide();
  w->frame->setWindowModality(Qt::ApplicationModal);
  w->frame->show();
  w->frame->activateWindow();
  QEventLoop loop;
  w->modalLoop = &loop;
  if (!w->dead) loop.exec();
  w->modalLoop = nullptr;
}

static Qt::CursorShape CursorShape(CURSOR c) {
  switch (c) {
    case 0: return Qt::ArrowCursor;
    case 15000: return Qt::OpenHandCursor;
    case 15001: return Qt::ClosedHandCursor;
    default: return Qt::CrossCursor;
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
  if (x) x->setCursor(QCursor(CursorShape(cursor)));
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
