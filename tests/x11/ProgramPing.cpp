// pkg-config: xcb
// The toolkit answers a ping on the root window once its event loop has read it.
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "x11/Ping.h"

namespace {

xcb_atom_t PingAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : 0;
    std::free(r);
    return atom;
}

}  // namespace

bool PingAnswered(const std::string& window, int seconds)
{
    const xcb_window_t target = xcb_window_t(std::strtoul(window.c_str(), nullptr, 10));
    if (!target)
        return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The answer goes to the root window, for those that watch its changes (the toolkit's mask) or
    // its children's (the protocol's).
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = PingAtom(c, "WM_PROTOCOLS"), ping = PingAtom(c, "_NET_WM_PING");
    static uint32_t serial = 0;
    const uint32_t stamp = ++serial;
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
    bool answered = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!answered && !xcb_connection_has_error(c)) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, int(left.count()));
            continue;
        }
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
            answered = m->type == protocols && m->data.data32[0] == ping && m->data.data32[1] == stamp &&
                       m->data.data32[2] == target;
        }
        std::free(e);
    }
    xcb_disconnect(c);
    return answered;
}
