/*
 * Holds a photo, its drop shadow and its modifier layers together as one page object, and keeps
 * their masks and matrices in step with the frame and cutout. Content matrices lead from the page
 * into the picture, so a move of the object reaches them as its inverse. Cutout and feather
 * changes pass through AfterCutoutChange to RebuildMasks, which masks the contents anew from
 * mCutoutShape and mCutoutTransform. SetCutoutShape and SetCutoutRect do not rebuild masks, so
 * their callers must see to that. SetPicture reaches the picture content through the hook table,
 * and CollectLayers hands out the layers with opacities worked out afresh.
 */
#include "graphics/objects/LayeredImageObject.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/images/ChunkArchive.h"
#include "engine/images/Picture.h"
#include "engine/render/Calque.h"
#include "engine/render/FillCalque.h"
#include "engine/render/ImageCalque.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/RedEyeCorrection.h"
#include "engine/render/ShapedPictureCalque.h"
#include "foundation/StoredFloat.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/render/RasterTextDrawable.h"
#include "graphics/render/StoredMask.h"

namespace {

// The picture contents: "Q002" (a picture through a shape), which new photos get, and "Q003".
TImagePicture* ContentPicture(TCalque* c) {
  if (auto* shaped = dynamic_cast<TShapedPictureCalque*>(c)) return shaped->GetPicture();
  if (auto* image = dynamic_cast<TImageCalque*>(c)) return image->GetPicture();
  return nullptr;
}

// False means the content is of neither picture kind and the picture was not handed over, so it
// still belongs to the caller's side.
bool ContentTakes(TCalque* c, TImagePicture* picture) {
  if (auto* shaped = dynamic_cast<TShapedPictureCalque*>(c)) {
    shaped->SetPicture(picture);
    return true;
  }
  if (auto* image = dynamic_cast<TImageCalque*>(c)) {
    image->SetPicture(picture);
    return true;
  }
  return false;
}

TCalque* MakePictureContent() { return new TShapedPictureCalque(); }

PictureContentHooks gPictureHooks{ContentPicture, ContentTakes, MakePictureContent};

GraphicObject* MakeLayeredImageObject() { return new LayeredImageObject(); }

// Kind-2 objects exist as soon as the program is loaded.
const bool gRegistered = (SetLayeredImageObjectMaker(MakeLayeredImageObject), true);

PerspectiveMatrix ToMatrix(const RealTransform& t) { return t.ToPerspectiveMatrix(); }

// A picture placement at the precision the project file keeps it.
PerspectiveMatrix AsStored(PerspectiveMatrix m) {
  for (float* v : {&m.a, &m.b, &m.c, &m.d, &m.x0, &m.y0, &m.px, &m.py}) *v = StoredFloat(*v);
  return m;
}
RealTransform FromMatrix(const PerspectiveMatrix& m) { return RealTransform::FromPerspectiveMatrix(m); }

// Gives the object a shape of its own, so that later edits do not reach other holders. An unset
// reference, or a shape whose Clone gives null, comes back as it was, and in the second case the
// shape stays shared.
ShapeRef PrivateCopy(const ShapeRef& s) {
  if (!s.IsSet()) return s;
  Shape* copy = s->Clone();
  return copy ? ShapeRef(copy) : s;
}

// The mask of a shape placed in the page; null when the shape makes none.
TPyramidFilter* PageMask(const ShapeRef& shape, const RealTransform& toPage, int16_t feather,
                         bool& coarse) {
  coarse = false;
  if (!shape.IsSet()) return nullptr;
  // The caller owns the mask that comes back: it must hand it to a content or delete it.
  ShapeRef placed = shape;
  placed.TransformUnique(toPage);
  TPyramidFilter* mask = nullptr;
  uint8_t fill = 0;
  if (!placed->MakeMask(feather, &mask, &coarse, &fill)) {
    // A plain path (a photo's frame) is masked as a cutout of the same outline.
    BezierPath* path = placed->AsBezierPath();
    if (!path) return nullptr;
    CutoutShape outline(*path);
    if (!outline.MakeMask(feather, &mask, &coarse, &fill)) return nullptr;
  }
  HoldMaskAsStored(mask);
  return mask;
}

// Re-maps a content's stages (and its mask and picture matrix unless only the frame moves).
void RemapContent(TCalque* c, const RealTransform& pageToPage, bool frameOnly) {
  if (!c) return;
  const PerspectiveMatrix m = ToMatrix(pageToPage);
  c->ConcatSourceTransform(m);
  // With frameOnly the mask alone stays where it is in the page; the source stage and the picture
  // matrix are re-mapped in both cases.
  if (c->GetMask() && !frameOnly) c->ConcatMaskTransform(m);
  if (GetPictureContentHooks().getPicture && GetPictureContentHooks().getPicture(c)) c->ConcatTransform(m);
}

}  // namespace

void SetPictureContentHooks(const PictureContentHooks& hooks) { gPictureHooks = hooks; }
const PictureContentHooks& GetPictureContentHooks() { return gPictureHooks; }

// Repeats the registration made at load time and puts the default hooks back, replacing whatever
// SetPictureContentHooks had set.
void InstallLayeredImageObjects() {
  (void)gRegistered;
  SetLayeredImageObjectMaker(MakeLayeredImageObject);
  gPictureHooks = PictureContentHooks{ContentPicture, ContentTakes, MakePictureContent};
}

LayeredImageObject::LayeredImageObject() { imageLayer = LayerRef(); }

LayeredImageObject::~LayeredImageObject() {
  RemoveShadow();
  ClearModifiers();
  // The attachment is a raw counted pointer, so the reference held on it has to be given back by
  // hand.
  SetAttachment(nullptr);
}

TCalque* LayeredImageObject::ContentOf(const LayerRef& layer) {
  VOXALayer* v = layer.Get() ? layer->AsVOXALayer() : nullptr;
  TCalque* c = v ? v->Content() : nullptr;
  return c ? c->AsCalque() : nullptr;
}

bool LayeredImageObject::IsNoShadow(const ShadowSpec& s) {
  const ShadowSpec none = ShadowSpec::None();
  for (int i = 0; i < 4; ++i)
    if (s.colour[i] != none.colour[i]) return false;
  return s.opacity == none.opacity && s.softness == none.softness &&
         std::fabs(s.offset.x - none.offset.x) < 1e-12 && std::fabs(s.offset.y - none.offset.y) < 1e-12;
}

GraphicObjectRef LayeredImageObject::Clone() const {
  GraphicObjectRef made(static_cast<GraphicObject*>(new LayeredImageObject()));
  made->CopyFrom(*this);
  return made;
}

// Layers are cloned, so the copy can be masked and moved by itself, while the attachment is shared
// through its reference count. A source without a shadow or without modifiers leaves this object's
// own ones in place; Clone starts from a fresh object, where there are none.
void LayeredImageObject::CopyFrom(const GraphicObject& source) {
  GraphicObject::CopyFrom(source);
  const auto* s = dynamic_cast<const LayeredImageObject*>(&source);
  if (!s || s == this) return;
  imageLayer = s->imageLayer.Clone();
  SetAttachment(s->attachment);
  if (s->ShadowPresent()) shadowLayer = s->shadowLayer.Clone();
  if (s->modifiers.Count() > 0) {
    modifiers = LayerList();
    for (int32_t i = 0; i < s->modifiers.Count(); ++i) modifiers.Append(s->modifiers.At(i).Clone());
  }
}

void LayeredImageObject::DetachShapes(bool frame, bool cutout) {
  // Compared before the frame is copied: once mFrameShape has its own copy the two differ, and a
  // cutout that merely followed the frame would no longer be recognised as shared.
  const bool shared = mCutoutShape == mFrameShape;
  if (frame) mFrameShape = PrivateCopy(mFrameShape);
  if (cutout && (shared || mHasCutout)) mCutoutShape = PrivateCopy(mCutoutShape);
}

void LayeredImageObject::SetShape(const ShapeRef& shape, const RealTransform& t) {
  GraphicObject::SetShape(shape, t);
  // An object with a cutout of its own keeps it untouched when the frame changes; otherwise the
  // cutout is separated too if it is the frame's shape.
  DetachShapes(true, !mHasCutout);
}

void LayeredImageObject::SetFrame(const RealRect& r, const RealTransform& t) {
  GraphicObject::SetFrame(r, t);
  DetachShapes(true, !mHasCutout);
}

void LayeredImageObject::SetCutoutShape(const ShapeRef& shape, const RealTransform& t) {
  GraphicObject::SetCutoutShape(shape, t);
  if (mHasCutout) mCutoutShape = PrivateCopy(mCutoutShape);
}

void LayeredImageObject::SetCutoutRect(const RealRect& r, const RealTransform& t) {
  GraphicObject::SetCutoutRect(r, t);
  if (mHasCutout) mCutoutShape = PrivateCopy(mCutoutShape);
}

void LayeredImageObject::TransformInPage(const RealTransform& t, bool frameOnly) {
  // Contents look up their pixels from page positions, hence the inverse. After a move of 10 to
  // the right, page x 30 is first taken back to 20 and finds the pixel that was drawn there
  // before.
  const RealTransform m = t.Inverse();
  if (imageLayer.IsVOXALayer()) RemapContent(ContentOf(imageLayer), m, frameOnly);
  if (ShadowPresent() && !frameOnly) {
    // The shadow lies beside the photo by a fixed page offset. The map takes the offset off,
    // applies the photo's inverse move and puts the offset back, so under a rotation or scaling
    // the offset itself is neither turned nor stretched.
    const RealTransform s = RealTransform::Translation(mShadow.offset.x, mShadow.offset.y);
    RemapContent(ContentOf(shadowLayer), s.Compose(m.Compose(s.Inverse())), false);
  }
  if (!frameOnly)
    for (int32_t i = 0; i < modifiers.Count(); ++i) {
      const LayerRef layer = modifiers.At(i);
      if (layer.Kind() != 0 && layer.IsVOXALayer()) RemapContent(ContentOf(layer), m, false);
    }
  GraphicObject::TransformInPage(t, frameOnly);
}

// The rectangle test comes first and can only reject. Inside it the photo's content decides, or
// the rectangle alone when the layer has no content.
bool LayeredImageObject::HitTest(const RealPoint& p, bool useFrame) {
  if (!RectHit(p, useFrame)) return false;
  VOXALayer* v = imageLayer.Get() ? imageLayer->AsVOXALayer() : nullptr;
  TCalque* c = v ? v->Content() : nullptr;
  if (!c) return true;
  return c->HitTest(float(p.x), float(p.y));
}

RealRect LayeredImageObject::GetBounds() {
  RealRect r(0, 0, 0, 0);
  auto unite = [&](TCalque* c) {
    ContentBounds b;
    // Zero from GetBounds means the bounds were filled in; a content that answers anything else
    // adds nothing to the result.
    if (c && c->GetBounds(b) == 0) r.UnionWith(RealRect(b.left, b.top, b.right, b.bottom));
  };
  unite(ContentOf(imageLayer));
  if (ShadowPresent()) unite(ContentOf(shadowLayer));
  return r;
}

// Shared last step of the cutout and feather changes. The rectangle is measured in the cutout
// shape's own coordinates, before mCutoutTransform; FirstPicture depends on that when it maps it
// to the page.
void LayeredImageObject::AfterCutoutChange() {
  RebuildMasks();
  mCutoutRect = mCutoutShape.IsSet() ? mCutoutShape.GetBounds() : RealRect(0, 0, 0, 0);
}

void LayeredImageObject::ApplyCutoutShape(const ShapeRef& s) {
  GraphicObject::ApplyCutoutShape(s);
  AfterCutoutChange();
}

void LayeredImageObject::ClearCutout() {
  GraphicObject::ClearCutout();
  AfterCutoutChange();
}

void LayeredImageObject::SetFeather(int16_t v) {
  GraphicObject::SetFeather(v);
  AfterCutoutChange();
}

void LayeredImageObject::AdjustFeather(int16_t delta) {
  GraphicObject::AdjustFeather(delta);
  AfterCutoutChange();
}

void LayeredImageObject::RebuildMasks() {
  if (!mCutoutShape.IsSet()) return;
  bool coarse = false;
  TPyramidFilter* mask = PageMask(mCutoutShape, mCutoutTransform, mFeather, coarse);
  TCalque* image = ContentOf(imageLayer);
  // Without a new mask the contents keep their own: dropping it would show the whole picture plane.
  if (mask) {
    // The modifiers get their copies first, because the photo's content takes over the mask itself
    // further down, or it is deleted.
    for (int32_t i = 0; i < modifiers.Count(); ++i)
      if (TCalque* c = ContentOf(modifiers.At(i))) c->SetMask(mask->CloneChain());
    if (image) {
      // SetMask takes ownership only when it returns true; after a refusal the mask is still ours
      // to delete.
      if (!image->SetMask(mask)) delete mask;
      image->SetHardEdges(coarse);
    } else {
      delete mask;
    }
  }
  if (ShadowPresent()) RebuildShadowMask();
}

void LayeredImageObject::RebuildShadowMask() {
  TCalque* c = ContentOf(shadowLayer);
  if (!c || !mCutoutShape.IsSet()) return;
  // Blends the feather into the softness on a scale where 4096 is one. Softness 2048 and feather
  // 1024 give (2048 * 4096 + 1024 * 2048) >> 12 = 2560. Softness 0 leaves the plain feather and
  // softness 4096 gives 4096, so with both inputs within 0 to 4096 the result stays there too.
  const int32_t soft = (int32_t(mShadow.softness) * 4096 + int32_t(mFeather) * (4096 - mShadow.softness)) >> 12;
  // Compose applies its argument first: the cutout is placed in the page, then shifted by the
  // shadow offset in page units.
  const RealTransform toPage =
      RealTransform::Translation(mShadow.offset.x, mShadow.offset.y).Compose(mCutoutTransform);
  bool coarse = false;
  TPyramidFilter* mask = PageMask(mCutoutShape, toPage, int16_t(soft), coarse);
  if (!c->SetMask(mask)) delete mask;
  c->SetHardEdges(coarse);
}

void LayeredImageObject::CreateShadowLayer() {
  if (IsNoShadow(mShadow)) return;
  OperatorBase* made = CreateCalqueByIndex(0);
  TCalque* fill = made ? made->AsCalque() : nullptr;
  if (!fill) {
    delete made;
    return;
  }
  if (!fill->SetSource(new TPyramidFilter())) {
    delete fill;
    return;
  }
  shadowLayer = LayerRef::FromContent(fill);
  // The new layer has neither colour, opacity nor mask yet; UpdateShadow sets them from mShadow,
  // so shadowLayer must be assigned before this call.
  UpdateShadow();
}

void LayeredImageObject::UpdateShadow() {
  if (IsNoShadow(mShadow)) {
    if (ShadowPresent()) RemoveShadow();
    return;
  }
  TCalque* c = ContentOf(shadowLayer);
  if (c && c->HasColour()) {
    ColorValue v;
    v.Set(mShadow.colour[2], mShadow.colour[1], mShadow.colour[0]);  // stored blue, green, red
    c->SetColour(v);
  }
  // Opacities are fixed point with 4096 as full strength. The parent's opacity is not known here,
  // so CollectLayers sets this value again with it included.
  if (shadowLayer.Get()) shadowLayer->SetContentInUse((int32_t(mOpacity) * mShadow.opacity) >> 12);
  RebuildShadowMask();
}

// Clears the settings along with the layer, so that IsNoShadow and ShadowPresent agree afterwards.
void LayeredImageObject::RemoveShadow() {
  shadowLayer = LayerRef();
  mShadow = ShadowSpec::None();
}

void LayeredImageObject::SetShadow(const ShadowSpec& s) {
  GraphicObject::SetShadow(s);
  if (!IsNoShadow(mShadow)) {
    // Without an outline there is nothing to cast a shadow: the settings stay in mShadow, but no
    // layer is made.
    if (!mCutoutShape.IsSet()) return;
    if (ShadowPresent())
      UpdateShadow();
    else
      CreateShadowLayer();
  } else if (ShadowPresent()) {
    RemoveShadow();
  }
}

void LayeredImageObject::CollectLayers(LayerList* list, int16_t parentOpacity) {
  if (!list) return;
  // Parent and own opacity multiplied, 4096 being full. With parent 4096 and own 2048 eff is 2048,
  // and a shadow opacity of 3072 then gives 1536 for the shadow layer.
  const auto eff = int16_t((int32_t(parentOpacity) * mOpacity) >> 12);
  if (ShadowPresent()) {
    shadowLayer->SetContentInUse((int32_t(mShadow.opacity) * eff) >> 12);
    // List order is drawing order: the shadow must come before the photo and the modifiers after
    // it.
    list->Append(shadowLayer);
  }
  if (imageLayer.Get()) imageLayer->SetContentInUse(eff);
  list->Append(imageLayer);
  if (modifiers.Count() > 0) {
    // The content layers over the photo are drawn with the photo's own strength.
    modifiers.SetContentInUse(eff);
    list->AppendAll(modifiers);
  }
}

bool LayeredImageObject::HasPicture() {
  TCalque* c = ContentOf(imageLayer);
  return c && gPictureHooks.getPicture && gPictureHooks.getPicture(c);
}

bool LayeredImageObject::HasContentSetting() {
  if (HasPicture()) return false;
  TCalque* c = ContentOf(imageLayer);
  return c && c->HasColour();
}

void LayeredImageObject::SetColourSetting(const ColorValue& colour, uint8_t invert) {
  if (HasPicture()) return;
  TCalque* c = ContentOf(imageLayer);
  if (!c) return;
  if (c->HasColour()) c->SetColour(colour);
  if (auto* fill = dynamic_cast<TFillCalque*>(c)) fill->invert = invert;
}

// True means only that there is a content without a picture. If that content has no colour, the
// caller's colour is left unchanged, and invert is 0 for anything but a fill.
bool LayeredImageObject::GetColourSetting(ColorValue& colour, uint8_t& invert) {
  invert = 0;
  if (HasPicture()) return false;
  TCalque* c = ContentOf(imageLayer);
  if (!c) return false;
  if (c->HasColour()) c->GetColour(colour);
  if (auto* fill = dynamic_cast<TFillCalque*>(c)) invert = fill->invert;
  return true;
}

// Takes ownership of the mask in every case: it goes to the photo's content or is deleted here.
void LayeredImageObject::SetContentMask(TPyramidFilter* mask) {
  TCalque* c = ContentOf(imageLayer);
  if (!c || !c->SetMask(mask)) delete mask;
}

bool LayeredImageObject::ContentMapSpan(const RealPoint& a, const RealPoint& b, int16_t strength,
                                        int32_t rect[4]) {
  auto* shaped = dynamic_cast<TShapedPictureCalque*>(ContentOf(imageLayer));
  ContentBounds touched;
  if (!shaped || !shaped->AddDab(float(a.x), float(a.y), float(b.x), float(b.y), strength, touched)) return false;
  // The corrections over the photo move with its pixels.
  FollowDab(*shaped->dabs, false);
  // Rounded outwards so that partly touched pixels are included: 10.3 to 20.1 becomes 10 to 21.
  rect[0] = int32_t(std::floor(touched.left));
  rect[1] = int32_t(std::floor(touched.top));
  rect[2] = int32_t(std::ceil(touched.right));
  rect[3] = int32_t(std::ceil(touched.bottom));
  return true;
}

bool LayeredImageObject::GetContentFloats(float& left, float& top, float& right, float& bottom) {
  auto* shaped = dynamic_cast<TShapedPictureCalque*>(ContentOf(imageLayer));
  ContentBounds b;
  if (!shaped || !shaped->dabs) return false;
  // The corrections go back before PopDab, since the dab they are traced along is taken off the
  // content by that call.
  FollowDab(*shaped->dabs, true);
  if (!shaped->PopDab(b)) return false;
  left = b.left, top = b.top, right = b.right, bottom = b.bottom;
  return true;
}

bool LayeredImageObject::SetContentFloats(float& left, float& top, float& right, float& bottom) {
  auto* shaped = dynamic_cast<TShapedPictureCalque*>(ContentOf(imageLayer));
  ContentBounds b;
  if (!shaped || !shaped->dabs) return false;
  // Newest first, so that each correction goes back with the pixels it was made on.
  for (bool first = true; shaped->dabs; first = false) {
    // The loop ends when dabs is null, so it relies on each PopDab taking one dab off. The first
    // rectangle starts the union, which keeps the default bounds of b out of it.
    FollowDab(*shaped->dabs, true);
    ContentBounds one;
    shaped->PopDab(one);
    if (first) {
      b = one;
      continue;
    }
    b.left = std::min(b.left, one.left), b.top = std::min(b.top, one.top);
    b.right = std::max(b.right, one.right), b.bottom = std::max(b.bottom, one.bottom);
  }
  left = b.left, top = b.top, right = b.right, bottom = b.bottom;
  return true;
}

void LayeredImageObject::FollowDab(const TPyramidFilter& dab, bool inverse) {
  for (int32_t i = 0; i < modifiers.Count(); ++i)
    if (auto* correction = dynamic_cast<RedEyeCorrection*>(ContentOf(modifiers.At(i))))
      correction->FollowDisplacement(dab, inverse);
}

// The modifier gets its own copy of the photo's present mask, so it is clipped alike at once,
// without waiting for the next RebuildMasks. A layer without content is still appended.
void LayeredImageObject::AddModifier(const LayerRef& layer) {
  TCalque* c = ContentOf(layer);
  TCalque* image = ContentOf(imageLayer);
  if (c && image && image->GetMask()) c->SetMask(image->GetMask()->CloneChain());
  modifiers.Append(layer);
}

void LayeredImageObject::ReplaceLastModifier(const LayerRef& layer) {
  RemoveLastModifier();
  AddModifier(layer);
}

void LayeredImageObject::ClearModifiers() { modifiers = LayerList(); }

void LayeredImageObject::RemoveLastModifier() {
  if (modifiers.Count() == 0) return;
  modifiers.Remove(modifiers.At(modifiers.Count() - 1));
}

LayerRef LayeredImageObject::GetLastModifier() {
  return modifiers.Count() == 0 ? LayerRef() : modifiers.At(modifiers.Count() - 1);
}

void LayeredImageObject::SetAttachment(TRefObject* object) {
  // The new reference is taken before the old one is released. Setting the same object again with
  // a count of 1 goes 1, 2, 1; the other order would pass through 0 and could destroy it.
  if (object) object->AddRef();
  if (attachment) attachment->ReleaseRef();
  attachment = object;
}

void LayeredImageObject::SetPictureValue(int flag) {
  if (TCalque* c = ContentOf(imageLayer)) {
    c->MarkForSave(flag != 0);
    if (TImagePicture* p = gPictureHooks.getPicture ? gPictureHooks.getPicture(c) : nullptr)
      p->NotifyClip(flag);
  }
  if (TCalque* c = ContentOf(shadowLayer)) c->MarkForSave(flag != 0);
  for (int32_t i = 0; i < modifiers.Count(); ++i)
    if (TCalque* c = ContentOf(modifiers.At(i))) c->MarkForSave(flag != 0);
}

void LayeredImageObject::SetRenderMark(int flag) {
  if (imageLayer.Get()) imageLayer->SetContentMark(flag);
}

void LayeredImageObject::GetPictureInfo(TImagePicture** picture, RealTransform* transform) {
  TCalque* c = ContentOf(imageLayer);
  TImagePicture* p = c && gPictureHooks.getPicture ? gPictureHooks.getPicture(c) : nullptr;
  if (picture) *picture = p;
  // Either output may be null when the caller does not want it.
  if (!transform) return;
  if (!p) {
    *transform = RealTransform();
    return;
  }
  PerspectiveMatrix m;
  c->GetTransform(m);
  *transform = FromMatrix(m);
}

void LayeredImageObject::FirstPicture(TCalque* old, TImagePicture* picture) {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  picture->GetCropRect(x0, y0, x1, y1);
  const double w = double(x1) - x0, h = double(y1) - y0;
  // Rejects an empty crop before the divisions by w and h below; the object then keeps its present
  // layer and frame.
  if (!(w > 0 && h > 0) || !gPictureHooks.make || !gPictureHooks.setPicture) return;

  // The outline is taken to page coordinates now, while mCutoutTransform is still the old one,
  // because SetFrame and SetCutoutShape replace the placement at the end.
  ShapeRef outline = EffectiveCutout();
  outline.TransformUnique(mCutoutTransform);
  const RealRect b = mCutoutTransform.MapRect(mCutoutRect);
  const float sx = float(b.Width() / w), sy = float(b.Height() / h);
  double scale, left, top, right, bottom;
  // The larger scale wins, so the picture covers the whole cutout rectangle, centred on the axis
  // where it overhangs. A 400 by 400 picture over a 200 by 100 cutout at the origin has sx 0.5 and
  // sy 0.25: the scale is 0.5, left to right is 0 to 200 and top to bottom -50 to 150.
  if (sy > sx) {
    scale = sy;
    left = (b.left + b.right - w * sy) / 2;
    right = w * sy > 0 ? left + w * sy : left;
    top = b.top;
    bottom = b.bottom;
  } else {
    scale = sx;
    top = (b.top + b.bottom - h * sx) / 2;
    bottom = h * sx > 0 ? top + h * sx : top;
    left = b.left;
    right = b.right;
  }
  const PerspectiveMatrix frameMatrix(float(scale), 0, 0, float(scale), float(left), float(top), 0, 0);
  const RealTransform frame = FromMatrix(frameMatrix);

  TCalque* content = gPictureHooks.make();
  if (!content) return;
  TPyramidFilter* mask = nullptr;
  // The old mask is already placed in the page, so a copy fits the new content without change.
  if (old && old->GetMask()) {
    mask = old->GetMask()->CloneChain();
  } else {
    // Built as mask to page and then inverted, so the covered rectangle maps to 0 to 16 in both
    // directions. With left 0 and right 200 a unit is 12.5 wide, and page x 100 lands on 8.
    PerspectiveMatrix place(float((right - left) / 16), 0, 0, float((bottom - top) / 16), float(left),
                            float(top), 0, 0);
    place.Inverse();
    mask = new TPyramidFilter(new TCellGrid(), place);
    // As the file keeps it, so the page draws the same after saving and opening.
    HoldMaskAsStored(mask);
  }
  // Done before imageLayer is touched, so a refusal leaves the object as it was and only the new
  // content and mask have to be deleted.
  if (!gPictureHooks.setPicture(content, picture)) {
    delete mask;
    delete content;
    return;
  }
  PerspectiveMatrix toPicture = frameMatrix;
  toPicture.Inverse();
  content->SetTransform(AsStored(toPicture));
  TPyramidFilter* stage = new TPyramidFilter();
  if (!content->SetSource(stage)) delete stage;
  if (!content->SetMask(mask)) delete mask;
  // The old content must be read before imageLayer is assigned, as that assignment can release it.
  content->SetHardEdges(old ? old->GetHardEdges() : false);
  imageLayer = LayerRef::FromContent(content);

  // From the page into the new picture's pixels: together with frame as its transform the outline
  // covers the same page area as before.
  outline.TransformUnique(frame.Inverse());
  SetFrame(RealRect(0, 0, w, h), frame);
  SetCutoutShape(outline, frame);
}

bool LayeredImageObject::ReplacePicture(TCalque* content, TImagePicture* picture,
                                        const PerspectiveMatrix* placement) {
  TImagePicture* old = gPictureHooks.getPicture(content);
  int32_t ox0 = 0, oy0 = 0, ox1 = 0, oy1 = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The old size is read before setPicture, which gives the previous picture back and so ends our
  // use of it.
  old->GetCropRect(ox0, oy0, ox1, oy1);
  picture->GetCropRect(x0, y0, x1, y1);
  const int32_t ow = ox1 - ox0, oh = oy1 - oy0, w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0 || (!placement && ow + oh <= 0)) return false;
  if (!gPictureHooks.setPicture(content, picture)) return false;

  PerspectiveMatrix current;
  content->GetTransform(current);
  const RealTransform wc = FromMatrix(current);
  RealTransform frame = mFrameTransform;
  if (!placement) {
    // Keeps the sum of width and height and the centre. Replacing 400 by 200 with 600 by 600 gives
    // r = 600 / 1200 = 0.5: the new picture spans 300 by 300 old pixels around (200, 100). An old
    // sum of 0 would give a scale without an inverse, hence the check above.
    const double r = double(ow + oh) / double(w + h);
    const RealTransform m = RealTransform::Translation(ow / 2, oh / 2)
                                .Compose(RealTransform::Affine(r, 0, 0, r, 0, 0))
                                .Compose(RealTransform::Translation(-(w / 2), -(h / 2)));
    content->SetTransform(AsStored(ToMatrix(m.Inverse().Compose(wc))));
    frame = frame.Compose(m);
  } else {
    content->SetTransform(AsStored(*placement));
    // Read from right to left: new picture pixels to the page by the inverse placement, on to old
    // picture pixels by the old matrix, then through the old frame to the page.
    frame = frame.Compose(wc.Compose(FromMatrix(*placement).Inverse()));
  }
  const RealRect all(0, 0, w, h);
  SetFrame(all, frame);
  if (!mHasCutout) {
    SetCutoutRect(all, frame);
    // SetCutoutRect leaves the masks alone, so they are rebuilt here; in the other branch
    // ApplyCutoutShape does it.
    RebuildMasks();
  } else {
    ShapeRef outline = EffectiveCutout();
    // The cutout keeps its place in the page: it is moved to page coordinates before SetCutoutRect
    // replaces mCutoutTransform, then applied again on the new frame.
    outline.TransformUnique(mCutoutTransform);
    SetCutoutRect(all, frame);
    ApplyCutoutShape(outline);
  }
  return true;
}

void LayeredImageObject::SetPicture(TImagePicture* picture, const PerspectiveMatrix* placement,
                                    bool dropAttachment) {
  VOXALayer* v = imageLayer.Get() ? imageLayer->AsVOXALayer() : nullptr;
  TCalque* content = v ? v->Content() : nullptr;
  if (content && picture && gPictureHooks.getPicture) {
    TCalque* real = content->AsCalque();
    if (real && gPictureHooks.getPicture(real))
      ReplacePicture(real, picture, placement);
    else
      FirstPicture(real, picture);
    // Modifiers are dropped on both paths, whether or not the new picture was taken. A null
    // picture or a layer without content leaves them alone.
    ClearModifiers();
  }
  if (dropAttachment) SetAttachment(nullptr);
}

void LayeredImageObject::Serialize(ChunkArchive* archive, uint32_t version) {
  // A text is stored with its description in place of its frame: the kind-1 outline of the frame
  // rectangle, which carries the font description. Read back, the text is the object's again and
  // its frame the rectangle.
  const bool reading = archive->IsReading();
  // This copy keeps the real frame while the text outline stands in for it during writing; it is
  // put back right after the base class has written.
  const ShapeRef frame = mFrameShape;
  if (auto* text = dynamic_cast<TTransformable*>(attachment); text && !reading) {
    ShapeRef outline(1);
    if (auto* stored = dynamic_cast<TTransformable*>(outline.Get())) {
      stored->font = text->font;
      stored->rect = mFrameRect;
      mFrameShape = outline;
    }
  }
  GraphicObject::Serialize(archive, version);
  if (!reading) {
    mFrameShape = frame;
  } else if (auto* stored = dynamic_cast<TTransformable*>(mFrameShape.Get())) {
    // If the allocation fails the object is left without its text, but the frame still becomes a
    // plain rectangle below.
    if (auto* text = new (std::nothrow) RasterTextDrawable(*stored)) {
      text->rect = mFrameRect;
      text->transform = mFrameTransform;
      text->hasAnchor = 0;
      text->pending = false;
      SetAttachment(text);
    }
    mFrameShape = ShapeRef(BezierPath::MakeRectangle(mFrameRect));
  }
  DetachShapes(true, true);
  // The layers carry no names here, so reading depends on this order: image, shadow, modifiers.
  archive->Layer(&imageLayer);
  archive->Layer(&shadowLayer);
  archive->LayerList(&modifiers);
}
