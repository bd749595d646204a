// Sockets watched by the event loop: a socket notifier per descriptor.
#include <QCoreApplication>
#include <QSocketNotifier>

#include "xvt/xvt_native.h"

struct XvtSocketWatch {
  QSocketNotifier* notifier = nullptr;
  void (*callback)(int, void*) = nullptr;
  void* data = nullptr;
  int fd = -1;
  bool running = false;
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
    // Off while the callback runs: a nested event loop inside it must not call it again.
    w->notifier->setEnabled(false);
    w->running = true;
    w->callback(w->fd, w->data);
    w->running = false;
    if (w->stopped) {
      w->notifier->deleteLater();  // still inside its own signal
      delete w;
      return;
    }
    w->notifier->setEnabled(true);
  });
  return w;
}

void xvt_native_unwatch(XvtSocketWatch* w) {
  if (!w) return;
  if (w->running) {
    w->stopped = true;  // deleted when the callback returns
    return;
  }
  delete w->notifier;
  delete w;
}
