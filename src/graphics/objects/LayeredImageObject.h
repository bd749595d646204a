#pragma once
// The photo placed on a page (object kind 2): an image layer, a shadow layer and modifier layers,
// every content clipped to the object's cutout, handed to the page's layer list in drawing order.
#include <cstdint>

#include "engine/render/Layers.h"
#include "graphics/objects/GraphicObject.h"
#include "engine/render/PixelKernels.h"
#include "imagekit/core/PerspectiveMatrix.h"

class TImagePicture;
class TPyramidFilter;

// What a picture content does with its picture and matrix (page to picture pixels): the
// picture-through-a-shape content ("Q002") and the image content ("Q003") by default.
struct PictureContentHooks {
  // Null when the content holds no picture.
  TImagePicture* (*getPicture)(TCalque* content) = nullptr;
  // True when the content took the picture (the previous one goes back to the image-file service).
  bool (*setPicture)(TCalque* content, TImagePicture* picture) = nullptr;
  // A new content for a picture, or null when none can be made.
  TCalque* (*make)() = nullptr;
};
void SetPictureContentHooks(const PictureContentHooks& hooks);
const PictureContentHooks& GetPictureContentHooks();

class LayeredImageObject : public GraphicObject {
 public:
  LayeredImageObject();
  ~LayeredImageObject() override;

  GraphicObjectRef Clone() const override;
  void CopyFrom(const GraphicObject& source) override;
  void SetShape(const ShapeRef& shape, const RealTransform& t) override;
  void SetFrame(const RealRect& r, const RealTransform& t) override;
  void SetCutoutShape(const ShapeRef& shape, const RealTransform& t) override;
  void SetCutoutRect(const RealRect& r, const RealTransform& t) override;
  void TransformInPage(const RealTransform& t, bool frameOnly) override;
  bool HitTest(const RealPoint& p, bool useFrame) override;
  RealRect GetBounds() override;
  void ApplyCutoutShape(const ShapeRef& s) override;
  void ClearCutout() override;
  void SetImageLayer(const LayerRef& layer) override { imageLayer = layer; }
  void CreateShadowLayer() override;
  void SetShadowLayer(const LayerRef& layer) override { shadowLayer = layer; }
  void RemoveShadow() override;
  bool HasPicture() override;
  bool HasContentSetting() override;
  // Without a picture: the colour of a colour content and the invert byte of a fill.
  void SetColourSetting(const ColorValue& colour, uint8_t invert);
  bool GetColourSetting(ColorValue& colour, uint8_t& invert);
  bool HasVoxaLayer() override { return imageLayer.IsVOXALayer(); }
  void CollectLayers(LayerList* list, int16_t parentOpacity) override;
  void SetFeather(int16_t v) override;
  void AdjustFeather(int16_t delta) override;
  void SetShadow(const ShadowSpec& s) override;
  void AddModifier(const LayerRef& layer) override;
  void ReplaceLastModifier(const LayerRef& layer) override;
  void ClearModifiers() override;
  void RemoveLastModifier() override;
  LayerRef GetLastModifier() override;
  LayerList GetModifiers() override { return modifiers; }
  LayerRef GetImageLayer() override { return imageLayer; }
  void Serialize(ChunkArchive* archive, uint32_t version) override;
  int32_t Kind() const override { return 2; }
  void SetPictureValue(int flag) override;
  // The image layer's contents take the mark; the shadow and the corrections do not.
  void SetRenderMark(int flag) override;

  // The picture and its page-to-picture matrix as a transform; null and the identity without.
  void GetPictureInfo(TImagePicture** picture, RealTransform* transform);
  // A new picture, placed over the old outline (first picture) or where the old picture was;
  // placement (page to picture pixels) may be null.
  void SetPicture(TImagePicture* picture, const PerspectiveMatrix* placement, bool dropAttachment);
  void SetContentMask(TPyramidFilter* mask);
  // Retouch strokes of a picture-through-a-shape content: a push from a to b (the touched page
  // rectangle in rect: left, top, right, bottom), the newest touched rectangle taken back, all of
  // them taken back as one. False for any other content or when there is nothing to do.
  bool ContentMapSpan(const RealPoint& a, const RealPoint& b, int16_t strength, int32_t rect[4]);
  bool GetContentFloats(float& left, float& top, float& right, float& bottom);
  bool SetContentFloats(float& left, float& top, float& right, float& bottom);

  TRefObject* GetAttachment() const { return attachment; }
  void SetAttachment(TRefObject* object);

  // The content of a layer, or null.
  static TCalque* ContentOf(const LayerRef& layer);
  // The shadow settings count as none (offsets within 1e-12 of -300).
  static bool IsNoShadow(const ShadowSpec& s);

  void RebuildMasks();
  void RebuildShadowMask();
  void UpdateShadow();

  LayerRef imageLayer;
  LayerRef shadowLayer;
  LayerList modifiers;
  TRefObject* attachment = nullptr;

 private:
  // Every correction layer carried along the photo's newest distortion dab (or back, with inverse).
  void FollowDab(const TPyramidFilter& dab, bool inverse);
  bool ShadowPresent() const { return shadowLayer.Kind() != 0; }
  void DetachShapes(bool frame, bool cutout);
  const ShapeRef& EffectiveCutout() const { return mHasCutout ? mCutoutShape : mFrameShape; }
  void AfterCutoutChange();
  void FirstPicture(TCalque* old, TImagePicture* picture);
  bool ReplacePicture(TCalque* content, TImagePicture* picture, const PerspectiveMatrix* placement);
};

// Registers the maker of kind-2 objects and the image content as the picture content.
void InstallLayeredImageObjects();
