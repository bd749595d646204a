/*
 * Value type for integer pixel rectangles. The constructors and Init keep the edges as given, so
 * inverted rectangles can exist, while Set sorts them. Intersect builds on Intersects, and the
 * half-open edges let neighbours share a coordinate without sharing a pixel.
 */
#pragma once
// Pixel rectangle: left, top, right, bottom; right and bottom exclusive; y grows downwards.
#include <algorithm>
#include <cstdint>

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
  // Negative when the edges are inverted; IsEmpty counts such a rectangle as empty.
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return !(left < right && top < bottom); }
  // Pixel count in 64 bits; 0 for an empty rectangle.
  int64_t Area() const { return IsEmpty() ? 0 : int64_t(right - left) * int64_t(bottom - top); }

  bool Intersects(const IntRect& r) const {
    // The comparison is strict: 0..10 and 10..20 give 10 < 10, so rectangles that merely touch do
    // not intersect.
    return std::max(left, r.left) < std::min(right, r.right) &&
           std::max(top, r.top) < std::min(bottom, r.bottom);
  }
  IntRect Intersect(const IntRect& r) const {
    // Disjoint input gives 0,0,0,0, so the result keeps no trace of where the two lay.
    if (!Intersects(r)) return IntRect();
    return IntRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                   std::min(bottom, r.bottom));
  }
  void IntersectWith(const IntRect& r) { *this = Intersect(r); }
  bool ContainsRect(const IntRect& r) const {
    // Compares edges only, so an empty r lying within the bounds counts as contained.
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
};
