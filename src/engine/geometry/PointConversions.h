#pragma once
// Conversions between the point forms: the real point of the page, the 32-bit pixel point and the
// toolkit's 16-bit point, each with its rounding and saturation stated. The others live with their
// types: RealPoint::FromPixel (the pixel's centre), RealPoint::IsEqual, IntPoint::FromRealPoint
// (floor, then held at the 32-bit limits), IntPoint::ToPNT (held at the 16-bit limits),
// RealPoint::ApproxEqual (the relative nearness test).
#include <cmath>
#include <cstdint>

#include "engine/geometry/Geometry.h"
#include "foundation/IntRect.h"

inline IntPoint IntPointFromDoublePoint(const RealPoint& p) { return IntPoint::FromRealPoint(p); }

// The toolkit point as one 32-bit word: x (held at the 16-bit limits) in the high half, y in the low.
inline uint32_t ToToolkitWord(const IntPoint& p) {
  return uint32_t(uint16_t(Clamp16(p.x))) << 16 | uint32_t(uint16_t(Clamp16(p.y)));
}

// A transform that changes one point in place.
class PointTransform {
 public:
  virtual ~PointTransform() = default;
  virtual void TransformPoint(IntPoint& p) const = 0;
};

// A rectangle's two corners taken through a point transform, first corner first. The result is
// not reordered: a mirroring transform leaves left above right.
struct ScaledRectHelper {
  IntRect& rect;
  void ScaleBoth(const PointTransform& transform) const {
    IntPoint first(rect.left, rect.top);
    transform.TransformPoint(first);
    rect.left = first.x;
    rect.top = first.y;
    IntPoint second(rect.right, rect.bottom);
    transform.TransformPoint(second);
    rect.right = second.x;
    rect.bottom = second.y;
  }
};
