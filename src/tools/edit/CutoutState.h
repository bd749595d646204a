#pragma once
// What an object's cutout is at one moment: whether it has one, its outline in page coordinates
// and, for a photo, the mask its contents were given, so that putting it back shows exactly the
// pixels shown before (a mask rebuilt from the outline can differ at the picture's border).
#include <cstdint>

#include "graphics/objects/GraphicObject.h"

class TPyramidFilter;

class CutoutState {
 public:
  CutoutState() = default;
  ~CutoutState();
  CutoutState(const CutoutState& other);
  CutoutState& operator=(const CutoutState& other);

  static CutoutState Of(GraphicObject* object);
  // The object gets the outline (or loses its cutout), then the kept mask.
  void RestoreTo(GraphicObject* object) const;

  int16_t Flag() const { return flag_; }
  const ShapeRef& Outline() const { return outline_; }

 private:
  int16_t flag_ = 0;
  ShapeRef outline_;
  TPyramidFilter* mask_ = nullptr;
  bool photo_ = false;
};
