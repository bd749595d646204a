#pragma once
// The pointer through the X server, and waiting with the toolkit's events running.
#include <QElapsedTimer>
#include <QPoint>
#include <QWidget>

#include <string>

#include "x11/CommandOutput.h"
#include "xvt/xvt.h"

inline void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        xvt_app_process_pending_events();
}

// A click at a point of the screen. A synchronous move to where the pointer already is waits for a
// motion that never comes: step beside the point first.
inline void ClickScreen(const QPoint& p)
{
    Xdotool("mousemove " + std::to_string(p.x() + 1) + " " + std::to_string(p.y() + 1) + " mousemove --sync " +
            std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
}

inline void ClickWidget(QWidget* widget) { ClickScreen(widget->mapToGlobal(widget->rect().center())); }
