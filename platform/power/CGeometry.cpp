/*
 * Does the rectangle and point arithmetic that is too long for the header, changing the object in
 * place or returning a new one.
 */
#include "power/CGeometry.h"

#include <algorithm>
#include <cmath>

CRect CRect::Intersection(const CRect& o) const
{
    CRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
    // For 0..10 and 20..30 across, left is 20 and right 10, so both sizes collapse to the point at
    // left, top. Rectangles that merely touch keep their shared edge.
    if (r.right < r.left || r.bottom < r.top)
        return CRect(r.left, r.top, r.left, r.top);
    return r;
}

CRect CRect::Union(const CRect& o) const
{
    // Empty rectangles count too: joining with (0, 0, 0, 0) stretches the result to the origin.
    return CRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
}

CRect& CRect::Inflate(double dx, double dy)
{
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

bool CPoint::Normalize()
{
    double len = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    if (len == 0)
        return false;
    x = static_cast<float>(x / len);
    y = static_cast<float>(y / len);
    // Rounding can leave a stray remainder: (10000, 1) gives x exactly 1 and y about 0.0001, which
    // is cleared.
    if (x == 1.0f)
        y = 0;
    else if (y == 1.0f)
        x = 0;
    return true;
}
