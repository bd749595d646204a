/*
 * Computes where a window must go to sit in the middle of its parent or the task window, and shows
 * a dialog there. All rectangles are first brought into the reference window's coordinates, and
 * the result goes back to the parent's.
 */
#include "framework/core/CentredModalDialog.h"

#include "xvt/xvt.h"

namespace {
WINDOW TaskWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }
WINDOW ScreenWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)); }
}  // namespace

CRect CenterOnParentFrame(WINDOW window)
{
    const WINDOW parent = xvt_vobj_get_parent(window);
    WINDOW reference = parent;
    // A top-level window other than the task window is centred on the task window, if there is
    // one.
    if (window != TaskWindow() && parent == ScreenWindow() && TaskWindow() != NULL_WIN)
        reference = TaskWindow();

    RCT ref{}, outer{}, client{};
    xvt_vobj_get_client_rect(reference, &ref);
    xvt_vobj_get_outer_rect(window, &outer);
    xvt_vobj_get_client_rect(window, &client);
    PNT o[2] = {{outer.top, outer.left}, {outer.bottom, outer.right}};
    xvt_vobj_translate_points(parent, reference, o, 2);
    outer = RCT{o[0].v, o[0].h, o[1].v, o[1].h};
    PNT c[2] = {{client.top, client.left}, {client.bottom, client.right}};
    xvt_vobj_translate_points(window, reference, c, 2);
    client = RCT{c[0].v, c[0].h, c[1].v, c[1].h};

    // 16-bit arithmetic; the halving truncates toward zero and nothing is clamped to the screen.
    const short refWidth = static_cast<short>(ref.right - ref.left);
    const short refHeight = static_cast<short>(ref.bottom - ref.top);
    const short outerWidth = static_cast<short>(outer.right - outer.left);
    const short outerHeight = static_cast<short>(outer.bottom - outer.top);
    PNT corner;
    // Centres the outer frame but yields the client corner. With a reference 800 wide starting at
    // 0, an outer width of 300 and a left border of 4, the result is 4 + 250 = 254.
    corner.h = static_cast<short>(client.left - outer.left + static_cast<short>(refWidth - outerWidth) / 2 + ref.left);
    corner.v = static_cast<short>(client.top - outer.top + static_cast<short>(refHeight - outerHeight) / 2 + ref.top);
    xvt_vobj_translate_points(reference, parent, &corner, 1);

    const short width = static_cast<short>(client.right - client.left);
    const short height = static_cast<short>(client.bottom - client.top);
    return CRect(corner.h, corner.v, corner.h + width, corner.v + height);
}

void CentredModalDialog::ShowCentred()
{
    WINDOW w = GetXVTWindow();
    if (!w)
        return;
    CRect r = CenterOnParentFrame(w);
    RCT rct{static_cast<short>(r.top), static_cast<short>(r.left), static_cast<short>(r.bottom),
            static_cast<short>(r.right)};
    // Moving before showing keeps the dialog from appearing at its old place first.
    xvt_vobj_move(w, &rct);
    xvt_vobj_set_visible(w, TRUE);
}
