/*
 * Takes a snapshot of an object's cutout and later writes it back. Of clones the outline and the
 * mask chain out of the object, and RestoreTo hands in fresh clones, so one snapshot can be
 * restored repeatedly. The mask belongs to the snapshot, hence the hand-written copying and
 * deleting.
 */
#include "tools/edit/CutoutState.h"

#include "engine/render/Calque.h"
#include "engine/render/MaskGrid.h"
#include "graphics/objects/LayeredImageObject.h"

namespace {
TPyramidFilter* Copy(const TPyramidFilter* mask) { return mask ? mask->CloneChain() : nullptr; }
}  // namespace

CutoutState::~CutoutState() { delete mask_; }

CutoutState::CutoutState(const CutoutState& other)
    : flag_(other.flag_), outline_(other.outline_), mask_(Copy(other.mask_)), photo_(other.photo_) {}

CutoutState& CutoutState::operator=(const CutoutState& other) {
  // Without this test a self-assignment would delete the mask and then clone it from freed memory.
  if (this == &other) return *this;
  delete mask_;
  flag_ = other.flag_;
  outline_ = other.outline_;
  mask_ = Copy(other.mask_);
  photo_ = other.photo_;
  return *this;
}

CutoutState CutoutState::Of(GraphicObject* object) {
  CutoutState s;
  if (!object) return s;
  s.flag_ = object->HasCutout();
  const ShapeRef shape = object->GetCutoutShape();
  if (s.flag_ && shape.IsSet()) {
    s.outline_ = ShapeRef(shape->Clone());
    s.outline_.TransformUnique(object->CutoutTransform());
  }
  if (auto* photo = dynamic_cast<LayeredImageObject*>(object)) {
    s.photo_ = true;
    TCalque* content = LayeredImageObject::ContentOf(photo->imageLayer);
    s.mask_ = content ? Copy(content->GetMask()) : nullptr;
  }
  return s;
}

void CutoutState::RestoreTo(GraphicObject* object) const {
  if (!object) return;
  if (flag_ && outline_.IsSet())
    object->ApplyCutoutShape(ShapeRef(outline_->Clone()));
  else
    object->ClearCutout();
  // A state taken from something other than a photo leaves the masks alone.
  auto* photo = photo_ ? dynamic_cast<LayeredImageObject*>(object) : nullptr;
  if (!photo) return;
  photo->SetContentMask(Copy(mask_));
  for (int32_t i = 0; i < photo->modifiers.Count(); ++i)
    if (TCalque* c = LayeredImageObject::ContentOf(photo->modifiers.At(i))) {
      TPyramidFilter* m = Copy(mask_);
      // Each modifier needs its own clone; one that SetMask turns down is still ours to delete.
      if (!c->SetMask(m)) delete m;
    }
}
