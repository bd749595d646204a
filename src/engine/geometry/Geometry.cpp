/*
 * Implements the comparisons, rectangle algebra, integer rounding and projective mapping of the
 * page types. Rectangle methods such as Union and Intersection settle emptiness first, so the
 * coordinates of an empty operand do not leak into the result. Transforms keep an implied 1 as
 * their last matrix element, which is why Compose and Inverse end in a division. The Serialize
 * methods pass field addresses to the archive, and their order fixes the sequence of values there.
 */
#include "engine/geometry/Geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/images/ChunkArchive.h"
#include "imagekit/core/PerspectiveMatrix.h"

double RealPoint::Length() const { return std::sqrt(LengthSquared()); }

namespace {
bool CoordinateClose(double own, double other, double tolerance) {
  // s becomes the value of smaller magnitude and b the larger, which makes the result independent
  // of argument order. 100 and 101 differ by 0.01; an s near zero would inflate the quotient, so
  // then both must be below the tolerance.
  double s = other, b = own;
  if (std::fabs(own) < std::fabs(other)) {
    s = own;
    b = other;
  }
  if (std::fabs(s) < tolerance) return std::fabs(b) < tolerance;
  return std::fabs((b - s) / s) < tolerance;
}
}  // namespace

bool RealPoint::ApproxEqual(const RealPoint& p, double tolerance) const {
  return CoordinateClose(x, p.x, tolerance) && CoordinateClose(y, p.y, tolerance);
}

bool RealPoint::IsParallel(const RealPoint& v, double) const {
  // The limit is absolute, so longer vectors must agree more closely in direction. A zero vector
  // passes as parallel to a finite one, which lets DrawCurve accept coinciding control points as
  // straight.
  return std::fabs(y * v.x - x * v.y) < 1e-12;
}

void RealPoint::Serialize(ChunkArchive* archive) {
  archive->Real(&x);
  archive->Real(&y);
}

int32_t SaturateFloor(double v) {
  // NaN fails both range comparisons and would reach the cast, whose result would be undefined, so
  // it is caught first.
  if (std::isnan(v)) return INT32_MIN;
  v = std::floor(v);
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

int32_t SaturateCeil(double v) {
  if (std::isnan(v)) return INT32_MIN;
  v = std::ceil(v);
  if (v > 2147483647.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }

void RealRect::Set(double x1, double y1, double x2, double y2) {
  left = std::min(x1, x2);
  right = std::max(x1, x2);
  top = std::min(y1, y2);
  bottom = std::max(y1, y2);
}

RealRect RealRect::FromIntRect(const IntRect& r) { return Raw(r.left, r.top, r.right, r.bottom); }

int RealRect::Intersects(const RealRect& r) const {
  if (IsEmpty() || r.IsEmpty()) return 0;
  // The comparisons are strict: rectangles that just share an edge, such as 0-10 and 10-20, do not
  // intersect.
  return (r.left < right && left < r.right && r.top < bottom && top < r.bottom) ? -1 : 0;
}

bool RealRect::NotEqual(const RealRect& r) const {
  // Two empty rectangles count as equal whatever their coordinates. A non-empty one needs no test
  // of r, since an empty r must differ in some edge.
  if (IsEmpty()) return !r.IsEmpty();
  return left != r.left || top != r.top || right != r.right || bottom != r.bottom;
}

bool RealRect::ApproxEqual(const RealRect& r, double) const {
  if (IsEmpty()) return r.IsEmpty();
  return std::fabs(left - r.left) < 1e-12 && std::fabs(top - r.top) < 1e-12 && std::fabs(right - r.right) < 1e-12 &&
         std::fabs(bottom - r.bottom) < 1e-12;
}

RealRect RealRect::Union(const RealRect& r) const {
  // An empty side yields the other, so a default rectangle can start a running union without
  // drawing in the origin.
  if (IsEmpty()) return r;
  if (r.IsEmpty()) return *this;
  return Raw(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom));
}

RealRect RealRect::UnionPoint(const RealPoint& p) const {
  // Emptiness is not tested here: adding (5,5) to a default rectangle gives 0,0 to 5,5, so start
  // from a real point when the origin should stay out.
  return Raw(std::min(left, p.x), std::min(top, p.y), std::max(right, p.x), std::max(bottom, p.y));
}

RealRect RealRect::Intersection(const RealRect& r) const {
  if (!Intersects(r)) return RealRect();
  return Raw(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom));
}

void RealRect::FitAspect(const RealRect& r) {
  const double w1 = Width(), h1 = Height(), w2 = r.Width(), h2 = r.Height();
  // Cross products compare the two ratios without dividing, and just the side that is too long
  // shrinks. Fitting 200 x 100 to a 50 x 50 shape finds 5000 < 10000 and sets the width to 100.
  if (w2 * h1 < w1 * h2) {
    const double w = h1 / h2 * w2;
    right = w > 0 ? left + w : left;
  } else if (w1 * h2 < w2 * h1) {
    const double h = h2 / w2 * w1;
    bottom = h > 0 ? top + h : top;
  }
}

void RealRect::Serialize(ChunkArchive* archive) {
  archive->Real(&left);
  archive->Real(&top);
  archive->Real(&right);
  archive->Real(&bottom);
}

IntPoint IntPoint::FromRealPoint(const RealPoint& p) { return {SaturateFloor(p.x), SaturateFloor(p.y)}; }

IntRect IntRect::FromRealRect(const RealRect& r) {
  // Rounds outwards so the integer rectangle covers the real one: 1.2 to 3.1 becomes 1 to 4.
  return IntRect(SaturateFloor(r.left), SaturateFloor(r.top), SaturateCeil(r.right), SaturateCeil(r.bottom));
}

void IntRect::FitAspect(const IntRect& r) {
  RealRect own = RealRect::FromIntRect(*this);
  own.FitAspect(RealRect::FromIntRect(r));
  *this = FromRealRect(own);
}

RealPoint RealTransform::MapPoint(const RealPoint& p) const {
  // w is 1 for an affine transform. With perspective it varies by point, and where it is 0 there
  // is no finite image.
  const double w = px * p.x + py * p.y + 1;
  return {(m00 * p.x + m01 * p.y + tx) / w, (m10 * p.x + m11 * p.y + ty) / w};
}

RealTransform RealTransform::Compose(const RealTransform& b) const {
  const RealTransform& a = *this;
  // d is the last element of the matrix product. Dividing by it restores the implied 1 without
  // changing the mapping, as a common factor cancels in MapPoint.
  const double d = a.px * b.tx + a.py * b.ty + 1;
  RealTransform r;
  r.m00 = (a.m00 * b.m00 + a.m01 * b.m10 + a.tx * b.px) / d;
  r.m01 = (a.m00 * b.m01 + a.m01 * b.m11 + a.tx * b.py) / d;
  r.m10 = (a.m10 * b.m00 + a.m11 * b.m10 + a.ty * b.px) / d;
  r.m11 = (a.m10 * b.m01 + a.m11 * b.m11 + a.ty * b.py) / d;
  r.tx = (a.m00 * b.tx + a.m01 * b.ty + a.tx) / d;
  r.ty = (a.m10 * b.tx + a.m11 * b.ty + a.ty) / d;
  r.px = (a.px * b.m00 + a.py * b.m10 + b.px) / d;
  r.py = (a.px * b.m01 + a.py * b.m11 + b.py) / d;
  return r;
}

RealTransform RealTransform::Inverse() const {
  // Dividing the adjugate by its own last element g keeps the implied 1, and g must not be zero.
  // Scale 2 with tx 10 gives g 4, m00 0.5 and tx -5.
  const double g = m00 * m11 - m01 * m10;
  RealTransform r;
  r.m00 = (m11 - ty * py) / g;
  r.m01 = -(m01 - tx * py) / g;
  r.tx = (m01 * ty - m11 * tx) / g;
  r.m10 = -(m10 - ty * px) / g;
  r.m11 = (m00 - tx * px) / g;
  r.ty = -(m00 * ty - m10 * tx) / g;
  r.px = (m10 * py - m11 * px) / g;
  r.py = -(m00 * py - m01 * px) / g;
  return r;
}

RealRect RealTransform::MapRect(const RealRect& r) const {
  const RealRect a = RealRect::FromPoints(MapPoint({r.left, r.top}), MapPoint({r.right, r.bottom}));
  const RealRect b = RealRect::FromPoints(MapPoint({r.right, r.top}), MapPoint({r.left, r.bottom}));
  return a.Union(b);
}

// Subtracting tx * px gives the rate of change at the origin, where w is 1; under perspective the
// scale elsewhere differs.
double RealTransform::ScaleX() const { return std::hypot(m00 - tx * px, m10 - ty * px); }
double RealTransform::ScaleY() const { return std::hypot(m01 - tx * py, m11 - ty * py); }

double RealTransform::RotationAngle() const {
  const double X = m00 - tx * px, Y = m10 - ty * px;
  // The answer is in radians; an x axis mapped almost vertically gives a quarter turn signed by Y.
  if (std::fabs(X) < 1e-12) return Y > 0 ? M_PI / 2 : -M_PI / 2;
  return std::atan2(Y, X);
}

RealTransform RealTransform::FromPerspectiveMatrix(const PerspectiveMatrix& m) {
  float a, b, c, d, x0, y0, px, py;
  m.GetAffine(&a, &b, &c, &d, &x0, &y0);
  m.GetPerspective(&px, &py);
  RealTransform t;
  // The matrix lists its values column by column, so b belongs to m10 and c to m01.
  // ToPerspectiveMatrix uses the same order and narrows to float, so a round trip can lose
  // precision.
  t.m00 = a;
  t.m10 = b;
  t.m01 = c;
  t.m11 = d;
  t.tx = x0;
  t.ty = y0;
  t.px = px;
  t.py = py;
  return t;
}

PerspectiveMatrix RealTransform::ToPerspectiveMatrix() const {
  return PerspectiveMatrix(float(m00), float(m10), float(m01), float(m11), float(tx), float(ty), float(px), float(py));
}

void RealTransform::Serialize(ChunkArchive* archive) {
  for (double* v : {&m00, &m01, &m10, &m11, &tx, &ty, &px, &py}) archive->Real(v);
}
