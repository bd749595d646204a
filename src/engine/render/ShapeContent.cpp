/*
 * Implements a content that owns a coverage stage chain and passes hit tests, bounds, state saving
 * and transforms on to it; without a shape these do nothing or answer false. The free functions at
 * the end serve grid drawing: they find the cells a stage reaches, decide whether a cell may be
 * interpolated, and limit exact coverages by a mask.
 */
#include "engine/render/ShapeContent.h"

#include "engine/render/MaskGrid.h"
#include "engine/render/PixelKernels.h"
#include "engine/render/RenderGrid.h"
#include "engine/render/GridCodecs.h"

#include <cstdlib>

TShapeContent::TShapeContent(const TShapeContent& o) : TCalque(o) {
  if (o.shape) shape = o.shape->CloneChain();
}

TShapeContent::~TShapeContent() { delete shape; }

TFieldStage* TShapeContent::GetSource() const { return shape; }

// Takes ownership and frees the previous shape. Kind 1 is required by the cast below; a rejected
// source stays with the caller, and null clears the shape.
bool TShapeContent::SetSource(TFieldStage* source) {
  if (source && source->Kind() != 1) return false;
  if (source != shape) delete shape;
  shape = static_cast<TPyramidFilter*>(source);
  return true;
}

bool TShapeContent::HitTestContent(float x, float y) {
  if (!shape) return false;
  ContentBounds b;
  shape->ComputeBounds(b.left, b.top, b.right, b.bottom);
  if (x < b.left || x > b.right || y < b.top || y > b.bottom) return false;
  int32_t v = 0;
  shape->LockAsSource();
  shape->ValueAt(v, x, y);
  shape->Unlock();
  // 2047 and -2048 miss, 2048 and -2049 hit: the coverage must reach about half of 4096.
  return int16_t(v) > 2047 || int16_t(v) < -2048;
}

bool TShapeContent::SourceBounds(ContentBounds& out) {
  if (!shape) return false;
  shape->ComputeBounds(out.left, out.top, out.right, out.bottom);
  return true;
}

void TShapeContent::MarkForSave(bool flag) {
  if (shape) shape->MarkForSave(flag);
  TCalque::MarkForSave(flag);
}

void TShapeContent::SaveState() { SaveWithMask(shape, 1); }
void TShapeContent::RestoreState() { RestoreWithMask(shape, 1); }
void TShapeContent::SaveStateB() { SaveWithMask(shape, 2); }
void TShapeContent::RestoreStateB() { RestoreWithMask(shape, 2); }
void TShapeContent::CommitSourceTransform() {
  if (shape) shape->SaveToSpare(1);
}
// Starts again from the state stored by CommitSourceTransform, so repeated calls replace each
// other, while ConcatSourceTransform adds to the current transform.
void TShapeContent::SetSourceTransformFromBase(const PerspectiveMatrix& m) {
  if (!shape) return;
  shape->RestoreFromSpare(1);
  shape->TransformBy(m);
}
void TShapeContent::ConcatSourceTransform(const PerspectiveMatrix& m) {
  if (shape) shape->TransformBy(m);
}

GridRange StageRange(TFieldStage& stage, const RenderGrid& g, bool clip) {
  FieldPoint lo, hi;
  stage.ComputeExtentInRaster(g.rows, g.cols, g.x0, g.y0, g.step, lo, hi);
  if (hi.x < lo.x || hi.y < lo.y) return GridRange{1, 0, 1, 0};
  // With x0 0 and step 4, an extent from 10 to 21 gives columns 1 to 6. Clipping an extent that
  // lies wholly outside the grid leaves c0 > c1 or r0 > r1, which Empty reports.
  GridRange r{int32_t((lo.x - g.x0) / g.step - 1), int32_t((hi.x - g.x0) / g.step + 1),
              int32_t((lo.y - g.y0) / g.step - 1), int32_t((hi.y - g.y0) / g.step + 1)};
  if (clip) {
    if (r.c0 < 0) r.c0 = 0;
    if (r.r0 < 0) r.r0 = 0;
    if (r.c1 > g.cols - 1) r.c1 = g.cols - 1;
    if (r.r1 > g.rows - 1) r.r1 = g.rows - 1;
  }
  return r;
}

void FarCorner(const RenderGrid& g, int32_t i, int32_t j, int32_t& col, int32_t& row) {
  col = i + 1 >= g.lastCol ? i + 1 : i + 2;
  row = j + 1 >= g.lastRow ? j + 1 : j + 2;
}

bool SmoothCell(const RenderGrid& g, int32_t i, int32_t j, int32_t A, int32_t B, int32_t C,
                int32_t D, int32_t E2, int16_t out[16], bool& smooth) {
  // An even ramp passes: A 1000, B 1200, C 1300, D 1500 and E2 2000 give twist 0 and curve 0. A
  // lone corner of 4096 among zeros fails.
  smooth = std::abs(B + C - A - D) < 256 && std::abs(A - 2 * D + E2) < 512;
  if (!smooth || !g.IsRefined(j * g.cols + i)) return false;
  InterpolateQuad4x4(A, B, C, D, out);
  return true;
}

void LimitExactCoverage(int32_t s[16], TPyramidFilter* mask, int32_t i, int32_t j, bool hard,
                        bool biased) {
  if (mask) {
    int16_t m16[16];
    mask->Block4x4(m16, i, j, hard);
    // Biased masks run from -4096 (nothing) through 0 (half) to 4096 (unchanged); in the other
    // form 2048 halves s.
    for (int k = 0; k < 16; ++k) s[k] = biased ? ((m16[k] + 4096) * s[k]) >> 13 : (s[k] * m16[k]) >> 12;
  } else if (hard) {
    int16_t s16[16];
    for (int k = 0; k < 16; ++k) s16[k] = Saturate16(s[k]);
    EdgeSharpen4x4(s16);
    for (int k = 0; k < 16; ++k) s[k] = s16[k];
  }
}
