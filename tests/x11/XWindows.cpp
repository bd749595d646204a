// pkg-config: xcb
#include "x11/XWindows.h"

#include <QImage>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace xwindows {
namespace {

// Answers questions about the windows of an X display over the X protocol itself, with windows
// named by decimal text ids. Each public function opens a connection of its own, asks, turns the
// replies into text, numbers or an image, and closes it, so nothing is kept between calls. Failure
// of the connection, a window that is gone and a missing property all come back as an empty
// string, zero or a null image. The functions that find windows end each id with a newline, which
// Id() tolerates when the text is handed back.
struct Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect() gives an object even when it fails, so it is disconnected in either case.
    ~Connection() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c); }
    // Only after ok(): a failed connection has no setup to read the first screen from.
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }
    xcb_atom_t Atom(const char* name) const
    {
        // The 0 has the server create an atom it does not know yet, so a property nobody set is
        // simply not found later. Each call waits for its answer.
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
};

// xcb hands replies over as malloc'ed memory, or null on an error; this frees the one and accepts
// the other.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A missing property answers with format 0 and so gives an empty string. The value carries no
// terminating zero, hence the explicit length.
std::string PropertyText(xcb_get_property_reply_t* r)
{
    if (!r || r->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r)), std::size_t(xcb_get_property_value_length(r)));
}

// The length is in bytes, and xcb packs format 32 values in 4 bytes each, also where long has 8.
// Zero stands for a missing property too.
long PropertyCardinal(xcb_get_property_reply_t* r)
{
    if (!r || r->format != 32 || xcb_get_property_value_length(r) < 4)
        return 0;
    return long(*static_cast<const uint32_t*>(xcb_get_property_value(r)));
}

// A window's title from its two title properties: _NET_WM_NAME, else WM_NAME.
std::string Title(xcb_get_property_reply_t* net, xcb_get_property_reply_t* plain)
{
    const std::string name = PropertyText(net);
    return name.empty() ? PropertyText(plain) : name;
}

// Reading stops at the first character that is no digit: "4194310\n" gives 4194310. Empty text or
// "0x1f" gives 0, which the callers refuse.
xcb_window_t Id(const std::string& window) { return xcb_window_t(std::strtoul(window.c_str(), nullptr, 10)); }

// Filled by position in Search(), so the order of the fields matters. A null title or a pid of 0
// or less switches that filter off; the connection and the pattern belong to Search() and must
// outlive this.
struct Finder {
    const Connection& x;
    const std::regex* title;
    bool onlyVisible;
    long pid;
    xcb_atom_t netName, utf8, netPid;
    std::string found;

    // Asks for each child's state at once, then reads the answers.
    void Level(xcb_window_t parent)
    {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, parent), nullptr), &std::free);
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int n = xcb_query_tree_children_length(tree.get());
        struct Asked {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t netName, name, pid;
        };
        // Ten children make forty requests, sent before the first answer is awaited, instead of
        // forty round trips.
        std::vector<Asked> asked(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            asked[i].attributes = xcb_get_window_attributes(x.c, children[i]);
            // The length counts 32-bit units, so up to 4096 bytes of a title are read.
            asked[i].netName = xcb_get_property(x.c, 0, children[i], netName, utf8, 0, 1024);
            asked[i].name = xcb_get_property(x.c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
            asked[i].pid = xcb_get_property(x.c, 0, children[i], netPid, XCB_ATOM_CARDINAL, 0, 1);
        }
        for (int i = 0; i < n; ++i) {
            // All four replies are taken before any filter can skip the window; one left unread
            // would stay queued in the connection.
            Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(x.c, asked[i].attributes, nullptr), &std::free);
            Reply<xcb_get_property_reply_t> nn(xcb_get_property_reply(x.c, asked[i].netName, nullptr), &std::free);
            Reply<xcb_get_property_reply_t> wn(xcb_get_property_reply(x.c, asked[i].name, nullptr), &std::free);
            Reply<xcb_get_property_reply_t> p(xcb_get_property_reply(x.c, asked[i].pid, nullptr), &std::free);
            // A window gone meanwhile answers nothing.
            if (!a)
                continue;
            if (onlyVisible && a->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            // A window without the property reads as 0 and never matches a wanted pid.
            if (pid > 0 && PropertyCardinal(p.get()) != pid)
                continue;
            if (title) {
                if (!std::regex_search(Title(nn.get(), wn.get()), *title))
                    continue;
            }
            found += std::to_string(children[i]) + "\n";
        }
        // Children that failed the filters are searched too, since a match may sit inside a window
        // manager's untitled frame. Ids of one level come before those found deeper.
        for (int i = 0; i < n; ++i)
            Level(children[i]);
    }
};

}  // namespace

// Ids of the matching windows, one to a line. A title that is no valid expression throws
// std::regex_error.
std::string Search(const std::string& title, bool onlyVisible, long pid)
{
    const Connection x;
    if (!x.ok())
        return {};
    std::regex pattern;
    // Case is ignored and a match anywhere counts: "tess" finds "Tessaly", "^tess$" does not.
    if (!title.empty())
        pattern = std::regex(title, std::regex::extended | std::regex::icase);
    Finder s{x, title.empty() ? nullptr : &pattern, onlyVisible, pid, x.Atom("_NET_WM_NAME"), x.Atom("UTF8_STRING"),
                    x.Atom("_NET_WM_PID"), {}};
    s.Level(x.root());
    return s.found;
}

std::string FocusedWindow()
{
    const Connection x;
    if (!x.ok())
        return {};
    Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr), &std::free);
    // These two values mean no focus and focus following the pointer; neither is a window to climb
    // from.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return {};
    const xcb_window_t root = x.root();
    for (xcb_window_t w = focus->focus; w && w != root;) {
        Reply<xcb_get_property_reply_t> cls(
            xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr),
            &std::free);
        // Type none means the property is absent. The focus may be on an inner window, so the
        // climb goes on to the nearest one with a class.
        if (cls && cls->type != XCB_ATOM_NONE)
            return std::to_string(w) + "\n";
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(x.c, xcb_query_tree(x.c, w), nullptr), &std::free);
        if (!tree)
            return {};
        w = tree->parent;
    }
    // No window on the way up has a class: the focus window itself, as xdotool gives it.
    return std::to_string(focus->focus) + "\n";
}

// Relies on a window manager keeping this property on the root window; without one the result is
// empty.
std::string ActiveWindow()
{
    const Connection x;
    if (!x.ok())
        return {};
    Reply<xcb_get_property_reply_t> p(
        xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, x.root(), x.Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    const long active = PropertyCardinal(p.get());
    return active ? std::to_string(active) + "\n" : std::string();
}

std::string WindowName(const std::string& window)
{
    const Connection x;
    if (!x.ok() || !Id(window))
        return {};
    // Both titles are requested before either reply is awaited.
    const xcb_get_property_cookie_t net =
        xcb_get_property(x.c, 0, Id(window), x.Atom("_NET_WM_NAME"), x.Atom("UTF8_STRING"), 0, 1024);
    const xcb_get_property_cookie_t plain =
        xcb_get_property(x.c, 0, Id(window), XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    Reply<xcb_get_property_reply_t> n(xcb_get_property_reply(x.c, net, nullptr), &std::free);
    Reply<xcb_get_property_reply_t> w(xcb_get_property_reply(x.c, plain, nullptr), &std::free);
    return Title(n.get(), w.get());
}

long WindowPid(const std::string& window)
{
    const Connection x;
    if (!x.ok() || !Id(window))
        return 0;
    Reply<xcb_get_property_reply_t> p(
        xcb_get_property_reply(x.c, xcb_get_property(x.c, 0, Id(window), x.Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    return PropertyCardinal(p.get());
}

// The width excludes the border.
int WindowWidth(const std::string& window)
{
    const Connection x;
    if (!x.ok() || !Id(window))
        return 0;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, Id(window)), nullptr), &std::free);
    return g ? g->width : 0;
}

// Bits of the modifiers and pointer buttons now down: Shift (1) with button 1 (256) gives 257. A
// lock such as Caps Lock counts as well.
unsigned HeldInput()
{
    const Connection x;
    if (!x.ok())
        return 0;
    Reply<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(x.c, xcb_query_pointer(x.c, x.root()), nullptr),
                                       &std::free);
    return p ? p->mask : 0;
}

QImage Picture(const std::string& window)
{
    const Connection x;
    const xcb_window_t w = Id(window);
    if (!x.ok() || !w)
        return {};
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, w), nullptr), &std::free);
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, w), nullptr), &std::free);
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, w, x.root(), 0, 0), nullptr), &std::free);
    // The server refuses an image of a window that is not viewable.
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || !g || !t)
        return {};
    // The window with its border, clipped to the screen.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    const int bw = g->border_width;
    // The translated origin lies inside the border, so the border is added outwards. With dst_x
    // -30, width 200 and no border, left is 0 and right 170.
    const int left = std::max(t->dst_x - bw, 0), top = std::max(t->dst_y - bw, 0);
    const int right = std::min(t->dst_x + g->width + bw, int(screen->width_in_pixels));
    const int bottom = std::min(t->dst_y + g->height + bw, int(screen->height_in_pixels));
    if (right <= left || bottom <= top)
        return {};
    // The rectangle is given relative to the window's origin: in that example x is 0 - (-30) = 30.
    // A part beyond the screen would make the request fail, hence the clipping.
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(x.c,
                            xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, int16_t(left - t->dst_x), int16_t(top - t->dst_y),
                                          uint16_t(right - left), uint16_t(bottom - top), ~0u),
                            nullptr),
        &std::free);
    const int width = right - left, height = bottom - top;
    // Depths 24 and 32 come as 32-bit pixels, blue in the lowest byte, rows unpadded.
    if (!image || (image->depth != 24 && image->depth != 32) ||
        xcb_get_image_data_length(image.get()) < width * height * 4 ||
        xcb_get_setup(x.c)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return {};
    // The image reads the reply's pixels in place (opaque, whatever the server leaves in the top
    // byte) and frees the reply with itself.
    uint8_t* data = xcb_get_image_data(image.get());
    auto* pixels = reinterpret_cast<uint32_t*>(data);
    for (std::size_t i = 0, n = std::size_t(width) * height; i < n; ++i)
        pixels[i] |= 0xff000000u;
    // Ownership passes to the image here, so the pixels stay valid after the connection closes.
    return QImage(data, width, height, width * 4, QImage::Format_RGB32, &std::free, image.release());
}

}  // namespace xwindows
