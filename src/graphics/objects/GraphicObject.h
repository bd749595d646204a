#pragma once
// Page objects: the abstract GraphicObject (frame and cutout, opacity, feathering, shadow,
// selection handles), GroupObject with its child list, CompositeObject and RootGraphicObject,
// their handles and the factory that makes an object from its kind.
#include <cstdint>

#include "engine/render/Layers.h"
#include "foundation/List.h"
#include "foundation/RefObject.h"
#include "engine/geometry/Geometry.h"
#include "graphics/objects/Shape.h"

class ChunkArchive;
class DrawingPort;
class FileThumbnailList;
class GraphicObject;
class GroupObject;
class CompositeObject;
class RootGraphicObject;

struct ShadowSpec {
  int16_t opacity = -1;
  int16_t softness = -1;
  uint8_t colour[4] = {0, 0, 0, 255};  // blue, green, red, alpha
  RealPoint offset{-300, -300};

  static ShadowSpec None() { return {}; }
  // Differs from the no-shadow value.
  bool IsSet() const;
  bool operator==(const ShadowSpec& o) const;
  void Serialize(ChunkArchive* archive, uint32_t version);
};

class GraphicObjectRef {
 public:
  GraphicObjectRef() = default;
  explicit GraphicObjectRef(int32_t kind) { MakeObject(kind); }
  explicit GraphicObjectRef(GraphicObject* object) { Set(object); }
  GraphicObjectRef(const GraphicObjectRef& other) { Set(other.mObject); }
  GraphicObjectRef& operator=(const GraphicObjectRef& other) {
    Assign(other);
    return *this;
  }
  ~GraphicObjectRef() { Set(nullptr); }

  void Assign(const GraphicObjectRef& other) { Set(other.mObject); }
  void Reset() { Set(nullptr); }
  bool IsSet() const { return mObject != nullptr; }
  // Kind 2..5 makes the object of that class; any other kind leaves the handle empty.
  void MakeObject(int32_t kind);
  int32_t Kind() const;
  GraphicObject* Get() const { return mObject; }
  GraphicObject* operator->() const { return mObject; }
  bool operator==(const GraphicObjectRef& o) const { return mObject == o.mObject; }
  // One object record ("OBSO", "OBSG", "OBSL", "OBSD" or "OBSx").
  void Serialize(ChunkArchive* archive, uint32_t version);

 protected:
  void Set(GraphicObject* object);
  GraphicObject* mObject = nullptr;
};

class GroupObjectRef : public GraphicObjectRef {
 public:
  explicit GroupObjectRef(int32_t kind) : GraphicObjectRef(kind) {}
  GroupObject* Get() const;
};

class CompositeObjectRef : public GraphicObjectRef {
 public:
  CompositeObjectRef() : GraphicObjectRef(4) {}
  CompositeObject* Get() const;
  CompositeObject* operator->() const { return Get(); }
};

class RootObjectRef : public GraphicObjectRef {
 public:
  RootObjectRef() : GraphicObjectRef(5) {}
  RootGraphicObject* Get() const;
  RootGraphicObject* operator->() const { return Get(); }
};

// Ordered list of object handles (bottom first) that keeps a reference on each entry.
class GraphicObjectList : public RefObjectList {
 public:
  // A new handle to entry i.
  static GraphicObjectRef At(const ListHandle& list, uint32_t i);
  static void* Value(GraphicObject* object);
};

// Maker of kind-2 objects (the photo object), filled by the code that defines it.
using LayeredImageObjectMaker = GraphicObject* (*)();
void SetLayeredImageObjectMaker(LayeredImageObjectMaker maker);

class GraphicObject : public TRefObject {
 public:
  GraphicObject();
  ~GraphicObject() override = default;

  virtual GraphicObjectRef Clone() const = 0;
  virtual void CopyFrom(const GraphicObject& source);
  virtual void SetShape(const ShapeRef& shape, const RealTransform& t);
  virtual void SetFrame(const RealRect& r, const RealTransform& t);
  virtual void SetCutoutShape(const ShapeRef& shape, const RealTransform& t);
  virtual void SetCutoutRect(const RealRect& r, const RealTransform& t);
  virtual void TransformInPage(const RealTransform& t, bool frameOnly);
  virtual void TransformInObject(const RealTransform& t, bool frameOnly);
  virtual bool HitTest(const RealPoint& p, bool useFrame);
  virtual RealRect GetBounds();
  virtual bool Select();
  virtual bool Deselect();
  virtual bool ToggleSelection();
  virtual int HitHandle(const RealPoint& p, double tolerance, bool useFrame);
  virtual RealPoint GetHandlePoint(int handle, bool useFrame);
  virtual void DrawSelection(DrawingPort& port, RealRect* invalid, int parts, bool useFrame);
  virtual void DrawOutline(DrawingPort& port, const RealTransform& view, bool useFrame);
  virtual void DrawOutlineAlt(DrawingPort& port, const RealTransform& view, bool useFrame);
  virtual void ApplyCutoutShape(const ShapeRef& s);
  virtual void ClearCutout();
  virtual void SetImageLayer(const LayerRef&) {}
  virtual void CreateShadowLayer() {}
  virtual void SetShadowLayer(const LayerRef&) {}
  virtual void RemoveShadow() {}
  virtual bool HasPicture() { return false; }
  virtual bool ContainsPicture() { return false; }
  virtual bool HasContentSetting() { return false; }
  virtual void SetContentSetting(int, int) {}
  virtual void GetContentSetting(int, int16_t*) {}
  virtual bool HasVoxaLayer() { return false; }
  virtual void AddChild(const GraphicObjectRef&) {}
  virtual void ChildChanged(const GraphicObjectRef&, int) {}
  virtual void ChildrenChanged(int, int) {}
  virtual void RemoveChild(const GraphicObjectRef&) {}
  virtual int ChildCount() const { return 0; }
  virtual const ListHandle& Children() const;
  virtual GraphicObjectRef FindChildAt(const RealPoint&, bool) { return {}; }
  virtual bool LowerChild(const GraphicObjectRef&) { return false; }
  virtual bool RaiseChild(const GraphicObjectRef&) { return false; }
  virtual bool LowerChildToBottom(const GraphicObjectRef&) { return false; }
  virtual bool RaiseChildToTop(const GraphicObjectRef&) { return false; }
  virtual void CollectLayers(LayerList*, int16_t) {}
  // Adds the file of each picture the object shows to the list, once per file.
  virtual void CollectPictures(FileThumbnailList*) {}
  virtual void SetOpacity(int16_t v) { mOpacity = v; }
  virtual int16_t AdjustOpacity(int16_t delta);
  virtual void SetOpacities(const int16_t*) {}
  virtual void SetContentValue(int) {}
  virtual void SetFeather(int16_t v) { mFeather = v; }
  virtual void AdjustFeather(int16_t delta);
  virtual void SetFeathers(const int16_t*) {}
  virtual void SetCutoutTransforms(const RealTransform*) {}
  virtual void AlignChildren(int) {}
  virtual void SetShadow(const ShadowSpec& s) { mShadow = s; }
  virtual void SetShadows(const ShadowSpec*) {}
  virtual ShadowSpec GetShadow() { return mShadow; }
  virtual void AddModifier(const LayerRef&) {}
  virtual void ReplaceLastModifier(const LayerRef&) {}
  virtual void ClearModifiers() {}
  virtual void RemoveLastModifier() {}
  virtual LayerRef GetLastModifier() { return LayerRef(); }
  virtual LayerList GetModifiers() { return LayerList(); }
  virtual LayerRef GetImageLayer() { return LayerRef(); }
  virtual void Serialize(ChunkArchive* archive, uint32_t version);
  virtual int32_t Kind() const { return 1; }
  virtual void SetPictureValue(int) {}
  // The render mark, set while the page is drawn for the image positioning mode: a photo then
  // shows its image outside its cutout as well, at half strength.
  virtual void SetRenderMark(int) {}

  ShapeRef GetFrameShape() const { return mFrameShape; }
  ShapeRef GetCutoutShape() const { return mCutoutShape; }
  void SetCutoutTransform(const RealTransform& t, bool frameOnly);
  // Each object of the list added (removed) in turn; a group updates itself once for all.
  virtual void AddChildren(const ListHandle& list);
  virtual void RemoveChildren(const ListHandle& list);
  // Outline and handle drawing behind DrawSelection and DrawOutline.
  void DrawParts(DrawingPort& port, bool useFrame, const RealTransform& view, int32_t mode, int parts,
                 RealRect* invalid, const RealPoint& offset);
  // The base rectangle test of HitTest, whatever the class overrides.
  bool RectHit(const RealPoint& p, bool useFrame) const;

  const RealRect& FrameRect() const { return mFrameRect; }
  const RealTransform& FrameTransform() const { return mFrameTransform; }
  const RealRect& CutoutRect() const { return mCutoutRect; }
  const RealTransform& CutoutTransform() const { return mCutoutTransform; }
  int16_t HasCutout() const { return mHasCutout; }
  // Whether an outline in page coordinates is just this object's frame rectangle.
  bool IsFrameOutline(const ShapeRef& outline) const;
  // A cutout that hides part of the frame (a placed photo's cutout may be its whole frame).
  bool HasOwnCutout() const;
  int16_t Selected() const { return mSelected; }
  int16_t Opacity() const { return mOpacity; }
  int16_t Feather() const { return mFeather; }
  const ShadowSpec& Shadow() const { return mShadow; }

 protected:
  void CutoutFromFrame();

  RealRect mFrameRect;
  RealTransform mFrameTransform;
  ShapeRef mFrameShape;
  RealRect mCutoutRect;
  RealTransform mCutoutTransform;
  ShapeRef mCutoutShape;
  int16_t mHasCutout = 0;
  int16_t mSelected = 0;
  int16_t mOpacity = 4096;
  int16_t mFeather = 0;
  ShadowSpec mShadow;
};

class GroupObject : public GraphicObject {
 public:
  GroupObject();
  ~GroupObject() override = default;

  GraphicObjectRef Clone() const override;
  void CopyFrom(const GraphicObject& source) override;
  void TransformInPage(const RealTransform& t, bool frameOnly) override;
  void TransformInObject(const RealTransform& t, bool frameOnly) override;
  bool HitTest(const RealPoint& p, bool useFrame) override;
  RealRect GetBounds() override;
  void ApplyCutoutShape(const ShapeRef& s) override;
  void ClearCutout() override;
  void RemoveShadow() override;
  bool HasContentSetting() override;
  void SetContentSetting(int which, int value) override;
  void GetContentSetting(int which, int16_t* value) override;
  void AddChild(const GraphicObjectRef& child) override;
  // Keeps only the given child.
  void ReplaceChildren(const GraphicObjectRef& child);
  void ChildChanged(const GraphicObjectRef&, int) override { UpdateFromChildren(); }
  void ChildrenChanged(int, int) override { UpdateFromChildren(); }
  void RemoveChild(const GraphicObjectRef& child) override;
  void AddChildren(const ListHandle& list) override;
  void RemoveChildren(const ListHandle& list) override;
  int ChildCount() const override { return int(mChildren.Count()); }
  const ListHandle& Children() const override { return mChildren; }
  GraphicObjectRef FindChildAt(const RealPoint& p, bool useFrame) override;
  bool LowerChild(const GraphicObjectRef& c) override;
  bool RaiseChild(const GraphicObjectRef& c) override;
  bool LowerChildToBottom(const GraphicObjectRef& c) override;
  bool RaiseChildToTop(const GraphicObjectRef& c) override;
  void CollectLayers(LayerList* out, int16_t parentOpacity) override;
  void CollectPictures(FileThumbnailList* out) override;
  void SetOpacities(const int16_t* values) override;
  void SetContentValue(int v) override;
  void SetFeather(int16_t v) override;
  void AdjustFeather(int16_t delta) override;
  void SetFeathers(const int16_t* values) override;
  void SetCutoutTransforms(const RealTransform* values) override;
  void AlignChildren(int mode) override;
  void SetShadow(const ShadowSpec& s) override;
  void SetShadows(const ShadowSpec* values) override;
  void Serialize(ChunkArchive* archive, uint32_t version) override;
  int32_t Kind() const override { return 3; }
  void SetPictureValue(int v) override;
  void SetRenderMark(int flag) override;

  virtual void UpdateFromChildren();
  GraphicObjectRef ChildAt(int i) const { return GraphicObjectList::At(mChildren, uint32_t(i)); }

 protected:
  ListHandle mChildren;
};

class CompositeObject : public GroupObject {
 public:
  GraphicObjectRef Clone() const override;
  void DrawSelection(DrawingPort& port, RealRect* invalid, int parts, bool useFrame) override;
  void DrawOutline(DrawingPort& port, const RealTransform& view, bool useFrame) override;
  void DrawOutlineAlt(DrawingPort& port, const RealTransform& view, bool useFrame) override;
  bool HasPicture() override;
  bool ContainsPicture() override;
  bool HasVoxaLayer() override { return false; }
  void SetOpacity(int16_t v) override;
  int16_t AdjustOpacity(int16_t delta) override;
  void SetOpacities(const int16_t* values) override;
  void SetFeathers(const int16_t* values) override;
  ShadowSpec GetShadow() override;
  void AddModifier(const LayerRef& l) override;
  void ReplaceLastModifier(const LayerRef& l) override;
  void ClearModifiers() override;
  void RemoveLastModifier() override;
  LayerRef GetLastModifier() override;
  LayerList GetModifiers() override;
  LayerRef GetImageLayer() override;
  int32_t Kind() const override { return 4; }
  void UpdateFromChildren() override;

 private:
  // The only child, or null.
  GraphicObject* Sole() const;
  int16_t CommonOpacity() const;
  int16_t CommonFeather() const;
};

class RootGraphicObject : public GroupObject {
 public:
  GraphicObjectRef Clone() const override;
  int32_t Kind() const override { return 5; }
};

// Alignment of rectangles by mode: one displacement per rectangle (zeros for fewer than two),
// filled by the shell's alignment routine.
using AlignRectanglesFn = void (*)(int mode, int count, const RealRect* rects, RealPoint* displacements);
void SetAlignRectangles(AlignRectanglesFn fn);
AlignRectanglesFn GetAlignRectangles();
