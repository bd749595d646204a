/*
 * Applies a colour change to the picture wherever a coverage mask reaches, optionally limited by a
 * second mask, hard edges and opacity. Render cuts the grid to the range of the masks and passes
 * rectangles to a helper, which samples coverage at the grid points and appends a node for each
 * touched one; compositing then runs the change through these nodes. The coverage belongs to the
 * content, can be resampled to follow a displacement, and is stored with the parameters in a
 * versioned chunk. Derive has to run again whenever the parameters change.
 */
#include "engine/render/RedEyeCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <new>
#include <vector>

#include "engine/render/GridCodecs.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/ShapeContent.h"
#include "foundation/ChunkStream.h"
#include "win/LittleEndian.h"

namespace {

// Versions are compared with < and >= on these numbers, so the reading code relies on their order
// following the digits.
constexpr uint32_t Tag(const char (&c)[5]) { return ChunkTag(c); }

// The initializer registers the maker under 4, the same kind number the constructors pass to
// TCalque. The maker yields an empty content, or null without memory, for ReadChunk to fill.
const bool kRegistered =
    (RegisterCalqueMaker(4, []() -> TCalque* { return new (std::nothrow) RedEyeCorrection(); }),
     true);

// The colour change of a uniform cell, applied to each pixel as it is evaluated.
class ColorChangeOp : public CellColorOp {
 public:
  // Apply delivers the full change for each lane, which is scaled by coverage / 4096 and added:
  // coverage 2048 and a change of -600 lower the lane by 300. Lane 0 stays as it is. The gain
  // comes after the sum, so it scales the picture as well as the change.
  void ApplyPixel(Pixel4& p) const override {
    Pixel4 d;
    parameters->Apply(p, d);
    for (int k = 1; k < 4; ++k) {
      p.lane[k] = Saturate16(p.lane[k] + ((coverage * d.lane[k]) >> 12));
      if (gain != 4096) p.lane[k] = int16_t((p.lane[k] * gain) >> 12);
    }
  }
  void ApplyBlock(Pixel4* pixels, const int16_t*, int32_t n) const override {
    for (int32_t j = 0; j < n * n; ++j) ApplyPixel(pixels[j]);
  }
  const ColorChange* parameters = nullptr;
  int32_t coverage = 0;
};

// Returns true on failure, as the stream's calls do, while ReadColour returns true on success. The
// four derived components are stored too, so a colour takes seven 16-bit words.
bool WriteColour(ChunkStream& s, const ColorValue& c) {
  bool bad = false;
  for (int k = 0; k < 7; ++k) bad |= s.WriteBE16(uint16_t(c.c[k]));
  return bad;
}

bool ReadColour(ChunkStream& s, ColorValue& c) {
  for (int k = 0; k < 7; ++k) {
    uint16_t v = 0;
    if (s.ReadBE16(v)) return false;
    c.c[k] = int16_t(v);
  }
  return true;
}

// Common form of the two parameter layouts used before version 0005; ReadOldParameters fills it
// and ConvertOld turns it into current parameters.
struct OldRecord {
  int32_t mode = 0;
  ColorValue from, to;
  int32_t hueMatch = 0, hueWidth = 0, satAmount = 0, valAmount = 0;
  int32_t change = 0, satMode = 0, valMode = 0;
};

// Modes 0 and 1 are carried over as they are; from 2 on, the target colour is rebuilt from the hue
// of `to` and a saturation and value that may be derived from `from`.
void ConvertOld(const OldRecord& o, ColorChange& p) {
  p = ColorChange();
  p.mode = o.mode;
  p.from = o.from;
  p.to = o.to;
  p.from.ClearDerived();
  p.to.ClearDerived();
  p.matching = o.hueMatch ? 1 : 0;
  p.reference = p.from;
  if (o.hueMatch) {
    // A wider hue gives a smaller tolerance number: width 30 gives 24570 / 30 = 819, then 819 / 4
    // = 204. A width of 0 or less takes 12285 and avoids the division.
    p.tolerance[0] = o.hueWidth > 0 ? (24570 / o.hueWidth) / 4 : 12285;
    p.match[0] = 1;
  }
  if (o.mode < 2) return;
  p.mode = ColorChange::kSetHSV;
  p.change[0] = o.change != 0;
  p.change[1] = o.satMode != 0;
  p.change[2] = o.valMode != 0;
  p.change[3] = 0;
  ColorValue f = p.from, t = p.to;
  int32_t H1, S1, V1, H2, S2, V2;
  ColorToHSV(f, H1, S1, V1);
  ColorToHSV(t, H2, S2, V2);
  // An amount of 0..100 becomes 0..63, so amount 50 gives a = 31. Mode 2 bends the source
  // saturation along a curve that keeps 0 in place (2048 becomes 2544), and mode 3 scales it (2000
  // becomes 968 + 2000 = 2968). Other modes keep the target's own saturation; the value below is
  // treated alike.
  const int64_t a = int64_t(o.satAmount) * 63 / 100;
  if (o.satMode == 2)
    S2 = int32_t(((a * (4096 - S1) + 0x40000) * S1) >> 18);
  else if (o.satMode == 3)
    S2 = int32_t(((a * S1) >> 6) + S1);
  if (S2 > 4095) S2 = 4095;
  const int64_t b = int64_t(o.valAmount) * 63 / 100;
  if (o.valMode == 2)
    V2 = int32_t(((b * (4096 - V1) + 0x40000) * V1) >> 18);
  else if (o.valMode == 3)
    V2 = int32_t(((b * V1) >> 6) + V1);
  if (V2 > 4095) V2 = 4095;
  ColorFromHSV(p.to, H2, S2, V2);
}

// Corners of a range of grid points with a border of zeros, and the cells built from them.
class CorrectionPass {
 public:
  CorrectionPass(RedEyeCorrection& c, TPyramidFilter* cov, TPyramidFilter* base, const ColorChange* p,
                 RenderGrid& g, int32_t pass, bool hq)
      : content(c), coverage(cov), baseMask(base), params(p), grid(g), depth(pass), highQuality(hq) {}

  // Both ranges are inclusive, and an empty one is accepted and ignored, which lets Render pass
  // strips without checking them. The extra two columns and rows form the zero border, so cells in
  // the last column or row read zero for their outer corners.
  void Region(int32_t a, int32_t b, int32_t c, int32_t d, bool twoMasks) {
    if (a > b || c > d) return;
    w = b - a + 3;
    h = d - c + 3;
    x0 = a;
    y0 = c;
    corners.assign(size_t(w) * h, 0);
    for (int32_t r = c; r <= d; ++r) {
      const float px = grid.x0 + a * grid.step, py = grid.y0 + r * grid.step;
      // Starts the row for both filters; afterwards NextValue is called once per column on each,
      // whatever the values are, to keep the two in step with col.
      coverage->ForEachStageA(grid.step, px, py);
      if (twoMasks) baseMask->ForEachStageA(grid.step, px, py);
      for (int32_t col = a; col <= b; ++col) {
        int32_t v = 0;
        coverage->NextValue(v);
        if (twoMasks) {
          int32_t n = 0;
          baseMask->NextValue(n);
          // The threshold has to come before the bias, because it expects the step at plus or
          // minus 2048. The bias then maps -4096..4096 to 0..4096, so a mask value of 0 lets half
          // through: coverage 4096 becomes 2048.
          if (content.hardEdges) n = EdgeThreshold(n);
          if (content.biasedMask) n = (n >> 1) + 2048;
          v = (int32_t(Saturate16(v)) * n) >> 12;
        } else if (content.hardEdges) {
          v = EdgeThreshold(v);
        }
        v = (int32_t(Saturate16(v)) * content.opacity) >> 12;
        At(col, r) = Saturate16(v);
      }
    }
    // Cells come after the whole range is sampled, since each reads corners to its right and
    // below.
    for (int32_t j = c; j <= d; ++j)
      for (int32_t i = a; i <= b; ++i) Cell(i, j, twoMasks);
  }

  // Positions outside the range are clamped onto the zero border, so the far corner that Evaluate
  // asks for may lie beyond the buffer. Writes must stay within the range to keep the border zero.
  int16_t& At(int32_t col, int32_t row) {
    const int32_t ci = std::clamp(col - x0 + 1, 0, w - 1), ri = std::clamp(row - y0 + 1, 0, h - 1);
    return corners[size_t(ri) * w + size_t(ci)];
  }

  // Appends at most one node for grid point (i, j). With a second mask that reports Exact, even
  // four zero corners do not skip the cell; otherwise they do. A mix of zero and non-zero corners
  // marks an edge and forces exact sampling when there is a second mask or hard edges.
  void Cell(int32_t i, int32_t j, bool twoMasks) {
    const int16_t TL = At(i, j), TR = At(i + 1, j), BL = At(i, j + 1), BR = At(i + 1, j + 1),
                  UL = At(i - 1, j - 1);
    const bool allZero = !TL && !TR && !BL && !BR;
    const bool anyZero = !TL || !TR || !BL || !BR;
    bool forced;
    if (twoMasks) {
      forced = baseMask->Exact();
      if (allZero && !forced) return;
      if (anyZero) forced = true;
    } else {
      if (allZero) return;
      forced = content.hardEdges && anyZero;
    }
    const int32_t p = j * grid.cols + i;
    if (!grid.EnsureList(p)) return;
    auto* node = new ColorChangeNode(depth, TL, params);
    if (!node) {
      grid.MarkFailed();
      return;
    }
    const uint16_t all = uint16_t(TL) & uint16_t(TR) & uint16_t(BL) & uint16_t(BR) & uint16_t(UL);
    const uint16_t any = uint16_t(TL) | uint16_t(TR) | uint16_t(BL) | uint16_t(BR) | uint16_t(UL);
    // One uniform value is enough when the five points share their upper seven bits, that is, lie
    // in the same step of 512: 3584 and 4095 do, 3583 and 3584 do not. A cell already refined goes
    // on to Evaluate.
    if (!grid.IsRefined(p) && !forced && (all & 0xFE00) == (any & 0xFE00)) {
      grid.Append(p, node);
      return;
    }
    int16_t values[16];
    if (Evaluate(i, j, forced, twoMasks, TL, TR, BL, BR, values)) {
      node->perPixel = ArenaCopy16(values);
      if (!node->perPixel) grid.MarkFailed();
    }
    grid.Append(p, node);
  }

  // Fills out and returns true when the cell needs 16 values; false leaves the node with its
  // single coverage. Interpolation is tried first, and the exact blocks are sampled when the
  // corners are not flat enough or the caller forces it.
  bool Evaluate(int32_t i, int32_t j, bool forced, bool twoMasks, int32_t TL, int32_t TR,
                int32_t BL, int32_t BR, int16_t out[16]) {
    if (i >= grid.lastCol || j >= grid.lastRow) return false;
    const int32_t p = j * grid.cols + i;
    if (!forced) {
      int32_t xc = 0, xr = 0;
      FarCorner(grid, i, j, xc, xr);
      const int32_t X = At(xc, xr);
      const int32_t t1 = highQuality ? 128 : 256, t2 = highQuality ? 256 : 512;
      // The first sum is the twist of the four corners, the second the bend along the diagonal TL,
      // BR, X. Corners 0, 1000, 1000, 2000 with X = 4000 give 0 for both; raising TR to 1300 gives
      // a twist of 300, which exceeds 256 and leads to exact sampling.
      if (std::abs(TR - TL - BR + BL) < t1 && std::abs(X - 2 * BR + TL) < t2) {
        if (!grid.IsRefined(p)) return false;
        InterpolateQuad4x4(TL, TR, BL, BR, out);
        return true;
      }
    }
    int32_t v[16] = {};
    coverage->Block4x4(v, i, j);
    int16_t v16[16];
    for (int n = 0; n < 16; ++n) v16[n] = Saturate16(v[n]);
    if (twoMasks) {
      int16_t w16[16];
      baseMask->Block4x4(w16, i, j, content.hardEdges);
      // Same weighting as at the grid points, with the halving folded into the shift: w = 0 and v
      // = 4096 give 4096 * 4096 >> 13 = 2048. Hard edges were already applied to the mask block
      // here, not to the coverage.
      for (int n = 0; n < 16; ++n)
        v16[n] = Saturate16(content.biasedMask ? ((int32_t(w16[n]) + 4096) * v16[n]) >> 13
                                               : (int32_t(v16[n]) * w16[n]) >> 12);
    } else if (content.hardEdges) {
      EdgeSharpen4x4(v16);
    }
    // Opacity comes last because the sharpening expects its step at 2048; scaling earlier would
    // move the edge.
    for (int n = 0; n < 16; ++n) out[n] = int16_t((int32_t(v16[n]) * content.opacity) >> 12);
    grid.InterpolateCell(p);
    return true;
  }

  // The content, both filters and the parameters are borrowed; the pass deletes none of them.
  RedEyeCorrection& content;
  TPyramidFilter* coverage;
  TPyramidFilter* baseMask;
  const ColorChange* params;
  RenderGrid& grid;
  int32_t depth;
  bool highQuality;
  int32_t w = 0, h = 0, x0 = 0, y0 = 0;
  std::vector<int16_t> corners;
};

}  // namespace

// Hands the cell an operation when one coverage serves the whole cell, and otherwise changes the
// 16 pixels at once. A coverage of 0 changes nothing in either path.
bool ColorChangeNode::Composite(CellAccumulator& cell) {
  // A cell refined by the contents beneath holds its own pixels: the change goes to them.
  if (!perPixel && !cell.HasPixels()) {
    if (uniform == 0) return false;
    auto* op = new ColorChangeOp();
    if (op) {
      // The operation keeps a pointer to the parameters, not a copy, so they must stay alive and
      // unchanged until it has run.
      op->parameters = parameters;
      op->coverage = uniform;
    }
    return cell.BlendOperation(op);
  }
  Pixel4* px = cell.Pixels();
  if (!px) return false;
  for (int i = 0; i < 16; ++i) {
    const int32_t c = perPixel ? perPixel[i] : uniform;
    if (c == 0) continue;
    Pixel4 d;
    parameters->Apply(px[i], d);
    for (int k = 1; k < 4; ++k) px[i].lane[k] = Saturate16(px[i].lane[k] + ((c * d.lane[k]) >> 12));
  }
  return false;
}

RedEyeCorrection::RedEyeCorrection() : TCalque(4) { (void)kRegistered; }

// Takes over cov, which the destructor deletes. The parameters are copied, and their derived part
// is recomputed on the copy.
RedEyeCorrection::RedEyeCorrection(TPyramidFilter* cov, const ColorChange& p, TPyramidFilter* base,
                                   bool hard)
    : TCalque(4, base, hard), params(p), coverage(cov) {
  params.Derive();
}

RedEyeCorrection::RedEyeCorrection(const RedEyeCorrection& o)
    : TCalque(o), highQuality(o.highQuality), params(o.params) {
  params.Derive();
  // Each content deletes its own coverage, so the copy needs a chain of its own.
  if (o.coverage) coverage = o.coverage->CloneChain();
}

RedEyeCorrection::~RedEyeCorrection() { delete coverage; }

// Takes ownership of m and deletes the previous coverage. Passing the current pointer again keeps
// it, and null removes the coverage.
void RedEyeCorrection::SetCoverage(TPyramidFilter* m) {
  if (m != coverage) delete coverage;
  coverage = m;
}

// Resamples the coverage so that it follows a displacement, or undoes one when inverse is set.
// Each pixel of a new mask looks up the old coverage at its displaced position, and the result
// becomes a grid that replaces the old coverage. True means the coverage is up to date, even if it
// became empty; false leaves the old one in place, for example when it is a chain of several
// stages or has no matrix.
bool RedEyeCorrection::FollowDisplacement(const TPyramidFilter& stage, bool inverse) {
  if (!coverage || coverage->next || !coverage->matrix || !stage.matrix) return false;
  // The newest stage alone, set up for displacing points.
  std::unique_ptr<TPyramidFilter> dab(stage.CloneChain());
  if (!dab) return false;
  // The rest of the cloned chain is deleted and unlinked at once, so that dab displaces by this
  // one stage and the chain is not freed twice.
  delete dab->next;
  dab->next = nullptr;
  dab->PrepareDisplace();
  // Every point the carried coverage can cover: the coverage's own area and the area the stage moves.
  ContentBounds c, d;
  coverage->ComputeBounds(c.left, c.top, c.right, c.bottom);
  dab->ComputeBounds(d.left, d.top, d.right, d.bottom);
  // A stage that moves nothing the coverage covers leaves it as it is.
  if (!inverse && (d.right < c.left || d.left > c.right || d.bottom < c.top || d.top > c.bottom)) return true;
  const float corners[4][2] = {{std::min(c.left, d.left), std::min(c.top, d.top)},
                               {std::max(c.right, d.right), std::min(c.top, d.top)},
                               {std::min(c.left, d.left), std::max(c.bottom, d.bottom)},
                               {std::max(c.right, d.right), std::max(c.bottom, d.bottom)}};
  // The new mask's pixels are the old grid's sample positions (8 to a grid unit), over that area.
  const PerspectiveMatrix toGrid = *coverage->matrix;
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (const auto& p : corners) {
    PerspectivePoint g;
    PerspectiveMatrix::TransformPoint(g, toGrid, PerspectivePoint{p[0], p[1]});
    x0 = std::min(x0, 8.0 * g.x), y0 = std::min(y0, 8.0 * g.y);
    x1 = std::max(x1, 8.0 * g.x), y1 = std::max(y1, 8.0 * g.y);
  }
  // Written as a negated test so that NaN from the transform is refused too. It also limits the
  // size of the mask allocated below.
  if (!(x1 - x0 < 4000 && y1 - y0 < 4000)) return false;
  // Rounds outward to whole samples: 10.3 to 20.6 gives fx = 10 and w = 21 - 10 + 1 = 12, which
  // covers samples 10 to 21.
  const int32_t fx = int32_t(std::floor(x0)), fy = int32_t(std::floor(y0));
  const int32_t w = int32_t(std::ceil(x1)) - fx + 1, h = int32_t(std::ceil(y1)) - fy + 1;
  PerspectiveMatrix toPage = toGrid;
  toPage.Inverse();
  std::vector<uint16_t> mask(size_t(w) * size_t(h), 0);
  int32_t left = w, top = h, right = -1, bottom = -1;
  if (!coverage->Lock() || !dab->Lock()) {
    coverage->Unlock();
    dab->Unlock();
    return false;
  }
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      // Mask pixel i at old sample position fx + i.
      PerspectivePoint page;
      PerspectiveMatrix::TransformPoint(page, toPage, PerspectivePoint{float(fx + i) / 8, float(fy + j) / 8});
      float x = page.x, y = page.y;
      if (!inverse) {
        dab->Displace(x, y);
      } else {
        // The point the stage displaces onto this one, by fixed-point steps.
        for (int n = 0; n < 40; ++n) {
          float tx = x, ty = y;
          if (!dab->Displace(tx, ty)) break;
          const float ex = page.x - tx, ey = page.y - ty;
          x += ex, y += ey;
          if (std::fabs(ex) + std::fabs(ey) < 1e-3f) break;
        }
      }
      int32_t v = 0;
      coverage->ValueAt(v, x, y);
      // Converts 0..4096 to 0..255 with rounding: 2048 becomes 128. Negative values and those up
      // to 8 become 0 and do not widen the kept area.
      const auto m = uint16_t((std::clamp<int32_t>(v, 0, 4096) * 255 + 2048) / 4096);
      if (!m) continue;
      mask[size_t(j) * size_t(w) + size_t(i)] = m;
      left = std::min(left, i), right = std::max(right, i), top = std::min(top, j), bottom = std::max(bottom, j);
    }
  dab->Unlock();
  coverage->Unlock();
  if (right < 0) {
    // Nothing left to cover.
    SetCoverage(nullptr);
    return true;
  }
  const int32_t cw = right - left + 1, ch = bottom - top + 1;
  std::vector<uint16_t> kept(size_t(cw) * size_t(ch));
  for (int32_t j = 0; j < ch; ++j)
    std::memcpy(&kept[size_t(j) * cw], &mask[size_t(j + top) * w + size_t(left)], size_t(cw) * 2);
  TCellGrid* grid = BuildRedEyeCellGrid(kept.data(), cw, ch);
  if (!grid) return false;
  // The new grid is the old one moved by whole samples; a grid's mask pixel i is sampled at (i + 8) / 8.
  const float kx = float(fx + left - 8) / 8, ky = float(fy + top - 8) / 8;
  // Shifts the result of the transform by (kx, ky) grid units. The shift is multiplied by the
  // perspective terms because it has to survive the division. With fx + left = 40, kx is 4: old
  // sample 40 lay at grid position 5 and now lies at 1, where pixel 0 of the new mask is sampled.
  PerspectiveMatrix moved = toGrid;
  moved.a -= kx * toGrid.px, moved.c -= kx * toGrid.py, moved.x0 -= kx;
  moved.b -= ky * toGrid.px, moved.d -= ky * toGrid.py, moved.y0 -= ky;
  auto* carried = new (std::nothrow) TPyramidFilter(grid, moved);
  // The filter did not come into being to take the grid, so it is deleted here.
  if (!carried) {
    delete grid;
    return false;
  }
  SetCoverage(carried);
  return true;
}

bool RedEyeCorrection::SourceBounds(ContentBounds& out) {
  if (!coverage) return false;
  coverage->ComputeBounds(out.left, out.top, out.right, out.bottom);
  return true;
}

// Tests the bounding box first, edges included, then the coverage at the point. About half
// coverage is needed: 2048 hits and 2047 misses, while on the negative side -2049 hits and -2048
// misses. The second mask and the opacity play no part.
bool RedEyeCorrection::HitTestContent(float x, float y) {
  ContentBounds b;
  if (!SourceBounds(b)) return false;
  if (x < b.left || x > b.right || y < b.top || y > b.bottom) return false;
  int32_t v = 0;
  coverage->Lock();
  coverage->ValueAt(v, x, y);
  coverage->Unlock();
  return int16_t(v) > 2047 || int16_t(v) < -2048;
}

void RedEyeCorrection::MarkForSave(bool flag) {
  if (coverage) coverage->MarkForSave(flag);
  TCalque::MarkForSave(flag);
}

// Number 1 belongs to SaveState and RestoreState, number 2 to the B pair, so the two saved states
// are kept apart.
void RedEyeCorrection::SaveState() { SaveWithMask(coverage, 1); }
void RedEyeCorrection::RestoreState() { RestoreWithMask(coverage, 1); }
void RedEyeCorrection::SaveStateB() { SaveWithMask(coverage, 2); }
void RedEyeCorrection::RestoreStateB() { RestoreWithMask(coverage, 2); }
void RedEyeCorrection::CommitSourceTransform() {
  if (coverage) coverage->SaveToSpare(1);
}
// Goes back to the spare kept by CommitSourceTransform before transforming, so repeated calls
// replace one another, whereas ConcatSourceTransform accumulates.
void RedEyeCorrection::SetSourceTransformFromBase(const PerspectiveMatrix& m) {
  if (!coverage) return;
  coverage->RestoreFromSpare(1);
  coverage->TransformBy(m);
}
void RedEyeCorrection::ConcatSourceTransform(const PerspectiveMatrix& m) {
  if (coverage) coverage->TransformBy(m);
}

// Without a mask the whole coverage range is one region. In mode 2 the mask matters just within
// its own range, and in the other modes it limits the range. ForEachStageB must have run on a
// filter before its rows are sampled, and Region is called while the filters it samples are
// locked.
void RedEyeCorrection::Render(RenderGrid& grid, int32_t pass) {
  if (!coverage || !grid.Ok()) return;
  const GridRange r = StageRange(*coverage, grid, true);
  if (r.Empty()) return;
  coverage->ForEachStageB(grid.step, grid.x0, grid.y0);
  // The nodes built here receive a pointer to params, so this content must outlive them.
  CorrectionPass build(*this, coverage, mask, &params, grid, pass, highQuality);
  const int32_t mode = GetMaskMode();
  if (mode == 0) {
    masked = 0;
    coverage->Lock();
    build.Region(r.c0, r.c1, r.r0, r.r1, false);
    coverage->Unlock();
    return;
  }
  GridRange mr = StageRange(*mask, grid, false);
  mask->ForEachStageB(grid.step, grid.x0, grid.y0);
  if (mode == 2) {
    if (mr.Empty()) {
      coverage->Lock();
      build.Region(r.c0, r.c1, r.r0, r.r1, false);
      coverage->Unlock();
      return;
    }
    mr = GridRange{std::max(mr.c0, r.c0), std::min(mr.c1, r.c1), std::max(mr.r0, r.r0),
                   std::min(mr.r1, r.r1)};
    masked = 1;
    coverage->Lock();
    mask->Lock();
    if (mr.Empty()) {
      build.Region(r.c0, r.c1, r.r0, r.r1, false);
    } else {
      // Splits the range into four strips around the mask and the part under it, without overlap.
      // For a range of 0..9 both ways and a mask at columns 3..5, rows 2..6, these are rows 0..1,
      // columns 0..2 and 6..9 of rows 2..6, rows 7..9, and the centre with both masks.
      build.Region(r.c0, r.c1, r.r0, mr.r0 - 1, false);
      build.Region(r.c0, mr.c0 - 1, mr.r0, mr.r1, false);
      build.Region(mr.c1 + 1, r.c1, mr.r0, mr.r1, false);
      build.Region(r.c0, r.c1, mr.r1 + 1, r.r1, false);
      build.Region(mr.c0, mr.c1, mr.r0, mr.r1, true);
    }
    mask->Unlock();
    coverage->Unlock();
    masked = 0;
    return;
  }
  // A biased mask turns 0 into half coverage, so the content also shows where the mask does not
  // reach; then neither an empty mask range nor the intersection below may cut it.
  if (mr.Empty() && !biasedMask) return;
  GridRange range = r;
  if (!biasedMask)
    range = GridRange{std::max(mr.c0, r.c0), std::min(mr.c1, r.c1), std::max(mr.r0, r.r0),
                      std::min(mr.r1, r.r1)};
  if (range.Empty()) return;
  masked = 1;
  coverage->Lock();
  mask->Lock();
  build.Region(range.c0, range.c1, range.r0, range.r1, true);
  mask->Unlock();
  coverage->Unlock();
  masked = 0;
}

// The order of the fields must match what ReadChunk expects for version 0008. That is why
// change[3] stands at the end, apart from the first three.
void RedEyeCorrection::WriteChunk(ChunkStream& s) {
  s.BeginChunk(Tag("Q05b"), Tag("0008"));
  const uint8_t mode = uint8_t(params.mode);
  s.Write(&mode, 1);
  WriteColour(s, params.from);
  WriteColour(s, params.to);
  s.Write(params.change, 3);
  s.Write(&params.matching, 1);
  WriteColour(s, params.reference);
  for (int k = 0; k < 3; ++k) s.WriteBE32(uint32_t(params.tolerance[k]));
  s.Write(params.match, 3);
  s.WriteBE16(uint16_t(params.selectivity));
  const uint8_t hasMask = coverage ? 1 : 0;
  s.Write(&hasMask, 1);
  if (coverage) coverage->Write(s);
  WriteMaskTagged(s);
  s.Write(&hardEdges, 1);
  s.Write(&params.change[3], 1);
  s.EndChunk();
}

// Reads into a local record first, so params stays untouched unless the whole record could be
// read. Returns false on a stream error.
bool RedEyeCorrection::ReadOldParameters(ChunkStream& s, uint32_t version) {
  OldRecord o;
  if (version >= Tag("0003")) {
    uint8_t b = 0;
    if (s.Read(&b, 1)) return false;
    o.mode = b;
    if (!ReadColour(s, o.from) || !ReadColour(s, o.to)) return false;
    uint32_t v[3] = {};
    if (s.Read(&b, 1)) return false;
    o.hueMatch = b;
    for (auto& x : v)
      if (s.ReadBE32(x)) return false;
    o.hueWidth = int32_t(v[0]);
    o.satAmount = int32_t(v[1]);
    o.valAmount = int32_t(v[2]);
    uint8_t f[3] = {};
    if (s.Read(f, 3)) return false;
    o.change = f[0];
    o.satMode = f[1];
    o.valMode = f[2];
  } else {
    // The values sit in the first 60 bytes, least significant byte first, but all 160 are read so
    // that the stream stands at the next field.
    uint8_t raw[160];
    if (s.Read(raw, sizeof raw)) return false;
    o.mode = ReadLe32(raw);
    for (int k = 0; k < 7; ++k) {
      o.from.c[k] = int16_t(raw[4 + 2 * k] | raw[5 + 2 * k] << 8);
      o.to.c[k] = int16_t(raw[18 + 2 * k] | raw[19 + 2 * k] << 8);
    }
    o.hueMatch = ReadLe32(raw + 32);
    o.hueWidth = ReadLe32(raw + 36);
    o.satAmount = ReadLe32(raw + 40);
    o.valAmount = ReadLe32(raw + 44);
    o.change = ReadLe32(raw + 48);
    o.satMode = ReadLe32(raw + 52);
    o.valMode = ReadLe32(raw + 56);
  }
  ConvertOld(o, params);
  return true;
}

// Resets the content, then reads the fields that the version has. readOk turns true at the very
// end, so each early return leaves it false.
void RedEyeCorrection::ReadChunk(ChunkStream& s, uint32_t version) {
  readOk = false;
  SetCoverage(nullptr);
  SetMask(nullptr);
  hardEdges = 0;
  params = ColorChange();
  auto refuse = [&] {
    // An error the stream already holds is kept, since it tells more than the general one.
    if (!s.Error()) s.SetError(kErrBadFile);
  };
  if (version < Tag("0001")) return refuse();
  if (version >= Tag("0005")) {
    uint8_t b = 0;
    if (s.Read(&b, 1)) return;
    params.mode = b;
    if (!ReadColour(s, params.from) || !ReadColour(s, params.to)) return;
    if (s.Read(params.change, 3) || s.Read(&params.matching, 1)) return;
    if (!ReadColour(s, params.reference)) return;
    for (int k = 0; k < 3; ++k) {
      uint32_t v = 0;
      if (s.ReadBE32(v)) return;
      params.tolerance[k] = int32_t(v);
    }
    uint16_t sel = 0;
    if (s.Read(params.match, 3) || s.ReadBE16(sel)) return;
    params.selectivity = int16_t(sel);
    params.change[3] = 0;
  } else if (!ReadOldParameters(s, version)) {
    return;
  }
  params.Derive();
  uint8_t hasMask = 0;
  if (s.Read(&hasMask, 1)) return;
  if (hasMask > 1) return refuse();
  if (hasMask) {
    auto* m = new (std::nothrow) TPyramidFilter();
    if (!m) return refuse();
    const bool ok = m->Read(s);
    // The filter is handed over before the result is checked, so a partly read one is still owned
    // and gets deleted with the content. The second mask below is handled alike.
    SetCoverage(m);
    if (!ok) return;
  }
  if (version >= Tag("0006")) {
    uint32_t code = 0;
    if (s.ReadBE32(code)) return;
    if (code) {
      // Only a mask kind with a class can be read; its contents cannot be skipped otherwise.
      TPyramidFilter* m = CreateMaskByCode(code);
      if (!m) return refuse();
      const bool ok = m->Read(s);
      SetMask(m);
      if (!ok) return;
    }
  } else if (version >= Tag("0002")) {
    if (!ReadMaskPresence(s)) return;
  }
  if (version >= Tag("0003") && s.Read(&hardEdges, 1)) return;
  // These versions carry a nested chunk at this place; its header is consumed and freed, and
  // nothing from it enters the parameters.
  if (version >= Tag("0004") && version <= Tag("0007")) {
    ChunkInfo* nested = s.ReadChunkHeader();
    if (!nested) return refuse();
    s.FreeChunkInfo(nested);
    if (s.Error()) return;
  }
  if (version >= Tag("0008") && s.Read(&params.change[3], 1)) return;
  // Derived again because change[3] may have been read after the first call.
  params.Derive();
  readOk = true;
}

// Copies the mask into a zeroed buffer with pixel (0, 0) at (9, 9). Width 10 gives 35 / 8 = 4
// columns and a buffer width of 40. The limit of 32000 keeps the buffer sizes within 16 bits: 4003
// columns give 32032.
RedEyeMaskGrid::RedEyeMaskGrid(const uint16_t* mask, int32_t width, int32_t height) {
  if (!mask || width <= 0 || height <= 0 || width > 32000 || height > 32000) return;
  columns_ = int16_t((width + 25) / 8);
  rows_ = int16_t((height + 25) / 8);
  bufferWidth_ = int16_t(columns_ * 8 + 8);
  bufferHeight_ = int16_t(rows_ * 8 + 8);
  const size_t bw = size_t(bufferWidth_);
  try {
    padded_.assign(bw * size_t(bufferHeight_), 0);
  } catch (const std::bad_alloc&) {
    padded_.clear();
    return;
  }
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(&padded_[(size_t(y) + 9) * bw + 9], mask + size_t(y) * width, size_t(width) * 2);
}

// Returns a new grid that the caller owns, or null when the mask is not valid or memory runs out.
TCellGrid* RedEyeMaskGrid::BuildGrid() const {
  if (!IsValid()) return nullptr;
  auto* grid = new (std::nothrow) TCellGrid(rows_, columns_);
  if (!grid) return nullptr;
  if (!grid->HasCells()) {
    delete grid;
    return nullptr;
  }
  int16_t block[121];
  for (int32_t r = 0; r < rows_; ++r)
    for (int32_t c = 0; c < columns_; ++c) {
      // Cells advance by 8 samples but take 11, so neighbours overlap by three: cell 0 reads 0..10
      // and cell 1 reads 8..18. The padding keeps the last cell's block inside the buffer. Values
      // go from 0..255 to 0..4096, so 128 becomes 2056.
      for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 11; ++x) block[y * 11 + x] = int16_t(uint32_t(BufferAt(c * 8 + x, r * 8 + y)) * 4096 / 255);
      grid->CreateCell(c, r, 4, block, nullptr);
    }
  return grid;
}

TCellGrid* BuildRedEyeCellGrid(const uint16_t* mask, int32_t width, int32_t height) {
  return RedEyeMaskGrid(mask, width, height).BuildGrid();
}
