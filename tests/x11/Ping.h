#pragma once
#include <sys/types.h>

#include <string>

#include "x11/Patience.h"

// Pings a top-level window of another program through the X server (the window manager's
// _NET_WM_PING) and waits (at most `seconds`) for its answer: once it comes, that program has handled
// every event the server queued for it before the ping (the input xdotool gave it, say). False when
// no answer came.
bool PingAnswered(const std::string& window, int seconds = kPatienceSeconds);

// Waits (at most `seconds`) until the window manager has handled every event the server gave it so
// far, where it answers a request for a window's frame extents: a click it catches for its own
// bindings (openbox's click to focus) has gone on to the window under the pointer, and the focus it
// gives on a click has been given. True at once on a screen without such a window manager.
bool WindowManagerCaughtUp(int seconds = kPatienceSeconds);

// Waits (at most `seconds`) until the program of that process has handled every event the server
// queued for it before: first the window manager (WindowManagerCaughtUp), then two pings of a shown
// window of the program, the second sent once the first is answered (the toolkit answers a ping as
// it reads it, and handles the input it read with it right after). A window that goes meanwhile is
// replaced by another; without a shown window there is nothing to wait for. False when no answer
// came.
bool ProgramCaughtUp(long pid, int seconds = kPatienceSeconds);

// The process id of the program that the running test drives from outside (its fixture sets it):
// Xdotool waits for that program (ProgramCaughtUp). Null while the test drives this process's own
// windows.
const pid_t*& DrivenProgram();
