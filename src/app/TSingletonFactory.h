#pragma once
// The test whether a native window is one of the program's.

// True when the native handle is that of a window on the desktop's list.
bool IsOwnWindow(long nativeHandle);
