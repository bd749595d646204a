// Key-down messages held while a long step runs on the event thread (see xvt_native.h).
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

#include <cstring>
#include <deque>

#include "xvt/xvt_native.h"

namespace {

// Holds back keyboard and mouse input while a long step runs on the event thread, and lets that
// step ask for the keys pressed meanwhile. During a hold an application-wide event filter queues
// key presses and drops mouse buttons and the wheel, except for input to a modal dialog. The step
// pumps events through PeekKeyDown and takes entries out; the end of the outermost hold posts the
// rest to their receivers.
struct HeldKey {
  int vk = 0;
  bool control = false;
  QPointer<QObject> receiver;
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  QString text;
};

// Keys other than Escape and A to Z land at 0x10000 and up, clear of the letters: '1' (0x31) gives
// 0x10031.
int VirtualKey(int qtKey) {
  if (qtKey == Qt::Key_Escape) return VK_ESCAPE;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  return 0x10000 + (qtKey & 0xFFFF);
}

class KeyHold : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* e) override {
    // A dialog the running step shows itself takes its own input.
    if (QWidget* modal = QApplication::activeModalWidget()) {
      auto* w = qobject_cast<QWidget*>(receiver);
      if (!w) w = qobject_cast<QWidget*>(receiver->parent());
      // Input reaches a dialog's window before its widgets.
      if (!w)
        if (auto* window = qobject_cast<QWindow*>(receiver))
          if (modal->window()->windowHandle() == window) w = modal;
      if (w && (w == modal || modal->isAncestorOf(w))) return false;
    }
    switch (e->type()) {
      case QEvent::ShortcutOverride:
        // Shortcuts wait too: the press then arrives as a key-down.
        e->accept();
        return true;
      case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        // A modifier on its own is dropped, not queued; its state travels with the next key.
        if (k->key() == Qt::Key_Control || k->key() == Qt::Key_Shift || k->key() == Qt::Key_Alt) return true;
        queue.push_back(HeldKey{VirtualKey(k->key()), (k->modifiers() & Qt::ControlModifier) != 0, receiver,
                                k->key(), k->modifiers(), k->text()});
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        return true;
      default:
        return false;
    }
  }
  std::deque<HeldKey> queue;
  int depth = 0;
};

KeyHold& Hold() {
  static KeyHold* h = new KeyHold;
  return *h;
}

}  // namespace

void xvt_native_hold_keys(bool hold) {
  KeyHold& h = Hold();
  if (hold) {
    if (h.depth++ == 0 && qApp) qApp->installEventFilter(&h);
    return;
  }
  // Holds nest, and a surplus release does nothing.
  if (h.depth == 0 || --h.depth > 0) return;
  if (qApp) qApp->removeEventFilter(&h);
  std::deque<HeldKey> rest;
  rest.swap(h.queue);
  // Entries whose receiver is gone, or that had none (xvt_native_queue_key), are dropped here.
  for (const HeldKey& k : rest)
    if (k.receiver) QCoreApplication::postEvent(k.receiver, new QKeyEvent(QEvent::KeyPress, k.key, k.modifiers, k.text));
}

BOOL PeekKeyDown(int* virtualKey, BOOL* control) {
  // The filter sees a press only when events run, so a busy step has to pump them here.
  if (qApp && Hold().depth > 0) QCoreApplication::processEvents(QEventLoop::AllEvents);
  KeyHold& h = Hold();
  if (h.queue.empty()) return FALSE;
  if (virtualKey) *virtualKey = h.queue.front().vk;
  if (control) *control = h.queue.front().control ? TRUE : FALSE;
  return TRUE;
}

BOOL TakeKeyDown() {
  KeyHold& h = Hold();
  if (h.queue.empty()) return FALSE;
  h.queue.pop_front();
  return TRUE;
}

int TakeControlKeyDown(const char* letters) {
  KeyHold& h = Hold();
  // The bound on vk matters because strchr narrows it to a char: Ctrl+F20 is 0x10043, whose low
  // byte is 'C'.
  for (auto it = h.queue.begin(); it != h.queue.end(); ++it)
    if (it->control && it->vk < 0x80 && letters && std::strchr(letters, it->vk)) {
      const int letter = it->vk;
      h.queue.erase(it);
      return letter;
    }
  return 0;
}

void xvt_native_queue_key(int virtualKey, bool control) {
  Hold().queue.push_back(HeldKey{virtualKey, control, nullptr, 0, {}, {}});
}
