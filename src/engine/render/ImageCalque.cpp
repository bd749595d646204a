/*
 * Turns a page grid into picture cells. Render prepares an ImagePass, derives fixed-point steps
 * from the transform, chooses a picture level, locks the source and any mask, and lets the pass
 * run. In the pass, NextCoverage stores the displacement of a point, which Position later uses to
 * find its place in the picture. The content owns its source and its picture. isAffine must follow
 * the current matrix, because Render and Position choose their arithmetic by it.
 */
#include "engine/render/ImageCalque.h"

#include <new>
#include <vector>

#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/PicturePass.h"
#include "engine/render/RenderGrid.h"
#include "foundation/ChunkStream.h"
#include "engine/render/FieldGrids.h"
#include "engine/render/FieldStage.h"

namespace {

bool Tiny(float v) { return v >= -0.00001f && v <= 0.00001f; }

// The image content's pass: coverage and displacement from the warp map, positions through the
// transform and the displacement matrix.
class ImagePass : public PicturePass {
 public:
  ImagePass(TImageCalque& c, RenderGrid& g, int32_t depth)
      : PicturePass(c, c.picture, g, depth), img(c) {}

 protected:
  void Allocate() override { shift.assign(size_t(c1 + 3) * size_t(r1 + 3), {0, 0}); }
  void BeginRow(int32_t, int32_t, float x, float y) override { img.source->BeginRow(grid.step, x, y); }
  // Follows BeginRow along the row. The first two sums are kept for Position, so a point must be
  // sampled before it is placed; the third is its coverage.
  int32_t NextCoverage(int32_t c, int32_t r) override {
    int32_t acc[3] = {0, 0, 0};
    img.source->SampleNext(acc);
    shift[Index(c, r)] = {int16_t(acc[0]), int16_t(acc[1])};
    return int16_t(acc[2]);
  }
  // In the affine case the position is a sum of whole steps, in 4096ths of a picture unit. With
  // originPic[0] 0, stepX[0] 8192, column 3, row 0 and no displacement, out[0] is 24576, or 6
  // units. The 64-bit sum is brought to 32 bits at the end.
  void Position(int32_t col, int32_t row, int32_t out[2]) override {
    const Displacement d = shift[Index(col, row)];
    if (img.isAffine) {
      const int32_t* m = img.dispMatrix;
      out[0] = Wrap32(int64_t(img.originPic[0]) + int64_t(row) * img.stepY[0] +
                      int64_t(col) * img.stepX[0] + int64_t(d.dx) * m[0] + int64_t(d.dy) * m[2]);
      out[1] = Wrap32(int64_t(img.originPic[1]) + int64_t(row) * img.stepY[1] +
                      int64_t(col) * img.stepX[1] + int64_t(d.dx) * m[1] + int64_t(d.dy) * m[3]);
      return;
    }
    // Steps are not constant under perspective, so the displaced page point is transformed in
    // full. displacementStep turns the displacement into page units, because here it is added
    // before the transform.
    PerspectivePoint p;
    PerspectiveMatrix::TransformPoint(
        p, img.current,
        PerspectivePoint{grid.x0 + col * grid.step + d.dx * img.displacementStep,
                         grid.y0 + row * grid.step + d.dy * img.displacementStep});
    out[0] = FixedFromDouble(double(p.x) * 4096.0);
    out[1] = FixedFromDouble(double(p.y) * 4096.0);
  }
  void ExactSource(int32_t i, int32_t j, int32_t s[16]) override { img.source->SampleBlockWeights(s, i, j); }
  PictureNode* MakeNode(int32_t, int32_t, const int32_t at[2], int16_t coverage) override {
    return new PictureNode(depth, 2, &img.sampler, at[0], at[1], coverage);
  }

 private:
  struct Displacement {
    int16_t dx, dy;
  };
  TImageCalque& img;
  std::vector<Displacement> shift;
};

}  // namespace

TImageCalque::TImageCalque() : TCalque(2) {}

// The source is cloned and the picture duplicated, so that each content can free its own.
TImageCalque::TImageCalque(const TImageCalque& o)
    : TCalque(o),
      current(o.current),
      displacementStep(o.displacementStep),
      displacementScale(o.displacementScale),
      isAffine(o.current.IsAffine() ? 1 : 0) {
  if (o.source) source = static_cast<TDisplacementStage*>(o.source->Clone());
  for (int i = 0; i < 4; ++i) dispMatrix[i] = o.dispMatrix[i];
  picture = DuplicatePicture(o.picture);
}

TImageCalque::~TImageCalque() {
  delete source;
  ClosePicture(picture);
}

TFieldStage* TImageCalque::GetSource() const { return source; }

// On success the content owns the stage; on a false answer the caller still owns it and the old
// source stays. A shape is locked while it is converted and deleted only once the warp map exists.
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
  // Setting the stage already held must not delete it.
  if (taken != source) delete source;
  source = taken;
  return true;
}

int32_t TImageCalque::CanTakeFrom(int32_t target, OperatorBase* other, int32_t which) const {
  if (other && target == 0 && (which == 1 || other->SourceKind() == 1)) return 0;
  return TCalque::CanTakeFrom(target, other, which);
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

// The bounds, edges included, are tested first to spare the lock and the sample. The coverage must
// then lie outside -2048..2047: 2048 and -2049 hit, 2047 and -2048 do not.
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

// The two saved states are kept apart: this one uses savedA and slot 1, SaveStateB uses savedB and
// slot 2.
void TImageCalque::SaveState() {
  savedA = current;
  SaveWithMask(source, 1);
}
void TImageCalque::RestoreState() {
  RestoreWithMask(source, 1);
  SetTransform(savedA);
}
void TImageCalque::SaveStateB() {
  savedB = current;
  SaveWithMask(source, 2);
}
void TImageCalque::RestoreStateB() {
  RestoreWithMask(source, 2);
  SetTransform(savedB);
}
void TImageCalque::CommitSourceTransform() {
  if (source) source->SaveToSpare(1);
}
// Starts from base and leaves it alone, so repeated calls do not add up: scaling by 2 and then by
// 3 gives 3 times base, not 6. ConcatTransform does add up.
void TImageCalque::SetTransformFromBase(const PerspectiveMatrix& m) {
  PerspectiveMatrix t = base;
  t *= m;
  SetTransform(t);
}
// Returns to the state kept by CommitSourceTransform first, for the same reason.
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

void TImageCalque::Render(RenderGrid& grid, int32_t step) {
  if (!source || !picture || !grid.Ok()) return;
  ImagePass pass(*this, grid, step);
  if (!pass.Prepare(*source)) return;
  sampler.picture = picture;
  source->BeginBlocks(grid.step, grid.x0, grid.y0);
  PerspectivePoint o, sx, sy;
  // In the affine case these steps are how far the picture position moves per grid step. With a
  // grid step of 4 and a scale of 0.5, stepX[0] is 2 * 4096 = 8192.
  PerspectiveMatrix::TransformPoint(sx, current, PerspectivePoint{grid.step, 0});
  PerspectiveMatrix::TransformPoint(sy, current, PerspectivePoint{0, grid.step});
  PerspectiveMatrix::TransformPoint(o, current, PerspectivePoint{grid.x0, grid.y0});
  stepX[0] = FixedFromDouble((double(sx.x) - current.x0) * 4096.0);
  stepX[1] = FixedFromDouble((double(sx.y) - current.y0) * 4096.0);
  stepY[0] = FixedFromDouble((double(sy.x) - current.x0) * 4096.0);
  stepY[1] = FixedFromDouble((double(sy.y) - current.y0) * 4096.0);
  originPic[0] = FixedFromDouble(double(o.x) * 4096.0);
  originPic[1] = FixedFromDouble(double(o.y) * 4096.0);
  if (isAffine)
    picture->ChooseLevel(stepX[0], stepX[1], stepY[0], stepY[1]);
  else
    picture->SetAutoLevel();
  // The mask is locked inside the source's lock and released first. If it cannot be locked nothing
  // is drawn, but the source is still unlocked.
  if (source->Lock()) {
    if (!masked || mask->Lock()) {
      pass.Run();
      if (masked) mask->Unlock();
    }
    source->Unlock();
  }
  masked = 0;
}

// Finds the factor that makes the perspective path of Position agree with dispMatrix. With
// dispMatrix[0] 8192 and x growing by 2 per page unit, the scale is 8192 / (2 * 4) = 1024 and the
// step 1, so a displacement of 1 moves one page unit. When dispMatrix[0] is 0 the y pair is used.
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
  s.BeginChunk(FourCharCode("Q003"), FourCharCode("0009"));
  if (WritePictureChunk(s, picture)) {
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

// Each early return leaves readOk false. The stream's own readers answer nonzero on failure, while
// the picture and mask readers answer false.
void TImageCalque::ReadChunk(ChunkStream& s, uint32_t version) {
  readOk = false;
  SetPicture(nullptr);
  delete source;
  source = nullptr;
  bool withPicture = false;
  if (!ReadPictureChunk(s, picture, withPicture)) return;
  if (withPicture) {
    if (current.Read(s, version < FourCharCode("0007"))) return;
    if (version < FourCharCode("0007")) current.px = current.py = 0;
    isAffine = current.IsAffine() ? 1 : 0;
    for (int32_t& v : dispMatrix) {
      uint32_t u = 0;
      if (s.ReadBE32(u)) return;
      v = int32_t(u);
    }
    displacementScale = 0;
    if (version >= FourCharCode("0007") && s.ReadFloat(displacementScale)) return;
    displacementStep = displacementScale / 1024;
    // The scale is missing before 0007 and may be stored as about 0; in both cases it is derived
    // here together with displacementStep.
    if (version < FourCharCode("0007") || Tiny(displacementScale)) RecomputeDisplacementScale();
  }
  uint8_t present = 0;
  if (s.Read(&present, 1)) return;
  if (present) {
    source = new (std::nothrow) TDisplacementStage();
    if (!source || !source->Read(s)) return;
  }
  if (version >= FourCharCode("0002") && version <= FourCharCode("0005")) {
    if (!ReadMaskPresence(s)) return;
  } else if (version >= FourCharCode("0006")) {
    if (!ReadMaskTagged(s)) return;
  }
  hardEdges = 0;
  flavour = 0;
  if (version >= FourCharCode("0003") && s.Read(&hardEdges, 1)) return;
  // These versions hold one more chunk here, which is stepped over so that flavour is read from
  // the right place. A 0004 chunk has no flavour byte and keeps 0.
  if (version >= FourCharCode("0004") && version <= FourCharCode("0008")) {
    ChunkInfo* obsolete = s.ReadChunkHeader();
    if (!obsolete) return;
    s.FreeChunkInfo(obsolete);
  }
  if (version >= FourCharCode("0005") && s.Read(&flavour, 1)) return;
  readOk = true;
}
