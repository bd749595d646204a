// links: platform_xvt platform_win platform_ole platform_rw resources
// coverage floor: 230
// Files dropped from the file manager or another program: any URI list reaching a window that
// accepts file drops gives the program only local, absolute paths it can copy out whole.
#include <QByteArray>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xvt/XvtInternal.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {

long Hook(WINDOW, unsigned message, unsigned long first, long) {
  if (message != XVT_WM_DROPFILES) return 0;
  HDROP drop = reinterpret_cast<HDROP>(first);
  const UINT n = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  if (n == 0) abort();  // a drop names at least one file
  for (UINT i = 0; i < n; ++i) {
    const UINT len = DragQueryFileA(drop, i, nullptr, 0);
    std::vector<char> buf(size_t(len) + 1, '\x7f');
    if (DragQueryFileA(drop, i, buf.data(), len + 1) != len) abort();
    // The path copied out is the whole path: no zero inside it, and it names a local file.
    if (std::strlen(buf.data()) != len || len == 0 || buf[0] != '/') abort();
    if (len > 1 && buf[1] == '/') abort();  // "//host/..." is another machine's file, not ours
    char small[4];
    const UINT cut = DragQueryFileA(drop, i, small, sizeof small);
    if (cut != (len < 3 ? len : 3) || small[cut] != 0) abort();
  }
  POINT at;
  if (!DragQueryPoint(drop, &at)) abort();
  DragFinish(drop);
  return 1;
}

}  // namespace

// Input: the first byte picks the MIME types offered; the rest is the URI list (or, split at
// 0xFF, a URI list and the bytes of a second type).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QWidget* canvas = [] {
    xvt::EnsureApp(0, nullptr);
    xvt_vobj_set_attr(NULL_WIN, ATTR_NATIVE_HOOK, reinterpret_cast<long>(&Hook));
    RCT r{0, 0, 100, 100};
    WINDOW w = xvt_win_create(W_DOC, &r, "drop", 0, NULL_WIN, 0, EM_ALL, nullptr, 0);
    DragAcceptFiles(xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW), TRUE);
    xvt::Win* win = xvt::Get(w);
    return win ? static_cast<QWidget*>(win->canvas) : nullptr;
  }();
  if (!canvas || size < 1) return 0;
  QList<QByteArray> parts =
      QByteArray(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1)).split('\xFF');
  QMimeData mime;
  mime.setData(QStringLiteral("text/uri-list"), parts.value(0));
  static const char* second[] = {nullptr, "text/plain", "x-special/gnome-copied-files",
                                 "application/x-kde-cutselection"};
  if (const char* kind = second[data[0] % 4]) mime.setData(QString::fromLatin1(kind), parts.value(1));
  const QPoint at((data[0] >> 2) % 120, (data[0] >> 4) % 120);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas, &drop);
  return 0;
}
