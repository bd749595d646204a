/*
 * Draws a picture through a projective matrix inside a coverage shape, and edits, saves and
 * restores the state this needs. Render turns the matrix into fixed-point steps of 1/4096, and
 * ShapedPass then supplies coverage, picture positions and nodes for the grid points. Dabs form a
 * linked chain, newest at the head, that shifts page points before the matrix is applied. A tint
 * grid without a mask switches the dabs off for that render. isAffine caches a property of
 * current, so code that changes current has to refresh it.
 */
#include "engine/render/ShapedPictureCalque.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/images/Picture.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/PicturePass.h"
#include "engine/render/RenderGrid.h"
#include "foundation/ChunkStream.h"

namespace {

// The dab's Gaussian stamp: 51 x 51 values, 4096 x exp(-(di^2 + dj^2) / 64) within 15 of the
// centre (25, 25), 0 beyond.
const int16_t (&Stamp())[51][51] {
  // Static storage starts at zero, so the samples more than 15 steps from the centre are never
  // written.
  static int16_t stamp[51][51];
  static bool built = false;
  if (!built) {
    for (int dj = 0; dj < 16; ++dj)
      for (int di = 0; di < 16; ++di) {
        // One quadrant is computed and mirrored into the other three. The centre gets 4096; di =
        // 8, dj = 0 gives 4096 / e, truncated to 1506.
        const auto v = int16_t(4096.0 * std::exp(-double(di * di + dj * dj) / 64.0));
        stamp[25 + dj][25 + di] = stamp[25 + dj][25 - di] = v;
        stamp[25 - dj][25 + di] = stamp[25 - dj][25 - di] = v;
      }
    built = true;
  }
  return stamp;
}

// The stamp as a 6 x 6 cell grid: cell (c, r) takes the 11 x 11 stamp samples from (8c, 8r), so
// that local (3, 3) is the stamp's centre.
TCellGrid* StampGrid() {
  auto* grid = new (std::nothrow) TCellGrid(6, 6);
  if (!grid) return nullptr;
  const auto& stamp = Stamp();
  int16_t samples[121];
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) {
      // Cells start 8 samples apart but take 11, so neighbours overlap by 3. The last cell ends at
      // 8 * 5 + 10 = 50, exactly the stamp's last row and column.
      for (int l = 0; l < 11; ++l)
        for (int k = 0; k < 11; ++k) samples[l * 11 + k] = stamp[8 * r + l][8 * c + k];
      grid->CreateCell(c, r, 4, samples, nullptr);
    }
  return grid;
}

// With first set, the old contents of into are not read, so PopAllDabs may be handed bounds that
// were never filled.
void Union(ContentBounds& into, const ContentBounds& b, bool first) {
  if (first) {
    into = b;
    return;
  }
  into.left = std::min(into.left, b.left);
  into.top = std::min(into.top, b.top);
  into.right = std::max(into.right, b.right);
  into.bottom = std::max(into.bottom, b.bottom);
}

// The picture with the tint colour taken off partly covered pixels: weight d = c (4096 - c) / 4096.
class TintedPictureNode : public PictureNode {
 public:
  TintedPictureNode(int32_t depth, PictureCellSource* source, int32_t x, int32_t y, int16_t coverage,
                    const int32_t tintValues[3])
      : PictureNode(depth, 1, source, x, y, coverage) {
    for (int k = 0; k < 3; ++k) tint[k] = tintValues[k];
  }
  bool CompositeUniform(CellAccumulator& cell) override {
    const int32_t c = uniform;
    // Close to no or full coverage the tint weight is almost nothing, so the plain picture path is
    // used.
    if (c < 11 || c > 4085) return PictureNode::CompositeUniform(cell);
    const int32_t d = ((4096 - c) * c) >> 12;
    Pixel4 term;
    for (int k = 0; k < 3; ++k) term.lane[k + 1] = int16_t(-((tint[k] * d) >> 12));
    return cell.BlendTintedPicture(4096 - c + d, term, source, x, y, c, depth, corners);
  }
  void BlendPixel(Pixel4& px, const uint8_t argb[4], int32_t c) const override {
    // The weights of picture, page and tint add up to 4096: at c = 2048, d is 1024, so the picture
    // gets 2048, the page 3072 and the tint -1024. CompositeUniform uses the same split.
    const int32_t d = (c * (4096 - c)) >> 12, e = d - c + 4096;
    // Lane 0 and argb[0] take no part. The factor 16 lifts a byte to the 12-bit scale of the
    // lanes, 255 becoming 4080.
    for (int k = 1; k < 4; ++k)
      px.lane[k] = int16_t((argb[k] * c * 16 + px.lane[k] * e - tint[k - 1] * d) >> 12);
  }
  int32_t tint[3];
};

// Supplies PicturePass with this calque's data. Position works from the steps and origin stored in
// the calque, so Render must fill them before Run.
class ShapedPass : public PicturePass {
 public:
  ShapedPass(TShapedPictureCalque& c, RenderGrid& g, int32_t depth)
      : PicturePass(c, c.picture, g, depth), pic(c) {}

  // Tinted nodes at the shape's own positions; dabs are not applied then.
  bool tinted = false;

 protected:
  void Allocate() override {
    if (tinted) shapeAt.assign(size_t(c1 + 3) * size_t(r1 + 3), {0, 0});
  }
  void BeginRow(int32_t, int32_t, float x, float y) override { pic.shape->ForEachStageA(grid.step, x, y); }
  int32_t NextCoverage(int32_t c, int32_t r) override {
    // The shape position is noted together with the coverage, before NextValue is called, so that
    // MakeNode can look up the tint for the same grid point.
    if (tinted) {
      int32_t gx = 0, gy = 0;
      pic.shape->CurrentPosition(gx, gy);
      shapeAt[Index(c, r)] = {gx, gy};
    }
    int32_t v = 0;
    pic.shape->NextValue(v);
    return v;
  }
  void Position(int32_t col, int32_t row, int32_t out[2]) override {
    // A displaced point no longer lies on the regular grid, so it goes through the full matrix.
    // When Displace returns false the stepped calculation below is used instead.
    if (!tinted && pic.dabs) {
      float x = grid.x0 + col * grid.step, y = grid.y0 + row * grid.step;
      if (pic.dabs->Displace(x, y)) {
        PerspectivePoint p;
        PerspectiveMatrix::TransformPoint(p, pic.current, PerspectivePoint{x, y});
        out[0] = FixedFromDouble(double(p.x) * 4096.0);
        out[1] = FixedFromDouble(double(p.y) * 4096.0);
        return;
      }
    }
    // Each position is worked out from the origin, not from its neighbour, so points can be asked
    // for in any order. The sum is formed in 64 bits and then wrapped to 32.
    const int32_t nx = Wrap32(int64_t(pic.originNum[0]) + int64_t(col) * pic.colStep[0] +
                              int64_t(row) * pic.rowStep[0]);
    const int32_t ny = Wrap32(int64_t(pic.originNum[1]) + int64_t(col) * pic.colStep[1] +
                              int64_t(row) * pic.rowStep[1]);
    if (pic.isAffine) {
      out[0] = nx, out[1] = ny;
      return;
    }
    // Numerator and denominator are each linear in col and row; only their quotient is not. The
    // numerators already carry the factor 4096 and den does not, so nx = 8192 with den = 2 gives
    // 4096, one picture unit.
    const double den = double(pic.denomOrigin) + col * double(pic.denomCol) + row * double(pic.denomRow);
    out[0] = FixedFromDouble(nx / den);
    out[1] = FixedFromDouble(ny / den);
  }
  void ExactSource(int32_t i, int32_t j, int32_t s[16]) override { pic.shape->Block4x4(s, i, j); }
  PictureNode* MakeNode(int32_t i, int32_t j, const int32_t at[2], int16_t coverage) override {
    if (!tinted) return new PictureRenderNode(depth, 1, &pic.sampler, at[0], at[1], coverage);
    const ShapePoint& sp = shapeAt[Index(i, j)];
    int32_t tint[3];
    // The tint is sampled once, at the node's own grid point, and stays constant over the node.
    // Render sets tinted only when tintGrid exists, so no null test is needed.
    pic.tintGrid->Sample(sp.x, sp.y, tint);
    return new TintedPictureNode(depth, &pic.sampler, at[0], at[1], coverage, tint);
  }

 private:
  struct ShapePoint {
    int32_t x, y;
  };
  TShapedPictureCalque& pic;
  std::vector<ShapePoint> shapeAt;
};

}  // namespace

void TintGrid::Sample(int32_t x, int32_t y, int32_t out[3]) const {
  out[0] = out[1] = out[2] = 0;
  if (x < 0 || y < 0 || (x >> 11) >= width || (y >> 11) >= height) return;
  const int32_t i = x >> 11, j = y >> 11, fx = x & 2047, fy = y & 2047;
  const int32_t i1 = std::min(i + 1, width - 1), j1 = std::min(j + 1, height - 1);
  // The four weights add up to about 2^18, and the final shift by 14 leaves a factor of 16 from
  // bytes to 12 bits. With fx = 1024, fy = 0 and pixels 100 and 200, both weights are 131072 and
  // the result is 2400, which is 150 * 16.
  const int32_t w00 = ((2048 - fy) * (2048 - fx)) >> 4, w11 = (fy * fx) >> 4;
  const int32_t w01 = ((2048 - fx) * fy) >> 4, w10 = (fx * (2048 - fy)) >> 4;
  const auto p = [&](int32_t col, int32_t row, int k) {
    return int32_t(pixels[(size_t(row) * size_t(width) + size_t(col)) * 4 + size_t(k)]);
  };
  for (int k = 0; k < 3; ++k)
    out[k] = (w00 * p(i, j, k) + w11 * p(i1, j1, k) + w01 * p(i, j1, k) + w10 * p(i1, j, k)) >> 14;
}

TShapedPictureCalque::TShapedPictureCalque() : TShapeContent(1) {}

// The picture is duplicated because each calque closes its own, while the tint grid is only
// shared. The committed base and the saved matrices are not taken over.
TShapedPictureCalque::TShapedPictureCalque(const TShapedPictureCalque& o)
    : TShapeContent(o), tintGrid(o.tintGrid), current(o.current), isAffine(o.current.IsAffine() ? 1 : 0) {
  if (o.dabs) dabs = o.dabs->CloneChain();
  picture = DuplicatePicture(o.picture);
}

TShapedPictureCalque::~TShapedPictureCalque() {
  delete dabs;
  ClosePicture(picture);
}

void TShapedPictureCalque::SetPicture(TImagePicture* p) {
  // Setting the picture already held must do nothing, or it would be closed and then kept.
  if (p == picture) return;
  ClosePicture(picture);
  picture = p;
}

bool TShapedPictureCalque::SetTransform(const PerspectiveMatrix& m) {
  current = m;
  isAffine = current.IsAffine() ? 1 : 0;
  return true;
}

void TShapedPictureCalque::MarkForSave(bool flag) {
  if (shape) shape->MarkForSave(flag);
  if (dabs) dabs->MarkForSave(flag);
  TCalque::MarkForSave(flag);
}

// The A and B states are independent: each has its own matrix, and the dabs use spare slot 1 for A
// and 2 for B.
void TShapedPictureCalque::SaveState() {
  savedA = current;
  TShapeContent::SaveState();
  if (dabs) dabs->SaveToSpare(1);
}
void TShapedPictureCalque::RestoreState() {
  TShapeContent::RestoreState();
  if (dabs) dabs->RestoreFromSpare(1);
  // Going through SetTransform also brings isAffine up to date with the restored matrix.
  SetTransform(savedA);
}
void TShapedPictureCalque::SaveStateB() {
  savedB = current;
  TShapeContent::SaveStateB();
  if (dabs) dabs->SaveToSpare(2);
}
void TShapedPictureCalque::RestoreStateB() {
  TShapeContent::RestoreStateB();
  if (dabs) dabs->RestoreFromSpare(2);
  SetTransform(savedB);
}

// Starts from the committed base, so repeated calls replace one another, whereas ConcatTransform
// accumulates on current.
void TShapedPictureCalque::SetTransformFromBase(const PerspectiveMatrix& m) {
  PerspectiveMatrix t = base;
  t *= m;
  SetTransform(t);
}

void TShapedPictureCalque::ConcatTransform(const PerspectiveMatrix& m) {
  current *= m;
  isAffine = current.IsAffine() ? 1 : 0;
}

void TShapedPictureCalque::ConcatSourceTransform(const PerspectiveMatrix& m) {
  TShapeContent::ConcatSourceTransform(m);
  // Dabs are placed in page coordinates, so they have to follow the shape when it is transformed.
  if (dabs) dabs->TransformBy(m);
}

bool TShapedPictureCalque::AddDab(float x1, float y1, float x2, float y2, int16_t strength,
                                  ContentBounds& bounds) {
  const float ux = 2 * (x2 - x1), uy = 2 * (y2 - y1);
  // A dab without length has no axis to push along (and no inverse).
  if (ux == 0 && uy == 0) return false;
  // One stamp cell is twice the stroke's length along the stroke and m times that across it.
  // Strength 0 gives m = 0.0625, and 1920 gives m = 1, a square cell.
  const float m = (strength + 128) / 2048.0f;
  const float vx = -m * uy, vy = m * ux;
  // The offset puts the stamp's centre, local (3, 3), on the stroke's end. A stroke from (0, 0) to
  // (10, 0) with strength 0 has u = (20, 0) and v = (0, 1.25), so local (0, 0) lands on (-50,
  // -3.75).
  PerspectiveMatrix toPage(ux, uy, vx, vy, x2 - 3 * ux - 3 * vx, y2 - 3 * uy - 3 * vy, 0, 0);
  PerspectiveMatrix toStamp = toPage;
  toStamp.Inverse();
  TPyramidFilter* stage = nullptr;
  TPyramidFilter* first = dabs;
  while (first && first->next) first = first->next;
  // All dabs use the same stamp and differ only in their matrix, so a new one shares the grid of
  // the oldest dab instead of building another.
  if (first && first->GridId()) {
    stage = new (std::nothrow) TPyramidFilter(first->GridId());
    if (stage) stage->matrix = new (std::nothrow) PerspectiveMatrix(toStamp);
  } else {
    TCellGrid* grid = StampGrid();
    if (!grid) return false;
    stage = new (std::nothrow) TPyramidFilter(grid, toStamp);
    // If the stage could not be allocated, nothing has taken over the grid and it must be freed
    // here.
    if (!stage) delete grid;
  }
  // One test covers a failed stage, matrix or grid index. Neither the chain nor bounds has been
  // changed at this point.
  if (!stage || !stage->matrix || !stage->GridId()) {
    delete stage;
    return false;
  }
  stage->ComputeBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
  stage->next = dabs;
  dabs = stage;
  return true;
}

bool TShapedPictureCalque::PopDab(ContentBounds& bounds) {
  if (!dabs) return false;
  TPyramidFilter* stage = dabs;
  dabs = stage->next;
  // Unlinking comes before the bounds and the delete, so neither can reach the dabs that remain.
  stage->next = nullptr;
  stage->ComputeBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
  delete stage;
  return true;
}

bool TShapedPictureCalque::PopAllDabs(ContentBounds& bounds) {
  bool any = false;
  ContentBounds one;
  while (PopDab(one)) {
    Union(bounds, one, !any);
    any = true;
  }
  return any;
}

void TShapedPictureCalque::Render(RenderGrid& grid, int32_t step) {
  if (!shape || !picture || !grid.Ok()) return;
  ShapedPass pass(*this, grid, step);
  if (!pass.Prepare(*shape)) return;
  // The tint grid is used only while the mask is not.
  const bool tinted = tintGrid && !masked;
  pass.tinted = tinted;
  sampler.picture = picture;
  shape->ForEachStageB(grid.step, grid.x0, grid.y0);

  const float s = grid.step, gx = grid.x0, gy = grid.y0;
  const PerspectiveMatrix& m = current;
  // A step is the picture distance between neighbouring grid points: m.a = 0.5 with a grid step of
  // 8 gives 16384, or 4 picture units.
  colStep[0] = FixedFromDouble(double(m.a) * s * 4096.0);
  colStep[1] = FixedFromDouble(double(m.b) * s * 4096.0);
  rowStep[0] = FixedFromDouble(double(m.c) * s * 4096.0);
  rowStep[1] = FixedFromDouble(double(m.d) * s * 4096.0);
  originNum[0] = FixedFromDouble((double(gx) * m.a + double(gy) * m.c + m.x0) * 4096.0);
  originNum[1] = FixedFromDouble((double(gx) * m.b + double(gy) * m.d + m.y0) * 4096.0);
  denomCol = m.px * s;
  denomRow = m.py * s;
  denomOrigin = m.px * gx + m.py * gy + 1;
  // An affine map has one scale over the whole page, so a single level can be chosen from the
  // steps. Under perspective the scale varies from place to place.
  if (isAffine)
    picture->ChooseLevel(colStep[0], colStep[1], rowStep[0], rowStep[1]);
  else
    picture->SetAutoLevel();

  bool dabsLocked = false;
  if (dabs && !tinted) {
    dabs->PrepareDisplace();
    dabsLocked = dabs->Lock();
    if (!dabsLocked) dabs->Unlock();
  }
  // The mask is locked inside the shape's lock and released first. If either lock fails nothing is
  // drawn, but the dabs are still unlocked below.
  if (shape->LockAsSource()) {
    if (!masked || mask->Lock()) {
      pass.Run();
      if (masked) mask->Unlock();
    }
    shape->Unlock();
  }
  if (dabsLocked) dabs->Unlock();
  // The mask flag serves one render and is dropped here even when a lock failed, so it must be set
  // again for the next.
  masked = 0;
}

void TShapedPictureCalque::WriteChunk(ChunkStream& s) {
  s.BeginChunk(ChunkTag("Q002"), ChunkTag("0008"));
  // The matrix is stored only along with a picture, and ReadChunk relies on the same condition and
  // field order.
  if (WritePictureChunk(s, picture)) current.Write(s);
  const uint8_t shapePresent = shape ? 1 : 0;
  s.Write(&shapePresent, 1);
  if (shape) shape->Write(s);
  WriteMaskTagged(s);
  const uint8_t tintPresent = tintGrid ? 1 : 0;
  s.Write(&tintPresent, 1);
  if (tintGrid) {
    s.WriteBE32(uint32_t(tintGrid->height));
    s.WriteBE32(uint32_t(tintGrid->width));
    if (!tintGrid->pixels.empty()) s.Write(tintGrid->pixels.data(), uint32_t(tintGrid->pixels.size()));
  }
  s.Write(&hardEdges, 1);
  const uint8_t dabsPresent = dabs ? 1 : 0;
  s.Write(&dabsPresent, 1);
  if (dabs) dabs->Write(s);
  s.EndChunk();
}

void TShapedPictureCalque::ReadChunk(ChunkStream& s, uint32_t version) {
  // Stays false through every early return below. Note the two conventions: the stream's and the
  // matrix's reads return true on failure, the shape's, mask's and picture's on success.
  readOk = false;
  SetPicture(nullptr);
  delete shape;
  shape = nullptr;
  delete dabs;
  dabs = nullptr;
  tintGrid.reset();
  bool withPicture = false;
  if (!ReadPictureChunk(s, picture, withPicture)) return;
  if (withPicture) {
    // Before "0007" the perspective terms are cleared after reading, which leaves the transform
    // affine.
    if (current.Read(s, version < ChunkTag("0007"))) return;
    if (version < ChunkTag("0007")) current.px = current.py = 0;
    isAffine = current.IsAffine() ? 1 : 0;
  }
  uint8_t present = 0;
  if (s.Read(&present, 1)) return;
  if (present) {
    shape = new (std::nothrow) TPyramidFilter();
    if (!shape || !shape->Read(s)) return;
  }
  // Versions before "0002" have no mask data, so nothing may be consumed for them.
  if (version >= ChunkTag("0002") && version <= ChunkTag("0005")) {
    if (!ReadMaskPresence(s)) return;
  } else if (version >= ChunkTag("0006")) {
    if (!ReadMaskTagged(s)) return;
  }
  if (version >= ChunkTag("0003")) {
    if (s.Read(&present, 1)) return;
    if (present) {
      uint32_t h = 0, w = 0;
      if (s.ReadBE32(h) || s.ReadBE32(w)) return;
      // The pixels must be in the file: counts beyond what is left are refused.
      const uint64_t left = s.Size() > s.Tell() ? s.Size() - s.Tell() : 0;
      // Refusing counts of 2^31 and above first keeps h * w * 4 below 2^64, so the comparison
      // cannot wrap.
      if (int32_t(h) < 0 || int32_t(w) < 0 || uint64_t(h) * w * 4 > left) return;
      auto grid = std::make_shared<TintGrid>();
      grid->height = int32_t(h);
      grid->width = int32_t(w);
      grid->pixels.resize(size_t(h) * w * 4);
      if (!grid->pixels.empty() && s.Read(grid->pixels.data(), uint32_t(grid->pixels.size()))) return;
      // The grid is attached only once its pixels are complete; a failed read leaves tintGrid
      // empty.
      tintGrid = std::move(grid);
    }
  }
  hardEdges = 0;
  if (version >= ChunkTag("0004") && s.Read(&hardEdges, 1)) return;
  // One more byte: the dabs' presence from "0008", ignored before.
  if (s.Read(&present, 1)) return;
  if (version >= ChunkTag("0008") && present) {
    dabs = new (std::nothrow) TPyramidFilter();
    if (!dabs || !dabs->Read(s)) return;
  }
  readOk = true;
}
