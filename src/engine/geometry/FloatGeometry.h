#pragma once
// Small float vector geometry on the class library's points, and the outline of a closed
// polyline whose vertices carry a width (a traced path with a brush width turned into a band).
#include <cstdint>

#include "foundation/PoolArray.h"
#include "power/CGeometry.h"

// Angle of the vector (x, y) in degrees, 0 to 360; near-axis vectors snap to the axis.
double VectorAngle(double x, double y);
// The point at distance r in the direction of angle degrees.
CPoint PolarPoint(double r, double angle);

double PointDistance(const CPoint& a, const CPoint& b);

struct Segment {
  // The projection of p onto the line through s and e; t is its position (0 at s, 1 at e).
  static CPoint Project(const CPoint& s, const CPoint& e, const CPoint& p, double& t);
  // The projection held to the segment.
  static CPoint ClosestPoint(const CPoint& s, const CPoint& e, const CPoint& p, double& t);
};

// A vertex of a stroked polyline.
struct WidthPoint {
  float x = 0, y = 0, width = 0;
};

// The two outline points of one vertex: the band's cross-section at a stroke point.
struct BandSection {
  CPoint a, b;
};

// The pair at distance width / 2 on either side of the vertex, along the bisector of the turn.
BandSection OffsetPairOfVertex(const WidthPoint& previous, const WidthPoint& vertex,
                              const WidthPoint& next);

// Offset pairs in a memory-pool array that grows only through Reserve.
class OffsetPairList {
 public:
  int32_t Reserve(int32_t n) { return pairs_.Reserve(n); }  // answers the capacity
  // Stores the vertex's pair when there is room; answers the count.
  int32_t Append(const WidthPoint& previous, const WidthPoint& vertex, const WidthPoint& next);
  void Clear() { pairs_.Clear(); }
  void Free() { pairs_.Free(); }
  int32_t Count() const { return pairs_.Count(); }
  int32_t Capacity() const { return pairs_.Capacity(); }
  const BandSection& At(int32_t index) const { return pairs_[index]; }

 private:
  PoolArray<BandSection> pairs_;
};

// The pairs of every vertex of the closed path, in order; paths of two points or fewer give an
// empty list. Answers the capacity.
int32_t BuildStrokeOutline(OffsetPairList& list, const WidthPoint* path, int32_t n);
