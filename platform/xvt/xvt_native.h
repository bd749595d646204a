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
