/*
 * Keeps the mask that layer contents share: owning and copying it, switching its mode,
 * transforming it, testing points against it and storing it in chunks. It also makes contents from
 * a chunk tag or a kind index. A content owns its mask, so setting another deletes the old one and
 * copying a content clones the mask. The mask's spare 1 is the base that repeated transforms start
 * from, and it has to be saved before they are applied.
 */
#include "engine/render/Calque.h"

#include <new>

#include "engine/render/FillCalque.h"
#include "engine/render/ImageCalque.h"
#include "engine/render/ShapedPictureCalque.h"
#include "engine/render/ShapeStyleCalque.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/PixelKernels.h"
#include "foundation/ChunkStream.h"

namespace {

CalqueMaker gMakers[7] = {};

constexpr uint32_t Tag(const char (&c)[5]) { return FourCharCode(c); }

}  // namespace

// For target and which, 0 is the source and 1 the mask. The object is cloned, so both contents
// keep their own; a missing object clears the target. A clone that the setter refuses is deleted
// here, and the answer is still true.
bool OperatorBase::TakeFrom(int32_t target, OperatorBase* other, int32_t which) {
  if ((target != 0 && target != 1) || (which != 0 && which != 1) || !other) return false;
  TFieldStage* object = which == 0 ? other->GetSource() : other->GetMask();
  TFieldStage* clone = object ? object->Clone() : nullptr;
  if (target == 0) {
    if (!SetSource(clone)) delete clone;
    return true;
  }
  // Only a field of kind 1 may be cast to a mask. Any other clone is deleted and the target's mask
  // is cleared.
  TPyramidFilter* m = clone && clone->Kind() == 1 ? static_cast<TPyramidFilter*>(clone) : nullptr;
  if (clone && !m) delete clone;
  if (!SetMask(m)) delete m;
  if (Query32()) Query3();
  return true;
}

TCalque::TCalque(int32_t k) : kind(k) { EnsureEdgeTables(); }

TCalque::TCalque(int32_t k, TPyramidFilter* m, bool hard) : mask(m), hardEdges(hard), kind(k) {
  EnsureEdgeTables();
}

// The list links, flag bytes and inUse are not copied, so a clone starts outside any list.
TCalque::TCalque(const TCalque& o)
    : OperatorBase(o), hardEdges(o.hardEdges), kind(o.kind), opacity(o.opacity),
      biasedMask(o.biasedMask) {
  if (o.mask) mask = o.mask->CloneChain();
}

TCalque::~TCalque() { delete mask; }

bool TCalque::SetMask(TPyramidFilter* m) {
  // Setting the mask already held must not delete it.
  if (m != mask) delete mask;
  mask = m;
  return true;
}

// 0 is no mask or a disabled one, 1 an enabled mask, 2 an enabled and inverted mask.
int32_t TCalque::GetMaskMode() const {
  if (!mask || !mask->Enabled()) return 0;
  return mask->Inverted() ? 2 : 1;
}

bool TCalque::SetMaskMode(int32_t m) {
  if (m == GetMaskMode()) return true;
  if (!mask) return false;
  if (m == 0) {
    // Disabling leaves the inversion as it is; modes 1 and 2 put it right when the mask is enabled
    // again.
    mask->enabled = 0;
  } else if (m == 1) {
    mask->enabled = 1;
    if (mask->Inverted()) mask->ToggleInverted();
  } else if (m == 2) {
    mask->enabled = 1;
    if (!mask->Inverted()) mask->ToggleInverted();
  }
  return true;
}

bool TCalque::SetHardEdges(bool flag) {
  hardEdges = flag ? 1 : 0;
  return true;
}

// Source to source needs equal source kinds. Crossing between source and mask needs the source
// involved to be of kind 1, the kind TakeFrom accepts as a mask.
int32_t TCalque::CanTakeFrom(int32_t target, OperatorBase* other, int32_t which) const {
  if (!other) return 1;
  const int32_t allowed = other->Query32() ? 2 : 0;
  if (target == 0 && which == 0) return SourceKind() == other->SourceKind() ? allowed : 1;
  if (target == 0 && which == 1) return SourceKind() == 1 ? 0 : 1;
  if (target == 1 && which == 0) return other->SourceKind() == 1 ? allowed : 1;
  if (target == 1 && which == 1) return 0;
  return 1;
}

bool TCalque::Remove(int32_t which) {
  if (which == 0) return SetSource(nullptr), true;
  if (which == 1) return SetMask(nullptr), true;
  return false;
}

void TCalque::MarkForSave(bool flag) {
  if (mask) mask->MarkForSave(flag);
}

void TCalque::SaveWithMask(TFieldStage* field, int which) {
  if (field) field->SaveToSpare(which);
  if (mask) mask->SaveToSpare(which);
}

void TCalque::RestoreWithMask(TFieldStage* field, int which) {
  if (field) field->RestoreFromSpare(which);
  if (mask) mask->RestoreFromSpare(which);
}

void TCalque::CommitMaskTransform() {
  if (mask) mask->SaveToSpare(1);
}

// Starts again from spare 1 each time, so successive calls replace one another, while
// ConcatMaskTransform adds to the current state. SaveWithMask with spare 1 moves this base as
// well.
void TCalque::SetMaskTransformFromBase(const PerspectiveMatrix& m) {
  if (!mask) return;
  mask->RestoreFromSpare(1);
  mask->TransformBy(m);
}

void TCalque::ConcatMaskTransform(const PerspectiveMatrix& m) {
  if (mask) mask->TransformBy(m);
}

int16_t TCalque::GetBounds(ContentBounds& out) {
  ContentBounds source;
  if (!SourceBounds(source)) return -1;
  switch (GetMaskMode()) {
    case 0:
    // An inverted mask covers what lies outside its shape, so its own bounds say nothing about the
    // content's extent.
    case 2:
      out = source;
      return 0;
    case 1:
      mask->ComputeBounds(out.left, out.top, out.right, out.bottom);
      return 0;
    default:
      return -1;
  }
}

bool TCalque::HitTest(float x, float y) {
  if (!mask) return HitTestContent(x, y);
  ContentBounds b;
  mask->ComputeBounds(b.left, b.top, b.right, b.bottom);
  if (x < b.left || x > b.right || y < b.top || y > b.bottom) return false;
  int32_t v = 0;
  mask->Lock();
  mask->ValueAt(v, x, y);
  mask->Unlock();
  // Full cover is 4096 and half is 2048. Exactly 2048 counts as a hit, exactly -2048 does not.
  return int16_t(v) >= 2048 || int16_t(v) < -2048;
}

bool TCalque::WriteMaskTagged(ChunkStream& s) {
  // The stream calls answer true on failure, the mask's Write and Read true on success, hence the
  // mixed negations.
  bool bad = s.WriteBE32(mask ? Tag("MCK2") : 0);
  if (mask) bad |= !mask->Write(s);
  return !bad;
}

bool TCalque::ReadMaskTagged(ChunkStream& s) {
  uint32_t tag = 0;
  if (s.ReadBE32(tag)) return false;
  if (!tag) return true;
  TPyramidFilter* m = CreateMaskByCode(tag);
  if (!m) {
    // Only "MCK2" has a mask class: the unknown object's own chunk is skipped whole and the
    // content goes on without a mask.
    ChunkInfo* unknown = s.ReadChunkHeader();
    if (!unknown) return false;
    s.FreeChunkInfo(unknown);
    return true;
  }
  const bool ok = m->Read(s);
  // The mask is handed over even after a failed read, so that the content frees it.
  SetMask(m);
  return ok;
}

bool TCalque::ReadMaskPresence(ChunkStream& s) {
  uint8_t present = 0;
  if (s.Read(&present, 1)) return false;
  if (!present) return true;
  auto* m = new (std::nothrow) TPyramidFilter();
  if (!m) return false;
  const bool ok = m->Read(s);
  SetMask(m);
  return ok;
}

// Indexes 0, 1, 2 and 6 are built in and never consult this table; a maker takes effect for 3, 4
// and 5.
void RegisterCalqueMaker(int32_t index, CalqueMaker maker) {
  if (index >= 0 && index < 7) gMakers[index] = maker;
}

OperatorBase* CreateCalqueByIndex(int32_t index) {
  if (index < 0 || index > 6) return nullptr;
  if (index == 0) return new (std::nothrow) TFillCalque();
  if (index == 1) return new (std::nothrow) TShapedPictureCalque();
  if (index == 2) return new (std::nothrow) TImageCalque();
  if (index == 6) return new (std::nothrow) TShapeStyleCalque();
  return gMakers[index] ? gMakers[index]() : nullptr;
}

OperatorBase* CreateCalque(const ChunkInfo& header) {
  const uint32_t tag = header.tag;
  // Not one of the numbered tags, so it is tested ahead of their range check. It takes index 4,
  // which is why "Q006" maps to 5 and "Q005" to nothing.
  if (tag == Tag("Q05b")) return CreateCalqueByIndex(4);
  if (tag < Tag("Q001") || tag > Tag("Q007")) return nullptr;
  switch (tag) {
    case Tag("Q001"): return CreateCalqueByIndex(0);
    case Tag("Q002"): return CreateCalqueByIndex(1);
    case Tag("Q003"): return CreateCalqueByIndex(2);
    case Tag("Q004"): return CreateCalqueByIndex(3);
    case Tag("Q006"): return CreateCalqueByIndex(5);
    case Tag("Q007"): return CreateCalqueByIndex(6);
    default: return nullptr;
  }
}
