// Sockets watched by the event loop: a socket notifier per descriptor.
#include <QCoreApplication>
#include <QSocketNotifier>

#include "xvt/xvt_native.h"

struct XvtSocketWatch {
  QSocketNotifier* notifier = nullptr;
  void (*callback)(int, void*) = nullptr;
  void* data = nullptr;
  int fd = -1;
  int running = 0;  // calls under way: a callback that runs an event loop may be called again in it
  bool stopped = false;
};

XvtSocketWatch* xvt_native_watch(int fd, void (*callback)(int fd, void* data), void* data) {
  if (!QCoreApplication::instance() || fd < 0 || !callback) return nullptr;
  auto* w = new XvtSocketWatch;
  w->callback = callback;
  w->data = data;
  w->fd = fd;
  w->notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
  QObject::connect(w->notifier, &QSocketNotifier::activated, w->notifier, [w] {
    if (w->stopped) return;
    // The notifier stays on while the callback runs: a message box it shows must not keep the
    // socket unserved. The callback reads what is waiting, so it is not called again for it.
    ++w->running;
    w->callback(w->fd, w->data);
    if (--w->running == 0 && w->stopped) {
      w->notifier->deleteLater();  // still inside its own signal
      delete w;
    }
  });
  return w;
}

void xvt_native_unwatch(XvtSocketWatch* w) {
  if (!w) return;
  if (w->running > 0) {
    w->stopped = true;  // deleted when the outermost call returns
    w->notifier->setEnabled(false);
    return;
  }
  delete w->notifier;
  delete w;
}
