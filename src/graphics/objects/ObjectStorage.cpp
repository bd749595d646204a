// Object storage in the project file: object records ("OBSx" family), their bodies, shape records
// ("SHAP") and shadow records ("SHDW"), one routine per class for writing and reading.
#include <cmath>

#include "engine/images/ChunkArchive.h"
#include "foundation/ChunkStream.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/GraphicObject.h"

namespace {
constexpr uint32_t V(const char (&c)[5]) { return ChunkTag(c); }
// Object records nested deeper than this read as empty handles and make the read fail as
// damaged (a damaged file cannot exhaust the stack).
constexpr int kMaxDepth = 128;
int gDepth = 0;

uint32_t TagForKind(int32_t kind) {
  switch (kind) {
    case 2: return V("OBSO");
    case 3: return V("OBSG");
    case 4: return V("OBSL");
    case 5: return V("OBSD");
    default: return V("OBSx");
  }
}

int32_t KindForTag(uint32_t tag) {
  if (tag == V("OBSD")) return 5;
  if (tag == V("OBSG")) return 3;
  if (tag == V("OBSL")) return 4;
  if (tag == V("OBSO")) return 2;
  return 0;
}

// A shape record in its own "SHAP" chunk.
void ShapeChunk(ChunkArchive* archive, ShapeRef& shape) {
  ChunkScope* scope = archive->OpenChunk(V("SHAP"), V("0002"));
  if (scope->IsChunk()) shape.Serialize(archive, scope->Version());
  archive->CloseChunk(scope);
}
}  // namespace

void ShadowSpec::Serialize(ChunkArchive* archive, uint32_t w) {
  archive->Int16(&opacity);
  archive->Int16(&softness);
  int16_t r = colour[2], g = colour[1], b = colour[0], a = colour[3];
  archive->Int16(&r);
  archive->Int16(&g);
  archive->Int16(&b);
  colour[2] = uint8_t(r);
  colour[1] = uint8_t(g);
  colour[0] = uint8_t(b);
  if (w != V("0001")) {
    archive->Int16(&a);
    colour[3] = uint8_t(a);
  } else if (archive->IsReading()) {
    a = 0;
    colour[3] = 0;
  }
  if (w >= V("0003")) {
    offset.Serialize(archive);
  } else {
    int16_t x = int16_t(offset.x), y = int16_t(offset.y);
    archive->Int16(&x);
    archive->Int16(&y);
    if (archive->IsReading()) offset = RealPoint(x, y);
  }
  if (!archive->IsReading()) return;
  // Opacity and edge 0..4096 (both -1 without a shadow), channels as bytes, a finite offset.
  auto in = [](int16_t v, int lo, int hi) { return v >= lo && v <= hi; };
  const bool none = opacity == -1 && softness == -1;
  const bool sound = (none || (in(opacity, 0, 4096) && in(softness, 0, 4096))) && in(r, 0, 255) &&
                     in(g, 0, 255) && in(b, 0, 255) && in(a, 0, 255) && std::isfinite(offset.x) &&
                     std::isfinite(offset.y);
  if (!sound) {
    if (!archive->Stream().Error()) archive->Stream().SetError(kErrBadFile);
    *this = ShadowSpec::None();
  }
}

void GraphicObjectRef::Serialize(ChunkArchive* archive, uint32_t version) {
  const int32_t k = Kind();
  ChunkScope* scope = archive->OpenChunk(TagForKind(k), version);
  int32_t kind = KindForTag(scope->Tag());
  if (gDepth >= kMaxDepth && kind != 0 && archive->IsReading()) {
    kind = 0;
    if (!archive->Stream().Error()) archive->Stream().SetError(kErrBadFile);
  }
  if (kind != k) MakeObject(kind);
  if (mObject) {
    ++gDepth;
    mObject->Serialize(archive, scope->Version());
    --gDepth;
  }
  archive->CloseChunk(scope);
}

void GraphicObject::Serialize(ChunkArchive* archive, uint32_t v) {
  const bool reading = archive->IsReading();
  if (v >= V("0003")) {
    ShapeChunk(archive, mFrameShape);
    if (mFrameShape.IsSet()) mFrameRect = mFrameShape.GetBounds();
  } else {
    mFrameRect.Serialize(archive);
    mFrameShape = ShapeRef(BezierPath::MakeRectangle(mFrameRect));
  }
  mFrameTransform.Serialize(archive);
  mCutoutRect.Serialize(archive);
  mCutoutTransform.Serialize(archive);
  if (v >= V("0002"))
    ShapeChunk(archive, mCutoutShape);
  else
    mCutoutShape.Serialize(archive, V("0001"));
  if (v >= V("0003")) archive->Int16(&mHasCutout);
  if (v < V("0003") && reading) mHasCutout = 1;
  archive->Int16(&mOpacity);
  archive->Int16(&mFeather);
  if (v >= V("0002")) archive->Int16(&mHasCutout);
  ChunkScope* shadow = archive->OpenChunk(V("SHDW"), V("0003"));
  if (shadow->IsChunk()) mShadow.Serialize(archive, shadow->Version());
  archive->CloseChunk(shadow);
}

void GroupObject::Serialize(ChunkArchive* archive, uint32_t v) {
  GraphicObject::Serialize(archive, v);
  const int32_t n = ChildCount();
  int32_t count = n;
  archive->Int32Alt(&count);
  // Each child record takes at least a chunk header and trailer.
  if (!archive->CountFits(count, 16)) count = 0;
  ListHandle fresh(new GraphicObjectList);
  for (int32_t i = 0; i < count; ++i) {
    GraphicObjectRef child;
    if (i < n) child = ChildAt(i);
    child.Serialize(archive, v);
    fresh.Append(GraphicObjectList::Value(child.Get()));
  }
  // The new list holds the reused children while the old one is dropped.
  mChildren.Reset(new GraphicObjectList);
  mChildren.AppendAll(fresh);
}
