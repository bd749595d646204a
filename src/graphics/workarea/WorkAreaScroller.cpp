/*
 * Turns a pointer position outside the view into a scroll request and reports how far the view
 * really moved.
 */
#include "graphics/workarea/WorkAreaScroller.h"

#include <algorithm>
#include <cmath>

#include "graphics/workarea/ScrollZoomView.h"

namespace {
// How far the content moves for a coordinate outside [low, high]: toward the pointer's side.
float Overshoot(float v, float low, float high) {
  // Rounded up, so 0.3 units outside still moves 1, while 50 is cut to 32.
  if (v < low) return std::min(std::ceil(low - v), WorkAreaScroller::kMaxStep);
  if (v > high) return -std::min(std::ceil(v - high), WorkAreaScroller::kMaxStep);
  return 0;
}
}  // namespace

short WorkAreaScroller::ScrollForPoint(CView*, const CPoint& point, short, short, short, CPoint* delta) {
  if (!area_) return 0;
  const CRect size = area_->GetSizeRect();
  const float dx = Overshoot(point.x, size.left, size.right), dy = Overshoot(point.y, size.top, size.bottom);
  if (dx == 0 && dy == 0) return 0;
  const CPoint before = area_->GetPageOrigin();
  area_->ScrollTo(CPoint(before.x + dx, before.y + dy), 1);
  // Measured after the call, because the view may scroll less than asked or not at all.
  const CPoint moved = area_->GetPageOrigin() - before;
  if (delta) *delta = moved;
  return moved.x != 0 || moved.y != 0;
}
