#include "engine/render/ImageCalque.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/PixelKernels.h"
#include "engine/render/RenderGrid.h"
#include "engine/render/ShapeContent.h"
#include "foundation/ChunkStream.h"
#include "tools/photo/FieldGrids.h"
#include "tools/photo/GridCodecs.h"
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

// Truncated toward zero and saturated (NaN gives 0).
int32_t Fixed(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// 32-bit wrap-around of a sum of 20.12 terms.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

struct WarpSample {
  int16_t dx = 0, dy = 0, coverage = 0;
};

// One render of the image content: warp samples at the grid points, then one picture node per
// touched point.
class ImagePass {
 public:
  ImagePass(TImageCalque& content, RenderGrid& g, int32_t depth, int32_t c1, int32_t r1)
      : img(content), grid(g), depth(depth), c1(c1), r1(r1), w(c1 + 3),
        samples(size_t(c1 + 3) * size_t(r1 + 3)),
        alpha(content.picture->UsesAlpha()) {}

  // Entry (c, r) of the buffer; columns and rows -1 .. c1 + 1 and -1 .. r1 + 1.
  WarpSample& S(int32_t c, int32_t r) { return samples[size_t(r + 1) * w + size_t(c + 1)]; }
  int32_t Cov(int32_t c, int32_t r) { return S(std::min(c, c1 + 1), std::min(r, r1 + 1)).coverage; }

  // Picture position (20.12) of a grid point displaced by (dx, dy).
  void Position(int32_t col, int32_t row, int32_t dx, int32_t dy, int32_t out[2]) const {
    if (img.isAffine) {
      const int32_t* m = img.dispMatrix;
      out[0] = Wrap(int64_t(img.originPic[0]) + int64_t(row) * img.stepY[0] +
                    int64_t(col) * img.stepX[0] + int64_t(dx) * m[0] + int64_t(dy) * m[2]);
      out[1] = Wrap(int64_t(img.originPic[1]) + int64_t(row) * img.stepY[1] +
                    int64_t(col) * img.stepX[1] + int64_t(dx) * m[1] + int64_t(dy) * m[3]);
      return;
    }
    PerspectivePoint p;
    PerspectiveMatrix::TransformPoint(
        p, img.current,
        PerspectivePoint{grid.x0 + col * grid.step + dx * img.displacementStep,
                         grid.y0 + row * grid.step + dy * img.displacementStep});
    out[0] = Fixed(double(p.x) * 4096.0);
    out[1] = Fixed(double(p.y) * 4096.0);
  }
  void PositionOf(int32_t col, int32_t row, int32_t out[2]) {
    const WarpSample& s = S(std::min(col, c1 + 1), std::min(row, r1 + 1));
    Position(col, row, s.dx, s.dy, out);
  }

  void SampleRange(int32_t cFrom, int32_t cTo, int32_t rFrom, int32_t rTo, bool withMask) {
    TPyramidFilter* mask = img.mask;
    for (int32_t r = rFrom; r <= rTo; ++r) {
      const float x = grid.x0 + cFrom * grid.step, y = grid.y0 + r * grid.step;
      img.source->BeginRow(grid.step, x, y);
      if (withMask) mask->ForEachStageA(grid.step, x, y);
      for (int32_t c = cFrom; c <= cTo; ++c) {
        int32_t acc[3] = {0, 0, 0};
        img.source->SampleNext(acc);
        int32_t cov = int16_t(acc[2]);
        if (alpha) {
          int32_t at[2];
          Position(c, r, int16_t(acc[0]), int16_t(acc[1]), at);
          if (!PictureRawReads()) at[0] -= 2048, at[1] -= 2048;
          uint8_t px[4] = {0, 0, 0, 0};
          img.picture->ReadPixel(at[0], at[1], px);
          cov = px[0] * cov / 255;
        }
        if (withMask) {
          int32_t m = 0;
          mask->NextValue(m);
          if (img.hardEdges) m = EdgeThreshold(m);
          if (img.biasedMask) m = (m >> 1) + 2048;
          cov = (((cov * m) >> 12) * img.opacity) >> 12;
        } else {
          if (img.hardEdges) cov = EdgeThreshold(cov);
          cov = (cov * img.opacity) >> 12;
        }
        S(c, r) = WarpSample{int16_t(acc[0]), int16_t(acc[1]), Saturate16(cov)};
      }
    }
  }

  bool ExactCellCoverage(int32_t i, int32_t j, int16_t out[16]) {
    if (i >= grid.lastCol || j >= grid.lastRow) return false;
    const int32_t A = Cov(i, j), B = Cov(i + 1, j), C = Cov(i, j + 1), D = Cov(i + 1, j + 1);
    const int32_t p = j * grid.cols + i;
    if (!img.forceExact) {
      int32_t e2c, e2r;
      FarCorner(grid, i, j, e2c, e2r);
      bool smooth;
      const bool filled = SmoothCell(grid, i, j, A, B, C, D, Cov(e2c, e2r), out, smooth);
      if (smooth) return filled;
    }
    int32_t s[16] = {};
    img.source->SampleBlockWeights(s, i, j);
    if (alpha) {
      int32_t at[8];
      PositionOf(i, j, at);
      PositionOf(i + 1, j, at + 2);
      PositionOf(i, j + 1, at + 4);
      PositionOf(i + 1, j + 1, at + 6);
      uint8_t& raw = PictureRawReads();
      const uint8_t wasRaw = raw;
      if (!wasRaw)
        for (int32_t& v : at) v -= 2048;
      raw = 1;
      uint8_t px[64] = {};
      img.picture->ReadPixels16(at, px);
      raw = wasRaw;
      for (int k = 0; k < 16; ++k) s[k] = px[4 * k] * s[k] / 255;
    }
    LimitExactCoverage(s, img.masked ? img.mask : nullptr, i, j, img.hardEdges, img.biasedMask);
    for (int k = 0; k < 16; ++k) out[k] = Saturate16((s[k] * img.opacity) >> 12);
    grid.InterpolateCell(p);
    return true;
  }

  void Nodes() {
    const bool exactFlag = img.masked && img.mask->Exact();
    for (int32_t j = 0; j <= r1; ++j) {
      for (int32_t i = 0; i <= c1; ++i) {
        const int32_t A = Cov(i, j), B = Cov(i + 1, j), C = Cov(i, j + 1), D = Cov(i + 1, j + 1);
        const int32_t E = Cov(i - 1, j - 1);
        if (!exactFlag && !A && !B && !C && !D && !E && !Cov(i - 1, j) && !Cov(i, j - 1) &&
            !Cov(i + 1, j - 1) && !Cov(i - 1, j + 1))
          continue;
        const int32_t p = j * grid.cols + i;
        if (!grid.EnsureList(p)) return;
        int32_t at[2];
        PositionOf(i, j, at);
        img.forceExact = exactFlag;
        if (!exactFlag && (img.hardEdges || img.masked || alpha)) img.forceExact = !(A && B && C && D);
        const uint16_t andV = uint16_t(A & B & C & D & E), orV = uint16_t(A | B | C | D | E);
        const bool uniform = !img.forceExact && !grid.IsRefined(p) && !((andV ^ orV) & 0xFE00);
        auto* node = new PictureNode(depth, 2, &img.sampler, at[0], at[1], int16_t(A));
        int16_t values[16];
        if (node && !uniform && ExactCellCoverage(i, j, values)) {
          int32_t r[2], b[2], br[2];
          PositionOf(i + 1, j, r);
          PositionOf(i, j + 1, b);
          PositionOf(i + 1, j + 1, br);
          node->perPixel = ArenaCopy16(values);
          if (!node->perPixel || !node->SetCorners(r, b, br)) {
            grid.MarkFailed();
            node->perPixel = nullptr;
          }
        }
        grid.Append(p, node);
      }
    }
    img.forceExact = 0;
  }

 private:
  TImageCalque& img;
  RenderGrid& grid;
  int32_t depth, c1, r1, w;
  std::vector<WarpSample> samples;
  bool alpha;
};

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

void TImageCalque::Render(RenderGrid& grid, int32_t step) {
  if (!source || !picture || !grid.Ok()) return;
  // The range starts at column and row 0 and ends one step beyond the source's extent.
  const GridRange r = StageRange(*source, grid, false);
  if (r.Empty()) return;
  int32_t c1 = std::min(r.c1, grid.cols - 1), r1 = std::min(r.r1, grid.rows - 1);
  if (c1 < 0 || r1 < 0) return;
  sampler.picture = picture;
  source->BeginBlocks(grid.step, grid.x0, grid.y0);
  const int32_t mode = GetMaskMode();
  int32_t mc = -1, mr = -1;
  masked = 0;
  if (mode != 0) {
    const GridRange m = StageRange(*mask, grid, false);
    if (!m.Empty()) {
      mc = std::min(m.c1, grid.cols - 1);
      mr = std::min(m.r1, grid.rows - 1);
    }
    const bool overlaps = mc >= 0 && mr >= 0;
    if (mode == 1) {
      if (!overlaps && !biasedMask) return;
      masked = 1;
      if (!biasedMask) c1 = std::min(c1, mc), r1 = std::min(r1, mr);
    } else if (overlaps) {
      masked = 1;
      mc = std::min(mc, c1);
      mr = std::min(mr, r1);
    }
    if (masked) mask->ForEachStageB(grid.step, grid.x0, grid.y0);
  }

  PerspectivePoint o, sx, sy;
  PerspectiveMatrix::TransformPoint(sx, current, PerspectivePoint{grid.step, 0});
  PerspectiveMatrix::TransformPoint(sy, current, PerspectivePoint{0, grid.step});
  PerspectiveMatrix::TransformPoint(o, current, PerspectivePoint{grid.x0, grid.y0});
  stepX[0] = Fixed((double(sx.x) - current.x0) * 4096.0);
  stepX[1] = Fixed((double(sx.y) - current.y0) * 4096.0);
  stepY[0] = Fixed((double(sy.x) - current.x0) * 4096.0);
  stepY[1] = Fixed((double(sy.y) - current.y0) * 4096.0);
  originPic[0] = Fixed(double(o.x) * 4096.0);
  originPic[1] = Fixed(double(o.y) * 4096.0);
  if (isAffine)
    picture->ChooseLevel(stepX[0], stepX[1], stepY[0], stepY[1]);
  else
    picture->SetAutoLevel();

  if (!source->Lock()) {
    masked = 0;
    return;
  }
  if (masked && !mask->Lock()) {
    source->Unlock();
    masked = 0;
    return;
  }
  ImagePass pass(*this, grid, step, c1, r1);
  if (!masked) {
    pass.SampleRange(0, c1, 0, r1, false);
  } else if (mode == 1) {
    pass.SampleRange(0, c1, 0, r1, true);
  } else {
    pass.SampleRange(0, mc, 0, mr, true);
    if (mc < c1) pass.SampleRange(mc + 1, c1, 0, mr, false);
    if (mr < r1) pass.SampleRange(0, c1, mr + 1, r1, false);
  }
  pass.Nodes();
  if (masked) mask->Unlock();
  source->Unlock();
  masked = 0;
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
