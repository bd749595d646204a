#pragma once
// The busy (watch) cursor shared by long operations, and setting a window's own cursor.

#include "xvt/xvt_defs.h"

// Starts a busy period and shows the busy cursor (again, when one is running).
void BeginBusyCursor();
// Shows the busy cursor when a period runs and it is not on the screen.
void ResumeBusyCursor();
// Ends the busy period (there is no nesting count).
void CancelBusyCursor();
// Puts the focused top window's own cursor back while the period goes on.
void HideBusyCursor();
bool IsBusyCursorOn();
// Sets a window's cursor; a negative id is ignored.
void SetWindowCursor(WINDOW window, CURSOR cursor);
// Asks with two or three buttons (third may be null) while the busy cursor is off, and starts it
// again afterwards when it was on: 0 for the first button, 1 for the second, 2 for the third.
int AskWithoutBusyCursor(const char* first, const char* second, const char* third, const char* message);
// Tests: both flags clear.
void ResetBusyCursor();
bool IsBusyCursorSuspended();
