// pkg-config: xcb
// Input through the X server, followed by a mark: the mark comes after the input's events, so once
// this program has seen it, it has handled them.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QWidget>

#include <string>

#include "x11/XInput.h"

namespace {

// Counts the property changes of WM_WINDOW_ROLE on one window, as the events come in order.
class MarkWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
            if (p->window == window && p->atom == role)
                ++seen;
        }
        return false;
    }
    xcb_window_t window = 0;
    xcb_atom_t role = 0;
    int seen = 0;
};

xcb_atom_t RoleAtom()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return 0;
    xcb_connection_t* c = x11->connection();
    const char name[] = "WM_WINDOW_ROLE";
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

}  // namespace

bool XdotoolTaken(const std::string& args)
{
    static MarkWatch* watch = [] {
        auto* w = new MarkWatch;
        qApp->installNativeEventFilter(w);
        return w;
    }();
    if (!watch->role)
        watch->role = RoleAtom();
    QWidget* carrier = MarkWindow();
    if (!carrier || !watch->role) {
        Xdotool(args);
        ADD_FAILURE() << "no window of this program to mark the input with";
        return false;
    }
    static int marks = 0;
    watch->window = xcb_window_t(carrier->winId());
    const int before = watch->seen;
    Xdotool(args + " set_window --role tessaly-mark-" + std::to_string(++marks) + " " +
            std::to_string(watch->window));
    const bool taken = WaitFor([&] { return watch->seen > before; });
    // What handling the input posted.
    for (int i = 0; i < 3; ++i)
        xvt_app_process_pending_events();
    return taken;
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
