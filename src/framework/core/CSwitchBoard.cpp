/*
 * Turns a native window event into a call on the view tree, converting pixel positions into the
 * window's units on the way. A pointer drag in progress takes mouse events ahead of the window,
 * and keys pass through two earlier takers before reaching the view tree. During a scroll the
 * update target replaces the window as the view to draw. The result tells whether the event type
 * is handled here, not whether a view made use of it.
 */
#include "framework/core/CNAV.h"
#include "framework/core/CSubview.h"
#include "framework/base/KeyEvent.h"
#include "power/CFont.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CNativeView.h"
#include "power/CUnits.h"
#include "framework/core/PointerDragHandler.h"
#include "xvt/xvt.h"

namespace {
// A window without units works in pixels, so the numbers pass through unchanged.
CPoint ToUnits(const CSubview* window, PNT p)
{
    CUnits* u = window->GetUnits();
    return u ? CPoint(u->PixelsToUnitsX(p.h), u->PixelsToUnitsY(p.v)) : CPoint(p.h, p.v);
}

CRect ToUnits(const CSubview* window, const RCT& r)
{
    CUnits* u = window->GetUnits();
    if (!u)
        return CRect(r);
    return CRect(u->PixelsToUnitsX(r.left), u->PixelsToUnitsY(r.top), u->PixelsToUnitsX(r.right),
                 u->PixelsToUnitsY(r.bottom));
}
}

bool CSwitchBoard::DispatchViewEvent(CSubview* window, WINDOW win, EVENT* ev)
{
    if (!window || !ev)
        return false;
    // Handlers convert with the current units, so this window's must be in place before any of
    // them runs.
    CUnits::SetCurrent(window->GetUnits());
    PointerDragHandler* tracker = PointerDragHandler::CurrentFor(window);
    switch (ev->type) {
    case E_UPDATE: {
        // CScroller::ScrollTo sets the target around its native scroll, so the exposed strip is
        // drawn by the scroller alone.
        CView* target = updateTarget_ ? updateTarget_ : window;
        // Saved and restored rather than reset to false, because drawing may set off a nested
        // update; the outer one must still count as in progress afterwards.
        bool was = inUpdate_;
        inUpdate_ = true;
        target->DoDraw(ToUnits(window, ev->v.update.rct));
        inUpdate_ = was;
        return true;
    }
    case E_MOUSE_DOWN:
    case E_MOUSE_UP:
    case E_MOUSE_MOVE:
    case E_MOUSE_DBL: {
        CPoint p = ToUnits(window, ev->v.mouse.where);
        short b = ev->v.mouse.button, s = ev->v.mouse.shift, c = ev->v.mouse.control;
        // With a drag handler active the window sees none of the four mouse events, so views do
        // not react to a drag passing over them.
        if (tracker) {
            if (ev->type == E_MOUSE_DOWN)
                tracker->HandleMouseDown(p, b, s, c);
            else if (ev->type == E_MOUSE_UP)
                tracker->HandleMouseUp(p, b, s, c);
            else if (ev->type == E_MOUSE_MOVE)
                tracker->HandleMouseMove(p, b, s, c);
            else
                tracker->HandleMouseDouble(p, b, s, c);
        } else if (ev->type == E_MOUSE_DOWN) {
            window->DoMouseDown(p, b, s, c);
        } else if (ev->type == E_MOUSE_UP) {
            window->DoMouseUp(p, b, s, c);
        } else if (ev->type == E_MOUSE_MOVE) {
            window->DoMouseMove(p, b, s, c);
        } else {
            window->DoMouseDouble(p, b, s, c);
        }
        return true;
    }
    case E_CHAR: {
        KeyEvent key(ev->v.chr.ch, ev->v.chr.shift, ev->v.chr.control);
        if (ev->v.chr.virtual_key)
            key.isVirtual = 1;
        // The order sets priority: the drag handler first, then the registered window handlers,
        // and the window only if neither took the key.
        if (PointerDragHandler::TakeKey(window, key))
            return true;
        if (CGlobalClassLib* g = CGlobalClassLib::Get())
            if (g->GetWindowHandlerRegistry()->DispatchKey(key))
                return true;
        window->DispatchKey(key);
        return true;
    }
    case E_HSCROLL:
        window->DoHScroll(ev->v.scroll.what, ev->v.scroll.pos);
        return true;
    case E_VSCROLL:
        window->DoVScroll(ev->v.scroll.what, ev->v.scroll.pos);
        return true;
    case E_COMMAND:
        window->DoMenuCommand(ev->v.cmd.tag, ev->v.cmd.shift, ev->v.cmd.control);
        return true;
    case E_FONT: {
        CFont font;
        char desc[512];
        // The descriptor is used only if there is a font and its text was obtained; otherwise the
        // window receives a default CFont.
        if (ev->v.font.font_id && xvt_font_get_descriptor(ev->v.font.font_id, desc, sizeof desc) > 0)
            font.SetDescriptor(desc);
        window->DoSetFont(font);
        return true;
    }
    case E_CONTROL: {
        WINDOW ctl = ev->v.ctl.ci.win;
        // The view is found by its native handle. For a scroller's bar, v1 and v2 arrive as the
        // action and position of DoControl. An event from a control with no view is dropped but
        // still reported as handled.
        if (CNativeView* n = CNativeView::FromControl(ctl))
            n->DoControl(ev->v.ctl.ci.type, ctl, ev->v.ctl.ci.v1, ev->v.ctl.ci.v2);
        return true;
    }
    case E_TIMER:
        window->DoTimer(ev->v.timer.id);
        return true;
    case E_USER:
        window->DoUser(ev->v.user.id, reinterpret_cast<void*>(ev->v.user.data));
        return true;
    default:
        (void)win;
        // Other event types are left to the caller.
        return false;
    }
}
