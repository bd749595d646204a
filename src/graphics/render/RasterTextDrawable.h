#pragma once
// Text as a drawable of the progressive drawing: its font description, block and transform drawn
// through the anti-aliased text rasteriser. The first pass that yields a mask places the block on
// the anchor and keeps the transform it builds; later passes only read it.
#include "engine/geometry/Transformable.h"

class RasterTextDrawable : public TTransformable {
 public:
  RasterTextDrawable() = default;
  explicit RasterTextDrawable(const TTransformable& other) : TTransformable(other) {}
  RasterTextDrawable(const RasterTextDrawable& other) : TTransformable(other), pending(other.pending) {}

  // Null when memory is short.
  TTransformable* Clone() const override;
  // result gets the text's mask source (a TPyramidFilter the caller owns), null when nothing could
  // be drawn; first is set below level 40; second is always set. True when there is a mask.
  bool RenderStep(int16_t level, void** result, bool* first, bool* second) override;

  // Set until the first pass that yields a mask.
  bool pending = true;
};
