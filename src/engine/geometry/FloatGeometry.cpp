/*
 * Computes angles in degrees, projections and distances, and uses them to widen a closed path into
 * a band. BuildStrokeOutline hands each vertex with its two neighbours to Append, which stores the
 * cross-section found by OffsetPairOfVertex. Append does not enlarge the list, so Reserve has to
 * come first.
 */
#include "engine/geometry/FloatGeometry.h"

#include <cmath>


namespace {
constexpr double kPi = 3.1415926535;
constexpr double kDegree = kPi / 180.0;

CPoint Rotated(double x, double y, double angle) {
  const double c = std::cos(angle * kDegree), s = std::sin(angle * kDegree);
  return CPoint(x * c - y * s, x * s + y * c);
}
}  // namespace

double VectorAngle(double x, double y) {
  if (std::fabs(y) < 0.001) return x >= 0 ? 0.0 : 180.0;
  if (std::fabs(x) < 0.001) return y >= 0 ? 90.0 : 270.0;
  double a = std::atan(y / x) / kDegree;
  // atan answers between -90 and 90, so the left half-plane needs half a turn more: (-1, -1) gives
  // 45, then 225. For (1, -1) the -45 becomes 315 below.
  if (x < 0) a += 180.0;
  if (a > 360.0) a -= 360.0;
  if (a < 0) a += 360.0;
  return a;
}

CPoint PolarPoint(double r, double angle) {
  return CPoint(r * std::cos(angle * kDegree), r * std::sin(angle * kDegree));
}

double PointDistance(const CPoint& a, const CPoint& b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

CPoint Segment::Project(const CPoint& s, const CPoint& e, const CPoint& p, double& t) {
  // The length divides below, so s and e must differ. For s (0,0), e (10,0) and p (4,3), d is 4
  // and t is 0.4.
  const double len = PointDistance(s, e);
  const double ux = (double(e.x) - s.x) / len, uy = (double(e.y) - s.y) / len;
  const double d = (double(p.x) - s.x) * ux + (double(p.y) - s.y) * uy;
  t = d / len;
  return CPoint(s.x + d * ux, s.y + d * uy);
}

CPoint Segment::ClosestPoint(const CPoint& s, const CPoint& e, const CPoint& p, double& t) {
  const CPoint q = Project(s, e, p, t);
  if (t < 0) {
    t = 0;
    return s;
  }
  if (t > 1.0) {
    t = 1.0;
    return e;
  }
  return q;
}

BandSection OffsetPairOfVertex(const WidthPoint& p, const WidthPoint& v, const WidthPoint& n) {
  const double ax = double(p.x) - v.x, ay = double(p.y) - v.y;
  const double bx = double(n.x) - v.x, by = double(n.y) - v.y;
  const double h = VectorAngle(ax, ay);
  const double l = Rotated(ax, ay, -h).x < 0 ? h + 180.0 : h;
  const CPoint rb = Rotated(bx, by, -l);
  const double m = VectorAngle(rb.x, rb.y);  // the turn from a to b
  // With neighbours at (-10,0) and (0,10) from the vertex, l is 180 and m is 270, so o is 315 and
  // the pair lies at 135 and 315 degrees. On a straight run m is 180 and the pair stands square to
  // the path.
  const double o = l + m / 2;                // the bisector
  const CPoint centre(v.x, v.y);
  return {centre + PolarPoint(v.width / 2.0, o + 180.0), centre + PolarPoint(v.width / 2.0, o)};
}

int32_t OffsetPairList::Append(const WidthPoint& previous, const WidthPoint& vertex,
                               const WidthPoint& next) {
  if (Count() < Capacity()) pairs_.Add(OffsetPairOfVertex(previous, vertex, next));
  return Count();
}

int32_t BuildStrokeOutline(OffsetPairList& list, const WidthPoint* path, int32_t n) {
  list.Clear();
  const int32_t capacity = list.Reserve(n);
  if (n <= 2) return capacity;
  // Neighbours wrap round the closed path; adding n keeps the index from going negative. With n 4,
  // vertex 0 takes 3 and 1.
  for (int32_t i = 0; i < n; ++i)
    list.Append(path[(i + n - 1) % n], path[i], path[(i + 1) % n]);
  return capacity;
}
