#pragma once
// The copy-on-write handle of a page object's outline shape.
#include <cstdint>

#include "engine/geometry/Shape.h"

class ChunkArchive;
class BezierPath;

class ShapeRef {
 public:
  ShapeRef() = default;
  // Kind 1 a new transformable outline, kind 2 a new Bezier path; other kinds an empty handle.
  explicit ShapeRef(int32_t kind);
  // Shares the shape.
  explicit ShapeRef(Shape* shape) { Set(shape); }
  ShapeRef(const ShapeRef& other) { Set(other.mShape); }
  ShapeRef& operator=(const ShapeRef& other) {
    Set(other.mShape);
    return *this;
  }
  ~ShapeRef() { Set(nullptr); }

  Shape* Get() const { return mShape; }
  Shape* operator->() const { return mShape; }
  bool IsSet() const { return mShape != nullptr; }
  void Reset() { Set(nullptr); }
  int32_t Kind() const { return mShape ? mShape->Kind() : 0; }
  RealRect GetBounds() const { return mShape ? mShape->GetBounds() : RealRect(); }
  bool operator==(const ShapeRef& o) const { return mShape == o.mShape; }

  // Stored kind (int32), then the shape's body when there is one.
  void Serialize(ChunkArchive* archive, uint32_t version);
  // Replaces the shape by a transformed clone; other holders keep the old shape.
  void TransformUnique(const RealTransform& t);

  // Path editing on a fresh clone (copy on write); 0 and nothing done without a path.
  int32_t MoveTo(const RealPoint& start, const RealPoint& c1, const RealPoint& c2, const RealPoint& end);
  int32_t CurveTo(const RealPoint& c1, const RealPoint& c2, const RealPoint& end);
  int32_t SmoothCurveTo(const RealPoint& c2, const RealPoint& end);
  int32_t DeleteSegment(int32_t index);
  int32_t InsertPoint(int32_t index, const RealPoint& p);
  int32_t AppendPath(const ShapeRef& other);
  // The path offset sideways by d (the path itself when d is about 0).
  static ShapeRef FromOffsetPath(const ShapeRef& path, double d);

 private:
  void Set(Shape* s) {
    if (s) s->AddRef();
    if (mShape) mShape->ReleaseRef();
    mShape = s;
  }
  // Replaces the held path by its clone; null when the handle holds no path.
  BezierPath* UniquePath();

  Shape* mShape = nullptr;
};
