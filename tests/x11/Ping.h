#pragma once
#include <string>

// Pings a top-level window of another program through the X server (the window manager's
// _NET_WM_PING) and waits (at most `seconds`) for its answer: once it comes, that program has handled
// every event the server queued for it before the ping (the input xdotool gave it, say). False when
// no answer came.
bool PingAnswered(const std::string& window, int seconds = 60);
