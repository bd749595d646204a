/*
 * Converts points and rectangles between a view's local space and its window by subtracting or
 * adding the view's subview origin, in place or on a copy. A null view stands for the window
 * itself, so the value passes through unchanged.
 */
#include "framework/core/CViewGeometry.h"

#include "framework/core/CView.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

CPoint& GlobalToLocal(CPoint& p, const CView* view)
{
    if (view)
        p -= view->GetSubviewOrigin();
    return p;
}

CPoint& LocalToGlobal(CPoint& p, const CView* view)
{
    if (view)
        p += view->GetSubviewOrigin();
    return p;
}

CPoint Translated(const CPoint& p, const CView* from, const CView* to)
{
    CPoint q(p);
    // Goes by way of window coordinates: with origins (10, 10) and (30, 5), the point (5, 5)
    // becomes (15, 15) and then (-15, 10).
    LocalToGlobal(q, from);
    GlobalToLocal(q, to);
    return q;
}

CRect GlobalCopy(const CRect& r, const CView* view)
{
    CRect g(r);
    return LocalToGlobal(g, view);
}

CRect& LocalToGlobal(CRect& r, const CView* view)
{
    if (view)
        r.Offset(view->GetSubviewOrigin());
    return r;
}

CRect& GlobalToLocal(CRect& r, const CView* view)
{
    if (view) {
        CPoint o = view->GetSubviewOrigin();
        r.Offset(-o.x, -o.y);
    }
    return r;
}

CPoint PointerInWindow(WINDOW window, const CUnits* units)
{
    POINT screen{0, 0};
    GetCursorPos(&screen);
    // PNT holds the vertical coordinate first.
    PNT p{static_cast<short>(screen.y), static_cast<short>(screen.x)};
    if (window)
        xvt_vobj_translate_points(static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), window, &p, 1);
    return CPoint(units ? units->PixelsToUnitsX(p.h) : p.h, units ? units->PixelsToUnitsY(p.v) : p.v);
}
