#include "engine/render/ImageCalque.h"

#include <new>

#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/render/MaskGrid.h"
#include "foundation/ChunkStream.h"
#include "tools/photo/FieldGrids.h"
#include "tools/photo/FieldStage.h"

namespace {

constexpr uint32_t kPictureChunk = GridKind("TARN");

void ClosePicture(TImagePicture* p) {
  if (!p) return;
  if (TImageFileService* service = TImageFileService::Global())
    service->ClosePicture(p);
  else
    delete p;
}

bool Tiny(float v) { return v >= -0.00001f && v <= 0.00001f; }

}  // namespace

TImageCalque::TImageCalque() : TCalque(2) {}

TImageCalque::TImageCalque(const TImageCalque& o)
    : TCalque(o),
      current(o.current),
      displacementStep(o.displacementStep),
      displacementScale(o.displacementScale),
      isAffine(o.current.IsAffine() ? 1 : 0) {
  if (o.source) source = static_cast<TDisplacementStage*>(o.source->Clone());
  for (int i = 0; i < 4; ++i) dispMatrix[i] = o.dispMatrix[i];
  if (o.picture) {
    TImageFileService* service = TImageFileService::Global();
    picture = service ? service->OpenPicture(*o.picture) : new (std::nothrow) TImagePicture(*o.picture);
  }
}

TImageCalque::~TImageCalque() {
  delete source;
  ClosePicture(picture);
}

TFieldStage* TImageCalque::GetSource() const { return source; }

bool TImageCalque::SetSource(TFieldStage* s) {
  if (!s) {
    delete source;
    source = nullptr;
    return true;
  }
  TDisplacementStage* taken = nullptr;
  if (s->Kind() == 2) {
    taken = static_cast<TDisplacementStage*>(s);
  } else if (s->Kind() == 1) {
    auto* shape = static_cast<TPyramidFilter*>(s);
    if (!shape->Lock()) return false;
    taken = TDisplacementStage::FromPyramidFilter(*shape);
    shape->Unlock();
    if (!taken) return false;
    delete shape;
  } else {
    return false;
  }
  if (taken != source) delete source;
  source = taken;
  return true;
}

void TImageCalque::SetPicture(TImagePicture* p) {
  if (p == picture) return;
  ClosePicture(picture);
  picture = p;
}

bool TImageCalque::SetTransform(const PerspectiveMatrix& m) {
  current = m;
  isAffine = current.IsAffine() ? 1 : 0;
  return true;
}

bool TImageCalque::SourceBounds(ContentBounds& out) {
  if (!source) return false;
  source->ComputeBounds(out.left, out.top, out.right, out.bottom);
  return true;
}

bool TImageCalque::HitTestContent(float x, float y) {
  ContentBounds b;
  if (!SourceBounds(b)) return false;
  if (x < b.left || x > b.right || y < b.top || y > b.bottom) return false;
  int32_t v[3] = {0, 0, 0};
  if (!source->Lock()) return false;
  source->SamplePoint(v, x, y);
  source->Unlock();
  return int16_t(v[2]) > 2047 || int16_t(v[2]) < -2048;
}

void TImageCalque::MarkForSave(bool flag) {
  if (source) source->MarkForSave(flag);
  TCalque::MarkForSave(flag);
}

void TImageCalque::SaveState() {
  savedA = current;
  if (source) source->SaveToSpare(1);
  if (mask) mask->SaveToSpare(1);
}
void TImageCalque::RestoreState() {
  if (source) source->RestoreFromSpare(1);
  if (mask) mask->RestoreFromSpare(1);
  SetTransform(savedA);
}
void TImageCalque::SaveStateB() {
  savedB = current;
  if (source) source->SaveToSpare(2);
  if (mask) mask->SaveToSpare(2);
}
void TImageCalque::RestoreStateB() {
  if (source) source->RestoreFromSpare(2);
  if (mask) mask->RestoreFromSpare(2);
  SetTransform(savedB);
}
void TImageCalque::CommitSourceTransform() {
  if (source) source->SaveToSpare(1);
}
void TImageCalque::SetTransformFromBase(const PerspectiveMatrix& m) {
  PerspectiveMatrix t = base;
  t *= m;
  SetTransform(t);
}
void TImageCalque::SetSourceTransformFromBase(const PerspectiveMatrix& m) {
  if (!source) return;
  source->RestoreFromSpare(1);
  source->TransformBy(m);
}
void TImageCalque::ConcatTransform(const PerspectiveMatrix& m) {
  current *= m;
  isAffine = current.IsAffine() ? 1 : 0;
}
void TImageCalque::ConcatSourceTransform(const PerspectiveMatrix& m) {
  if (source) source->TransformBy(m);
}

void TImageCalque::RecomputeDisplacementScale() {
  PerspectivePoint mapped;
  PerspectiveMatrix::TransformPoint(mapped, current, PerspectivePoint{1, 0});
  const float first = float(dispMatrix[0]);
  if (!Tiny(first))
    displacementScale = first / ((mapped.x - current.x0) * 4);
  else
    displacementScale = float(dispMatrix[1]) / ((mapped.y - current.y0) * 4);
  displacementStep = displacementScale / 1024;
}

void TImageCalque::WriteChunk(ChunkStream& s) {
  s.BeginChunk(GridKind("Q003"), GridKind("0009"));
  TImageFileService* service = TImageFileService::Global();
  if (picture && service) {
    service->WriteChunk(s, picture);
    current.Write(s);
    for (int32_t v : dispMatrix) s.WriteBE32(uint32_t(v));
    s.WriteFloat(displacementScale);
  }
  const uint8_t present = source ? 1 : 0;
  s.Write(&present, 1);
  if (source) source->Write(s);
  WriteMaskTagged(s);
  const uint8_t tail[2] = {hardEdges, flavour};
  s.Write(tail, 2);
  s.EndChunk();
}

void TImageCalque::ReadChunk(ChunkStream& s, uint32_t version) {
  readOk = false;
  SetPicture(nullptr);
  delete source;
  source = nullptr;
  // The picture's chunk comes first when there is a picture; a presence byte is never its tag.
  const uint32_t at = s.Tell();
  uint32_t tag = 0;
  const bool tagRead = !s.ReadBE32(tag);
  s.Seek(at);
  if (tagRead && tag == kPictureChunk) {
    TImageFileService* service = TImageFileService::Global();
    TImagePicture* p = nullptr;
    if (!service || !service->ReadChunk(s, p, nullptr, nullptr, nullptr) || !p) {
      ClosePicture(p);
      return;
    }
    picture = p;
    if (current.Read(s, version < GridKind("0007"))) return;
    if (version < GridKind("0007")) current.px = current.py = 0;
    isAffine = current.IsAffine() ? 1 : 0;
    for (int32_t& v : dispMatrix) {
      uint32_t u = 0;
      if (s.ReadBE32(u)) return;
      v = int32_t(u);
    }
    displacementScale = 0;
    if (version >= GridKind("0007") && s.ReadFloat(displacementScale)) return;
    displacementStep = displacementScale / 1024;
    if (version < GridKind("0007") || Tiny(displacementScale)) RecomputeDisplacementScale();
  }
  uint8_t present = 0;
  if (s.Read(&present, 1)) return;
  if (present) {
    source = new (std::nothrow) TDisplacementStage();
    if (!source || !source->Read(s)) return;
  }
  if (version >= GridKind("0002") && version <= GridKind("0005")) {
    if (!ReadMaskPresence(s)) return;
  } else if (version >= GridKind("0006")) {
    if (!ReadMaskTagged(s)) return;
  }
  hardEdges = 0;
  flavour = 0;
  if (version >= GridKind("0003") && s.Read(&hardEdges, 1)) return;
  if (version >= GridKind("0004") && version <= GridKind("0008")) {
    ChunkInfo* obsolete = s.ReadChunkHeader();
    if (!obsolete) return;
    s.FreeChunkInfo(obsolete);
  }
  if (version >= GridKind("0005") && s.Read(&flavour, 1)) return;
  readOk = true;
}
