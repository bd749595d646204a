/*
 * Converts float points and rectangles between a view's local coordinates and global ones by
 * adding or subtracting its subview origin, and does the basic rectangle arithmetic. A null view
 * leaves the value unchanged, so it stands for global coordinates.
 */
#include "power/CGeometry.h"

#include <algorithm>
#include <cmath>

#include "XVTCustom/CView.h"

CPoint& CPoint::GlobalToLocal(const CView* view)
{
    if (view)
        *this -= view->GetSubviewOrigin();
    return *this;
}

CPoint& CPoint::LocalToGlobal(const CView* view)
{
    if (view)
        *this += view->GetSubviewOrigin();
    return *this;
}

// Goes by way of global coordinates: with origins (10, 10) and (30, 5), the point (25, 0) becomes
// (35, 10) and then (5, 5).
CPoint CPoint::Translated(const CView* from, const CView* to) const
{
    CPoint p(*this);
    p.LocalToGlobal(from);
    p.GlobalToLocal(to);
    return p;
}

CRect CRect::Intersection(const CRect& o) const
{
    CRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
    // Spans 0 to 10 and 20 to 30 give left 20 and right 10; such a result collapses to an empty
    // rectangle at the larger left and top.
    if (r.right < r.left || r.bottom < r.top)
        return CRect(r.left, r.top, r.left, r.top);
    return r;
}

CRect CRect::Union(const CRect& o) const
{
    return CRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
}

CRect& CRect::Inflate(double dx, double dy)
{
    // Each side moves, so the width grows by twice dx; negative values shrink it.
    left -= static_cast<float>(dx);
    right += static_cast<float>(dx);
    top -= static_cast<float>(dy);
    bottom += static_cast<float>(dy);
    return *this;
}

CRect& CRect::Offset(double dx, double dy)
{
    left += static_cast<float>(dx);
    right += static_cast<float>(dx);
    top += static_cast<float>(dy);
    bottom += static_cast<float>(dy);
    return *this;
}

CRect CRect::GlobalCopy(const CRect& r, const CView* view)
{
    CRect g(r);
    return g.LocalToGlobal(view);
}

CRect& CRect::LocalToGlobal(const CView* view)
{
    if (view)
        Offset(view->GetSubviewOrigin());
    return *this;
}

CRect& CRect::GlobalToLocal(const CView* view)
{
    if (view) {
        CPoint o = view->GetSubviewOrigin();
        Offset(-o.x, -o.y);
    }
    return *this;
}

bool CPoint::Normalize()
{
    double len = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    // A zero vector has no direction: it stays unchanged and saves the division.
    if (len == 0)
        return false;
    x = static_cast<float>(x / len);
    y = static_cast<float>(y / len);
    // Rounding to float can give exactly 1 beside a tiny remainder, as for (1, 0.00001); the
    // remainder is cleared.
    if (x == 1.0f)
        y = 0;
    else if (y == 1.0f)
        x = 0;
    return true;
}
