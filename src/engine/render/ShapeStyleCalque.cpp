/*
 * Draws a shape by using its coverage as an index into a table of 4096 entries, each a value T and
 * three colour components, computed from a style number and a colour. Render samples shape and
 * mask at the grid points, then appends nodes that hold one index or 16 per-pixel indices; the
 * grid blends them later through the table. The table is built on first need, rebuilt when colour
 * or edge hardness changes, and stored in the chunk with the other settings.
 */
#include "engine/render/ShapeStyleCalque.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/render/MaskGrid.h"
#include "engine/render/RenderGrid.h"
#include "foundation/ChunkStream.h"
#include "engine/render/GridCodecs.h"

// Fills the table for coverage f from 0 to 4095. Entry 0 comes out as T 4096 with colour 0 in each
// style, which matches StyleNode skipping index 0.
void BuildStyleTable(int32_t style, StyleTable& t, int32_t red, int32_t green, int32_t blue,
                     bool hard) {
  // Other numbers leave the table as it was. Styles 11 to 21 share the formulas of 0 to 10; just
  // 17, 20 and 21 differ, by cutting T to either 0 or 4096.
  if (style < 0 || style > 21) return;
  const int32_t base = style >= 11 ? style - 11 : style;
  const int32_t comp[3] = {red, green, blue};
  // Triangle wave from 0 to 255 and back over a period of 32768: 20000 gives 312, which folds back
  // to 199.
  auto tri = [](int32_t x) {
    int32_t v = (x >> 6) & 511;
    return (v & 256) ? 511 - v : v;
  };
  auto clamp = [](int32_t x) { return x < 0 ? 0 : (x > 4095 ? 4095 : x); };
  for (int32_t f = 0; f < 4096; ++f) {
    // Zero at f 3072, negative below; K halves the positive side, so the colour brightens more
    // slowly than it darkens.
    const int32_t off = 4 * f - 12288;
    const int32_t K = off > 0 ? off >> 1 : off;
    const int32_t C = 4096 - f, D = f & 511;
    const int32_t m = 4096 + 2 * f, o = 12288 - 6 * f;
    const int32_t v = int16_t(-6144 + 3 * f);
    int32_t T = 0, c[3] = {0, 0, 0};
    switch (base) {
      case 0:
        // T climbs from 4096 to 6144 at f 1024, then falls by 6 a step to 6 at 2047, all with
        // colour 0. From 2048 on the colour appears: a component of 200 gives 0 at 2048, 3200 at
        // 3072, and is held at 4095 near full coverage.
        if (off < -4096) {
          T = off <= -8192 ? m : o;
        } else {
          T = off <= 0 ? 0 : f - 3072;
          for (int k = 0; k < 3; ++k) c[k] = clamp(comp[k] * 16 + K);
        }
        break;
      case 1:
        if (off < -4096) {
          T = off <= -8192 ? m : o;
        } else {
          // Both forms of T start from 0 at f 2048; the hard one reaches 4094, the other 6141. The
          // colour is scaled down meanwhile, to half at 3072 and almost nothing at 4095.
          T = hard ? m - 8192 : v;
          for (int k = 0; k < 3; ++k) c[k] = ((4096 - (m - 8192)) * clamp(comp[k] * 16 + K)) >> 12;
        }
        break;
      case 2:
        T = C;
        for (int k = 0; k < 3; ++k) c[k] = tri(f * comp[k]) << 4;
        break;
      case 3:
        T = C;
        for (int k = 0; k < 3; ++k) c[k] = (f * tri(f * comp[k])) >> 8;
        break;
      case 4:
        // T never drops below 4096 and the colours are zero or negative, so low components
        // subtract the most: at f 4095 a component of 0 gives -1023, one of 255 gives -3.
        T = (int32_t(f * (std::sin(0.01 * f) + 1.001)) >> 1) + 4096;
        for (int k = 0; k < 3; ++k) c[k] = -((f * (256 - comp[k])) >> 10);
        break;
      case 5: {
        // Three waves of different period, one per component, drift apart as f grows and so change
        // the hue; T falls with the sum of their squares and can go below zero.
        const int32_t y[3] = {int32_t(f * (std::sin(0.02 * f) + 1)), int32_t(f * (std::sin(0.027 * f) + 1)),
                              int32_t(f * (std::sin(0.032 * f) + 1))};
        T = 4096 - int32_t((int64_t(y[0]) * y[0] + int64_t(y[1]) * y[1] + int64_t(y[2]) * y[2]) >> 15);
        for (int k = 0; k < 3; ++k) c[k] = (comp[k] * y[k]) >> 9;
        break;
      }
      case 6: {
        T = style == 17 ? (C < 2048 ? 0 : 4096) : C;
        // Eight bands of 512 indices: the factor rises to 256 in the middle of a band and falls
        // back, while f makes later bands brighter.
        const int32_t d = (D >= 256 ? 512 - D : D) * f;
        for (int k = 0; k < 3; ++k) c[k] = int32_t((int64_t(comp[k]) * d) >> 16);
        break;
      }
      case 7:
      case 8: {
        // A staircase of eight steps, 512 high, each climbed within the first 64 indices: f 530
        // gives 512 + 143 = 655, f 600 gives 1024. The last step reaches 4096, where the soft form
        // has T 0.
        const int32_t N = (f & 0xFE00) + (D < 64 ? (D * 511) >> 6 : 512);
        T = hard ? 0 : 4096 - N;
        for (int k = 0; k < 3; ++k) c[k] = ((hard ? 4096 - N : N) * comp[k]) >> 8;
        break;
      }
      case 9: {
        const int32_t d = D >= 256 ? 512 - D : D;
        // T returns to 4096 at the start of each band and is 0 in its middle, so the bands stand
        // apart.
        T = (256 - d) << 4;
        if (style == 20) T = T < 2048 ? 0 : 4096;
        for (int k = 0; k < 3; ++k) c[k] = (f * d * comp[k]) >> 16;
        break;
      }
      case 10: {
        T = style == 21 ? (C < 2048 ? 0 : 4096) : C;
        // A sawtooth: 199809 is 447 x 447, so the value rises to 447 at D 447 and falls to 0 at D
        // 511.
        const int32_t d = D > 447 ? 447 - ((447 * D - 199809) >> 6) : D;
        for (int k = 0; k < 3; ++k) c[k] = (f * d * comp[k]) >> 17;
        break;
      }
    }
    t[f][0] = int16_t(T);
    for (int k = 0; k < 3; ++k) t[f][k + 1] = int16_t(c[k]);
  }
  // Hard edges replace the lower half by a straight ramp from 4096 and colour 0 to entry 2048,
  // whatever the style put there. With T 2048 at that entry, index 1024 gets T 3072.
  if (hard) {
    const int32_t T2 = t[2048][0];
    for (int32_t i = 0; i < 2048; ++i) {
      t[i][0] = int16_t(4096 - ((i * (4096 - T2)) >> 11));
      for (int k = 1; k < 4; ++k) t[i][k] = int16_t((i * t[2048][k]) >> 11);
    }
  }
}

namespace {

class StyleNode : public UniformNode {
 public:
  StyleNode(int32_t depth, int16_t index, const StyleTable* t) : UniformNode(depth, 6, index), table(t) {}
  // While perPixel is null, the answer of BlendTable goes back to RenderGrid::Resolve, where true
  // starts the refinement that fills perPixel. With 16 indices the answer is false, as there is
  // nothing left to refine.
  bool Composite(CellAccumulator& cell) override {
    bool answer = false;
    if (uniform != 0) answer = cell.BlendTable(*table, uniform, int16_t(depth));
    if (!perPixel) return answer;
    Pixel4* px = cell.Pixels();
    if (!px) return false;
    for (int i = 0; i < 16; ++i) ApplyTableEntry(*table, perPixel[i], px[i]);
    return false;
  }
  // Borrowed from the content, so the content and its table must outlive the resolving of the
  // grid.
  const StyleTable* table;
};

class StylePass {
 public:
  StylePass(TShapeStyleCalque& c, RenderGrid& g, int32_t step, bool useMask)
      : s(c), grid(g), depth(step), useMask(useMask), w(g.cols + 2),
        samples(size_t(g.cols + 2) * (g.rows + 2), 0) {}

  // The array has a zero border of one sample on each side, so columns and rows from -1 up to the
  // grid's size are valid. Cells of the last column or row read their missing corners from it.
  int16_t& S(int32_t c, int32_t r) { return samples[size_t(r + 1) * w + (c + 1)]; }
  int16_t At(int32_t c, int32_t r) {
    if (c > grid.cols) c = grid.cols;
    if (r > grid.rows) r = grid.rows;
    return S(c, r);
  }

  void Sample() {
    for (int32_t r = 0; r < grid.rows; ++r) {
      const float y = grid.y0 + r * grid.step;
      // Positions the chain at the row's start; NextValue then moves one column per call, so shape
      // and mask must each be read once per column.
      s.shape->ForEachStageA(grid.step, grid.x0, y);
      if (useMask) s.mask->ForEachStageA(grid.step, grid.x0, y);
      for (int32_t c = 0; c < grid.cols; ++c) {
        int32_t sv = 0, m = 0, v;
        s.shape->NextValue(sv);
        if (useMask) {
          s.mask->NextValue(m);
          if (s.biasedMask) {
            const int32_t t = (m + 4096) * sv;
            v = t >> 13;
            if (s.hardEdges && !(t & (3 << 24))) v = 2048;
          } else {
            // The product has 12 extra bits, so 3 << 23 tests the bits worth 2048 and 4096 after
            // the shift. Hard edges thus turn 2047 into 0 and keep 2048; the unmasked branch does
            // the same with 0x1800.
            const int32_t t = sv * m;
            v = t >> 12;
            if (s.hardEdges && !(t & (3 << 23))) v = 0;
          }
        } else {
          v = sv;
          if (s.hardEdges && !(v & 0x1800)) v = 0;
        }
        // Opacity comes after the hard-edge test, so fading a content does not move its edge. An
        // opacity of 4096 changes nothing; 2048 turns 4000 into 2000.
        S(c, r) = int16_t((v * s.opacity) >> 12);
      }
    }
  }

  // Fills the 16 indices of a cell and answers true, or answers false when the node should keep
  // its single value: in the last column or row, and in an even cell that nothing has refined yet.
  bool Exact(int32_t i, int32_t j, int16_t out[16], bool forceExact) {
    if (i >= grid.lastCol || j >= grid.lastRow) return false;
    const int32_t A = At(i, j), B = At(i + 1, j), C = At(i, j + 1), D = At(i + 1, j + 1);
    const int32_t p = j * grid.cols + i;
    if (!forceExact) {
      const int32_t lo = std::min(std::min(A, B), std::min(C, D));
      const int32_t hi = std::max(std::max(A, B), std::max(C, D));
      if (hi - lo < 512) {
        // A product below 1 means the range touches or crosses zero; such a cell is refined at
        // once instead of waiting for Resolve.
        if (int64_t(lo) * hi < 1)
          grid.InterpolateCell(p);
        else if (!grid.IsRefined(p))
          return false;
        InterpolateQuad4x4(A, B, C, D, out);
        return true;
      }
    }
    int32_t sv[16] = {};
    s.shape->Block4x4(sv, i, j);
    if (useMask) {
      int32_t m[16] = {};
      s.mask->Block4x4(m, i, j);
      int16_t m16[16];
      if (s.hardEdges) {
        // With hard edges the limiter is the sharpened product of shape and mask, not the mask
        // alone, and it is applied to that product once more below.
        for (int k = 0; k < 16; ++k) {
          sv[k] = (sv[k] * m[k]) >> 12;
          m16[k] = Saturate16(sv[k]);
        }
        EdgeSharpen4x4(m16);
      } else {
        for (int k = 0; k < 16; ++k) m16[k] = Saturate16(m[k]);
      }
      for (int k = 0; k < 16; ++k)
        sv[k] = s.biasedMask ? ((m16[k] + 4096) * sv[k]) >> 13 : (sv[k] * m16[k]) >> 12;
    } else if (s.hardEdges) {
      int16_t copy[16];
      for (int k = 0; k < 16; ++k) copy[k] = Saturate16(sv[k]);
      EdgeSharpen4x4(copy);
      for (int k = 0; k < 16; ++k) sv[k] = (sv[k] * copy[k]) >> 12;
    }
    for (int k = 0; k < 16; ++k) out[k] = int16_t((sv[k] * s.opacity) >> 12);
    // This content's node is not in the list yet, so the call gives per-pixel values to the
    // contents drawn before it; later ones find the cell marked as refined.
    grid.InterpolateCell(p);
    return true;
  }

  void Nodes() {
    for (int32_t j = 0; j < grid.rows; ++j)
      for (int32_t i = 0; i < grid.cols; ++i) {
        const int16_t A = At(i, j), B = At(i + 1, j), C = At(i, j + 1), D = At(i + 1, j + 1);
        if (!A && !B && !C && !D) continue;
        const int32_t p = j * grid.cols + i;
        if (!grid.EnsureList(p)) return;
        const int16_t upRight = (i == 0 || j == 0) ? A : At(i + 1, j - 1);
        // A zero corner, or a zero sample up and to the right, means that the shape's edge is
        // near, where interpolating four corners would be too coarse.
        const bool forceExact = !A || !B || !C || !D || !upRight;
        const uint16_t andV = uint16_t(A & B & C & D), orV = uint16_t(A | B | C | D);
        // True when the corners share the bits from 512 up. 1000 and 1030 differ there although
        // they are close; Exact then measures the real spread and can still leave the node
        // uniform.
        if (!forceExact && !grid.IsRefined(p) && !((andV ^ orV) & 0xFE00)) {
          grid.Append(p, new StyleNode(depth, A, s.table));
          continue;
        }
        int16_t values[16];
        auto* node = new StyleNode(depth, A, s.table);
        // A failed allocation gives a null node, which Append turns into a failed pass.
        if (node && Exact(i, j, values, forceExact)) {
          node->perPixel = static_cast<int16_t*>(ScratchArenaAlloc(sizeof values));
          if (node->perPixel) std::memcpy(node->perPixel, values, sizeof values);
        }
        grid.Append(p, node);
      }
  }

  TShapeStyleCalque& s;
  RenderGrid& grid;
  int32_t depth;
  bool useMask;
  int32_t w;
  std::vector<int16_t> samples;
};

}  // namespace

TShapeStyleCalque::TShapeStyleCalque() : TShapeContent(6) {}

TShapeStyleCalque::TShapeStyleCalque(const TShapeStyleCalque& o)
    : TShapeContent(o), style(o.style), colour(o.colour) {
  // Copies the table instead of rebuilding it, because one read from a chunk need not equal what
  // the formulas give. Without memory it stays null and EnsureTable builds it later.
  if (o.table) {
    table = new (std::nothrow) StyleTable[1];
    if (table) std::memcpy(table, o.table, sizeof(StyleTable));
  }
}

TShapeStyleCalque::~TShapeStyleCalque() { delete[] table; }

// Leaves an existing table alone, so a loaded one is used as stored. A new one is zeroed first, as
// BuildStyleTable writes nothing for a style outside 0..21.
bool TShapeStyleCalque::EnsureTable() {
  if (table) return true;
  table = new (std::nothrow) StyleTable[1];
  if (!table) return false;
  std::memset(table, 0, sizeof(StyleTable));
  BuildStyleTable(style, *table, colour.Red(), colour.Green(), colour.Blue(), hardEdges != 0);
  return true;
}

bool TShapeStyleCalque::SetHardEdges(bool flag) {
  if ((hardEdges != 0) != flag) {
    hardEdges = flag ? 1 : 0;
    // Without a table there is nothing to update; EnsureTable will build it with the new flag.
    if (table) BuildStyleTable(style, *table, colour.Red(), colour.Green(), colour.Blue(), flag);
  }
  return true;
}

bool TShapeStyleCalque::GetColour(ColorValue& out) const {
  out = colour;
  return true;
}

bool TShapeStyleCalque::SetColour(const ColorValue& c) {
  colour = c;
  if (!EnsureTable()) return false;
  // Needed for a table that existed before, which EnsureTable does not touch.
  BuildStyleTable(style, *table, colour.Red(), colour.Green(), colour.Blue(), hardEdges != 0);
  return true;
}

void TShapeStyleCalque::Render(RenderGrid& grid, int32_t step) {
  if (!shape || !grid.Ok()) return;
  // A content whose colour was never set has its table built now.
  if (!EnsureTable()) {
    grid.MarkFailed();
    return;
  }
  if (StageRange(*shape, grid, false).Empty()) return;
  shape->ForEachStageB(grid.step, grid.x0, grid.y0);
  const int32_t mode = GetMaskMode();
  bool useMask = false;
  if (mode != 0) {
    const GridRange mr = StageRange(*mask, grid, false);
    // An empty plain mask hides the content. A biased one does not, since mask value 0 still lets
    // half of the coverage through.
    if (mode == 1 && mr.Empty() && !biasedMask) return;
    mask->ForEachStageB(grid.step, grid.x0, grid.y0);
    useMask = true;
  }
  masked = useMask;
  // The locks span both steps, because Nodes reads exact 4 x 4 blocks from the same chains after
  // Sample; masked is set for the same span.
  shape->LockAsSource();
  if (useMask) mask->Lock();
  StylePass pass(*this, grid, step, useMask);
  pass.Sample();
  pass.Nodes();
  if (useMask) mask->Unlock();
  shape->Unlock();
  masked = 0;
}

void TShapeStyleCalque::WriteChunk(ChunkStream& s) {
  EnsureTable();
  s.BeginChunk(FourCharCode("Q007"), FourCharCode("0007"));
  for (int k = 0; k < 7; ++k) s.WriteBE16(uint16_t(colour.c[k]));
  const uint8_t present = shape ? 1 : 0;
  s.Write(&present, 1);
  if (shape) shape->Write(s);
  s.Write(&style, 1);
  // Zeros are written when no table could be made, so the block keeps its 32768 bytes and the
  // fields after it stay in place.
  uint8_t bytes[4096 * 8] = {};
  if (table)
    for (int i = 0; i < 4096; ++i)
      for (int k = 0; k < 4; ++k) {
        bytes[i * 8 + k * 2] = uint8_t(uint16_t((*table)[i][k]) >> 8);
        bytes[i * 8 + k * 2 + 1] = uint8_t((*table)[i][k]);
      }
  s.Write(bytes, sizeof bytes);
  WriteMaskTagged(s);
  s.Write(&hardEdges, 1);
  s.EndChunk();
}

void TShapeStyleCalque::ReadChunk(ChunkStream& s, uint32_t version) {
  // Stays false through the early returns below and turns true at the very end, so a partial read
  // is reported.
  readOk = false;
  for (int k = 0; k < 7; ++k) {
    uint16_t v = 0;
    if (s.ReadBE16(v)) return;
    colour.c[k] = int16_t(v);
  }
  delete shape;
  shape = nullptr;
  uint8_t present = 0;
  if (s.Read(&present, 1)) return;
  if (present) {
    shape = new (std::nothrow) TPyramidFilter();
    if (!shape || !shape->Read(s)) return;
  }
  delete[] table;
  table = nullptr;
  // Older chunks carry neither style nor table; the table then stays null and EnsureTable builds
  // it from the style in force and the colour just read.
  if (version >= FourCharCode("0002")) {
    if (s.Read(&style, 1)) return;
    table = new (std::nothrow) StyleTable[1];
    if (!table) return;
    uint8_t bytes[4096 * 8];
    if (s.Read(bytes, sizeof bytes)) return;
    for (int i = 0; i < 4096; ++i)
      for (int k = 0; k < 4; ++k)
        (*table)[i][k] = int16_t((bytes[i * 8 + k * 2] << 8) | bytes[i * 8 + k * 2 + 1]);
  }
  if (version >= FourCharCode("0003") && version <= FourCharCode("0005")) {
    if (!ReadMaskPresence(s)) return;
  } else if (version >= FourCharCode("0006")) {
    if (!ReadMaskTagged(s)) return;
  }
  // These versions have one more chunk header at this point; it has to be consumed for hardEdges
  // to be read from the right position.
  if (version >= FourCharCode("0004") && version <= FourCharCode("0006")) {
    ChunkInfo* obsolete = s.ReadChunkHeader();
    if (!obsolete) return;
    s.FreeChunkInfo(obsolete);
  }
  hardEdges = 0;
  if (version >= FourCharCode("0005") && s.Read(&hardEdges, 1)) return;
  readOk = true;
}
