#pragma once
// Where an item of a project layout lies on the page: its rectangle in local coordinates, a
// projective transform from local to page coordinates and two flip signs. Every operation
// changes the placement in place; targets are page rectangles.
#include <cstdint>

#include "engine/geometry/Geometry.h"

class TPlacement {
 public:
  void Init(const RealRect& rect);
  void Assign(const TPlacement& other) { *this = other; }

  void MoveTo(const RealRect& target);
  void MoveTopRightTo(const RealRect& target);
  void MoveBottomLeftTo(const RealRect& target);
  void MoveBottomRightTo(const RealRect& target);
  void CenterHorizontallyIn(const RealRect& target);
  void CenterVerticallyIn(const RealRect& target);
  void CenterIn(const RealRect& target);
  // The largest uniform local scale that the target holds; no translation.
  void FitIn(const RealRect& target);
  void Scale(float factor);
  // Keeps the part of the local rectangle that lies inside the page rectangle.
  void ClipToPageRect(const RealRect& pageRect);
  // Mirror about the local rectangle's centre line; answer the new flip sign.
  int32_t FlipHorizontal();
  int32_t FlipVertical();

  // Bounding box of the four mapped corners of the local rectangle.
  RealRect PageBox() const { return transform.MapRect(local); }

  RealRect local;
  RealTransform transform;
  int32_t horizontalFlip = 1;
  int32_t verticalFlip = 1;

 private:
  void Translate(double dx, double dy);
  void MoveCorner(const RealRect& target, bool right, bool bottom);
  void ScaleLocal(const RealTransform& s);
};
