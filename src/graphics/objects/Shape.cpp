/*
 * Implements storage and copy-on-write editing for the shape handle. The path edits go through
 * UniquePath, which swaps the held path for a clone and then edits that clone, so other handles on
 * the old shape see no change. An edit on an empty handle or on a shape that is no path returns 0.
 */
#include "graphics/objects/Shape.h"

#include <cmath>
#include <new>

#include "engine/geometry/Transformable.h"
#include "engine/images/ChunkArchive.h"
#include "graphics/objects/BezierPath.h"

ShapeRef::ShapeRef(int32_t kind) {
  if (kind == 1)
    Set(new (std::nothrow) TTransformable);
  else if (kind == 2)
    Set(new BezierPath);
}

void ShapeRef::Serialize(ChunkArchive* archive, uint32_t version) {
  int32_t k = Kind();
  archive->Int32Alt(&k);
  // A stored kind that differs from the held one swaps in a new shape first, so the body is read
  // into an object of the right class. A kind other than 1 or 2 leaves the handle empty, and no
  // body is processed.
  if (k != Kind()) *this = ShapeRef(k);
  if (mShape) mShape->Serialize(archive, version);
}

void ShapeRef::TransformUnique(const RealTransform& t) {
  if (!mShape) return;
  Shape* clone = mShape->Clone();
  if (!clone) return;
  Set(clone);
  clone->Transform(t);
}

BezierPath* ShapeRef::UniquePath() {
  if (!mShape || !mShape->AsBezierPath()) return nullptr;
  Shape* clone = mShape->Clone();
  if (!clone) return nullptr;
  Set(clone);
  return clone->AsBezierPath();
}

int32_t ShapeRef::MoveTo(const RealPoint& s, const RealPoint& c1, const RealPoint& c2, const RealPoint& e) {
  BezierPath* p = UniquePath();
  return p ? p->MoveTo(s, c1, c2, e) : 0;
}

int32_t ShapeRef::CurveTo(const RealPoint& c1, const RealPoint& c2, const RealPoint& e) {
  BezierPath* p = UniquePath();
  return p ? p->CurveTo(c1, c2, e) : 0;
}

int32_t ShapeRef::SmoothCurveTo(const RealPoint& c2, const RealPoint& e) {
  BezierPath* p = UniquePath();
  return p ? p->SmoothCurveTo(c2, e) : 0;
}

int32_t ShapeRef::DeleteSegment(int32_t index) {
  BezierPath* p = UniquePath();
  return p ? p->DeleteSegment(index) : 0;
}

int32_t ShapeRef::InsertPoint(int32_t index, const RealPoint& pt) {
  BezierPath* p = UniquePath();
  return p ? p->InsertPoint(index, pt) : 0;
}

int32_t ShapeRef::AppendPath(const ShapeRef& other) {
  const ShapeRef keep(other);  // the source may be this handle's own path
  BezierPath* p = UniquePath();
  return p ? p->AppendCopies(keep) : 0;
}

ShapeRef ShapeRef::FromOffsetPath(const ShapeRef& path, double d) {
  BezierPath* p = path.Get() ? path->AsBezierPath() : nullptr;
  // An empty handle or a shape that is no path also comes back as it is, whatever d is.
  if (!p || std::fabs(d) < 1e-12) return path;
  return ShapeRef(p->OffsetPath(d));
}
