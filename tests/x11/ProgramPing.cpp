// pkg-config: xcb
// The toolkit answers a ping on the root window once its event loop has read it; a window manager
// answers a request for the frame extents of a window it does not manage by setting them on it.
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "x11/Ping.h"
#include "x11/XWindows.h"

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : 0;
    std::free(r);
    return atom;
}

// A connection of its own, which watches the root window's children for the answers to pings (they
// go to the root, for those that watch its changes, as the toolkit's mask, or its children's).
struct Connection {
    Connection()
    {
        if (xcb_connection_has_error(c))
            return;
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    }
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c); }

    // Hands each event to `stop` until it returns true (true) or the time is up (false).
    template <class Stop>
    bool Await(Clock::time_point end, Stop stop)
    {
        while (ok()) {
            xcb_generic_event_t* e = xcb_poll_for_event(c);
            if (!e) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
                if (left <= 0)
                    return false;
                pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
                ::poll(&fd, 1, int(left));
                continue;
            }
            const bool done = stop(e);
            std::free(e);
            if (done)
                return true;
        }
        return false;
    }

    // Pings the window; 1: answered, 0: the window went first, -1: no answer in time.
    int Ping(xcb_window_t target, Clock::time_point end)
    {
        static uint32_t serial = 0;
        const uint32_t stamp = ++serial;
        const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS"), ping = Atom(c, "_NET_WM_PING");
        // Its end, should it go before it answers.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, target, XCB_CW_EVENT_MASK, &mask);
        xcb_client_message_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = target;
        ev.type = protocols;
        ev.data.data32[0] = ping;
        ev.data.data32[1] = stamp;
        ev.data.data32[2] = target;
        xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
        xcb_flush(c);
        int result = -1;
        Await(end, [&](const xcb_generic_event_t* e) {
            const int type = e->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
                if (m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == stamp && m->data.data32[2] == target)
                    result = 1;
            } else if (type == XCB_DESTROY_NOTIFY) {
                if (reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window == target)
                    result = 0;
            } else if (type == 0) {
                // The window was gone before the ping reached it.
                if (reinterpret_cast<const xcb_generic_error_t*>(e)->resource_id == target)
                    result = 0;
            }
            return result >= 0;
        });
        return result;
    }

    // Whether the window manager answers _NET_REQUEST_FRAME_EXTENTS (once it has said so, it is
    // not asked again).
    bool ManagerAnswers()
    {
        static bool answers = false;
        if (answers)
            return true;
        const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED"), request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
        if (r && r->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            for (int i = 0, n = xcb_get_property_value_length(r) / 4; i < n; ++i)
                answers = answers || atoms[i] == request;
        }
        std::free(r);
        return answers;
    }

    // A window of the connection's own, never shown, has its frame extents asked for: the manager
    // handles the request after every event the server gave it before.
    bool ManagerCaughtUp(Clock::time_point end)
    {
        if (!ManagerAnswers())
            return true;
        const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS"), extents = Atom(c, "_NET_FRAME_EXTENTS");
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_client_message_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = request;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(c);
        const bool set = Await(end, [&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return p->window == w && p->atom == extents;
        });
        xcb_destroy_window(c, w);
        xcb_flush(c);
        return set;
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = 0;
};

}  // namespace

bool PingAnswered(const std::string& window, int seconds)
{
    const xcb_window_t target = xcb_window_t(std::strtoul(window.c_str(), nullptr, 10));
    Connection x;
    return target && x.ok() && x.Ping(target, Clock::now() + std::chrono::seconds(seconds)) == 1;
}

bool WindowManagerCaughtUp(int seconds)
{
    Connection x;
    return x.ok() && x.ManagerCaughtUp(Clock::now() + std::chrono::seconds(seconds));
}

bool ProgramCaughtUp(long pid, int seconds)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    Connection x;
    if (!x.ok() || !x.ManagerCaughtUp(end))
        return false;
    for (int answered = 0; pid > 0 && answered < 2;) {
        std::istringstream shown(xwindows::Search("", true, pid));
        std::string first;
        if (!std::getline(shown, first) || first.empty())
            return true;
        const int result = x.Ping(xcb_window_t(std::strtoul(first.c_str(), nullptr, 10)), end);
        if (result < 0)
            return false;
        answered += result;
    }
    return true;
}

const pid_t*& DrivenProgram()
{
    static const pid_t* pid = nullptr;
    return pid;
}
