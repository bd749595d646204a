// Hooks for headless tests.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QThread>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

#include "xvt/XvtInternal.h"

using namespace xvt;

namespace xvt_test {

void EnsureApp() {
  xvt::EnsureApp(0, nullptr);
  S().testHooks = true;
}

void Reset() {
  xvt::EnsureApp(0, nullptr);
  State& s = S();
  xvt_win_release_pointer();
  std::vector<WINDOW> all;
  for (auto& [id, w] : s.wins)
    if (w->kind != Kind::Screen && !Get(w->parent)) all.push_back(id);
  for (auto& [id, w] : s.wins)
    if (w->kind != Kind::Screen && Get(w->parent) && Get(w->parent)->kind == Kind::Screen)
      all.push_back(id);
  for (WINDOW id : all) DestroyWin(Get(id), false);
  ResetTimers();
  ResetDialogs();
  s.drags.clear();
  s.attrs.clear();
  s.memSet = false;
  s.beeps = 0;
  s.realPrintDialogs = false;
  s.errHandler = nullptr;
  s.focus = s.trap = NULL_WIN;
  s.task = NULL_WIN;
  ShowBusy(false);
  QCoreApplication::processEvents();
  ProcessDeferredDeletes();
}

void PushAnswer(const Answer& a) { S().answers.push_back(a); }
void PushDrag(const Drag& d) { S().drags.push_back(d); }
void PushButton(int button) { S().answers.push_back(Answer{button, true, {}}); }
size_t PendingAnswers() { return S().answers.size(); }
void SetRealFileDialogs(bool on) { S().realFileDialogs = on; }
void SetRealPrintDialogs(bool on) { S().realPrintDialogs = on; }
const std::vector<Shown>& ShownDialogs() { return S().shown; }
void ClearShownDialogs() { S().shown.clear(); }
int BeepCount() { return S().beeps; }
void PushPopupChoice(MENU_TAG tag) { S().popupChoices.push_back(tag); }

const QImage& BackingImage(WINDOW win) {
  static const QImage none;
  Win* w = Get(win);
  return w ? Backing(w) : none;
}

bool HasBackingImage(WINDOW win) {
  Win* w = Get(win);
  return w && !w->image.isNull();
}

QImage Grab(WINDOW win) {
  Win* w = Get(win);
  if (!w) return {};
  QWidget* x = w->frame ? static_cast<QWidget*>(w->frame) : w->canvas ? static_cast<QWidget*>(w->canvas) : w->widget.data();
  return x ? x->grab().toImage() : QImage();
}

namespace {

QWidget* Target(Win* w) {
  if (!w) return nullptr;
  if (w->kind == Kind::TextEdit) return static_cast<QAbstractScrollArea*>(w->widget.data())->viewport();
  if (w->canvas) return w->canvas;
  return w->widget;
}

Qt::MouseButton Button(int b) {
  return b == 1 ? Qt::RightButton : b == 2 ? Qt::MiddleButton : Qt::LeftButton;
}

void SendMouse(WINDOW win, QEvent::Type t, int x, int y, Qt::MouseButton b, Qt::MouseButtons bs,
               bool shift, bool control) {
  QWidget* target = Target(Get(win));
  if (!target) return;
  Qt::KeyboardModifiers m;
  if (shift) m |= Qt::ShiftModifier;
  if (control) m |= Qt::ControlModifier;
  QPointF local(x, y);
  if (Win* w = Get(win); w && w->kind == Kind::TextEdit)
    local -= QPointF(target->mapTo(w->widget, QPoint(0, 0)));
  QPointF global = QPointF(target->mapToGlobal(QPoint(0, 0))) + local;
  QMouseEvent ev(t, local, global, b, bs, m);
  QApplication::sendEvent(target, &ev);
}

}  // namespace

void MouseDown(WINDOW win, int x, int y, int button, bool shift, bool control) {
  SendMouse(win, QEvent::MouseButtonPress, x, y, Button(button), Button(button), shift, control);
}
void MouseUp(WINDOW win, int x, int y, int button, bool shift, bool control) {
  SendMouse(win, QEvent::MouseButtonRelease, x, y, Button(button), Qt::NoButton, shift, control);
}
void MouseMove(WINDOW win, int x, int y, bool shift, bool control) {
  SendMouse(win, QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton, shift, control);
}
void MouseDouble(WINDOW win, int x, int y, int button) {
  SendMouse(win, QEvent::MouseButtonDblClick, x, y, Button(button), Button(button), false, false);
}

void Key(WINDOW win, int qt_key, const std::string& text, bool shift, bool control, bool alt) {
  Win* w = Get(win);
  QWidget* target = w ? (w->kind == Kind::TextEdit ? w->widget.data() : Target(w)) : nullptr;
  if (!target) return;
  Qt::KeyboardModifiers m;
  if (shift) m |= Qt::ShiftModifier;
  if (control) m |= Qt::ControlModifier;
  if (alt) m |= Qt::AltModifier;
  QKeyEvent press(QEvent::KeyPress, qt_key, m, QString::fromStdString(text));
  QApplication::sendEvent(target, &press);
  if (!Get(win)) return;
  QKeyEvent release(QEvent::KeyRelease, qt_key, m, QString::fromStdString(text));
  QApplication::sendEvent(target, &release);
}

void KeypadKey(WINDOW win, int qt_key) {
  Win* w = Get(win);
  QWidget* target = w ? (w->kind == Kind::TextEdit ? w->widget.data() : Target(w)) : nullptr;
  if (!target) return;
  QKeyEvent press(QEvent::KeyPress, qt_key, Qt::KeypadModifier, QString());
  QApplication::sendEvent(target, &press);
  if (!Get(win)) return;
  QKeyEvent release(QEvent::KeyRelease, qt_key, Qt::KeypadModifier, QString());
  QApplication::sendEvent(target, &release);
}

void Click(WINDOW ctl) {
  Win* w = Get(ctl);
  if (auto* b = w ? qobject_cast<QAbstractButton*>(w->widget.data()) : nullptr) b->click();
}

void CloseBox(WINDOW win) {
  Win* w = Get(win);
  if (!w) return;
  if (w->sub)
    w->sub->close();
  else if (w->frame)
    w->frame->close();
}

namespace {
QAction* Find(const QList<QAction*>& actions, MENU_TAG tag) {
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    if (a->data().isValid() && a->data().toLongLong() == tag) return a;
    if (QMenu* m = a->menu())
      if (QAction* f = Find(m->actions(), tag)) return f;
  }
  return nullptr;
}
}  // namespace

bool ChooseMenuItem(WINDOW win, MENU_TAG tag) {
  Win* w = Get(win);
  if (w) InstallPendingMenu(w);
  if (!w || !w->menuBar) return false;
  QAction* a = Find(w->menuBar->actions(), tag);
  if (!a || !a->isEnabled() || a->menu()) return false;
  a->trigger();
  return true;
}

bool MenuItemState(WINDOW win, MENU_TAG tag, std::string* title, bool* enabled, bool* checked) {
  Win* w = Get(win);
  if (w) InstallPendingMenu(w);
  if (!w || !w->menuBar) return false;
  QAction* a = Find(w->menuBar->actions(), tag);
  if (!a) return false;
  if (title) *title = a->text().toStdString();
  if (enabled) *enabled = a->isEnabled();
  if (checked) *checked = a->isChecked();
  return true;
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ProcessDeferredDeletes();
    if (t.elapsed() < ms) QThread::msleep(1);
  } while (t.elapsed() < ms);
}

bool Settle(int ms) {
  QElapsedTimer t;
  t.start();
  // Two rounds: the first marker comes after everything queued before the call, the second after
  // what those handlers queued.
  for (int round = 0; round < 2; ++round) {
    auto arrived = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [arrived] { *arrived = true; });
    while (!*arrived) {
      if (t.elapsed() >= ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      ProcessDeferredDeletes();
    }
  }
  ProcessDeferredDeletes();
  return true;
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    if (done()) return true;
    if (t.elapsed() >= ms) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ProcessDeferredDeletes();
    if (done()) return true;
    QThread::msleep(1);
  }
}

namespace {
QWidget* OwnWidget(WINDOW win) {
  Win* w = Get(win);
  if (!w) return nullptr;
  if (w->kind == Kind::Control || w->kind == Kind::TextEdit) return w->widget.data();
  return w->canvas ? static_cast<QWidget*>(w->canvas) : w->widget.data();
}
}  // namespace

bool HasFocus(WINDOW win) {
  QWidget* x = OwnWidget(win);
  return x && QApplication::focusWidget() == x && x->window()->isActiveWindow();
}

bool IsActive(WINDOW win) {
  QWidget* x = OwnWidget(win);
  return x && x->window()->isActiveWindow();
}

std::string FocusState() {
  const auto name = [](const QWidget* w) {
    if (!w) return std::string("none");
    std::string n = w->metaObject()->className();
    if (!w->windowTitle().isEmpty()) n += " \"" + w->windowTitle().toStdString() + "\"";
    return n;
  };
  QWidget* focus = QApplication::focusWidget();
  return "active window " + name(QApplication::activeWindow()) + ", focus " + name(focus) +
         (focus ? " in " + name(focus->window()) : std::string());
}

}  // namespace xvt_test
