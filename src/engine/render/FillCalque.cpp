/*
 * Paints one colour into the cells of a RenderGrid, weighted by a shape's coverage and, where a
 * mask applies, by the mask's. Render settles the range to fill, locks the shape and mask and runs
 * a FillPass. Its Sample step fills a bordered buffer with coverages at grid points, in units
 * where 4096 is full; its Nodes step reads that buffer, so it must come second, and appends a node
 * with one coverage or sixteen to each touched cell. Blending happens only when a node's Composite
 * is called. WriteChunk and ReadChunk keep the fill's settings in a versioned chunk.
 */
#include "engine/render/FillCalque.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "engine/render/MaskGrid.h"
#include "engine/render/RenderGrid.h"
#include "foundation/ChunkStream.h"
#include "engine/render/GridCodecs.h"

namespace {

class SolidNode : public UniformNode {
 public:
  SolidNode(int32_t depth, int16_t a, const Pixel4& k) : UniformNode(depth, 0, a), colour(k) {}
  bool Composite(CellAccumulator& cell) override {
    Pixel4 P;
    for (int k = 0; k < 4; ++k) P.lane[k] = Shl4(MulHigh(colour.lane[k], uniform));
    const bool answer = cell.BlendColor(4096 - uniform, P);
    // Without per-pixel coverages the single blend above is the whole result, and its answer is
    // passed on.
    if (!perPixel) return answer;
    Pixel4* px = cell.Pixels();
    if (!px) return false;
    for (int i = 0; i < 16; ++i) {
      // With c = 1024 a pixel takes a quarter of the colour and keeps three quarters of itself. An
      // inverted fill gives negative c: at -1024 the pixel weighs 5120 and the colour is
      // subtracted.
      const int32_t c = perPixel[i];
      for (int k = 0; k < 4; ++k)
        px[i].lane[k] =
            Shl4(Saturate16(MulHigh(px[i].lane[k], 4096 - c) + MulHigh(colour.lane[k], c)));
    }
    return false;
  }
  Pixel4 colour;
};

// Fills the accumulator's alternate block, five lanes per pixel, instead of its colour pixels. A
// cell without that block is left alone.
class AlternateNode : public TArenaNode {
 public:
  AlternateNode(int32_t depth, int16_t* values, const int16_t lanes[4]) : TArenaNode(depth, 0), perPixel(values) {
    for (int k = 0; k < 4; ++k) lane[k] = lanes[k];
  }
  bool Composite(CellAccumulator& cell) override {
    int16_t(*alt)[5] = cell.Alternate();
    if (!alt || !perPixel) return false;
    for (int i = 0; i < 16; ++i) {
      const int32_t c = perPixel[i], f = 4096 - c;
      // Lanes 1 to 4 move towards the node's four values: 100 with a target of 200 and c = 1024
      // becomes (100 * 3072 + 200 * 1024) >> 12 = 125. Lane 0 has no target and only fades by the
      // uncovered share.
      for (int k = 1; k < 5; ++k) alt[i][k] = int16_t((alt[i][k] * f + lane[k - 1] * c) >> 12);
      alt[i][0] = int16_t((alt[i][0] * f) >> 12);
    }
    return false;
  }
  int16_t* perPixel;
  int16_t lane[4];
};

// One pass of the fill over a range: samples at grid points, then one node per touched point.
class FillPass {
 public:
  // The buffers hold one extra column and row on each side: columns 5 to 8 give w = 6, for columns
  // 4 to 9. Both start at zero, so the border reads as no coverage.
  FillPass(TFillCalque& f, RenderGrid& g, int32_t step, const GridRange& r, const GridRange* maskRange)
      : fill(f), grid(g), depth(step), range(r), maskRange(maskRange),
        w(r.c1 - r.c0 + 3), h(r.r1 - r.r0 + 3), samples(size_t(w) * h, 0),
        maskedPoint(size_t(w) * h, 0) {}

  // Takes grid coordinates, not buffer ones. There is no bounds check, so c and r may go at most
  // one step outside the range.
  int16_t& S(int32_t c, int32_t r) { return samples[size_t(r - range.r0 + 1) * w + (c - range.c0 + 1)]; }
  int16_t At(int32_t c, int32_t r) {
    // Outside the buffer (two cells beyond its end) the nearest sampled border is used.
    if (c > range.c1 + 1) c = range.c1 + 1;
    // Sample never writes the border, so a clamped read yields 0. Only the high side is clamped;
    // callers must not go below the border before c0 and r0.
    if (r > range.r1 + 1) r = range.r1 + 1;
    return S(c, r);
  }

  void Sample() {
    TPyramidFilter* shape = fill.shape;
    TPyramidFilter* mask = fill.mask;
    for (int32_t r = range.r0; r <= range.r1; ++r) {
      const float x = grid.x0 + range.c0 * grid.step, y = grid.y0 + r * grid.step;
      // Both filters are set to the start of the row here and then stepped by NextValue, which
      // takes no position.
      shape->ForEachStageA(grid.step, x, y);
      if (maskRange) mask->ForEachStageA(grid.step, x, y);
      for (int32_t c = range.c0; c <= range.c1; ++c) {
        int32_t s = 0, m = 0;
        shape->NextValue(s);
        // The mask is stepped at every column, even outside its range, to stay on the same column
        // as the shape.
        if (maskRange) mask->NextValue(m);
        int32_t v;
        // Points outside the mask's range keep the shape's own coverage. Inside it, hard edges
        // threshold the mask and leave the shape's value as it is.
        if (maskRange && maskRange->Contains(c, r)) {
          maskedPoint[size_t(r - range.r0 + 1) * w + (c - range.c0 + 1)] = 1;
          if (fill.hardEdges) m = EdgeThreshold(m);
          // Maps mask values 0 to 4096 onto 2048 to 4096, so an empty mask still lets half of the
          // shape through.
          if (fill.biasedMask) m = (m >> 1) + 2048;
          v = (s * m) >> 12;
        } else {
          v = s;
          if (fill.hardEdges) v = EdgeThreshold(v);
        }
        v = (v * fill.opacity) >> 12;
        // Inversion travels as the sign of the coverage; Nodes complements the colour to match.
        if (fill.invert) v = -v;
        S(c, r) = int16_t(v);
      }
    }
  }

  // True means out holds sixteen coverages to draw. On false, Nodes falls back to the corner
  // values, as it does for cells at or beyond the last column or row.
  bool ExactCellCoverage(int32_t i, int32_t j, int16_t out[16], bool pointMasked) {
    if (i >= grid.lastCol || j >= grid.lastRow) return false;
    const int32_t A = At(i, j), B = At(i + 1, j), C = At(i, j + 1), D = At(i + 1, j + 1);
    const int32_t p = j * grid.cols + i;
    // Nodes sets forceExact for each cell just before the call. Unless it is set, SmoothCell may
    // settle the cell from its corners and the far one, without sampling the shape.
    if (!fill.forceExact) {
      int32_t e2c, e2r;
      FarCorner(grid, i, j, e2c, e2r);
      bool smooth;
      const bool filled = SmoothCell(grid, i, j, A, B, C, D, At(e2c, e2r), out, smooth);
      if (smooth) return filled;
    }
    SampleExact(i, j, out, pointMasked);
    grid.InterpolateCell(p);
    return true;
  }

  // The cell's 16 coverages sampled at its pixels.
  void SampleExact(int32_t i, int32_t j, int16_t out[16], bool pointMasked) {
    int32_t s[16] = {};
    fill.shape->Block4x4(s, i, j);
    LimitExactCoverage(s, pointMasked ? fill.mask : nullptr, i, j, fill.hardEdges, fill.biasedMask);
    for (int k = 0; k < 16; ++k) {
      // Opacity and sign are applied just as in Sample, so exact cells match their neighbours.
      int32_t v = (s[k] * fill.opacity) >> 12;
      out[k] = int16_t(fill.invert ? -v : v);
    }
  }

  // A cell whose four corners read nothing, of a shape or mask with strokes thinner than the grid
  // step: a stroke may pass between the corners. Its exact coverages when the shape (and mask)
  // can reach the cell and some pixel is covered; false when there is nothing to draw.
  bool StrokeBetweenCorners(int32_t i, int32_t j, int16_t out[16], bool pointMasked) {
    if (i >= grid.lastCol || j >= grid.lastRow) return false;
    const float x = grid.x0 + i * grid.step, y = grid.y0 + j * grid.step;
    if (!fill.shape->MayCover(x, y, grid.step)) return false;
    // A biased mask leaves half coverage where it is empty, so its absence cannot rule the cell
    // out.
    if (pointMasked && !fill.biasedMask && !fill.mask->MayCover(x, y, grid.step)) return false;
    SampleExact(i, j, out, pointMasked);
    for (int k = 0; k < 16; ++k)
      if (out[k]) return true;
    return false;
  }

  void Nodes() {
    Pixel4 K;
    for (int k = 0; k < 3; ++k) {
      // The three components go to lanes 1 to 3 with four fraction bits: 255 becomes 4080. For an
      // inverted fill 55 becomes 200 << 4 = 3200, to be used with negative coverage.
      const int32_t c = fill.colour.c[k];
      K.lane[k + 1] = int16_t((fill.invert ? 255 - c : c) << 4);
    }
    int16_t alt[4] = {0, 0, 0, 0};
    if (fill.alternateMode)
      for (int k = 0; k < 4; ++k) alt[k] = fill.colour.c[3 + k];
    const bool invertedShape = fill.shape->Inverted();
    // Strokes thinner than the grid step (judged near the range's middle) can fall between the
    // grid points: such cells are not skipped on their corners alone.
    const float midX = grid.x0 + (range.c0 + range.c1) * 0.5f * grid.step;
    const float midY = grid.y0 + (range.r0 + range.r1) * 0.5f * grid.step;
    const bool thinShape = fill.shape->HasStrokesNarrowerThan(grid.step, midX, midY);
    const bool thinMask = maskRange && !fill.biasedMask &&
                          fill.mask->HasStrokesNarrowerThan(grid.step, midX, midY);
    for (int32_t j = range.r0; j <= range.r1; ++j) {
      for (int32_t i = range.c0; i <= range.c1; ++i) {
        const int16_t A = At(i, j), B = At(i + 1, j), C = At(i, j + 1), D = At(i + 1, j + 1);
        // E is the point up and to the left. For the first row or column it lies in the zero
        // border, which pushes cells with larger coverages there towards per-pixel treatment.
        const int16_t E = S(i - 1 < range.c0 - 1 ? i : i - 1, j - 1 < range.r0 - 1 ? j : j - 1);
        const bool pointMasked = maskedPoint[size_t(j - range.r0 + 1) * w + (i - range.c0 + 1)];
        const bool exactFlag = pointMasked && fill.mask->Exact();
        // An inverted shape (a text's glyphs) has strokes thinner than the grid step: whatever its
        // corners read, a cell may hold a stroke between them, so every cell is sampled exactly.
        const int32_t p = j * grid.cols + i;
        int16_t values[16];
        if (!A && !B && !C && !D && !exactFlag && !invertedShape) {
          const bool thin = thinShape || (pointMasked && thinMask);
          if (!thin || !StrokeBetweenCorners(i, j, values, pointMasked)) continue;
          // Without a list for the cell the whole pass stops, keeping the nodes appended so far.
          if (!grid.EnsureList(p)) return;
          grid.InterpolateCell(p);
          AppendExact(p, values, K, alt);
          continue;
        }
        if (!grid.EnsureList(p)) return;
        const bool allSet = A && B && C && D;
        // Exact sampling is forced where corners may mislead: at a partly empty cell that is
        // masked, hard-edged or thin, and wherever the shape is inverted or the point's mask is
        // exact.
        if (pointMasked)
          fill.forceExact = exactFlag || invertedShape ? 1 : !allSet;
        else
          fill.forceExact = invertedShape || ((fill.hardEdges || thinShape) && !allSet);
        // The five values count as uniform when they agree in all bits from 512 up. 4000 and 3600
        // differ only below that; 4096 and 4000 do not pass, though they are closer.
        const uint16_t andV = uint16_t(A & B & C & D & E), orV = uint16_t(A | B | C | D | E);
        const bool nonUniform = grid.IsRefined(p) || fill.forceExact || ((andV ^ orV) & 0xFE00);
        if (nonUniform) {
          // Alternate mode marks the cell refined only during the call, then restores the earlier
          // state.
          const bool wasRefined = grid.IsRefined(p);
          if (fill.alternateMode) grid.SetRefined(p, true);
          const bool exact = ExactCellCoverage(i, j, values, pointMasked);
          if (fill.alternateMode) grid.SetRefined(p, wasRefined);
          if (exact) {
            AppendExact(p, values, K, alt, A);
            continue;
          }
        }
        // An alternate node always carries sixteen values, here interpolated from the corners,
        // while a solid node makes do with corner A.
        if (fill.alternateMode) {
          InterpolateQuad4x4(A, B, C, D, values);
          grid.Append(p, new AlternateNode(depth, ArenaCopy16(values), alt));
        } else {
          grid.Append(p, new SolidNode(depth, A, K));
        }
      }
    }
  }

  // The node of an exactly sampled cell.
  void AppendExact(int32_t p, const int16_t values[16], const Pixel4& K, const int16_t alt[4],
                   int16_t uniform = 0) {
    if (fill.alternateMode) {
      grid.Append(p, new AlternateNode(depth, ArenaCopy16(values), alt));
    } else {
      auto* node = new SolidNode(depth, uniform, K);
      // If the copy yields null, Composite treats the node as uniform.
      if (node) node->perPixel = ArenaCopy16(values);
      grid.Append(p, node);
    }
  }

  TFillCalque& fill;
  RenderGrid& grid;
  int32_t depth;
  GridRange range;
  // Points into Render's frame, or is null for an unmasked pass; it must outlive the pass.
  const GridRange* maskRange;
  // Declared before the vectors because members are initialised in this order and w and h give
  // their size.
  int32_t w, h;
  std::vector<int16_t> samples;
  // Holds 1 where Sample multiplied by the mask, indexed like samples.
  std::vector<uint8_t> maskedPoint;
};

}  // namespace

TFillCalque::TFillCalque() : TShapeContent(0) {}

// alternateMode and readOk are not copied; a clone starts with their defaults.
TFillCalque::TFillCalque(const TFillCalque& o)
    : TShapeContent(o), colour(o.colour), parameter2(o.parameter2), invert(o.invert) {}

bool TFillCalque::GetColour(ColorValue& out) const {
  out = colour;
  return true;
}

bool TFillCalque::SetColour(const ColorValue& c) {
  colour = c;
  // An unset fourth component means there are no alternate values, so parameter2 is cleared and
  // SetAlternateMode will refuse.
  if (colour.c[3] == ColorValue::kUnset) parameter2 = 0;
  return true;
}

bool TFillCalque::GetParameter(int32_t id, int32_t& value) const {
  if (id != 2) return false;
  value = parameter2;
  return true;
}

bool TFillCalque::SetParameter(int32_t id, int32_t value) {
  if (id != 2) return false;
  parameter2 = value;
  return true;
}

bool TFillCalque::SetAlternateMode(bool flag) {
  alternateMode = flag && parameter2 != 0;
  return alternateMode != 0;
}

void TFillCalque::Render(RenderGrid& grid, int32_t step) {
  if (!shape || !grid.Ok()) return;
  const GridRange r = StageRange(*shape, grid, true);
  if (r.Empty()) return;
  shape->ForEachStageB(grid.step, grid.x0, grid.y0);
  const int32_t mode = GetMaskMode();
  // First above last marks an empty range, which mode 0 leaves as it is.
  GridRange mr{1, 0, 1, 0};
  if (mode != 0) {
    mr = StageRange(*mask, grid, true);
    mask->ForEachStageB(grid.step, grid.x0, grid.y0);
  }
  GridRange range = r;
  const GridRange* maskRange = nullptr;
  // Mode 2 changes coverage only inside the mask's range, whereas mode 1 confines the fill to the
  // overlap.
  if (mode == 2 && !mr.Empty()) {
    maskRange = &mr;
  } else if (mode == 1) {
    const bool overlap = !(mr.Empty() || mr.c0 > r.c1 || mr.c1 < r.c0 || mr.r0 > r.r1 || mr.r1 < r.r0);
    if (!overlap && !biasedMask) return;
    if (!biasedMask) {
      // Shape columns 2 to 9 and mask columns 5 to 12 leave 5 to 9.
      range = GridRange{std::max(r.c0, mr.c0), std::min(r.c1, mr.c1), std::max(r.r0, mr.r0),
                    std::min(r.r1, mr.r1)};
    }
    // With the biased mask the whole shape range is masked.
    mr = range;
    maskRange = &mr;
  }
  masked = maskRange ? 1 : 0;
  // Sampling runs between lock and unlock; the early returns all come before this point, so no
  // lock is left held.
  shape->LockAsSource();
  if (maskRange) mask->Lock();
  FillPass pass(*this, grid, step, range, maskRange);
  pass.Sample();
  pass.Nodes();
  if (maskRange) mask->Unlock();
  shape->Unlock();
  masked = 0;
}

void TFillCalque::WriteChunk(ChunkStream& s) {
  // The field order must match what ReadChunk expects for this version.
  s.BeginChunk(FourCharCode("Q001"), FourCharCode("0007"));
  for (int k = 0; k < 7; ++k) s.WriteBE16(uint16_t(colour.c[k]));
  s.WriteBE32(uint32_t(parameter2));
  // A zero tag stands for no shape, and then no shape data follows.
  s.WriteBE32(shape ? FourCharCode("MCK2") : 0);
  if (shape) shape->Write(s);
  WriteMaskTagged(s);
  const uint8_t tail[2] = {hardEdges, invert};
  s.Write(tail, 2);
  s.EndChunk();
}

void TFillCalque::ReadChunk(ChunkStream& s, uint32_t version) {
  // Stays false through every early return, and fields read before a failure keep their new
  // values.
  readOk = false;
  for (int k = 0; k < 7; ++k) {
    uint16_t v = 0;
    // The stream's read calls answer true on failure, while the shape and mask readers answer true
    // on success.
    if (s.ReadBE16(v)) return;
    colour.c[k] = int16_t(v);
  }
  if (version >= FourCharCode("0006")) {
    uint32_t p = 0;
    if (s.ReadBE32(p)) return;
    parameter2 = int32_t(p);
  }
  delete shape;
  // Cleared at once, because a return below would otherwise leave a dangling pointer.
  shape = nullptr;
  // Chunks before 0005 store a presence byte and imply the filter type; later ones store a type
  // tag.
  if (version < FourCharCode("0005")) {
    uint8_t present = 0;
    if (s.Read(&present, 1)) return;
    if (present) {
      shape = new (std::nothrow) TPyramidFilter();
      if (!shape || !shape->Read(s)) return;
    }
    if (version >= FourCharCode("0002") && !ReadMaskPresence(s)) return;
  } else {
    uint32_t tag = 0;
    if (s.ReadBE32(tag)) return;
    if (tag) {
      shape = CreateMaskByCode(tag);
      if (!shape || !shape->Read(s)) return;
    }
    if (!ReadMaskTagged(s)) return;
  }
  // Older chunks lack these flags and get zero.
  hardEdges = 0;
  invert = 0;
  if (version >= FourCharCode("0003") && s.Read(&hardEdges, 1)) return;
  if (version >= FourCharCode("0007") && s.Read(&invert, 1)) return;
  readOk = true;
}
