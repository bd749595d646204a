/*
 * Holds the objects placed on a page and the groups that contain them. An object has a frame and a
 * cutout, each a rectangle, a shape and a transform from object to page coordinates; while
 * mHasCutout is 0, setting the frame sets the cutout too. A group passes changes on to its
 * children, and after changes to the list or their cutouts rebuilds its own frame and cutout
 * through UpdateFromChildren. A composite also tracks the opacity and feather its children share,
 * and hands picture and modifier calls to its child when it has just one. Child lists run from
 * bottom to top.
 */
#include "graphics/objects/GraphicObject.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "graphics/objects/BezierPath.h"
#include "engine/geometry/DrawingPort.h"

namespace {
// Null until it is set; MakeObject then leaves the handle empty for kind 2.
LayeredImageObjectMaker gPhotoMaker = nullptr;
AlignRectanglesFn gAlign = nullptr;
// A high bit, so it can be combined with the small mode numbers 0 to 2. DrawParts adds it for the
// shape that useFrame selects: the frame when true, the cutout when false.
constexpr int32_t kPenStyle1 = 1 << 30;

// Child i of a list (may be null: a damaged file can leave empty entries).
GraphicObject* ChildPtr(const ListHandle& list, uint32_t i) {
  // The list stores the TRefObject pointer as void*, so the cast has to go back through that same
  // base. GraphicObjectList::Value is the way in.
  return static_cast<GraphicObject*>(static_cast<TRefObject*>(list.At(i)));
}

template <class F>
void ForEachChild(const ListHandle& list, F f) {
  // The index passed on is the position in the list, with empty entries counted: for a, null, b
  // the calls get 0 and 2. Arrays given to SetOpacities and its like need one value per entry. The
  // count is read once, so f must not change the list.
  const uint32_t n = list.Count();
  for (uint32_t i = 0; i < n; ++i)
    if (GraphicObject* c = ChildPtr(list, i)) f(c, i);
}
}  // namespace

void SetLayeredImageObjectMaker(LayeredImageObjectMaker maker) { gPhotoMaker = maker; }
void SetAlignRectangles(AlignRectanglesFn fn) { gAlign = fn; }
AlignRectanglesFn GetAlignRectangles() { return gAlign; }

// ShadowSpec

bool ShadowSpec::operator==(const ShadowSpec& o) const {
  return opacity == o.opacity && softness == o.softness && colour[0] == o.colour[0] && colour[1] == o.colour[1] &&
         colour[2] == o.colour[2] && colour[3] == o.colour[3] && offset == o.offset;
}

bool ShadowSpec::IsSet() const {
  // A spec counts as set when it differs from a default one; the offset may differ by up to 1e-12
  // in each direction without counting.
  const ShadowSpec none;
  return opacity != none.opacity || softness != none.softness || colour[0] != none.colour[0] ||
         colour[1] != none.colour[1] || colour[2] != none.colour[2] || colour[3] != none.colour[3] ||
         std::fabs(offset.x - none.offset.x) > 1e-12 || std::fabs(offset.y - none.offset.y) > 1e-12;
}

// Handles

void GraphicObjectRef::Set(GraphicObject* object) {
  // The new object is held before the old one is let go. Otherwise setting a handle to the object
  // it already holds could release the last reference.
  if (object) object->AddRef();
  if (mObject) mObject->ReleaseRef();
  mObject = object;
}

// Any kind without a case, and kind 2 without a maker, still goes through Set with null, so the
// handle lets go of what it held.
void GraphicObjectRef::MakeObject(int32_t kind) {
  GraphicObject* made = nullptr;
  switch (kind) {
    case 2: made = gPhotoMaker ? gPhotoMaker() : nullptr; break;
    case 3: made = new GroupObject; break;
    case 4: made = new CompositeObject; break;
    case 5: made = new RootGraphicObject; break;
    default: break;
  }
  Set(made);
}

int32_t GraphicObjectRef::Kind() const { return mObject ? mObject->Kind() : 0; }

// These casts are not checked: the handle must already hold an object of the class asked for.
GroupObject* GroupObjectRef::Get() const { return static_cast<GroupObject*>(mObject); }
CompositeObject* CompositeObjectRef::Get() const { return static_cast<CompositeObject*>(mObject); }
RootGraphicObject* RootObjectRef::Get() const { return static_cast<RootGraphicObject*>(mObject); }

GraphicObjectRef GraphicObjectList::At(const ListHandle& list, uint32_t i) { return GraphicObjectRef(ChildPtr(list, i)); }
void* GraphicObjectList::Value(GraphicObject* object) { return static_cast<TRefObject*>(object); }

// GraphicObject

GraphicObject::GraphicObject() = default;

const ListHandle& GraphicObject::Children() const {
  // One empty list shared by objects without children, so callers can loop over Children() without
  // asking for the kind first.
  static ListHandle empty(new GraphicObjectList);
  return empty;
}

// Copies the three parts together, because the rectangle and shape mean nothing without their
// transform. mHasCutout is left to the caller.
void GraphicObject::CutoutFromFrame() {
  mCutoutRect = mFrameRect;
  mCutoutTransform = mFrameTransform;
  mCutoutShape = mFrameShape;
}

void GraphicObject::CopyFrom(const GraphicObject& s) {
  mFrameRect = s.mFrameRect;
  mFrameTransform = s.mFrameTransform;
  mFrameShape = s.mFrameShape;
  mCutoutShape = s.mCutoutShape;
  mHasCutout = s.mHasCutout;
  mCutoutRect = s.mCutoutRect;
  mCutoutTransform = s.mCutoutTransform;
  mOpacity = s.mOpacity;
  mFeather = s.mFeather;
  mShadow = s.mShadow;
  // A copy starts out unselected, whatever the source was.
  mSelected = 0;
}

void GraphicObject::SetShape(const ShapeRef& shape, const RealTransform& t) {
  mFrameRect = shape.GetBounds();
  mFrameTransform = t;
  mFrameShape = shape;
  // Without a cutout of its own the object shows its whole frame, so the cutout follows each
  // change. A cutout already set stays where it is.
  if (!mHasCutout) CutoutFromFrame();
}

void GraphicObject::SetFrame(const RealRect& r, const RealTransform& t) {
  mFrameRect = r;
  mFrameTransform = t;
  mFrameShape = ShapeRef(BezierPath::MakeRectangle(r));
  if (!mHasCutout) CutoutFromFrame();
}

void GraphicObject::SetCutoutShape(const ShapeRef& shape, const RealTransform& t) {
  if (shape.IsSet()) {
    mCutoutShape = shape;
    mCutoutRect = shape.GetBounds();
    mCutoutTransform = t;
    mHasCutout = 1;
  } else {
    // An empty shape takes the cutout away: it falls back to the frame and t is not used.
    CutoutFromFrame();
    mHasCutout = 0;
  }
}

void GraphicObject::SetCutoutRect(const RealRect& r, const RealTransform& t) {
  // A rectangle equal to the frame's means no cutout. The frame's transform is then taken and t is
  // dropped.
  if (r.NotEqual(mFrameRect)) {
    mCutoutShape = ShapeRef(BezierPath::MakeRectangle(r));
    mCutoutRect = mCutoutShape.GetBounds();
    mCutoutTransform = t;
    mHasCutout = 1;
  } else {
    CutoutFromFrame();
    mHasCutout = 0;
  }
}

void GraphicObject::TransformInPage(const RealTransform& t, bool frameOnly) {
  // t is applied after the object's own transform, so it works in page units. With an object
  // scaled by 2, a shift of 5 here moves it 5 on the page, while in TransformInObject it moves it
  // 10.
  mFrameTransform = t.Compose(mFrameTransform);
  if (!frameOnly) mCutoutTransform = t.Compose(mCutoutTransform);
}

void GraphicObject::TransformInObject(const RealTransform& t, bool frameOnly) {
  mFrameTransform = mFrameTransform.Compose(t);
  if (!frameOnly) mCutoutTransform = mCutoutTransform.Compose(t);
}

bool GraphicObject::RectHit(const RealPoint& p, bool useFrame) const {
  const RealTransform& T = useFrame ? mFrameTransform : mCutoutTransform;
  const RealRect& R = useFrame ? mFrameRect : mCutoutRect;
  // The page point is taken back into object coordinates, so a turned object is tested against its
  // real rectangle and not its bounding box.
  return R.ContainsPoint(T.Inverse().MapPoint(p));
}

bool GraphicObject::HitTest(const RealPoint& p, bool useFrame) { return RectHit(p, useFrame); }

RealRect GraphicObject::GetBounds() {
  return mFrameTransform.MapRect(mFrameRect).Union(mCutoutTransform.MapRect(mCutoutRect));
}

bool GraphicObject::Select() {
  // The result tells whether the selection changed, so selecting a selected object returns false;
  // Deselect works the same way.
  const bool was = mSelected != 0;
  mSelected = 1;
  return !was;
}

bool GraphicObject::Deselect() {
  const bool was = mSelected != 0;
  mSelected = 0;
  return was;
}

bool GraphicObject::ToggleSelection() {
  mSelected = mSelected ? 0 : 1;
  return true;
}

namespace {
RealPoint HandleLocal(const RealRect& R, int handle) {
  // Handles 1 to 8 run round the rectangle from left/top by way of right/top: odd numbers are
  // corners, even ones the middles of edges. 9 is the centre, and any other number gives the
  // origin.
  const double cx = (R.left + R.right) / 2, cy = (R.top + R.bottom) / 2;
  switch (handle) {
    case 1: return {R.left, R.top};
    case 2: return {cx, R.top};
    case 3: return {R.right, R.top};
    case 4: return {R.right, cy};
    case 5: return {R.right, R.bottom};
    case 6: return {cx, R.bottom};
    case 7: return {R.left, R.bottom};
    case 8: return {R.left, cy};
    case 9: return {cx, cy};
    default: return {0, 0};
  }
}
}  // namespace

RealPoint GraphicObject::GetHandlePoint(int handle, bool useFrame) {
  const RealTransform& T = useFrame ? mFrameTransform : mCutoutTransform;
  return T.MapPoint(HandleLocal(useFrame ? mFrameRect : mCutoutRect, handle));
}

int GraphicObject::HitHandle(const RealPoint& p, double tolerance, bool useFrame) {
  // The first handle within tolerance wins, not the nearest. Corners come first, so on a small
  // object whose handles overlap a corner is found before an edge. 0 means no handle was hit.
  for (int h : {1, 3, 5, 7, 2, 4, 6, 8})
    if ((GetHandlePoint(h, useFrame) - p).Length() < tolerance) return h;
  return 0;
}

// parts is a set of bits: 1 for the corner handles, 2 for the edge handles, 4 for the frame shape,
// 8 for the cutout shape. useFrame chooses the rectangle that the handles sit on. offset is
// applied last, in page units, and invalid may be null when the area drawn is of no interest.
void GraphicObject::DrawParts(DrawingPort& port, bool useFrame, const RealTransform& view, int32_t mode, int parts,
                              RealRect* invalid, const RealPoint& offset) {
  const RealTransform O = RealTransform::Translation(offset.x, offset.y);
  const RealTransform frameView = view.Compose(mFrameTransform);
  const RealTransform cutView = view.Compose(mCutoutTransform);
  // The invalid area is gathered in window (device) units, where the feedback was drawn.
  auto addInvalid = [&](const RealRect& pageRect, double widen) {
    if (invalid) invalid->UnionWith(port.ToDeviceRect(pageRect).Inset(widen));
  };
  if (parts & 8) {
    const RealTransform t = O.Compose(cutView);
    if (mCutoutShape.IsSet()) mCutoutShape->Draw(port, useFrame ? mode : (mode | kPenStyle1), &t);
    if (mCutoutShape.IsSet()) addInvalid(t.MapRect(mCutoutShape.GetBounds()), 2);
  }
  if (parts & 4) {
    const RealTransform t = O.Compose(frameView);
    if (mFrameShape.IsSet()) mFrameShape->Draw(port, useFrame ? (mode | kPenStyle1) : mode, &t);
    if (mFrameShape.IsSet()) addInvalid(t.MapRect(mFrameShape.GetBounds()), 2);
  }
  const RealTransform& A = useFrame ? frameView : cutView;
  const RealRect& R = useFrame ? mFrameRect : mCutoutRect;
  if (parts & 3) addInvalid(O.Compose(A).MapRect(R), 6);
  const double pixel = port.PixelScale();
  if (parts & 1) {
    for (int h : {1, 3, 5, 7}) port.DrawHandle(A.MapPoint(HandleLocal(R, h)) + offset, 5 * pixel, mode, 1);
  }
  if (parts & 2) {
    // Edge handles shrink from 5 to 3 pixels when corner handles are drawn as well, which keeps
    // the two kinds apart.
    const double s = (parts & 1) ? 3 * pixel : 5 * pixel;
    for (int h : {2, 4, 6, 8}) port.DrawHandle(A.MapPoint(HandleLocal(R, h)) + offset, s, mode, 1);
  }
}

void GraphicObject::DrawSelection(DrawingPort& port, RealRect* invalid, int parts, bool useFrame) {
  const double pixel = port.PixelScale();
  // A caller that passes invalid wants the full area gathered, so the early exits below apply only
  // to plain painting.
  if (!invalid) {
    // Nothing of an object wholly outside the area being painted would show (handles reach 6
    // pixels beyond its rectangle).
    RealRect b;
    bool any = false;
    auto add = [&](const RealRect& r) {
      // The first rectangle is taken as it is, so the default value of b never adds to the bounds.
      b = any ? RealRect::Raw(std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
                              std::max(b.bottom, r.bottom))
              : r;
      any = true;
    };
    if ((parts & 8) && mCutoutShape.IsSet()) add(mCutoutTransform.MapRect(mCutoutShape.GetBounds()));
    if ((parts & 4) && mFrameShape.IsSet()) add(mFrameTransform.MapRect(mFrameShape.GetBounds()));
    if (parts & 3) add((useFrame ? mFrameTransform : mCutoutTransform).MapRect(useFrame ? mFrameRect : mCutoutRect));
    if (!any) return;
    if (!port.Reaches(port.ToDeviceRect(b).Inset(8))) return;
  }
  // Two passes: mode 1 shifted by one pixel, then mode 2 in place. The order matters, since the
  // second has to lie over the first.
  DrawParts(port, useFrame, RealTransform(), 1, parts, invalid, RealPoint(pixel, pixel));
  DrawParts(port, useFrame, RealTransform(), 2, parts, invalid, RealPoint(0, 0));
}

void GraphicObject::DrawOutline(DrawingPort& port, const RealTransform& view, bool useFrame) {
  // Mode 0 and a single part: the frame shape or the cutout shape, with no handles and no invalid
  // area.
  DrawParts(port, useFrame, view, 0, useFrame ? 4 : 8, nullptr, RealPoint(0, 0));
}

void GraphicObject::DrawOutlineAlt(DrawingPort& port, const RealTransform& view, bool useFrame) {
  DrawOutline(port, view, useFrame);
}

void GraphicObject::ApplyCutoutShape(const ShapeRef& s) {
  if (!s.IsSet()) {
    ClearCutout();
    return;
  }
  mCutoutShape = s;
  // s comes in page coordinates. Mapping it through the inverse means that the cutout transform,
  // left as it is, puts it back where s was on the page.
  mCutoutShape.TransformUnique(mCutoutTransform.Inverse());
  mCutoutRect = mCutoutShape.GetBounds();
  mHasCutout = 1;
}

// True for one figure of four straight segments whose bounds match those of the frame on the page.
// The tolerance grows with the frame: one of 500 by 2000 allows 0.002, and frames smaller than 1
// allow 1e-6.
bool GraphicObject::IsFrameOutline(const ShapeRef& outline) const {
  BezierPath* path = outline.IsSet() ? outline->AsBezierPath() : nullptr;
  if (!path || path->Count() != 4 || path->SubpathCount() != 1) return false;
  for (BezierSegment* s = path->Head(); s; s = s->next)
    if (!s->straight) return false;
  const RealRect frame = mFrameTransform.MapRect(mFrameRect);
  const double tolerance = 1e-6 * std::max(1.0, std::max(frame.Width(), frame.Height()));
  const RealRect b = path->GetBounds();
  return std::fabs(b.left - frame.left) < tolerance && std::fabs(b.top - frame.top) < tolerance &&
         std::fabs(b.right - frame.right) < tolerance && std::fabs(b.bottom - frame.bottom) < tolerance;
}

bool GraphicObject::HasOwnCutout() const {
  if (!mHasCutout) return false;
  // Without a path there is nothing to compare with the frame, so the flag alone decides.
  if (!mCutoutShape.IsSet() || !mCutoutShape->AsBezierPath()) return true;
  // The comparison is made on the page, so a clone is transformed and the shape held by the object
  // stays in object coordinates.
  ShapeRef outline(mCutoutShape->Clone());
  outline.TransformUnique(mCutoutTransform);
  return !IsFrameOutline(outline);
}

void GraphicObject::ClearCutout() {
  if (!mHasCutout) return;
  mCutoutRect = mFrameRect;
  mCutoutShape = mFrameShape;
  mCutoutTransform = mFrameTransform;
  mHasCutout = 0;
}

int16_t GraphicObject::AdjustOpacity(int16_t delta) {
  // The value stored is held to 0..4096 but the plain sum is returned, so a caller can see that
  // the limit was passed: 4000 plus 200 stores 4096 and returns 4200.
  const int16_t sum = int16_t(mOpacity + delta);
  mOpacity = sum < 0 ? 0 : (sum > 4096 ? 4096 : sum);
  return sum;
}

void GraphicObject::AdjustFeather(int16_t delta) {
  const int16_t sum = int16_t(mFeather + delta);
  mFeather = sum < 0 ? 0 : (sum > 4096 ? 4096 : sum);
}

void GraphicObject::SetCutoutTransform(const RealTransform& t, bool frameOnly) {
  // The step from the present cutout transform to t is applied to the object, so the cutout ends
  // up at t and the frame keeps its place relative to it. With frameOnly the cutout stays and only
  // the frame takes the step.
  TransformInPage(t.Compose(mCutoutTransform.Inverse()), frameOnly);
}

void GraphicObject::AddChildren(const ListHandle& list) {
  const uint32_t n = list.Count();
  for (uint32_t i = 0; i < n; ++i) AddChild(GraphicObjectList::At(list, i));
}

void GraphicObject::RemoveChildren(const ListHandle& list) {
  const uint32_t n = list.Count();
  for (uint32_t i = 0; i < n; ++i) RemoveChild(GraphicObjectList::At(list, i));
}

// GroupObject

GroupObject::GroupObject() : mChildren(new GraphicObjectList) {}

GraphicObjectRef GroupObject::Clone() const {
  GroupObjectRef r(Kind());
  if (GroupObject* g = r.Get()) g->CopyFrom(*this);
  return r;
}

void GroupObject::CopyFrom(const GraphicObject& source) {
  // The frame and cutout come from the source, so no rebuild is needed. Children are cloned, not
  // shared, and appended, so this group should be empty beforehand.
  GraphicObject::CopyFrom(source);
  ForEachChild(source.Children(), [&](GraphicObject* c, uint32_t) {
    GraphicObjectRef copy = c->Clone();
    if (copy.IsSet()) mChildren.Append(GraphicObjectList::Value(copy.Get()));
  });
}

void GroupObject::TransformInPage(const RealTransform& t, bool frameOnly) {
  // Children and group take the same step on the page, so the group's own box still fits without a
  // rebuild.
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->TransformInPage(t, frameOnly); });
  GraphicObject::TransformInPage(t, frameOnly);
}

void GroupObject::TransformInObject(const RealTransform& t, bool frameOnly) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->TransformInObject(t, frameOnly); });
  GraphicObject::TransformInObject(t, frameOnly);
}

bool GroupObject::HitTest(const RealPoint& p, bool useFrame) {
  // The group's rectangle rules out most points cheaply; after that a child must be hit, so a gap
  // between children is not a hit.
  if (!RectHit(p, useFrame)) return false;
  const uint32_t n = mChildren.Count();
  for (uint32_t i = 0; i < n; ++i)
    if (GraphicObject* c = ChildPtr(mChildren, i); c && c->HitTest(p, useFrame)) return true;
  return false;
}

RealRect GroupObject::GetBounds() {
  RealRect r;
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { r = r.Union(c->GetBounds()); });
  return r;
}

void GroupObject::ApplyCutoutShape(const ShapeRef& s) {
  // s is in page coordinates, and each child maps it into its own.
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->ApplyCutoutShape(s); });
  UpdateFromChildren();
}

void GroupObject::ClearCutout() {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->ClearCutout(); });
  UpdateFromChildren();
}

void GroupObject::RemoveShadow() {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->RemoveShadow(); });
}

bool GroupObject::HasContentSetting() {
  const uint32_t n = mChildren.Count();
  for (uint32_t i = 0; i < n; ++i)
    if (GraphicObject* c = ChildPtr(mChildren, i); c && c->HasContentSetting()) return true;
  return false;
}

void GroupObject::SetContentSetting(int which, int value) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) {
    if (c->HasContentSetting()) c->SetContentSetting(which, value);
  });
}

// The first child that has the setting answers for the group. If none has, value is left
// untouched, so the caller should fill it beforehand.
void GroupObject::GetContentSetting(int which, int16_t* value) {
  const uint32_t n = mChildren.Count();
  for (uint32_t i = 0; i < n; ++i) {
    GraphicObject* c = ChildPtr(mChildren, i);
    if (c && c->HasContentSetting()) {
      c->GetContentSetting(which, value);
      return;
    }
  }
}

void GroupObject::AddChild(const GraphicObjectRef& child) {
  if (!child.IsSet()) return;
  const uint32_t before = mChildren.Count();
  mChildren.Append(GraphicObjectList::Value(child.Get()));
  // With two children or more the frame is the union of theirs, straight on the page: one more is
  // united with it, not every child again (unless the group was moved or turned since). A
  // composite's common opacity and feather are worked out from every child.
  if (before >= 2 && Kind() != 4 && mFrameTransform == RealTransform() && mCutoutTransform == RealTransform()) {
    GraphicObject* c = child.Get();
    // Both unions are worked out before SetFrame, which overwrites mCutoutRect while mHasCutout is
    // 0.
    const RealRect F = mFrameRect.Union(c->FrameTransform().MapRect(c->FrameRect()));
    const RealRect K = mCutoutRect.Union(c->CutoutTransform().MapRect(c->CutoutRect()));
    SetFrame(F, RealTransform());
    SetCutoutRect(K, RealTransform());
    mHasCutout = 0;
    return;
  }
  UpdateFromChildren();
}

void GroupObject::ReplaceChildren(const GraphicObjectRef& child) {
  // Holds the child while the old list goes, since it may be one of the children in it.
  const GraphicObjectRef keep(child);
  mChildren.Reset(new GraphicObjectList);
  if (keep.IsSet()) mChildren.Append(GraphicObjectList::Value(keep.Get()));
  UpdateFromChildren();
}

void GroupObject::RemoveChild(const GraphicObjectRef& child) {
  const GraphicObjectRef keep(child);
  if (keep.IsSet()) mChildren.Remove(GraphicObjectList::Value(keep.Get()));
  UpdateFromChildren();
}

void GroupObject::AddChildren(const ListHandle& list) {
  const uint32_t n = list.Count();
  if (n == 0) return;
  // All children go in before the single rebuild; calling AddChild for each would risk a rebuild
  // every time.
  for (uint32_t i = 0; i < n; ++i)
    if (const GraphicObjectRef child = GraphicObjectList::At(list, i); child.IsSet())
      mChildren.Append(GraphicObjectList::Value(child.Get()));
  UpdateFromChildren();
}

void GroupObject::RemoveChildren(const ListHandle& list) {
  const uint32_t n = list.Count();
  if (n == 0) return;
  // Holds the pointers as the list stores them, the same form that Value gives, so the lookup
  // below compares like with like.
  std::unordered_set<void*> gone;
  for (uint32_t i = 0; i < n; ++i) gone.insert(list.At(i));
  // The others, in their order, into a new list: one pass, however many go.
  // Every child is held until the end: the list given may be this group's own.
  std::vector<GraphicObjectRef> all, kept;
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) {
    all.emplace_back(c);
    if (!gone.count(GraphicObjectList::Value(c))) kept.emplace_back(c);
  });
  mChildren.Reset(new GraphicObjectList);
  for (const GraphicObjectRef& c : kept) mChildren.Append(GraphicObjectList::Value(c.Get()));
  UpdateFromChildren();
}

GraphicObjectRef GroupObject::FindChildAt(const RealPoint& p, bool useFrame) {
  // Searches from the top down. If just one child's rectangle holds p, that child is returned
  // without the finer HitTest. Only when rectangles overlap does HitTest decide, and then the
  // result may be empty even though rectangles were hit.
  const int32_t n = int32_t(mChildren.Count());
  GraphicObject* first = nullptr;
  bool several = false;
  for (int32_t i = n - 1; i >= 0; --i) {
    GraphicObject* c = ChildPtr(mChildren, uint32_t(i));
    if (!c || !c->RectHit(p, useFrame)) continue;
    if (first) {
      several = true;
      break;
    }
    first = c;
  }
  if (!several) return GraphicObjectRef(first);
  for (int32_t i = n - 1; i >= 0; --i) {
    GraphicObject* c = ChildPtr(mChildren, uint32_t(i));
    if (c && c->HitTest(p, useFrame)) return GraphicObjectRef(c);
  }
  return {};
}

bool GroupObject::LowerChild(const GraphicObjectRef& c) {
  // The front of the list is the bottom of the stack, so lowering moves toward the front. An empty
  // handle gives false, here and in the three methods below.
  return c.IsSet() && mChildren.MoveTowardFront(GraphicObjectList::Value(c.Get()));
}
bool GroupObject::RaiseChild(const GraphicObjectRef& c) {
  return c.IsSet() && mChildren.MoveTowardBack(GraphicObjectList::Value(c.Get()));
}
bool GroupObject::LowerChildToBottom(const GraphicObjectRef& c) {
  return c.IsSet() && mChildren.MoveToFront(GraphicObjectList::Value(c.Get()));
}
bool GroupObject::RaiseChildToTop(const GraphicObjectRef& c) {
  return c.IsSet() && mChildren.MoveToBack(GraphicObjectList::Value(c.Get()));
}

void GroupObject::CollectLayers(LayerList* out, int16_t parentOpacity) {
  // 4096 stands for full opacity, so the product is shifted down by 12 bits: 2048 under 2048 gives
  // 1024. It is formed in 32 bits because 4096 times 4096 does not fit in 16.
  const int16_t o = int16_t((int32_t(mOpacity) * parentOpacity) >> 12);
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->CollectLayers(out, o); });
}

void GroupObject::CollectPictures(FileThumbnailList* out) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->CollectPictures(out); });
}

void GroupObject::SetOpacities(const int16_t* values) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t i) { c->SetOpacity(values[i]); });
}

void GroupObject::SetContentValue(int v) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->SetContentValue(v); });
}

void GroupObject::SetFeather(int16_t v) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->SetFeather(v); });
  GraphicObject::SetFeather(v);
}

void GroupObject::AdjustFeather(int16_t delta) {
  // Each child is limited on its own, so differences can shrink: 10 and 4000 raised by 200 become
  // 210 and 4096.
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->AdjustFeather(delta); });
  GraphicObject::AdjustFeather(delta);
}

void GroupObject::SetFeathers(const int16_t* values) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t i) { c->SetFeather(values[i]); });
}

void GroupObject::SetCutoutTransforms(const RealTransform* values) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t i) { c->SetCutoutTransform(values[i], false); });
  UpdateFromChildren();
}

void GroupObject::AlignChildren(int mode) {
  const uint32_t n = mChildren.Count();
  // Nothing to align against with fewer than two entries.
  if (n < 2) return;
  std::vector<RealRect> rects(n);
  std::vector<RealPoint> moves(n);
  // Children are aligned by their cutouts on the page. An empty entry keeps its slot in both
  // arrays, so the moves still match the children by index.
  for (uint32_t i = 0; i < n; ++i)
    if (GraphicObject* c = ChildPtr(mChildren, i)) rects[i] = c->CutoutTransform().MapRect(c->CutoutRect());
  if (gAlign) gAlign(mode, int(n), rects.data(), moves.data());
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t i) {
    c->TransformInPage(RealTransform::Translation(moves[i].x, moves[i].y), false);
  });
  UpdateFromChildren();
}

void GroupObject::SetShadow(const ShadowSpec& s) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->SetShadow(s); });
  GraphicObject::SetShadow(s);
}

void GroupObject::SetShadows(const ShadowSpec* values) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t i) { c->SetShadow(values[i]); });
}

void GroupObject::SetRenderMark(int flag) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->SetRenderMark(flag); });
}

void GroupObject::SetPictureValue(int v) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->SetPictureValue(v); });
}

void GroupObject::UpdateFromChildren() {
  std::vector<GraphicObject*> kids;
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { kids.push_back(c); });
  // An empty group gets an empty frame and cutout at the origin transform rather than keeping
  // those of its last child.
  if (kids.empty()) {
    SetFrame(RealRect(), RealTransform());
    SetCutoutRect(RealRect(), RealTransform());
    mHasCutout = 0;
    return;
  }
  if (kids.size() == 1) {
    GraphicObject* c = kids[0];
    // A single child lends the group its shapes and transforms, so the group's box is turned just
    // as the child is.
    SetShape(c->GetFrameShape(), c->FrameTransform());
    SetCutoutShape(c->GetCutoutShape(), c->CutoutTransform());
    // Must come last: SetCutoutShape sets the flag for any shape it is given, even when the
    // child's cutout merely follows its frame.
    mHasCutout = c->HasCutout();
    return;
  }
  // Several children give a straight box on the page: frames 0, 0, 10, 10 and 20, 0, 30, 10 unite
  // to 0, 0, 30, 10.
  RealRect F, K;
  for (GraphicObject* c : kids) {
    F = F.Union(c->FrameTransform().MapRect(c->FrameRect()));
    K = K.Union(c->CutoutTransform().MapRect(c->CutoutRect()));
  }
  SetFrame(F, RealTransform());
  // Follows SetFrame, which may have overwritten the cutout and whose rectangle it compares with.
  // The flag is then cleared, since the united box is not a cutout made for the group.
  SetCutoutRect(K, RealTransform());
  mHasCutout = 0;
}

// CompositeObject

GraphicObjectRef CompositeObject::Clone() const {
  CompositeObjectRef r;
  if (r.IsSet()) r->CopyFrom(*this);
  return r;
}

// Empty entries count too, so the result can be null even with a count of 1; callers test for it.
GraphicObject* CompositeObject::Sole() const { return mChildren.Count() == 1 ? ChildPtr(mChildren, 0) : nullptr; }

int16_t CompositeObject::CommonOpacity() const {
  // -1 stands for no children or differing values. Once the values differ it stays: 5, 7, 5 gives
  // 5, then -1, and the last 5 does not match -1.
  int16_t v = -1;
  bool first = true;
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) {
    if (first) v = c->Opacity();
    else if (c->Opacity() != v) v = -1;
    first = false;
  });
  return v;
}

int16_t CompositeObject::CommonFeather() const {
  int16_t v = -1;
  bool first = true;
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) {
    if (first) v = c->Feather();
    else if (double(c->Feather()) != double(v)) v = -1;
    first = false;
  });
  return v;
}

void CompositeObject::DrawSelection(DrawingPort& port, RealRect* invalid, int parts, bool useFrame) {
  // The children draw only shapes, as neither 12 nor 8 holds a handle bit. The composite then
  // draws its own parts without the cutout bit, so one set of handles surrounds the whole.
  const int mask = useFrame ? 12 : 8;
  if (parts & mask)
    ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->DrawSelection(port, invalid, mask, useFrame); });
  GraphicObject::DrawSelection(port, invalid, parts & ~8, useFrame);
}

void CompositeObject::DrawOutline(DrawingPort& port, const RealTransform& view, bool useFrame) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->DrawOutline(port, view, useFrame); });
}

void CompositeObject::DrawOutlineAlt(DrawingPort& port, const RealTransform& view, bool useFrame) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->DrawOutlineAlt(port, view, useFrame); });
}

bool CompositeObject::HasPicture() {
  // Asks for a composite that is just one picture; ContainsPicture is satisfied by any child that
  // has one.
  GraphicObject* c = Sole();
  return c && c->HasPicture();
}

bool CompositeObject::ContainsPicture() {
  const uint32_t n = mChildren.Count();
  for (uint32_t i = 0; i < n; ++i)
    if (GraphicObject* c = ChildPtr(mChildren, i); c && c->HasPicture()) return true;
  return false;
}

void CompositeObject::SetOpacity(int16_t v) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->SetOpacity(v); });
  mOpacity = v;
}

int16_t CompositeObject::AdjustOpacity(int16_t delta) {
  ForEachChild(mChildren, [&](GraphicObject* c, uint32_t) { c->AdjustOpacity(delta); });
  // Taken from the children after each has applied its limits, so unlike the base method this
  // returns the stored value, or -1 if they differ.
  mOpacity = CommonOpacity();
  return mOpacity;
}

void CompositeObject::SetOpacities(const int16_t* values) {
  // The group method sets only the children, so the common value has to be worked out again.
  GroupObject::SetOpacities(values);
  mOpacity = CommonOpacity();
}

void CompositeObject::SetFeathers(const int16_t* values) {
  GroupObject::SetFeathers(values);
  mFeather = CommonFeather();
}

ShadowSpec CompositeObject::GetShadow() {
  GraphicObject* c = Sole();
  return c ? c->GetShadow() : ShadowSpec::None();
}

void CompositeObject::AddModifier(const LayerRef& l) {
  // Modifiers belong to a single child. With none or several, these calls change nothing and the
  // getters return empty results.
  if (GraphicObject* c = Sole()) c->AddModifier(l);
}
void CompositeObject::ReplaceLastModifier(const LayerRef& l) {
  if (GraphicObject* c = Sole()) c->ReplaceLastModifier(l);
}
void CompositeObject::ClearModifiers() {
  if (GraphicObject* c = Sole()) c->ClearModifiers();
}
void CompositeObject::RemoveLastModifier() {
  if (GraphicObject* c = Sole()) c->RemoveLastModifier();
}
LayerRef CompositeObject::GetLastModifier() {
  GraphicObject* c = Sole();
  return c ? c->GetLastModifier() : LayerRef();
}
LayerList CompositeObject::GetModifiers() {
  GraphicObject* c = Sole();
  return c ? c->GetModifiers() : LayerList();
}
LayerRef CompositeObject::GetImageLayer() {
  GraphicObject* c = Sole();
  return c ? c->GetImageLayer() : LayerRef();
}

void CompositeObject::UpdateFromChildren() {
  // The common values are refreshed along with the boxes, because adding or removing a child can
  // change whether all agree.
  mOpacity = CommonOpacity();
  mFeather = CommonFeather();
  GroupObject::UpdateFromChildren();
}

// RootGraphicObject

GraphicObjectRef RootGraphicObject::Clone() const {
  RootObjectRef r;
  if (r.IsSet()) r->CopyFrom(*this);
  return r;
}
