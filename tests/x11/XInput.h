#pragma once
// The pointer through the X server, and waiting with the toolkit's events running.
#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "x11/CommandOutput.h"
#include "x11/Patience.h"
#include "xvt/xvt.h"

inline void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        xvt_app_process_pending_events();
}

// Runs the toolkit's events until `done` holds, at most `ms`; whether it held.
template <class Done>
bool WaitFor(Done done, int ms = kPatienceSeconds * 1000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        xvt_app_process_pending_events();
    }
    return true;
}

// Until the widget's window is on the screen (mapped and exposed), at most kPatienceSeconds.
inline bool WaitShown(QWidget* widget)
{
    return WaitFor([&] {
        QWindow* w = widget ? widget->window()->windowHandle() : nullptr;
        return w && w->isExposed();
    });
}

// Until the widget's window is the active one, taking the keys, at most kPatienceSeconds.
inline bool WaitActive(QWidget* widget)
{
    return WaitFor([&] { return widget && QApplication::activeWindow() == widget->window(); });
}

// Runs xdotool with these arguments, then returns once this program has handled every event the
// input made (at most kPatienceSeconds); whether it did. The input runs in an xdotool of its own, the mark
// follows it, so a `type` may end the arguments.
bool XdotoolTaken(const std::string& args);
// The same input and mark without waiting: the mark's number for MarkSeen(), which holds once this
// program has handled the input's events (-1: no window to carry the mark, the failure said). For
// input that starts a loop of the toolkit's (a modal window, a system drag) from a step that must
// return into it.
int XdotoolMarked(const std::string& args);
bool MarkSeen(int mark);
// A mark with no input before it: once MarkSeen() holds for it, this program has handled every event
// the server had for it when the mark was set (what another program sent it before, say). -1: no
// window to carry the mark, the failure said.
int PlaceMark();

// Input given a step at a time: each step's xdotool arguments go once this program has handled the
// step before and the step's ready() (if any) holds, from a timer, so that the steps go on inside a
// loop of the toolkit's that an earlier step starts (a system drag, a modal window). Runs the events
// until every step has been handled and done() (if any) holds, at most `ms`; whether they did (a
// failure says where the input stopped).
struct InputStep {
    std::string args;
    std::function<bool()> ready;
};
bool StepInput(const std::vector<InputStep>& steps, const std::function<bool()>& done = {}, int ms = kPatienceSeconds * 1000);

// A round trip to the X server: it has carried out every request this program made before (its
// windows' paints among them), so that an image another client takes shows them.
void SyncWithServer();

// Until the X server and the toolkit agree on where the widget's window is (after a move), at most
// kPatienceSeconds.
bool WaitPlaced(QWidget* widget);

// A click at a point of the screen, returning once this program has handled it. A synchronous move
// to where the pointer already is waits for a motion that never comes: step beside the point first.
inline std::string ClickArgs(const QPoint& p)
{
    return "mousemove " + std::to_string(p.x() + 1) + " " + std::to_string(p.y() + 1) + " mousemove --sync " +
           std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1";
}
inline void ClickScreen(const QPoint& p) { Xdotool(ClickArgs(p)); }
inline void ClickWidget(QWidget* widget) { ClickScreen(widget->mapToGlobal(widget->rect().center())); }
// The same clicks returning at once, from a step that must return into a loop of the toolkit's that
// the click may start (a modal window); the step after looks for what the click did.
inline void ClickScreenNoWait(const QPoint& p) { XdotoolNoWait(ClickArgs(p)); }
inline void ClickWidgetNoWait(QWidget* widget) { ClickScreenNoWait(widget->mapToGlobal(widget->rect().center())); }
