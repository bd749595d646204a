/*
 * Draws a picture content into the render grid as nodes carrying coverage and picture positions.
 * Prepare settles the range of grid points and the part the mask plays, and Run may follow only
 * when it returns true. Run first fills a table with the coverage of each point, combining source,
 * picture alpha, mask and opacity, and Nodes then reads that table to decide where nodes are
 * needed and which cells need 16 separate coverages. Coverage is fixed point with 4096 as full.
 */
#include "engine/render/PicturePass.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/images/Picture.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/PictureNodes.h"
#include "engine/render/PixelKernels.h"
#include "engine/render/RenderGrid.h"
#include "engine/render/ShapeContent.h"

// Converting NaN or an out-of-range double to int32_t is undefined, so NaN becomes 0 and large
// values are clamped; the rest truncate toward zero.
int32_t FixedFromDouble(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

PicturePass::PicturePass(TCalque& c, TImagePicture* p, RenderGrid& g, int32_t d)
    : content(c), picture(p), grid(g), depth(d), alpha(p && p->UsesAlpha()) {}

// The table has a border of one point on every side, which stays zero because samples are written
// only from 0 to c1 and r1. With c1 = 4 a row holds 7 entries, so (-1, -1) is entry 0 and (0, 0)
// is entry 8. Points too far right or down are clamped to the border, but nothing below -1 may be
// passed.
size_t PicturePass::Index(int32_t c, int32_t r) const {
  c = std::min(c, c1 + 1);
  r = std::min(r, r1 + 1);
  return size_t(r + 1) * size_t(c1 + 3) + size_t(c + 1);
}

int32_t PicturePass::Cov(int32_t c, int32_t r) const { return coverage[Index(c, r)]; }

bool PicturePass::Prepare(TFieldStage& source) {
  content.masked = 0;
  const GridRange r = StageRange(source, grid, false);
  if (r.Empty()) return false;
  c1 = std::min(r.c1, grid.cols - 1);
  r1 = std::min(r.r1, grid.rows - 1);
  if (c1 < 0 || r1 < 0) return false;
  mode = content.GetMaskMode();
  if (mode == 0) return true;
  TPyramidFilter* mask = content.mask;
  const GridRange m = StageRange(*mask, grid, false);
  if (!m.Empty()) {
    mc = std::min(m.c1, grid.cols - 1);
    mr = std::min(m.r1, grid.rows - 1);
  }
  const bool overlaps = mc >= 0 && mr >= 0;
  // In mode 1 nothing shows beyond the mask, so the range shrinks to the mask's. With biasedMask
  // it must not, since a mask value of 0 still lets half the coverage through.
  if (mode == 1) {
    if (!overlaps && !content.biasedMask) return false;
    content.masked = 1;
    if (!content.biasedMask) c1 = std::min(c1, mc), r1 = std::min(r1, mr);
  } else if (overlaps) {
    content.masked = 1;
    mc = std::min(mc, c1);
    mr = std::min(mr, r1);
  }
  if (content.masked) mask->ForEachStageB(grid.step, grid.x0, grid.y0);
  return true;
}

void PicturePass::Run() {
  coverage.assign(size_t(c1 + 3) * size_t(r1 + 3), 0);
  Allocate();
  if (!content.masked) {
    SampleRange(0, c1, 0, r1, false);
  } else if (mode == 1) {
    SampleRange(0, c1, 0, r1, true);
  } else {
    // Three rectangles that meet without overlapping, so each point is sampled once. With c1 = r1
    // = 9, mc = 5 and mr = 3: columns 0 to 5 of rows 0 to 3 with the mask, columns 6 to 9 of those
    // rows without, then rows 4 to 9 in full.
    SampleRange(0, mc, 0, mr, true);
    if (mc < c1) SampleRange(mc + 1, c1, 0, mr, false);
    if (mr < r1) SampleRange(0, c1, mr + 1, r1, false);
  }
  Nodes();
}

void PicturePass::SampleRange(int32_t cFrom, int32_t cTo, int32_t rFrom, int32_t rTo, bool withMask) {
  TPyramidFilter* mask = content.mask;
  for (int32_t r = rFrom; r <= rTo; ++r) {
    const float x = grid.x0 + cFrom * grid.step, y = grid.y0 + r * grid.step;
    BeginRow(cFrom, r, x, y);
    // NextValue walks along a row, so the mask must be restarted at each row and then asked once
    // per point, even where coverage is already 0.
    if (withMask) mask->ForEachStageA(grid.step, x, y);
    for (int32_t c = cFrom; c <= cTo; ++c) {
      int32_t cov = NextCoverage(c, r);
      if (alpha) {
        int32_t at[2];
        Position(c, r, at);
        if (!PictureRawReads()) at[0] -= 2048, at[1] -= 2048;
        uint8_t px[4] = {0, 0, 0, 0};
        picture->ReadPixel(at[0], at[1], px);
        // Alpha 128 turns full coverage into 128 * 4096 / 255 = 2056.
        cov = px[0] * cov / 255;
      }
      if (withMask) {
        int32_t m = 0;
        mask->NextValue(m);
        if (content.hardEdges) m = EdgeThreshold(m);
        // Maps 0..4096 to 2048..4096, so the mask can at most halve the coverage.
        if (content.biasedMask) m = (m >> 1) + 2048;
        cov = (((cov * m) >> 12) * content.opacity) >> 12;
      } else {
        // Without a mask the threshold acts on the picture's own coverage, alpha included; with
        // one it acts on the mask value alone.
        if (content.hardEdges) cov = EdgeThreshold(cov);
        cov = (cov * content.opacity) >> 12;
      }
      coverage[Index(c, r)] = Saturate16(cov);
    }
  }
}

// False leaves the node on its uniform coverage; cells at the last column or row have no far
// corners and end that way too.
bool PicturePass::ExactCellCoverage(int32_t i, int32_t j, int16_t out[16]) {
  if (i >= grid.lastCol || j >= grid.lastRow) return false;
  const int32_t A = Cov(i, j), B = Cov(i + 1, j), C = Cov(i, j + 1), D = Cov(i + 1, j + 1);
  if (!content.forceExact) {
    int32_t e2c, e2r;
    FarCorner(grid, i, j, e2c, e2r);
    bool smooth;
    const bool filled = SmoothCell(grid, i, j, A, B, C, D, Cov(e2c, e2r), out, smooth);
    if (smooth) return filled;
  }
  int32_t s[16] = {};
  ExactSource(i, j, s);
  if (alpha) {
    int32_t at[8];
    Position(i, j, at);
    Position(i + 1, j, at + 2);
    Position(i, j + 1, at + 4);
    Position(i + 1, j + 1, at + 6);
    uint8_t& raw = PictureRawReads();
    const uint8_t wasRaw = raw;
    // The half pixel is taken off here, and the flag is raised during the read because the
    // positions are then final. The old value is put back so that a setting made by a caller
    // survives.
    if (!wasRaw)
      for (int32_t& v : at) v -= 2048;
    raw = 1;
    uint8_t px[64] = {};
    picture->ReadPixels16(at, px);
    raw = wasRaw;
    for (int k = 0; k < 16; ++k) s[k] = px[4 * k] * s[k] / 255;
  }
  LimitExactCoverage(s, content.masked ? content.mask : nullptr, i, j, content.hardEdges,
                     content.biasedMask);
  for (int k = 0; k < 16; ++k) out[k] = Saturate16((s[k] * content.opacity) >> 12);
  grid.InterpolateCell(j * grid.cols + i);
  return true;
}

void PicturePass::Nodes() {
  const bool exactFlag = content.masked && content.mask->Exact();
  // Picture positions of two rows of points (columns 0 .. c1 + 1), each worked out once.
  const size_t span = size_t(c1) + 2;
  std::vector<int32_t> rows(4 * span);
  int32_t* here = rows.data();
  int32_t* below = here + 2 * span;
  const auto fill = [&](int32_t j, int32_t* out) {
    for (int32_t i = 0; i <= c1 + 1; ++i) Position(i, j, out + 2 * i);
  };
  fill(0, here);
  for (int32_t j = 0; j <= r1; ++j) {
    fill(j + 1, below);
    for (int32_t i = 0; i <= c1; ++i) {
      const int32_t A = Cov(i, j), B = Cov(i + 1, j), C = Cov(i, j + 1), D = Cov(i + 1, j + 1);
      const int32_t E = Cov(i - 1, j - 1);
      // A point is skipped only if it and all eight neighbours are uncovered. An uncovered point
      // beside a covered one still gets a node, as picture nodes interpolate only with other
      // picture nodes.
      if (!exactFlag && !A && !B && !C && !D && !E && !Cov(i - 1, j) && !Cov(i, j - 1) &&
          !Cov(i + 1, j - 1) && !Cov(i - 1, j + 1))
        continue;
      const int32_t p = j * grid.cols + i;
      if (!grid.EnsureList(p)) return;
      const int32_t* at = here + 2 * i;
      // This field carries the choice to ExactCellCoverage, so it is set anew for each cell and
      // cleared at the end. With hard edges, a mask or alpha, one uncovered corner is enough to
      // force exact sampling.
      content.forceExact = exactFlag;
      if (!exactFlag && (content.hardEdges || content.masked || alpha))
        content.forceExact = !(A && B && C && D);
      const uint16_t andV = uint16_t(A & B & C & D & E), orV = uint16_t(A | B | C | D | E);
      // Uniform needs all five values in the same step of 512: 3600 and 3900 pass, 3500 and 3600
      // do not.
      const bool uniform = !content.forceExact && !grid.IsRefined(p) && !((andV ^ orV) & 0xFE00);
      PictureNode* node = MakeNode(i, j, at, int16_t(A));
      if (node) {
        // Every node keeps its cell's corners: a uniform cell still shows the picture's pixels.
        if (!node->SetCorners(here + 2 * (i + 1), below + 2 * i, below + 2 * (i + 1))) grid.MarkFailed();
        int16_t values[16];
        if (!uniform && ExactCellCoverage(i, j, values)) {
          node->perPixel = ArenaCopy16(values);
          if (!node->perPixel) grid.MarkFailed();
        }
      }
      grid.Append(p, node);
    }
    // Row j + 1 becomes the upper row of the next pass, so only one new row of positions is worked
    // out each time.
    std::swap(here, below);
  }
  content.forceExact = 0;
}
