/*
 * Provides small value types that store floats but take doubles, so sums and scalings are narrowed
 * on storing. Top is the smaller y. CRect does not order its edges: the constructors and setters
 * keep what they are given, and only FromEdges and FromCorners sort them, so code that may hold
 * swapped corners should build its rectangle through those. The named static functions of CPoint
 * mostly forward to the operators or to Scaled.
 */
#pragma once
// The class library's float point and rectangle, in the current units. Their conversions between
// views' coordinates are in framework/core/CViewGeometry.h.

#include "xvt/xvt_defs.h"

class CPoint {
public:
    float x = 0.0f;
    float y = 0.0f;

    CPoint() = default;
    CPoint(double px, double py) : x(static_cast<float>(px)), y(static_cast<float>(py)) {}

    // Exact comparison; results of arithmetic are better compared with NearlyEqual.
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
    CPoint operator+(const CPoint& o) const { return CPoint(x + o.x, y + o.y); }
    CPoint operator-(const CPoint& o) const { return CPoint(x - o.x, y - o.y); }
    CPoint& operator+=(const CPoint& o) { x += o.x; y += o.y; return *this; }
    CPoint& operator-=(const CPoint& o) { x -= o.x; y -= o.y; return *this; }

    void Translate(double dx, double dy) { x += static_cast<float>(dx); y += static_cast<float>(dy); }
    void SetFromArray(const float v[2]) { x = v[0]; y = v[1]; }
    // Tests each axis by itself, not the distance, and the limit is excluded: a difference of
    // 0.00005 in both passes, 0.001 in either fails.
    static bool NearlyEqual(const CPoint& a, const CPoint& b)
    {
        float dx = a.x - b.x, dy = a.y - b.y;
        return -0.0001f < dx && dx < 0.0001f && -0.0001f < dy && dy < 0.0001f;
    }
    static CPoint Sum(const CPoint& a, const CPoint& b) { return a + b; }
    static CPoint Difference(const CPoint& a, const CPoint& b) { return a - b; }
    static CPoint Scaled(const CPoint& p, double s) { return CPoint(s * p.x, s * p.y); }
    static CPoint ScaledBy(double s, const CPoint& p) { return Scaled(p, s); }
    static CPoint Negated(const CPoint& p) { return Scaled(p, -1.0); }
    static CPoint Divided(const CPoint& p, double s) { return CPoint(p.x / s, p.y / s); }
    // To unit length; false for (0, 0), which stays.
    bool Normalize();
};

class CRect {
public:
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    CRect() = default;
    CRect(double l, double t, double r, double b)
        : left(static_cast<float>(l)), top(static_cast<float>(t)), right(static_cast<float>(r)),
          bottom(static_cast<float>(b))
    {
    }
    // Explicit, so a toolkit rectangle is not converted unnoticed.
    explicit CRect(const RCT& r) : CRect(r.left, r.top, r.right, r.bottom) {}

    bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    // The left edge stays and the right one moves; a negative width puts right before left, which
    // IsEmpty reports.
    void SetWidth(double w) { right = left + static_cast<float>(w); }
    void SetHeight(double h) { bottom = top + static_cast<float>(h); }
    CPoint TopLeft() const { return CPoint(left, top); }
    // Stricter than IsEmpty: a rectangle with width 5 and height 0 is empty but not a point.
    bool IsPoint() const { return left == right && top == bottom; }
    bool IsEmpty() const { return right <= left || bottom <= top; }

    // Edges count as inside.
    bool ContainsPoint(const CPoint& p) const
    {
        // Because edges count, even a point rectangle contains its own corner, and two rectangles
        // side by side both contain the points of their common edge.
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    // The common part; when the two do not meet, a point rectangle.
    CRect Intersection(const CRect& o) const;
    // The result is complete before it is assigned, so passing the rectangle itself is fine.
    CRect& IntersectWith(const CRect& o) { return *this = Intersection(o); }
    CRect Union(const CRect& o) const;
    CRect& UnionWith(const CRect& o) { return *this = Union(o); }
    static CRect UnionWith(const CRect& a, const CRect& b) { return a.Union(b); }
    static CRect FromCorners(const CPoint& a, const CPoint& b) { return FromEdges(a.x, a.y, b.x, b.y); }
    static CRect FromEdges(float x0, float y0, float x1, float y1)
    {
        // Sorts each axis on its own: (10, 2, 4, 8) becomes left 4, top 2, right 10, bottom 8.
        return CRect(x0 <= x1 ? x0 : x1, y0 <= y1 ? y0 : y1, x0 <= x1 ? x1 : x0, y0 <= y1 ? y1 : y0);
    }
    CPoint Center() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Moves every edge by the full amount, so the width grows by twice dx; negative values shrink
    // it and can swap the edges.
    CRect& Inflate(double dx, double dy);
    CRect& Offset(double dx, double dy);
    CRect& Offset(const CPoint& d) { return Offset(d.x, d.y); }
};
