#pragma once
// Small integer geometry for pixel work: a point and a half-open rectangle of 16-bit values, which
// convert to and from the kit's float points and rectangles.

#include <algorithm>
#include <cstdint>

#include "power/CGeometry.h"

class CDrawingContext;

struct Point16 {
    int16_t v;  // vertical
    int16_t h;  // horizontal

    Point16() = default;
    Point16(int16_t hh, int16_t vv) : v(vv), h(hh) {}
    explicit Point16(const CPoint& p) : v(int16_t(int32_t(p.y))), h(int16_t(int32_t(p.x))) {}

    Point16& operator+=(const Point16& o)
    {
        h = int16_t(uint16_t(h) + uint16_t(o.h));
        v = int16_t(uint16_t(v) + uint16_t(o.v));
        return *this;
    }
    Point16& operator-=(const Point16& o)
    {
        h = int16_t(uint16_t(h) - uint16_t(o.h));
        v = int16_t(uint16_t(v) - uint16_t(o.v));
        return *this;
    }
    Point16 operator+(const Point16& o) const { return Point16(*this) += o; }
    Point16 operator-(const Point16& o) const { return Point16(*this) -= o; }
    bool operator==(const Point16& o) const { return v == o.v && h == o.h; }
};

// Holds the points with top <= v < bottom and left <= h < right.
struct Rect16 {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;

    Rect16() = default;
    explicit Rect16(const CRect& r)
        : top(int16_t(int32_t(r.top))), left(int16_t(int32_t(r.left))), bottom(int16_t(int32_t(r.bottom))),
          right(int16_t(int32_t(r.right)))
    {
    }
    // Two corners in any order.
    Rect16(int16_t h1, int16_t v1, int16_t h2, int16_t v2)
        : top(std::min(v1, v2)), left(std::min(h1, h2)), bottom(std::max(v1, v2)), right(std::max(h1, h2))
    {
    }
    Rect16(const Point16& a, const Point16& b) : Rect16(a.h, a.v, b.h, b.v) {}

    CRect ToCRect() const { return CRect(float(left), float(top), float(right), float(bottom)); }
    int16_t Height() const { return int16_t(bottom - top); }
    int16_t Width() const { return int16_t(right - left); }
    Rect16& Offset(const Point16& d)
    {
        top = int16_t(top + d.v);
        bottom = int16_t(bottom + d.v);
        left = int16_t(left + d.h);
        right = int16_t(right + d.h);
        return *this;
    }
    Rect16& OffsetBack(const Point16& d) { return Offset(Point16(int16_t(-d.h), int16_t(-d.v))); }
    bool Contains(const Point16& p) const { return top <= p.v && p.v < bottom && left <= p.h && p.h < right; }
    bool IsEmpty() const { return top >= bottom || left >= right; }
    Rect16& Intersect(const Rect16& o)
    {
        top = std::max(top, o.top);
        left = std::max(left, o.left);
        bottom = std::min(bottom, o.bottom);
        right = std::min(right, o.right);
        return *this;
    }
    Rect16 Intersection(const Rect16& o) const { return Rect16(*this).Intersect(o); }
    bool operator==(const Rect16& o) const
    {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
    // Four lines along the inside edges (the right one at right - 1, the bottom one at bottom - 1).
    void Outline(CDrawingContext& dc) const;
};
