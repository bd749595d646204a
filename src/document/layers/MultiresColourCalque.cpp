/*
 * Paints a chain's colour and coverage into a render grid, in fixed point with 4096 as one.
 * BuildRegion runs a MultiresPass, which first samples the chain over the range into a table, with
 * mask, hard edges and opacity applied, and then decides cell by cell whether the corner sample is
 * enough or 16 subsamples are needed. The results are TColourNode entries in the grid's cell
 * lists, which blend themselves over what a cell accumulator holds. Hit testing samples the chain
 * directly, without the table.
 */
#include "document/layers/MultiresColourCalque.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/render/MaskGrid.h"
#include "engine/render/RenderGrid.h"
#include "engine/render/ShapeContent.h"
#include "foundation/ChunkStream.h"
#include "engine/render/FieldGrids.h"
#include "engine/render/GridCodecs.h"

namespace {

const bool kRegistered = (RegisterCalqueMaker(5, []() -> TCalque* {
                            return new (std::nothrow) TMultiresColourCalque();
                          }),
                          true);

struct Sample {
  int32_t v[4] = {0, 0, 0, 0};  // c0, c1, c2 premultiplied, coverage a
};

class TColourNode : public TArenaNode {
 public:
  TColourNode(int32_t layer, const Sample& s) : TArenaNode(layer, 5) {
    for (int k = 0; k < 4; ++k) top[k] = int16_t(s.v[k]);
  }
  // Colour is premultiplied, so what lies below is scaled by 4096 minus the coverage and the
  // colour is added unscaled: coverage 1024 turns a lane of 2000 into 1500 plus the node's colour.
  // Subsamples go to the 16 pixels after the whole-cell blend.
  bool Composite(CellAccumulator& cell) override {
    const int32_t a = top[3];
    Pixel4 P;
    for (int k = 0; k < 3; ++k) P.lane[k + 1] = top[k];
    const bool answer = cell.BlendColor(4096 - a, P);
    if (!sub) return answer;
    Pixel4* px = cell.Pixels();
    if (!px) return false;
    for (int i = 0; i < 16; ++i) {
      const int32_t g = 4096 - sub[i][3];
      for (int k = 0; k < 3; ++k) px[i].lane[k + 1] = Saturate16(((px[i].lane[k + 1] * g) >> 12) + sub[i][k]);
    }
    return false;
  }
  void Interpolate(TArenaNode* r, TArenaNode* b, TArenaNode* br) override {
    auto* R = dynamic_cast<TColourNode*>(r);
    auto* B = dynamic_cast<TColourNode*>(b);
    auto* BR = dynamic_cast<TColourNode*>(br);
    // A neighbour that is missing or of another node type leaves sub as it was.
    if (!R || !B || !BR) return;
    auto* d = static_cast<int16_t(*)[4]>(ScratchArenaAlloc(16 * 4 * sizeof(int16_t)));
    if (!d) return;
    InterpolateQuad4x4x4(top, R->top, B->top, BR->top, d);
    sub = d;
  }
  int16_t top[4];
  int16_t (*sub)[4] = nullptr;
};

class MultiresPass {
 public:
  MultiresPass(TMultiresColourCalque& c, RenderGrid& g, int32_t layer) : content(c), grid(g), layer(layer) {}

  // One sample table per range, with a zero border; positions outside it read the nearest entry.
  Sample& At(int32_t x, int32_t y) {
    const int32_t i = std::clamp(x - x0 + 1, 0, w - 1), j = std::clamp(y - y0 + 1, 0, h - 1);
    return table[size_t(j) * w + i];
  }

  void Build(int32_t a, int32_t b, int32_t c, int32_t d, bool masked) {
    if (a > b || c > d) return;
    x0 = a;
    y0 = c;
    // Points 10 to 19 need 12 entries: the 10 points and one zero border entry on either side.
    w = b - a + 3;
    h = d - c + 3;
    table.assign(size_t(w) * h, Sample());
    TPyramidFilter* mask = content.mask;
    for (int32_t y = c; y <= d; ++y) {
      const float px = grid.x0 + a * grid.step, py = grid.y0 + y * grid.step;
      content.chain->BeginRow(grid.step, px, py);
      if (masked) mask->ForEachStageA(grid.step, px, py);
      for (int32_t x = a; x <= b; ++x) {
        Sample& s = At(x, y);
        // The chain and the mask hand out values in sequence, so each is asked exactly once per
        // column, even where the result goes unused.
        content.chain->SampleNext(s.v);
        int32_t m = 0;
        if (masked) mask->NextValue(m);
        // Later tests look at coverage alone, so a sample with colour but zero coverage gets
        // coverage 1 here rather than counting as empty.
        if (s.v[0] || s.v[1] || s.v[2] || s.v[3]) s.v[3] |= 1;
        if (!masked) {
          if (content.hardEdges && EdgeThreshold(s.v[3]) == 0) s = Sample();
        } else if (content.hardEdges && !content.biasedMask) {
          if (EdgeThreshold(m) == 0) s = Sample();
        } else if (s.v[3] != 0) {
          // Maps mask values 0 to 4096 onto 2048 to 4096, so a mask of 0 halves the sample instead
          // of removing it.
          if (content.biasedMask) m = (m >> 1) + 2048;
          for (int k = 0; k < 4; ++k) s.v[k] = (s.v[k] * m) >> 12;
        }
        for (int k = 0; k < 4; ++k) s.v[k] = (s.v[k] * content.opacity) >> 12;
      }
    }
    // A second pass, because a cell also reads samples to its right and below, which are not yet
    // filled when the first pass reaches its own corner.
    for (int32_t y = c; y <= d; ++y)
      for (int32_t x = a; x <= b; ++x) Cell(x, y, masked);
  }

  void Cell(int32_t x, int32_t y, bool masked) {
    const int32_t a0 = At(x, y).v[3], a1 = At(x + 1, y).v[3], a2 = At(x, y + 1).v[3],
                  a3 = At(x + 1, y + 1).v[3], ul = At(x - 1, y - 1).v[3];
    const bool fill = masked && content.mask->Exact();
    if (!(a0 | a1 | a2 | a3) && !fill) return;
    const int32_t p = y * grid.cols + x;
    if (!grid.EnsureList(p)) return;
    const bool someZero = !a0 || !a1 || !a2 || !a3;
    const bool forceFine = masked ? (fill || someZero) : (content.hardEdges && someZero);
    // The bits in which the five coverages differ. Uniform means they agree above the low nine
    // bits: 4096 and 4100 do, while 4096 and 4000 do not, however close, and go on to the finer
    // test.
    const int16_t diff = int16_t((a0 & a1 & a2 & a3 & ul) ^ (a0 | a1 | a2 | a3 | ul));
    const bool uniform = (int32_t(diff) & ~0x1FF) == 0;
    int16_t sub[16][4];
    if (grid.IsRefined(p) || !uniform || forceFine) {
      if (NeedsSubsamples(x, y, forceFine, masked, sub)) {
        auto* node = new TColourNode(layer, At(x, y));
        if (node) {
          node->sub = static_cast<int16_t(*)[4]>(ScratchArenaAlloc(sizeof sub));
          if (node->sub) std::memcpy(node->sub, sub, sizeof sub);
        }
        grid.Append(p, node);
        return;
      }
    }
    if (a0) grid.Append(p, new TColourNode(layer, At(x, y)));
  }

  bool NeedsSubsamples(int32_t x, int32_t y, bool forceFine, bool masked, int16_t out[16][4]) {
    if (x >= grid.lastCol || y >= grid.lastRow) return false;
    const int32_t p = y * grid.cols + x;
    if (!forceFine) {
      const Sample &tl = At(x, y), &tr = At(x + 1, y), &bl = At(x, y + 1), &br = At(x + 1, y + 1);
      // Two steps down and right, one step nearer at the grid's edge; At keeps it in the table.
      const int32_t qx = x == grid.cols - 2 ? x + 1 : x + 2, qy = y == grid.rows - 2 ? y + 1 : y + 2;
      if (EvenCoverage(tl.v[3], tr.v[3], bl.v[3], br.v[3], At(qx, qy).v[3], content.fineSampling)) {
        if (!grid.IsRefined(p)) return false;
        // The corners already carry mask and opacity, so neither is applied again, unlike for the
        // block sampled below.
        InterpolateCorners4x4x4(tl.v, tr.v, bl.v, br.v, out);
        return true;
      }
    }
    int32_t acc[16][4] = {};
    content.chain->SampleBlock(acc, x, y);
    if (masked) {
      int16_t m16[16];
      content.mask->Block4x4(m16, x, y, content.hardEdges);
      for (int n = 0; n < 16; ++n) {
        const int32_t f = content.biasedMask ? (m16[n] >> 1) + 2048 : m16[n];
        for (int k = 0; k < 4; ++k) acc[n][k] = (acc[n][k] * f) >> 12;
      }
    } else if (content.hardEdges) {
      int16_t a16[16];
      for (int n = 0; n < 16; ++n) a16[n] = Saturate16(acc[n][3]);
      EdgeSharpen4x4(a16);
      for (int n = 0; n < 16; ++n) {
        const int32_t f = std::abs(int32_t(a16[n]));
        for (int k = 0; k < 4; ++k) acc[n][k] = (acc[n][k] * f) >> 12;
      }
    }
    for (int n = 0; n < 16; ++n)
      for (int k = 0; k < 4; ++k) out[n][k] = Saturate16((acc[n][k] * content.opacity) >> 12);
    // Called before Cell appends its node, so it sees only what the cell's list already held.
    grid.InterpolateCell(p);
    return true;
  }

  TMultiresColourCalque& content;
  RenderGrid& grid;
  int32_t layer;
  int32_t x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<Sample> table;
};

}  // namespace

TMultiresColourCalque::TMultiresColourCalque() : TColourChainContent(5) { (void)kRegistered; }

bool TMultiresColourCalque::HitTestContent(float x, float y) {
  ContentBounds b;
  if (!SourceBounds(b)) return false;
  if (x < b.left || x > b.right || y < b.top || y > b.bottom) return false;
  int32_t acc[4] = {0, 0, 0, 0};
  chain->Lock();
  chain->SamplePoint(acc, x, y);
  chain->Unlock();
  // The threshold is about half coverage in either sign: 2048 and -2049 hit, -2048 does not. Mask
  // and opacity play no part.
  return acc[3] >= 2048 || acc[3] <= -2049;
}

void TMultiresColourCalque::BuildRegion(RenderGrid& grid, int32_t layerIndex, int32_t a,
                                        int32_t b, int32_t c, int32_t d, bool withMask) {
  MultiresPass pass(*this, grid, layerIndex);
  pass.Build(a, b, c, d, withMask);
}

void TMultiresColourCalque::WriteChunk(ChunkStream& s) {
  s.BeginChunk(FourCharCode("Q006"), FourCharCode("0005"));
  WriteChainAndMask(s);
  s.Write(&hardEdges, 1);
  s.EndChunk();
}

void TMultiresColourCalque::ReadChunk(ChunkStream& s, uint32_t version) {
  // Stays false on each early return below, so a chunk that was cut short is not taken as read.
  readOk = false;
  if (!ReadChainAndMask(s, version, FourCharCode("0005"))) return;
  hardEdges = 0;
  // Chunks older than 0003 carry no hard-edge byte and keep the 0 set above; Read returns nonzero
  // on failure.
  if (version >= FourCharCode("0003") && s.Read(&hardEdges, 1)) return;
  readOk = true;
}
