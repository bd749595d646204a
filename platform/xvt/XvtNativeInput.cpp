// Pointer position and asynchronous key state for the program's Win32 calls, read from Qt.
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "xvt/XvtInternal.h"
#include "xvt/xvt_native.h"

namespace {

// Overrides for the live pointer and keys. The pointer value counts only while pointerFixed is
// set. A key stored with the value false is forced up, while a key that is absent from the map is
// read live.
struct FixedInput {
  bool pointerFixed = false;
  POINT pointer{0, 0};
  std::map<int, bool> keys;
};

FixedInput& Fixed() {
  static FixedInput f;
  return f;
}

// A modifier counts as held when it came with the event being handled (a key handler that runs
// late still sees the keys of its key) or when it is held now (nothing handled yet at start-up).
bool ModifierDown(Qt::KeyboardModifier m) {
  return (QGuiApplication::keyboardModifiers() & m) || (QGuiApplication::queryKeyboardModifiers() & m);
}

// Knows the generic modifier codes and three mouse buttons; every other code reads as up.
bool LiveKeyDown(int vk) {
  if (!qApp) return false;
  switch (vk) {
    case VK_SHIFT: return ModifierDown(Qt::ShiftModifier);
    case VK_CONTROL: return ModifierDown(Qt::ControlModifier);
    case VK_MENU: return ModifierDown(Qt::AltModifier);
    case VK_LBUTTON: return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case VK_RBUTTON: return QGuiApplication::mouseButtons() & Qt::RightButton;
    case VK_MBUTTON: return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    default: return false;
  }
}

}  // namespace

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  // Tried before qApp, so a fixed position is returned even when there is no application object.
  if (Fixed().pointerFixed) {
    *point = Fixed().pointer;
    return TRUE;
  }
  if (!qApp) return FALSE;
  QPoint p = QCursor::pos();
  point->x = p.x();
  point->y = p.y();
  return TRUE;
}

// A fixed entry wins over the live state. A key that is down sets only the top bit, 0x8000, which
// is -32768 as a short, so callers can test the sign or mask the bit.
short GetAsyncKeyState(int virtualKey) {
  auto it = Fixed().keys.find(virtualKey);
  bool down = it != Fixed().keys.end() ? it->second : LiveKeyDown(virtualKey);
  return down ? static_cast<short>(0x8000) : 0;
}

void xvt_native_set_pointer(int x, int y) {
  Fixed().pointerFixed = true;
  Fixed().pointer = POINT{x, y};
}

void xvt_native_set_key(int virtualKey, bool down) { Fixed().keys[virtualKey] = down; }

void xvt_native_clear_input() { Fixed() = FixedInput{}; }

// ---- shell file drops ----

void DragAcceptFiles(long nativeWindow, BOOL accept) {
  xvt::Win* w = xvt::Get(static_cast<WINDOW>(nativeWindow));
  if (!w) return;
  w->acceptFiles = accept != 0;
  // A window with an OLE drop target keeps accepting drops when file drops are turned off.
  if (w->canvas) w->canvas->setAcceptDrops(w->acceptFiles || w->dropTarget);
}

// Index 0xFFFFFFFF asks for the file count, and a null buffer asks for the length without the
// terminator. Otherwise the name is cut to fit: with size 4, "abcdef" is stored as "abc" and a
// zero, and 3 is returned.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  const std::string& f = drop->files[index];
  if (!buffer) return static_cast<UINT>(f.size());
  if (size == 0) return 0;
  size_t n = std::min<size_t>(f.size(), size - 1);
  std::memcpy(buffer, f.data(), n);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  if (!point) return FALSE;
  *point = drop ? drop->point : POINT{0, 0};
  return drop ? TRUE : FALSE;
}

void DragFinish(HDROP drop) { delete drop; }

// ---- the clipboard viewer chain ----

namespace {
long& ChainFront() {
  static long front = 0;
  return front;
}
bool IsWindow(long nativeWindow) { return nativeWindow != 0 && xvt_native_window(nativeWindow) != NULL_WIN; }
}  // namespace

long SendMessageA(long nativeWindow, unsigned int message, unsigned long first, long second) {
  if (!IsWindow(nativeWindow)) return 0;
  return xvt_native_send(nativeWindow, message, first, second);
}

long SetClipboardViewer(long nativeWindow) {
  if (!IsWindow(nativeWindow)) return 0;
  static bool connected = false;
  // Connects once, and a call made before the application exists leaves this to a later one. The
  // lambda reads the front at each change, so a new front needs no new connection.
  if (!connected && qApp) {
    connected = true;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, qApp, [] {
      SendMessageA(ChainFront(), XVT_WM_DRAWCLIPBOARD, 0, 0);
    });
  }
  const long previous = IsWindow(ChainFront()) ? ChainFront() : 0;
  ChainFront() = nativeWindow;
  return previous;
}

// Taking out the front only moves the front to next. For another window the front is sent a
// message, because just the front is recorded here and the viewers hold the links behind it.
BOOL ChangeClipboardChain(long nativeWindow, long next) {
  if (ChainFront() == nativeWindow) {
    ChainFront() = next;
    return TRUE;
  }
  if (!IsWindow(nativeWindow)) return FALSE;
  SendMessageA(ChainFront(), XVT_WM_CHANGECBCHAIN, static_cast<unsigned long>(nativeWindow), next);
  return TRUE;
}
