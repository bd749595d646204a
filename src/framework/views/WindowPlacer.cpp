/*
 * Lists the open windows in the Window menu and arranges them by tiling or cascading. Entries
 * follow windows as they are added and removed, and each menu build numbers them afresh, which is
 * how a chosen command finds its window. Tiling and cascading compute outer rectangles inside the
 * task window's client area and pass them to MoveOuterRect(), which turns them into the client
 * rectangles the toolkit moves by. AppDesktop finds the menu in a window's bar and repeats the
 * build for each bar.
 */
#include "framework/views/WindowPlacer.h"

#include <algorithm>

#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "power/CMenus.h"
#include "rw/RWCString.h"
#include "xvt/xvt.h"

namespace {

WINDOW Container() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

CWindow* WindowAt(const RWOrdered& list, std::size_t i) { return static_cast<CWindow*>(list.at(i)); }

}  // namespace

WindowPlacer::WindowPlacer(CApplication* application) : TModalDesktop(application) {}

WindowPlacer::~WindowPlacer() = default;

WindowPlacer& WindowPlacer::operator=(const CDesktop& other)
{
    // The base is assigned first because the entries are rebuilt from WindowList(). They hold
    // command 0 until the next menu build numbers them.
    COldDesktop::operator=(other);
    entries_.clear();
    for (std::size_t i = 0; i < WindowList().entries(); ++i)
        if (IsManagedWindow(WindowAt(WindowList(), i)))
            entries_.push_back({WindowAt(WindowList(), i), 0});
    return *this;
}

void WindowPlacer::AddWindow(CWindow* window)
{
    COldDesktop::AddWindow(window);
    if (IsManagedWindow(window))
        entries_.push_back({window, 0});
}

void WindowPlacer::RemoveWindow(CWindow* window)
{
    COldDesktop::RemoveWindow(window);
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.window == window; });
    if (it == entries_.end())
        return;
    entries_.erase(it);
    // A window closed behind the front one activates nothing: its entry leaves the menu now.
    BuildWindowMenu();
}

short WindowPlacer::WindowActivated(CWindow* window)
{
    // The base handles the activation before the build, since the check mark goes to whatever
    // GetFrontWindow() then returns.
    const short moved = COldDesktop::WindowActivated(window);
    BuildWindowMenu();
    return moved;
}

void WindowPlacer::BuildWindowMenu()
{
    ClearWindowMenu();
    if (CSubmenu* menu = GetWindowMenu()) {
        short id = 0;
        for (Entry& e : entries_) {
            // Numbering restarts from 0 in each build: with AppDesktop three entries get 31999,
            // 31998 and 31997. DoWindowMenuCommand() looks for the number stored here.
            id = NextWindowCommand(id);
            e.command = id;
            unsigned flags = CMenuItem::kEnabled | CMenuItem::kCheckable;
            if (e.window == GetFrontWindow())
                flags |= CMenuItem::kChecked;
            const CString title = e.window->GetTitle();
            const RWCString text(title.Length() ? title.c_str() : " ");
            menu->AppendItem(new CMenuItem(text, id, 0, flags));
        }
    }
    RedrawWindowMenu();
}

short WindowPlacer::DoWindowMenuCommand(long id)
{
    for (const Entry& e : entries_)
        if (e.command == id) {
            SetFrontWindow(e.window);
            return 1;
        }
    return 0;
}

void WindowPlacer::Tile()
{
    const IntRect area = GetPlacementArea();
    std::vector<CWindow*> managed;
    for (std::size_t i = 0; i < WindowList().entries(); ++i)
        if (IsManagedWindow(WindowAt(WindowList(), i)))
            managed.push_back(WindowAt(WindowList(), i));
    // The windows are gathered before any is moved because each part depends on the final count.
    const int n = int(managed.size());
    for (int i = 0; i < n; ++i)
        TileWindow(managed[std::size_t(i)], i, n, area);
}

void WindowPlacer::TileWindow(CWindow* window, int i, int n, const IntRect& rect)
{
    MoveOuterRect(window, TilePart(i, n, rect));
}

IntRect WindowPlacer::TilePart(int i, int n, const IntRect& rect)
{
    // Ends the recursion: one window gets the whole rectangle that is left. For window 3 of 5 in
    // an area 1200 wide and 800 high, the first pass picks the left half, 0 to 600, as window 0 of
    // 2; the second picks its lower half, 400 to 800; the third returns that.
    if (n < 2)
        return rect;
    int parts, k;
    if (n > 3) {
        parts = 2;
        // The first group takes the odd window, so 5 split into 3 and 2, and i is renumbered
        // within its own group.
        const int c = (n + 1) / 2;
        if (i < c) {
            k = 0;
            n = c;
        } else {
            k = 1;
            i -= c;
            n -= c;
        }
    } else {
        // Two or three windows are cut directly into n strips; i = 0 and n = 1 make the next call
        // return the strip.
        parts = n;
        k = i;
        i = 0;
        n = 1;
    }
    const int32_t left = std::min(rect.left, rect.right), right = std::max(rect.left, rect.right);
    const int32_t top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
    IntRect part(left, top, right, bottom);
    // Parts count down from the far edge b: 0 to 100 in three gives 66-100, 33-66 and 0-33. One
    // part's start and the next part's end use the same formula, so rounding leaves no gap or
    // overlap. The 64-bit products avoid overflow.
    const auto cut = [&](int32_t a, int32_t b, int32_t* from, int32_t* to) {
        *from = int32_t((int64_t(b) * (parts - k - 1) + int64_t(a) * (k + 1)) / parts);
        *to = int32_t((int64_t(b) * (parts - k) + int64_t(a) * k) / parts);
    };
    // The longer side is cut; a square is cut into rows.
    if (bottom - top < right - left)
        cut(left, right, &part.left, &part.right);  // columns, part 0 on the right
    else
        cut(top, bottom, &part.top, &part.bottom);  // rows, part 0 at the bottom
    return TilePart(i, n, part);
}

void WindowPlacer::Cascade()
{
    const IntRect area = GetPlacementArea();
    // A quarter of the shorter side is left free: an area of 1200 by 800 gives windows of 1000 by
    // 600. PlaceWindow() uses only the size of this rectangle, as the position comes from the
    // offset.
    const int32_t d = std::min(area.Width(), area.Height()) / 4;
    const IntRect r(area.left, area.top, area.right - d, area.bottom - d);
    offset_ = IntPoint(0, 0);
    std::vector<CWindow*> managed;
    for (std::size_t i = 0; i < WindowList().entries(); ++i)
        if (IsManagedWindow(WindowAt(WindowList(), i)))
            managed.push_back(WindowAt(WindowList(), i));
    for (CWindow* w : managed)
        PlaceWindow(w, &r);
}

void WindowPlacer::PlaceWindow(CWindow* window, const IntRect* rect)
{
    const IntRect area = GetPlacementArea();
    if (area.IsEmpty())
        return;  // no container to place the window in
    // The cascade starts over for the first window, whether or not it has already been added to
    // the entries.
    if (entries_.empty() || (entries_.size() == 1 && entries_[0].window == window))
        offset_ = IntPoint(0, 0);
    IntRect r;
    if (rect) {
        r = *rect;
    } else {
        RCT outer{};
        xvt_vobj_get_outer_rect(window->GetOwnXVTWindow(), &outer);
        r = IntRect::FromRCT(outer);
    }
    const auto at = [&] {
        return IntRect(area.left + offset_.x, area.top + offset_.y, area.left + offset_.x + r.Width(),
                       area.top + offset_.y + r.Height());
    };
    IntRect q = at();
    // Each axis wraps by itself. In an area from 0 to 1000, a window 600 wide at offset 450 would
    // end at 1050, so it goes back to the left edge while its vertical offset may stay.
    if (q.right > area.right)
        offset_.x = 0;
    if (q.bottom > area.bottom)
        offset_.y = 0;
    // Computed again because either offset may just have been reset.
    q = at();
    // A given rectangle is trimmed only where it passes the area; without one, the right and
    // bottom edges are put on the area's own.
    if (!rect || q.right > area.right)
        SetRight(q, area.right);
    if (!rect || q.bottom > area.bottom)
        SetBottom(q, area.bottom);
    // The step is added after use, so it applies to the next window placed.
    offset_.x += int32_t(xvt_vobj_get_attr(NULL_WIN, ATTR_CASCADE_X));
    offset_.y += int32_t(xvt_vobj_get_attr(NULL_WIN, ATTR_CASCADE_Y));
    MoveOuterRect(window, q);
}

IntRect WindowPlacer::GetPlacementArea()
{
    RCT r{};
    xvt_vobj_get_client_rect(Container(), &r);
    return IntRect::FromRCT(r);
}

short WindowPlacer::IsManagedWindow(CWindow* window)
{
    // The task window contains the others, so it is neither listed nor arranged.
    return window && window->GetOwnXVTWindow() != Container() ? 1 : 0;
}

void WindowPlacer::MoveOuterRect(CWindow* window, const IntRect& rect)
{
    WINDOW w = window ? window->GetOwnXVTWindow() : NULL_WIN;
    if (!w)
        return;
    RCT o{}, c{};
    xvt_vobj_get_outer_rect(w, &o);
    xvt_vobj_get_client_rect(w, &c);
    const IntRect outer = IntRect::FromRCT(o);
    if ((outer.IsEmpty() && rect.IsEmpty()) ||
        (outer.left == rect.left && outer.top == rect.top && outer.right == rect.right && outer.bottom == rect.bottom))
        return;
    // Without a client area the frame widths cannot be measured, so the window stays where it is.
    if (c.bottom <= c.top || c.right <= c.left)
        return;
    // The client area in the parent's coordinates.
    PNT corners[2] = {PNT{c.top, c.left}, PNT{c.bottom, c.right}};
    if (WINDOW parent = xvt_vobj_get_parent(w))
        xvt_vobj_translate_points(w, parent, corners, 2);
    const IntRect client(corners[0].h, corners[0].v, corners[1].h, corners[1].v);
    // The frame widths are the gaps between outer and client edges. With outer 100 to 500 and
    // client 104 to 496 both sides are 4, so a requested 0 to 300 becomes a client range of 4 to
    // 296.
    const int32_t leftWidth = client.left - outer.left, topWidth = client.top - outer.top;
    const int32_t rightWidth = outer.right - client.right, bottomWidth = outer.bottom - client.bottom;
    const IntRect moved(rect.left + leftWidth, rect.top + topWidth, rect.right - rightWidth, rect.bottom - bottomWidth);
    const RCT target = moved.ToRCT();
    xvt_vobj_move(w, &target);
    // Where the toolkit reports client positions of framed windows loosely, the frame widths show
    // in the outer rectangle the move gave: one corrective move puts the frame on the rectangle.
    RCT after{};
    xvt_vobj_get_outer_rect(w, &after);
    const IntRect got = IntRect::FromRCT(after);
    if (got.left != rect.left || got.top != rect.top || got.right != rect.right || got.bottom != rect.bottom) {
        // Each edge's error is taken off the first request: if 0 was wanted and 3 came out, the
        // second asks for 3 less.
        const IntRect fixed(moved.left + rect.left - got.left, moved.top + rect.top - got.top,
                            moved.right + rect.right - got.right, moved.bottom + rect.bottom - got.bottom);
        if (fixed.right > fixed.left && fixed.bottom > fixed.top) {
            const RCT again = fixed.ToRCT();
            xvt_vobj_move(w, &again);
        }
    }
}

void WindowPlacer::SetRight(IntRect& r, int32_t x)
{
    r.right = x;
    // The left edge follows, so the rectangle becomes empty rather than inverted: left 120 with x
    // 100 gives 100 to 100.
    if (x < r.left)
        r.left = x;
}

void WindowPlacer::SetBottom(IntRect& r, int32_t y)
{
    r.bottom = y;
    if (y < r.top)
        r.top = y;
}

// The program's desktop.

void AppDesktop::ClearWindowMenu()
{
    CSubmenu* menu = GetWindowMenu();
    if (!menu)
        return;
    // Stops at the first id the menu does not have, so it relies on NextWindowCommand() numbering
    // down from 31999 without gaps.
    for (short id = 31999; menu->RemoveItem(id); --id) {
    }
}

void AppDesktop::BuildWindowMenu()
{
    // The bars of the windows behind the front one stay on the screen: theirs follow too.
    std::vector<CWindow*> barred;
    for (std::size_t i = 0; i < WindowList().entries(); ++i)
        if (CWindow* w = WindowAt(WindowList(), i); w && w->GetMenuBar() && w->GetOwnXVTWindow())
            barred.push_back(w);
    if (std::find(barred.begin(), barred.end(), GetFrontWindow()) == barred.end())
        barred.push_back(nullptr);  // the front window's, when it is not listed
    for (CWindow* w : barred) {
        // Steers MenuWindow(), and through it the clearing, filling and redrawing, to this
        // window's bar. The entries keep their order between passes, so a command means the same
        // window in each bar.
        building_ = w;
        WindowPlacer::BuildWindowMenu();
    }
    // Outside a build the menu calls must refer to the front window again.
    building_ = nullptr;
}

CWindow* AppDesktop::MenuWindow() { return building_ ? building_ : GetFrontWindow(); }

CSubmenu* AppDesktop::GetWindowMenu()
{
    CWindow* window = MenuWindow();
    CMenuBar* bar = window ? window->GetMenuBar() : nullptr;
    if (!bar)
        return nullptr;
    if (CSubmenu* s = bar->FindItem(7547))
        return s;
    return bar->FindItem(274);
}

void AppDesktop::RedrawWindowMenu()
{
    CWindow* window = MenuWindow();
    if (CMenuBar* bar = window ? window->GetMenuBar() : nullptr)
        if (window->GetOwnXVTWindow())
            bar->Rebuild();
}
