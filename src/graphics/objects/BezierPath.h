#pragma once
// Outlines as chains of cubic Bezier segments (shape kind 2), and the float outline segments that
// the mask builder and printers take.
#include <cstdint>

#include "graphics/objects/Shape.h"

// One cubic of a float outline; endsSubpath marks the last segment of a figure another follows.
struct OutlineSegment {
  float p[8] = {};  // P0, P1, P2, P3, x before y
  uint8_t endsSubpath = 0;
  OutlineSegment* next = nullptr;
};
void FreeOutline(OutlineSegment* head);

struct BezierSegment {
  BezierSegment* next = nullptr;
  RealPoint start, end, control1, control2;
  int16_t straight = 0;
  int16_t startsSubpath = 0;

  void UpdateStraight();
  void SetStart(const RealPoint& p);
  void SetEnd(const RealPoint& p);
  void SetControl1(const RealPoint& p) { control1 = p; UpdateStraight(); }
  void SetControl2(const RealPoint& p) { control2 = p; UpdateStraight(); }
  RealRect GetBounds() const;
  double DistanceTo(const RealPoint& q, double tolerance) const;
  // A copy moved sideways by d (the normal's side); startsSubpath 0.
  BezierSegment Offset(double d) const;
  void Serialize(ChunkArchive* archive);
};

RealPoint NearestPointOnCubic(const RealPoint& q, const RealPoint& p0, const RealPoint& p1, const RealPoint& p2,
                              const RealPoint& p3, double tolerance);
double DistanceToCubic(const RealPoint& q, const RealPoint& p0, const RealPoint& p1, const RealPoint& p2,
                       const RealPoint& p3, double tolerance);
bool IntersectLines(const RealPoint& a0, const RealPoint& a1, const RealPoint& b0, const RealPoint& b1,
                    RealPoint* out);
bool PointsCollinear(const RealPoint& p, const RealPoint& a, const RealPoint& b);

class BezierPath : public Shape {
 public:
  BezierPath() : Shape(2) {}
  BezierPath(const BezierPath& other);
  BezierPath& operator=(const BezierPath&) = delete;
  ~BezierPath() override;

  int32_t MoveTo(const RealPoint& start, const RealPoint& c1, const RealPoint& c2, const RealPoint& end);
  int32_t CurveTo(const RealPoint& c1, const RealPoint& c2, const RealPoint& end);
  int32_t SmoothCurveTo(const RealPoint& c2, const RealPoint& end);
  int32_t DeleteSegment(int32_t index);
  int32_t InsertPoint(int32_t index, const RealPoint& p);
  int32_t AppendCopies(const ShapeRef& ref);
  // A straight segment from a to b (control points on the ends).
  int32_t LineTo(const RealPoint& end) { return Tail() ? CurveTo(Tail()->end, end, end) : 0; }
  // The closed rectangle path of r: top, right, bottom, left edges.
  static BezierPath* MakeRectangle(const RealRect& r);

  BezierSegment* GetSegment(int32_t index) const;
  BezierSegment* Head() const { return mHead; }
  BezierSegment* Tail() const { return mTail; }
  int32_t Count() const { return mCount; }
  int32_t SubpathCount() const;
  int16_t Flag() const { return mFlag; }
  void SetFlag(int16_t f) { mFlag = f; }

  Shape* Clone() const override;
  int32_t Draw(DrawingPort& port, int32_t penKind, const RealTransform* transform) override;
  void Transform(const RealTransform& t) override;
  void Serialize(ChunkArchive* archive, uint32_t version) override;
  RealRect GetBounds() const override;
  BezierPath* AsBezierPath() override { return this; }
  // The float outline (owned by the caller; FreeOutline).
  virtual OutlineSegment* ToOutline() const;

  BezierPath* OffsetPath(double d) const;
  // Joins offset neighbours a and b at the crossing of their tangents, or by a new segment after a.
  void JoinOffsetSegments(BezierSegment* a, BezierSegment* b);

 private:
  BezierSegment* Append(const BezierSegment& s);
  void Clear();

  int32_t mCount = 0;
  BezierSegment* mHead = nullptr;
  BezierSegment* mTail = nullptr;
  int16_t mFlag = 0;
};

// A Bezier path whose mask is feathered (made by the cutout tools).
class CutoutShape : public BezierPath {
 public:
  CutoutShape() = default;
  explicit CutoutShape(const BezierPath& other) : BezierPath(other) {}
  Shape* Clone() const override;
  bool MakeMask(int16_t feather, TPyramidFilter** mask, bool* coarse, uint8_t* fill) override;
};
