/*
 * Offers the view conversions as free functions: those taking a reference change their argument
 * and return it, while Translated and GlobalCopy work on a copy. A null view changes nothing.
 */
#include "classlib/CViewGeometry.h"

#include "XVTCustom/CView.h"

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
        // Offset adds, so the origin is negated: with origin 30, a left edge at 35 becomes 5.
        r.Offset(-o.x, -o.y);
    }
    return r;
}
