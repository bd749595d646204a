#pragma once
// The X server's windows asked for through a connection of the test's own, as `xdotool search` and
// `xdotool getwindowfocus` find them, without starting a process for each look: the waits that look
// again and again cost the program they wait for no processor time.
#include <QImage>

#include <string>

namespace xwindows {

// The windows whose title matches the extended regular expression (case aside; any title when
// empty), shown ones only when asked, of that process only when pid is above 0 (its _NET_WM_PID):
// one decimal id a line, in xdotool's order (each level's matches before the levels below them).
std::string Search(const std::string& title, bool onlyVisible, long pid = 0);
// The window that has the key focus, or the nearest one above it that has a class (a program's
// top-level window): its decimal id and a line end; empty when the focus is on none.
std::string FocusedWindow();
// The window manager's active window (_NET_ACTIVE_WINDOW, as `xdotool getactivewindow` gives
// it): its decimal id and a line end; empty without a window manager or when none is active.
std::string ActiveWindow();
// The window's title (_NET_WM_NAME, else WM_NAME); empty when it has none or is gone.
std::string WindowName(const std::string& window);
// The process that the window names (_NET_WM_PID); 0 when it names none.
long WindowPid(const std::string& window);
// The window's width; 0 when it is gone.
int WindowWidth(const std::string& window);

// The pointer's buttons and the modifier keys held down now (the core protocol's key-button mask:
// Shift 1, Lock 2, Control 4, Mod1-Mod5 8-128, Button1-Button5 256-4096); 0 when none or no server.
unsigned HeldInput();

// What the window shows on the screen (with its border, clipped to the screen, as xwd takes it);
// a null image when it is not shown.
QImage Picture(const std::string& window);

// A list of ids, one a line, without the id.
inline std::string Without(const std::string& ids, const std::string& id)
{
    std::string out;
    for (std::size_t at = 0, end; at < ids.size(); at = end + 1) {
        end = ids.find('\n', at);
        if (end == std::string::npos)
            end = ids.size();
        if (ids.compare(at, end - at, id) != 0)
            out += ids.substr(at, end - at) + "\n";
    }
    return out;
}

// Whether a list of ids, one a line, holds the id.
inline bool Listed(const std::string& ids, const std::string& id)
{
    return ("\n" + ids).find("\n" + id + "\n") != std::string::npos;
}

}  // namespace xwindows
