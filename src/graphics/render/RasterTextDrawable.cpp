#include "graphics/render/RasterTextDrawable.h"

#include <new>

#include "graphics/render/TextRasterizer.h"

TTransformable* RasterTextDrawable::Clone() const { return new (std::nothrow) RasterTextDrawable(*this); }

bool RasterTextDrawable::RenderStep(int16_t level, void** result, bool* first, bool* second) {
  const uint16_t cap = level < 0 ? 0 : uint16_t(level);
  TPyramidFilter* mask = nullptr;
  if (pending) {
    // The first pass places the block on the anchor and keeps the transform it builds.
    mask = RasterizeText(font, hasAnchor ? anchor : RealPoint(), cap, transform, rect, true);
    if (mask) pending = false;
  } else {
    mask = RasterizeTextWithTransform(font, cap, transform, rect);
  }
  if (result) *result = mask;
  if (first) *first = level < 40;
  if (second) *second = true;
  return mask != nullptr;
}
