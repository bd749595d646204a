#pragma once
// Pixel rectangle: left, top, right, bottom; right and bottom exclusive; y grows downwards.
#include <algorithm>
#include <cstdint>

#include "xvt/xvt_defs.h"

struct RealRect;
struct RealPoint;

// Real to 32-bit integer: rounded down or up, then saturated; NaN gives the lowest value.
int32_t SaturateFloor(double v);
int32_t SaturateCeil(double v);
// To the toolkit's 16-bit range.
int16_t Clamp16(int32_t v);

struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;

  constexpr IntPoint() = default;
  constexpr IntPoint(int32_t px, int32_t py) : x(px), y(py) {}
  void Set(int32_t px, int32_t py) { x = px; y = py; }
  void Construct(int32_t px, int32_t py) { Set(px, py); }
  void SetXY(int32_t px, int32_t py) { Set(px, py); }
  void Init(int32_t px, int32_t py) { Set(px, py); }
  int32_t X() const { return x; }
  int32_t Y() const { return y; }
  int32_t GetX() const { return x; }
  int32_t GetY() const { return y; }
  bool operator==(const IntPoint&) const = default;

  // Each coordinate rounded down, then saturated.
  static IntPoint FromRealPoint(const RealPoint& p);
  PNT ToPNT() const { return PNT{Clamp16(y), Clamp16(x)}; }
  static IntPoint FromPNT(const PNT& p) { return {p.h, p.v}; }
};

struct IntRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr IntRect() = default;
  constexpr IntRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

  // Stores the four values unchanged.
  void Init(int32_t l, int32_t t, int32_t r, int32_t b) { *this = IntRect(l, t, r, b); }
  // Normalises: the smaller of each pair first.
  void Set(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    *this = IntRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  }

  int32_t Left() const { return left; }
  int32_t Top() const { return top; }
  int32_t Right() const { return right; }
  int32_t Bottom() const { return bottom; }
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return !(left < right && top < bottom); }
  // Pixel count in 64 bits; 0 for an empty rectangle.
  int64_t Area() const { return IsEmpty() ? 0 : int64_t(right - left) * int64_t(bottom - top); }

  bool Intersects(const IntRect& r) const {
    return std::max(left, r.left) < std::min(right, r.right) &&
           std::max(top, r.top) < std::min(bottom, r.bottom);
  }
  IntRect Intersect(const IntRect& r) const {
    if (!Intersects(r)) return IntRect();
    return IntRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                   std::min(bottom, r.bottom));
  }
  void IntersectWith(const IntRect& r) { *this = Intersect(r); }
  bool ContainsRect(const IntRect& r) const {
    return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
  }
  bool ContainsPoint(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  void OffsetBy(int32_t dx, int32_t dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  bool operator==(const IntRect&) const = default;

  static constexpr IntRect Make(int32_t l, int32_t t, int32_t r, int32_t b) { return IntRect(l, t, r, b); }
  static IntRect FromPoints(const IntPoint& a, const IntPoint& b) {
    IntRect r;
    r.Set(a.x, a.y, b.x, b.y);
    return r;
  }
  void Assign(const IntRect& r) { *this = r; }
  void CopyFrom(const IntRect& r) { *this = r; }
  void CopyInto(IntRect& r) const { r = *this; }
  // Edge setters that keep the order.
  void SetLeft(int32_t v) { left = v; if (right < v) right = v; }
  void SetTop(int32_t v) { top = v; if (bottom < v) bottom = v; }
  void SetBottom(int32_t v) { bottom = v; if (v < top) top = v; }
  IntRect Offset(const IntPoint& p) const { return IntRect(left + p.x, top + p.y, right + p.x, bottom + p.y); }
  void OffsetBy(const IntPoint& p) { OffsetBy(p.x, p.y); }
  void SubtractOffset(const IntPoint& p) { OffsetBy(-p.x, -p.y); }
  bool ContainsPoint(const IntPoint& p) const { return ContainsPoint(p.x, p.y); }
  // When this is empty: true exactly when r is not; else any edge differs.
  bool NotEqual(const IntRect& r) const { return IsEmpty() ? !r.IsEmpty() : !(*this == r); }

  // Outward: floor for left and top, ceil for right and bottom, each saturated.
  static IntRect FromRealRect(const RealRect& r);
  static IntRect FromRCT(const RCT& t) {
    IntRect r;
    r.Set(t.left, t.top, t.right, t.bottom);
    return r;
  }
  RCT ToRCT() const { return RCT{Clamp16(top), Clamp16(left), Clamp16(bottom), Clamp16(right)}; }
  // Shrinks to r's proportions from the top-left corner, rounding outward.
  void FitAspect(const IntRect& r);
};
