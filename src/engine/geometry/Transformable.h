#pragma once
// A small counted outline: a rectangle in its own coordinates, a projective transform to the page,
// a font description and an optional anchor point: the kind-1 outline shape. The positioning mode
// shows these while objects are moved and scaled; the text drawable derives from it.
#include <cstdint>

#include "engine/geometry/Geometry.h"
#include "engine/geometry/FontDescription.h"
#include "engine/geometry/Shape.h"

class ChunkArchive;
class DrawingPort;

class TTransformable : public Shape {
 public:
  TTransformable() : Shape(1) {}
  TTransformable(const TTransformable& other);
  TTransformable& operator=(const TTransformable&) = delete;

  TTransformable* Clone() const override;
  // The four edges of the rectangle through the transform (after it the extra transform, when
  // given), bracketed by the port's begin and end.
  int32_t Draw(DrawingPort& port, int32_t style, const RealTransform* extra) override;
  // transform = m after the current transform.
  virtual void PreMultiply(const RealTransform& m);
  // The font description, the rectangle, the transform (m00 m01 m10 m11 tx ty px py) and the
  // anchor, through the archive's value operations.
  virtual void Write(ChunkArchive& archive);
  virtual void GetPageBounds(RealRect& out) const;

  // The outline operations: a transform composed after the own one, the stored values, and the
  // page bounds.
  void Transform(const RealTransform& t) override { PreMultiply(t); }
  void Serialize(ChunkArchive* archive, uint32_t) override { Write(*archive); }
  RealRect GetBounds() const override;
  // One step of a progressive drawing; nothing in the base.
  virtual bool RenderStep(int16_t step, void** result, bool* first, bool* second);

  void SetAnchor(const RealPoint& p);
  FontDescription& GetFontDescription() { return font; }

  int32_t visible = 1;
  FontDescription font;
  RealRect rect;
  RealTransform transform;
  RealPoint anchor;
  int32_t hasAnchor = 0;
};

// Hands a font description's fields to a chunk archive's value operations.
void TransferFontDescription(FontDescription& font, ChunkArchive& archive);
