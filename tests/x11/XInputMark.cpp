// pkg-config: xcb
// Input through the X server, followed by a mark: the mark comes after the input's events (and after
// the window manager has passed on a click it caught), so once this program has seen it, it has
// handled them.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "x11/Ping.h"
#include "x11/XInput.h"

namespace {

// Counts the changes of the mark's property on one window, as the events come in order.
class MarkWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
            if (p->window == window && p->atom == atom)
                ++seen;
        }
        return false;
    }
    xcb_window_t window = 0;
    xcb_atom_t atom = 0;
    int seen = 0;
};

xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t MarkAtom()
{
    xcb_connection_t* c = Connection();
    if (!c)
        return 0;
    const char name[] = "TESSALY_INPUT_MARK";
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    const xcb_atom_t atom = r ? r->atom : 0;
    free(r);
    return atom;
}

// A window of this program on the screen to carry the mark.
QWidget* MarkWindow()
{
    if (QWidget* w = QApplication::activeWindow())
        return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed())
            return w;
    return nullptr;
}

MarkWatch* TheMarkWatch()
{
    static MarkWatch* watch = [] {
        auto* w = new MarkWatch;
        qApp->installNativeEventFilter(w);
        return w;
    }();
    if (!watch->atom)
        watch->atom = MarkAtom();
    return watch;
}

}  // namespace

namespace {

// Sets the mark on the carrier, after every request this program made before; the mark's number.
int SetMark(MarkWatch* watch, QWidget* carrier)
{
    static uint32_t marks = 0;
    ++marks;
    watch->window = xcb_window_t(carrier->winId());
    const int mark = watch->seen + 1;
    xcb_connection_t* c = Connection();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, watch->window, watch->atom, XCB_ATOM_CARDINAL, 32, 1, &marks);
    xcb_flush(c);
    return mark;
}

}  // namespace

int XdotoolMarked(const std::string& args)
{
    MarkWatch* watch = TheMarkWatch();
    QWidget* carrier = MarkWindow();
    XdotoolNoWait(args);
    if (!carrier || !watch->atom) {
        ADD_FAILURE() << "no window of this program to mark the input with";
        return -1;
    }
    if (!WindowManagerCaughtUp()) {
        ADD_FAILURE() << "the window manager did not catch up with xdotool " << args;
        return -1;
    }
    return SetMark(watch, carrier);
}

int PlaceMark()
{
    MarkWatch* watch = TheMarkWatch();
    QWidget* carrier = MarkWindow();
    if (!carrier || !watch->atom) {
        ADD_FAILURE() << "no window of this program to carry a mark";
        return -1;
    }
    return SetMark(watch, carrier);
}

bool MarkSeen(int mark) { return mark >= 0 && TheMarkWatch()->seen >= mark; }

bool XdotoolTaken(const std::string& args)
{
    const int mark = XdotoolMarked(args);
    const bool taken = mark >= 0 && WaitFor([&] { return MarkSeen(mark); });
    // What handling the input posted.
    for (int i = 0; i < 3; ++i)
        xvt_app_process_pending_events();
    return taken;
}

void Xdotool(const std::string& args)
{
    if (const pid_t* driven = DrivenProgram()) {
        XdotoolNoWait(args);
        if (!ProgramCaughtUp(*driven))
            ADD_FAILURE() << "xdotool " << args << ": the program did not handle the input within the patience";
        return;
    }
    if (!XdotoolTaken(args))
        ADD_FAILURE() << "xdotool " << args << ": the input was not handled within the patience";
}

void SyncWithServer()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool WaitPlaced(QWidget* widget)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!widget || !x11)
        return false;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Where the server has the window against where the toolkit believes it is: they agree once the
    // move (and any window manager's answer to it) has come back.
    return WaitFor([&] {
        QWidget* top = widget->window();
        xcb_translate_coordinates_reply_t* r =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, xcb_window_t(top->winId()), root, 0, 0), nullptr);
        const bool agree = r && top->mapToGlobal(QPoint(0, 0)) == QPoint(r->dst_x, r->dst_y);
        free(r);
        return agree;
    });
}

bool StepInput(const std::vector<InputStep>& steps, const std::function<bool()>& done, int ms)
{
    std::size_t next = 0;
    int mark = 0;
    bool lost = false;
    // Each step from the timer, so that the steps go on inside a loop of the toolkit's that an
    // earlier step started (a system drag, a modal window).
    QTimer hand;
    hand.setInterval(5);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        if (lost || next == steps.size() || (next > 0 && !MarkSeen(mark)))
            return;
        if (steps[next].ready && !steps[next].ready())
            return;
        mark = XdotoolMarked(steps[next++].args);
        lost = mark < 0;
    });
    hand.start();
    const bool held = WaitFor([&] { return lost || (next == steps.size() && MarkSeen(mark) && (!done || done())); }, ms);
    hand.stop();
    if (!held || lost) {
        ADD_FAILURE() << "the input stopped at step " << next << " of " << steps.size() << " ("
                      << (next ? steps[next - 1].args : std::string("none sent"))
                      << (next < steps.size() || !MarkSeen(mark) ? "): not handled in time" : "): what it should do never came");
        return false;
    }
    return true;
}
