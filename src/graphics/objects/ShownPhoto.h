#pragma once
// A placed photo as the page shows it, in its picture's own pixel grid: the picture's pixels with
// its cloning, colour state and sharpness, its distortion and its correction layers (red eyes and
// the like), inside its cutout. The photo is copied: later changes to it are not seen.
#include <cstdint>
#include <functional>

#include "engine/images/PixelBuffer.h"
#include "engine/render/RenderContext.h"
#include "graphics/objects/GraphicObject.h"

class TImagePicture;

class ShownPhoto {
 public:
  // photo: a placed photo (object kind 2) with a picture. Without the colour state the picture's
  // curves and colour matrix are left out (for views that apply a colour state of their own).
  explicit ShownPhoto(const GraphicObjectRef& photo, bool withColourState = true);
  ShownPhoto(const ShownPhoto&) = delete;
  ShownPhoto& operator=(const ShownPhoto&) = delete;

  // False when the photo could not be laid out for rendering.
  bool IsSet() const { return copy_.IsSet(); }
  // The copy's picture: its sharpness or cloning may be changed before a render.
  TImagePicture* Picture() const { return picture_; }

  // Renders into target (0x00RRGGBB words) with target pixel (0, 0) at picture point (x, y), scale
  // target pixels per picture pixel; where the page shows nothing of the photo the pixel is white.
  // False when nothing could be rendered.
  bool Render(const PixelBuffer& target, double x, double y, double scale);
  // The same where the photo shows whole; where it shows partly or not at all (outside its cutout
  // or its frame) it is blended over under(i, j), the pixel that shows through at target pixel
  // (i, j).
  bool RenderOver(const PixelBuffer& target, double x, double y, double scale,
                  const std::function<uint32_t(int32_t, int32_t)>& under);
  // The picture's own pixel (x, y) at full size, with its cloning and its colour state.
  uint32_t PicturePixel(int32_t x, int32_t y) const;

 private:
  GraphicObjectRef copy_;
  TImagePicture* picture_ = nullptr;
  RenderContext context_;
};
