/*
 * Defines the values that page geometry is computed with. Points serve as positions and as
 * vectors, rectangles collect points into boxes, and a transform maps both; conversions connect
 * them to the integer and class library types. Methods that return a point, rectangle or transform
 * leave their object unchanged, while the Set, With, Assign and CopyFrom forms overwrite it.
 * Fields are public, so edge order in a rectangle rests on how it was filled.
 */
#pragma once
// Real and integer points and rectangles and the 2-D projective transform of page geometry.
// Plain values; the y axis grows downwards.
#include <cstdint>

#include "foundation/IntRect.h"
#include "power/CGeometry.h"
#include "xvt/xvt_defs.h"

// Names are enough here, because the types appear just in pointers, references and a declared
// return type.
class ChunkArchive;
class PerspectiveMatrix;

struct RealPoint {
  double x = 0;
  double y = 0;

  RealPoint() = default;
  RealPoint(double px, double py) : x(px), y(py) {}

  void Set(double px, double py) { x = px; y = py; }
  double X() const { return x; }
  double Y() const { return y; }
  double GetX() const { return x; }
  double GetY() const { return y; }

  RealPoint Plus(const RealPoint& p) const { return {x + p.x, y + p.y}; }
  RealPoint Minus(const RealPoint& p) const { return {x - p.x, y - p.y}; }
  RealPoint MinusVector(const RealPoint& v) const { return {x - v.x, y - v.y}; }
  RealPoint Offset(const RealPoint& v) const { return {x + v.x, y + v.y}; }
  RealPoint Scaled(double s) const { return {x * s, y * s}; }
  RealPoint Quotient(double s) const { return {x / s, y / s}; }
  // Needs no root, so threshold tests can compare squares, as DrawCurve does with 16 for a
  // distance of 4.
  double LengthSquared() const { return x * x + y * y; }
  double Length() const;
  // Divides by the length, so a zero vector gives NaN coordinates.
  RealPoint Normalized() const { return Quotient(Length()); }
  double Dot(const RealPoint& p) const { return x * p.x + y * p.y; }

  // The centre of a pixel.
  static RealPoint FromPixel(const IntPoint& p) { return {p.x + 0.5, p.y + 0.5}; }
  // Both coordinates strictly closer than the tolerance (1e-12 unless one is given).
  bool IsEqual(const RealPoint& p, double tolerance = 1e-12) const {
    // Two signed differences stand in for an absolute value; a NaN coordinate makes the answer
    // false.
    return (x - p.x < tolerance && p.x - x < tolerance) && (y - p.y < tolerance && p.y - y < tolerance);
  }
  // Per coordinate: relative difference below tolerance, or both below it when the smaller is.
  bool ApproxEqual(const RealPoint& p, double tolerance) const;
  // Cross product of the two vectors below 1e-12 (the tolerance argument is not used).
  bool IsParallel(const RealPoint& v, double tolerance = 1e-12) const;

  RealPoint operator+(const RealPoint& p) const { return Plus(p); }
  RealPoint operator-(const RealPoint& p) const { return Minus(p); }
  // Exact comparison: 0.1 + 0.2 does not equal 0.3 here, so computed points are better compared
  // with IsEqual.
  bool operator==(const RealPoint& p) const { return x == p.x && y == p.y; }
  bool operator!=(const RealPoint& p) const { return !(*this == p); }

  static RealPoint FromCPoint(const CPoint& c) { return {double(c.x), double(c.y)}; }
  CPoint ToCPoint() const { return CPoint(x, y); }

  void Serialize(ChunkArchive* archive);
};

// A box whose left and top edges belong to it and whose right and bottom edges do not. The default
// has no area and so counts as empty.
struct RealRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  RealRect() = default;
  // Normalising constructor, as Set.
  RealRect(double x1, double y1, double x2, double y2) { Set(x1, y1, x2, y2); }

  void Set(double x1, double y1, double x2, double y2);
  static RealRect FromPoints(const RealPoint& p1, const RealPoint& p2) { return RealRect(p1.x, p1.y, p2.x, p2.y); }
  static RealRect FromCPoints(const CPoint& c1, const CPoint& c2) { return RealRect(c1.x, c1.y, c2.x, c2.y); }
  static RealRect FromCRect(const CRect& c) { return RealRect(c.left, c.top, c.right, c.bottom); }
  // Copies the four values unchanged (no reordering).
  static RealRect FromIntRect(const IntRect& r);
  // Keeps reversed edges as given: Raw(10, 0, 5, 5) stays empty, where Set would swap them into a
  // box from 5 to 10.
  static RealRect Raw(double l, double t, double r, double b) {
    RealRect out;
    out.left = l; out.top = t; out.right = r; out.bottom = b;
    return out;
  }
  void Assign(const RealRect& r) { *this = r; }
  void CopyFrom(const RealRect& r) { *this = r; }

  double Left() const { return left; }
  double Top() const { return top; }
  double Right() const { return right; }
  double Bottom() const { return bottom; }
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  // Written as a negation so that a NaN edge counts as empty too, along with zero or negative
  // extents.
  bool IsEmpty() const { return !(right > left && bottom > top); }

  // The four KeepOrder setters push the opposite edge along instead of swapping: on 0 to 10, a
  // left of 15 gives 15 to 15, which is empty but not reversed.
  void SetLeftKeepOrder(double v) { left = v; if (right < v) right = v; }
  void SetTopKeepOrder(double v) { top = v; if (bottom < v) bottom = v; }
  void SetRightKeepOrder(double v) { right = v; if (v < left) left = v; }
  void SetBottomKeepOrder(double v) { bottom = v; if (v < top) top = v; }
  void SetTopLeft(const RealPoint& p) { SetLeftKeepOrder(p.x); SetTopKeepOrder(p.y); }
  void SetBottomRight(const RealPoint& p) { SetRightKeepOrder(p.x); SetBottomKeepOrder(p.y); }

  // Half-open, so two rectangles side by side do not both claim a point on their common edge.
  bool ContainsPoint(const RealPoint& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
  bool ContainsRect(const RealRect& r) const {
    // The far corner must pass the half-open test as well, so a rectangle that reaches this one's
    // right or bottom edge is not contained, and none contains itself.
    return ContainsPoint({r.left, r.top}) && ContainsPoint({r.right, r.bottom});
  }
  // -1 for true.
  int Intersects(const RealRect& r) const;
  bool NotEqual(const RealRect& r) const;
  bool ApproxEqual(const RealRect& r, double tolerance = 1e-12) const;

  RealRect Union(const RealRect& r) const;
  void UnionWith(const RealRect& r) { *this = Union(r); }
  RealRect UnionPoint(const RealPoint& p) const;
  void IncludePoint(const RealPoint& p) { *this = UnionPoint(p); }
  RealRect Intersection(const RealRect& r) const;
  void IntersectWith(const RealRect& r) { *this = Intersection(r); }
  // Shrinks to r's width-to-height ratio, anchored at the top-left corner.
  void FitAspect(const RealRect& r);
  // Widened by d on every side.
  RealRect Inset(double d) const { return Raw(left - d, top - d, right + d, bottom + d); }

  CRect ToCRect() const { return CRect(left, top, right, bottom); }
  // Compares edges alone, so two empty rectangles at different places are unequal here though
  // NotEqual treats them as the same.
  bool operator==(const RealRect& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }

  void Serialize(ChunkArchive* archive);
};

// A 3 x 3 matrix for column vectors with rows (m00, m01, tx), (m10, m11, ty) and (px, py, 1). The
// final 1 is not stored, so operations that would change it have to rescale the other eight.
struct RealTransform {
  // The defaults form the identity, which SetIdentity relies on. Serialize writes tx and ty before
  // px and py, unlike this declaration.
  double m00 = 1, m01 = 0, m10 = 0, m11 = 1, px = 0, py = 0, tx = 0, ty = 0;

  RealTransform() = default;
  static RealTransform Identity() { return {}; }
  static RealTransform Translation(double x, double y) {
    RealTransform t;
    t.SetTranslation(x, y);
    return t;
  }
  static RealTransform Affine(double a00, double a01, double a10, double a11, double x, double y) {
    RealTransform t;
    t.SetAffine(a00, a01, a10, a11, x, y);
    return t;
  }

  void SetIdentity() { *this = RealTransform(); }
  // The reset comes first so that no earlier scale, rotation or perspective survives beside the
  // new offset.
  void SetTranslation(double x, double y) { SetIdentity(); tx = x; ty = y; }
  void SetTranslationTo(const RealPoint& p) { SetTranslation(p.x, p.y); }
  // Takes the elements row by row, whereas the PerspectiveMatrix constructor is given them by
  // column.
  void SetAffine(double a00, double a01, double a10, double a11, double x, double y) {
    m00 = a00; m01 = a01; m10 = a10; m11 = a11; tx = x; ty = y; px = py = 0;
  }
  void SetScale(double s) { SetScaleXY(s, s); }
  void SetScaleXY(double sx, double sy) { SetAffine(sx, 0, 0, sy, 0, 0); }
  void Assign(const RealTransform& t) { *this = t; }
  void CopyFrom(const RealTransform& t) { *this = t; }

  double TX() const { return tx; }
  double TY() const { return ty; }
  double PX() const { return px; }
  double PY() const { return py; }
  // Tests for exact zeros, so a tiny remainder from composing perspective transforms already makes
  // it false.
  bool IsAffine() const { return px == 0 && py == 0; }

  RealPoint MapPoint(const RealPoint& p) const;
  // This transform applied after b.
  RealTransform Compose(const RealTransform& b) const;
  // b acts first: with scale 2 here and b a shift by 10, x = 1 maps to (1 + 10) * 2 = 22.
  void ComposeWith(const RealTransform& b) { *this = Compose(b); }
  RealTransform Inverse() const;
  RealRect MapRect(const RealRect& r) const;
  double ScaleX() const;
  double ScaleY() const;
  double RotationAngle() const;

  static RealTransform FromPerspectiveMatrix(const PerspectiveMatrix& m);
  PerspectiveMatrix ToPerspectiveMatrix() const;

  // Because the last element is fixed at 1, comparing the eight stored values is enough; the
  // comparison is exact.
  bool operator==(const RealTransform& o) const {
    return m00 == o.m00 && m01 == o.m01 && m10 == o.m10 && m11 == o.m11 && px == o.px && py == o.py &&
           tx == o.tx && ty == o.ty;
  }

  // m00, m01, m10, m11, tx, ty, px, py.
  void Serialize(ChunkArchive* archive);
};
