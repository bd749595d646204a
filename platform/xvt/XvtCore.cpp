// Application, window records and their shared helpers.
#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QAction>
#include <QKeySequence>
#include <QThread>
#include <QApplication>
#include <QPalette>
#include <QIcon>
#include <QPixmap>
#include <QPixmapCache>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QFocusEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <clocale>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Resources.h"
#include "xvt/XvtInternal.h"
#include "xvt/xvt_args.h"
#include "xvt/xvt_calls.h"

namespace xvt {

State& S() {
  static State* s = new State;  // lives as long as the process; Qt objects may outlive statics
  return *s;
}

QImage DecodeNamed(const QByteArray& bytes, const char* format) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  QImage image;
  return reader.read(&image) ? image : QImage();
}

namespace {

class App : public QApplication {
 public:
  App(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* o, QEvent* e) override {
    ++S().qtDepth;
    bool r = e->type() == QEvent::KeyPress && o->isWidgetType() &&
             (MenuKeyFromControl(static_cast<QWidget*>(o), static_cast<QKeyEvent*>(e)) ||
              ArrowKeyFromRadioButton(static_cast<QWidget*>(o), static_cast<QKeyEvent*>(e)));
    // A Tab on a control that Qt's focus chain does not take further reaches the program.
    WINDOW tabFrom = NULL_WIN;
    QPointer<QWidget> focusBefore;
    QPointer<QWidget> tabWindow;
    WINDOW programFocusBefore = NULL_WIN;
    if (!r && e->type() == QEvent::KeyPress && o->isWidgetType())
      if (auto* k = static_cast<QKeyEvent*>(e); (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
                                               !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        if (Win* control = ControlOfWidget(static_cast<QWidget*>(o))) {
          tabFrom = control->id;
          // The window's own focus (also when the window is not the active one) and the program's.
          tabWindow = static_cast<QWidget*>(o)->window();
          focusBefore = tabWindow->focusWidget();
          programFocusBefore = S().focus;
        }
    std::unique_ptr<QKeyEvent> tab;
    if (tabFrom) {
      auto* k = static_cast<QKeyEvent*>(e);
      tab = std::make_unique<QKeyEvent>(k->type(), k->key(), k->modifiers(), k->text());
    }
    if (!r) r = QApplication::notify(o, e);
    if (tabFrom && tabWindow && tabWindow->focusWidget() == focusBefore && S().focus == programFocusBefore) {
      TabToControlWindow(tabFrom, tab.get());
      r = true;
    }
    if (e->type() == QEvent::FocusIn && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      MarkControlFocus(w, static_cast<QFocusEvent*>(e)->reason());
      // The keys went elsewhere while the window that held them is still up: the program's wish
      // for them once it has gone is over.
      State& s = S();
      if (s.focusHolder && s.focusHolder->isVisible() && w->window() != s.focusHolder)
        s.focusAfterHolder = NULL_WIN;
      s.focusGiven = nullptr;
    }
    --S().qtDepth;
    // A dialog of the toolkit's own remembers the window that was active when it showed.
    if (e->type() == QEvent::Show && o->isWidgetType())
      if (auto* w = static_cast<QWidget*>(o); w->isWindow() && w->isModal() && !w->property("xvt_frame").isValid())
        if (QWidget* active = QApplication::activeWindow(); active && active != w)
          S().dialogReturns.emplace_back(w, active);
    // After a dialog of the toolkit's own (a file dialog, a message), or the window that held the
    // keys when the program gave them to another, the keys go back to the window of the program's
    // own that opened the dialog, to the document that had them, or to that other window.
    if (e->type() == QEvent::Hide && o->isWidgetType())
      if (auto* w = static_cast<QWidget*>(o); w->isWindow() && (w->isModal() || w == S().focusHolder)) {
        QWidget* back = nullptr;
        auto& returns = S().dialogReturns;
        for (auto it = returns.begin(); it != returns.end();)
          if (!it->first || it->first == w) {
            if (it->first == w) back = it->second;
            it = returns.erase(it);
          } else {
            ++it;
          }
        ReturnFocusSoon(back);
      }
    return r;
  }
};

// The style's toolbar extension arrows (every menu bar asks for one when made) read as PNGs; a
// default button that has the keys gets a dotted frame inside, as its default outline is the
// style's focus outline; everything else is the style's own.
class PlainIconStyle : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const State keys = State_HasFocus | State_KeyboardFocusChange;
    if (element != CE_PushButtonBevel || !button || !painter || (option->state & keys) != keys ||
        !(button->features & QStyleOptionButton::DefaultButton))
      return;
    painter->save();
    painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(4, 4, -5, -5));
    painter->restore();
  }
  QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton) {
      const bool rtl = (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
      const bool horizontal = which == SP_ToolBarHorizontalExtensionButton;
      const QString name = horizontal ? (rtl ? "toolbar-ext-h-rtl-%1.png" : "toolbar-ext-h-%1.png") : "toolbar-ext-v-%1.png";
      QIcon icon;
      for (int size : horizontal ? std::vector<int>{8, 16, 32} : std::vector<int>{5, 10, 20}) {
        QFile file(":/qt-project.org/styles/commonstyle/images/" + name.arg(size));
        if (file.open(QIODevice::ReadOnly))
          if (const QImage image = DecodeNamed(file.readAll(), "png"); !image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
      }
      if (!icon.isNull()) return icon;
    }
    return QProxyStyle::standardIcon(which, option, widget);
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

// Whether the desktop session has a message bus: named in the environment, or the user's bus
// socket in the run-time folder.
bool SessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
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
    // A menu bar asks the session bus for a global menu; with no session bus (no desktop session)
    // there is none to ask, and the question would make D-Bus start a bus of its own (dbus-launch)
    // before the first paint.
    if (!SessionBusKnown()) QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    new App(gArgc, gArgv.data());
    // The toolkit takes the user's locale; numbers in the program's own tables and files are
    // written with a point whatever the language, so they are read in the C locale's numbers.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setStyle(new PlainIconStyle);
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
  if (S().earlyPaintLoop) {
    S().heldEvents.emplace_back(w->id, ev);
    return 0;
  }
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
  if (s.focusAfterHolder == w->id) s.focusAfterHolder = NULL_WIN;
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

}  // namespace xvt

using namespace xvt;

// ---- application ----

void xvt::AwaitServer() {
  if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    if (xcb_connection_t* c = x11->connection())
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The program's start-up takes the main thread until it ends; the task window is painted once
// when the program has given it its menus, early in the start-up. The user's input waits for the
// program; the program's events of that time wait for the end of its start-up. At most a quarter
// of a second: a window the system never shows does not hold the start.
void xvt::PaintDuringStartUp(Win* t) {
  if (Offscreen() || !t->canvas) return;
  QEventLoop loop;
  QTimer::singleShot(250, &loop, &QEventLoop::quit);
  State& s = S();
  s.earlyPaintLoop = &loop;
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  s.earlyPaintLoop = nullptr;
  // The paint went to the X server; one round trip lets the server draw it before the start-up
  // takes the processor again.
  AwaitServer();
  // Once the program's own loop turns, what came for the program while the window was painted
  // goes to it in order, and the window is painted again with the program's start done (the
  // first paint the program's after-first-paint work waits for).
  const WINDOW task = t->id;
  QMetaObject::invokeMethod(
      qApp,
      [task]() {
        for (auto& [id, held] : std::exchange(S().heldEvents, {}))
          if (Win* x = Get(id)) Dispatch(x, held);
        if (Win* w = Get(task); w && w->canvas) w->canvas->update();
      },
      Qt::QueuedConnection);
}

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
  const QPixmap iconPixmap =
      icon.empty() ? QPixmap() : QPixmap::fromImage(DecodeNamed(QByteArray(icon.data(), qsizetype(icon.size())), "png"));
  if (!iconPixmap.isNull()) {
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
  s.paintAtTaskMenus = true;
  Dispatch(t, ev);
  s.paintAtTaskMenus = false;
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

namespace {

// Before a sleep that only an event ends: Qt's pixmap cache (the window icon's sizes, the style's
// pieces) is emptied, which stops its flush timer; held, it would wake the idle program every 10 to
// 30 seconds. What it held is made again when next drawn.
void ReleaseBeforeIdleSleep() { QPixmapCache::clear(); }

}  // namespace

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
  if (ms < 0) ReleaseBeforeIdleSleep();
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
  ReleaseBeforeIdleSleep();
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
    d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  else
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  ProcessDeferredDeletes();
}

}  // extern "C"

namespace {
// The whole path of the file argument handed out last.
std::string& LastFilePath() {
  static std::string path;
  return path;
}
}  // namespace

extern "C" {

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
  LastFilePath().clear();
  if (!a.empty() && a[0] == '-') {
    CopyOut(a, fs->name, sizeof fs->name);
  } else {
    std::filesystem::path p = std::filesystem::absolute(a).lexically_normal();
    LastFilePath() = p.string();
    CopyOut(p.parent_path().string(), fs->dir.path, sizeof fs->dir.path);
    CopyOut(p.filename().string(), fs->name, sizeof fs->name);
    std::string ext = p.extension().string();
    if (!ext.empty()) CopyOut(ext.substr(1), fs->type, sizeof fs->type);
  }
  s.lastFile = static_cast<long>(s.nextFile);
  ++s.nextFile;
  return TRUE;
}

const char* xvt_app_file_path(void) { return LastFilePath().c_str(); }

void xvt_app_set_file_processed(void) {
  State& s = S();
  if (s.lastFile >= 0 && static_cast<size_t>(s.lastFile) < s.processed.size())
    s.processed[s.lastFile] = true;
}

void xvt_errmsg_set_handler(XVT_ERRMSG_HANDLER handler, void* context) {
  S().errHandler = handler;
  S().errContext = context;
}

}  // extern "C"
