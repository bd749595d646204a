// Pointer position and asynchronous key state for the program's Win32 calls, read from Qt.
#include <QCursor>
#include <QGuiApplication>

#include <map>

#include "xvt/xvt_native.h"

namespace {

struct FixedInput {
  bool pointerFixed = false;
  POINT pointer{0, 0};
  std::map<int, bool> keys;
};

FixedInput& Fixed() {
  static FixedInput f;
  return f;
}

bool LiveKeyDown(int vk) {
  if (!qApp) return false;
  switch (vk) {
    case VK_SHIFT: return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    case VK_CONTROL: return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    case VK_MENU: return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    case VK_LBUTTON: return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case VK_RBUTTON: return QGuiApplication::mouseButtons() & Qt::RightButton;
    case VK_MBUTTON: return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    default: return false;
  }
}

}  // namespace

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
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
