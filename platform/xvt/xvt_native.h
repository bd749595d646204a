#pragma once
// Linux-side access for the other platform stand-ins (Win32, OLE, TWAIN): native handles
// (attribute 602) and the widgets behind them.
#include "xvt/xvt_defs.h"

class QWidget;

// The window a native handle names (attribute 602 answers the handle), NULL_WIN when none.
WINDOW xvt_native_window(long native_handle);
// The Qt widget of a window, nullptr when none.
QWidget* xvt_native_widget(WINDOW win);
// Delivers a native message to the hook of attribute 703 now (answers the hook's result, 0 when
// none is installed).
long xvt_native_send(long native_handle, unsigned int message, unsigned long first, long second);
// Queues a native message for the hook; it is delivered from the event loop.
void xvt_native_post(long native_handle, unsigned int message, unsigned long first, long second);

// ---- Pointer position and key state, as the Win32 calls answer them ----

#include "win/WinTypes.h"

#ifndef TESSALY_WIN_POINT_DEFINED
#define TESSALY_WIN_POINT_DEFINED
struct POINT {
  LONG x;
  LONG y;
};
#endif

enum : int { VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
             VK_MENU = 0x12 };

// The pointer's position in screen coordinates (those of the screen window). FALSE without a point.
BOOL GetCursorPos(POINT* point);
// Whether a key or mouse button is down now: the high bit (a negative value) when it is. Answers
// the Shift, Control and Alt keys and the three mouse buttons; 0 for every other key.
short GetAsyncKeyState(int virtualKey);

// ---- Menu set-up ----

// A window with a menu bar gets WM_INITMENU at its native hook before one of the bar's menus opens
// and before a key is matched to the bar's items, so that their texts and states are current.
enum : unsigned int { XVT_WM_INITMENU = 0x116 };

// ---- Shell file drops, as the Win32 shell calls answer them ----

// Files dropped from the file manager (or another program) as URIs: a window that accepts them
// gets WM_DROPFILES at its native hook with the drop handle as first value.
enum : unsigned int { XVT_WM_DROPFILES = 0x233 };
// The wheel turned over a window: first = the signed turn (120 a notch, away from the user
// positive), second = the pointer in the window's client area (x in the low 16 bits, y above).
enum : unsigned int { XVT_WM_MOUSEWHEEL = 0x20A };
struct XvtDrop;
typedef XvtDrop* HDROP;
// The window of the native handle accepts file drops (TRUE) or no longer does (FALSE).
void DragAcceptFiles(long nativeWindow, BOOL accept);
// index 0xFFFFFFFF: the number of files; a null buffer: the length of file index; otherwise the
// path copied (cut to size - 1 characters) and its length.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);
// The drop point in the receiving window's client coordinates; FALSE (and (0, 0)) without a drop.
BOOL DragQueryPoint(HDROP drop, POINT* point);
// Releases the drop handle.
void DragFinish(HDROP drop);

// ---- The clipboard viewer chain, as the Win32 calls answer it ----

// A window in the chain gets WM_DRAWCLIPBOARD at its native hook whenever the clipboard's content
// changes (Qt's clipboard), and passes it to the viewer that follows it; WM_CHANGECBCHAIN
// (removed window, its next viewer) tells the chain that a window left.
enum : unsigned int { XVT_WM_DRAWCLIPBOARD = 0x308, XVT_WM_CHANGECBCHAIN = 0x30D };
// The window joins the front of the chain; answers the viewer that was at the front (0: none).
long SetClipboardViewer(long nativeWindow);
// The window leaves the chain; next is the viewer that followed it. The front viewer gets
// WM_CHANGECBCHAIN when another window left. FALSE for a window that is not a window.
BOOL ChangeClipboardChain(long nativeWindow, long next);
// A native message delivered now to a window's hook; 0 (and nothing delivered) for a handle
// that names no window.
long SendMessageA(long nativeWindow, unsigned int message, unsigned long first, long second);

// Tests: fix the pointer position and key states those two answer (a key not set keeps its live
// state); xvt_native_clear_input clears every fixed value.
void xvt_native_set_pointer(int x, int y);
void xvt_native_set_key(int virtualKey, bool down);
void xvt_native_clear_input();

// ---- Sockets watched by the event loop ----

// Calls callback(fd, data) from the event loop each time fd has something to read (or its peer
// closed), also from an event loop that the callback itself runs (a message box): the callback
// reads what is waiting each time. Null without an application.
struct XvtSocketWatch;
XvtSocketWatch* xvt_native_watch(int fd, void (*callback)(int fd, void* data), void* data);
// Stops the watch (also from inside its own callback); the descriptor is left open.
void xvt_native_unwatch(XvtSocketWatch* watch);

// ---- The common colour dialog, as ChooseColorA answers it ----

// Colours in the Windows order: red in bits 0-7, green 8-15, blue 16-23.
struct CHOOSECOLORA {
  DWORD lStructSize = 0;
  long hwndOwner = 0;  // a native handle (attribute 602), 0 for none
  void* hInstance = nullptr;
  DWORD rgbResult = 0;
  DWORD* lpCustColors = nullptr;  // 16 custom colours, changed in place
  DWORD Flags = 0;
  long lCustData = 0;
  void* lpfnHook = nullptr;
  const char* lpTemplateName = nullptr;
};
enum : DWORD { CC_RGBINIT = 0x1 };
// Runs the colour dialog; TRUE with the chosen colour in rgbResult, FALSE when cancelled. Tests
// answer it with a scripted answer of kind "color" whose text is "#RRGGBB".
BOOL ChooseColorA(CHOOSECOLORA* cc);

// ---- Key-down messages during a long step on the event thread ----

// While keys are held (a plug-in run testing for Escape), key presses typed into the program are
// queued here instead of being delivered, and mouse clicks are dropped; releasing the hold delivers
// the presses not taken to their windows again. Holds nest.
enum : int { VK_ESCAPE = 0x1B };
void xvt_native_hold_keys(bool hold);
// Lets pending events arrive, then answers the first queued key-down (a virtual key: VK_ESCAPE, the
// capital letter of a letter key, or 0x10000 + the toolkit's code) and whether Control was down.
// FALSE when none is queued.
BOOL PeekKeyDown(int* virtualKey, BOOL* control);
// Removes the first queued key-down.
BOOL TakeKeyDown();
// Removes the first queued key-down typed with Control whose letter is one of letters (capitals);
// answers that letter, 0 when none is queued.
int TakeControlKeyDown(const char* letters);
// Tests: a key-down arrives in the queue as if typed while held.
void xvt_native_queue_key(int virtualKey, bool control);

// ---- Message boxes, as the Win32 call answers them ----

enum : UINT { MB_OK = 0x0, MB_ICONEXCLAMATION = 0x30 };
enum : int { IDOK = 1 };
// A message box owned by the window of the native handle, with its caption; answers IDOK. Tests
// see it as a shown dialog of kind "message box" whose text is "caption: text".
int MessageBoxA(long nativeWindow, const char* text, const char* caption, UINT type);
