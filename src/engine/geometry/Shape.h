#pragma once
// The outline of a page object: kind 1 a transformable outline, kind 2 a Bezier path. Reached
// through the copy-on-write handle ShapeRef.
#include <cstdint>

#include "foundation/RefObject.h"
#include "engine/geometry/Geometry.h"

class ChunkArchive;
class DrawingPort;
class TPyramidFilter;
class BezierPath;

class Shape : public TRefObject {
 public:
  explicit Shape(int32_t kind) : mKind(kind) {}
  int32_t Kind() const { return mKind; }

  // A new, unshared copy (null without memory).
  virtual Shape* Clone() const = 0;
  virtual int32_t Draw(DrawingPort& port, int32_t penKind, const RealTransform* transform) = 0;
  virtual void Transform(const RealTransform& t) = 0;
  virtual void Serialize(ChunkArchive* archive, uint32_t version) = 0;
  // 0, 0, 0, 0 for an empty outline.
  virtual RealRect GetBounds() const = 0;
  // A coverage mask for rendering; the base makes none.
  virtual bool MakeMask(int16_t feather, TPyramidFilter** mask, bool* coarse, uint8_t* fill);

  virtual BezierPath* AsBezierPath() { return nullptr; }

 protected:
  int32_t mKind;
};
