/*
 * Draws a layer whose colour comes from a chain of stages, optionally through a mask, into the
 * cells of a render grid. Render cuts the covered range into masked and unmasked regions; for
 * each, a ColourPass samples the cell corners first and then appends one record per covered cell,
 * uniform where the alpha is even and with 16 values where it is not. The records later blend
 * themselves into cell accumulators. The rest owns, copies, hit-tests and stores the chain, which
 * is optional throughout.
 */
#include "engine/render/ColourFieldCalque.h"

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

// Runs during static initialisation; the comma expression exists to make the registration call
// part of an initialiser. The number 3 is the one the constructor hands to its base.
const bool kRegistered =
    (RegisterCalqueMaker(3, []() -> TCalque* { return new (std::nothrow) TColourFieldCalque(); }),
     true);

// One covered cell of a colour layer: uniform colour and alpha, optionally 16 values a channel.
class ColourBlockRecord : public TArenaNode {
 public:
  ColourBlockRecord(int32_t pass, const int32_t v[4]) : TArenaNode(pass, 3) {
    for (int k = 0; k < 4; ++k) uniform[k] = int16_t(v[k]);
  }
  bool Composite(CellAccumulator& cell) override { return Apply(cell); }
  // A neighbour that is null or of another record kind casts to null, and FillFromCorners then
  // leaves this record as it was.
  void Interpolate(TArenaNode* r, TArenaNode* b, TArenaNode* br) override {
    FillFromCorners(dynamic_cast<ColourBlockRecord*>(r), dynamic_cast<ColourBlockRecord*>(b),
                    dynamic_cast<ColourBlockRecord*>(br));
  }

  bool Apply(CellAccumulator& cell) {
    const int32_t a = uniform[3];
    Pixel4 P;
    // BlendColor takes a premultiplied term: alpha 1024 and colour 2000 give 500, over 3072/4096
    // of what lies beneath.
    for (int k = 0; k < 3; ++k) P.lane[k + 1] = int16_t((a * uniform[k]) >> 12);
    const bool answer = cell.BlendColor(4096 - a, P);
    if (!detail) return answer;
    Pixel4* px = cell.Pixels();
    if (!px) return false;
    for (int i = 0; i < 16; ++i) {
      const int32_t g = detail[i][3];
      for (int k = 0; k < 3; ++k) {
        // Detail colours are not premultiplied, so alpha is applied here. Two 16-bit products can
        // together exceed 32 bits, hence the wide sum; the limits are 32768 x 4096 and -32767 x
        // 4096, beyond which the shifted result is pinned to the 16-bit range.
        const int64_t sum = int64_t(g) * detail[i][k] + int64_t(4096 - g) * px[i].lane[k + 1];
        px[i].lane[k + 1] = sum >= 134217728 ? 32767 : (sum < -134213632 ? -32768 : int16_t(sum >> 12));
      }
    }
    return false;
  }

  void FillFromCorners(ColourBlockRecord* tr, ColourBlockRecord* bl, ColourBlockRecord* br) {
    if (!tr || !bl || !br) return;
    auto* d = static_cast<int16_t(*)[4]>(ScratchArenaAlloc(16 * 4 * sizeof(int16_t)));
    if (!d) return;
    // A record's uniform colour is that of its cell's top left corner, so the right, lower and
    // lower right neighbours supply the other three corners.
    InterpolateQuad4x4x4(uniform, tr->uniform, bl->uniform, br->uniform, d);
    detail = d;
  }

  int16_t uniform[4];
  int16_t (*detail)[4] = nullptr;
};

struct Corner {
  int32_t v[4] = {0, 0, 0, 0};
};

class ColourPass {
 public:
  ColourPass(TColourFieldCalque& c, RenderGrid& g, int32_t pass) : content(c), grid(g), depth(pass) {}

  void Region(int32_t a, int32_t b, int32_t c, int32_t d, bool withMask) {
    if (a > b || c > d) return;
    // Room for the region's own columns plus one on either side, as Cell looks at its right and
    // upper left neighbours; the same holds for rows.
    w = b - a + 3;
    h = d - c + 3;
    x0 = a;
    y0 = c;
    corners.assign(size_t(w) * h, Corner());
    TPyramidFilter* mask = content.mask;
    for (int32_t r = c; r <= d; ++r) {
      const float px = grid.x0 + a * grid.step, py = grid.y0 + r * grid.step;
      content.chain->BeginRow(grid.step, px, py);
      if (withMask) mask->ForEachStageA(grid.step, px, py);
      for (int32_t col = a; col <= b; ++col) {
        Corner& k = At(col, r);
        // SampleNext and the mask's NextValue take no position, so each corner must be visited
        // once, left to right, with both advancing together.
        content.chain->SampleNext(k.v);
        int32_t alpha = k.v[3];
        if (withMask) {
          int32_t m = 0;
          mask->NextValue(m);
          if (content.hardEdges) m = EdgeThreshold(m);
          // The biased mask never hides fully: 0 becomes 2048 and 4096 stays 4096. Alpha 4096
          // under mask 1000 gives 2548, and an opacity of 2048 halves that to 1274.
          if (content.biasedMask) m = (m >> 1) + 2048;
          alpha = (alpha * m) >> 12;
          alpha = (content.opacity * alpha) >> 12;
        } else {
          if (content.hardEdges) alpha = EdgeThreshold(alpha);
          alpha = (alpha * content.opacity) >> 12;
        }
        k.v[3] = alpha;
      }
    }
    // Cells wait until all corners are in, because each one reads corners to its right and below.
    for (int32_t j = c; j <= d; ++j)
      for (int32_t i = a; i <= b; ++i) Cell(i, j, withMask);
  }

  Corner& At(int32_t col, int32_t row) {
    // Corners two steps beyond the region were not sampled; the last sampled border stands in.
    const int32_t ci = std::min(col - x0 + 1, w - 1), ri = std::min(row - y0 + 1, h - 1);
    return corners[size_t(std::max(ri, 0)) * w + size_t(std::max(ci, 0))];
  }

  void Cell(int32_t i, int32_t j, bool withMask) {
    const int32_t TL = At(i, j).v[3], TR = At(i + 1, j).v[3], BL = At(i, j + 1).v[3],
                  BR = At(i + 1, j + 1).v[3], UL = At(i - 1, j - 1).v[3];
    bool forced = withMask && content.mask->Exact();
    if (!TL && !TR && !BL && !BR && !forced) return;
    // Some corners clear and others not means an edge crosses the cell; with a mask or hard edges
    // that calls for real sampling, not interpolation.
    if ((!TL || !TR || !BL || !BR) && (withMask || content.hardEdges)) forced = true;
    const int32_t p = j * grid.cols + i;
    if (!grid.EnsureList(p)) return;
    const int32_t s = TL >> 9;
    auto* rec = new ColourBlockRecord(depth, At(i, j).v);
    if (!rec) {
      grid.MarkFailed();
      return;
    }
    // Alphas agree when they share a band of 512 steps: 1030 and 1500 do, 1000 and 1030 do not.
    // The corner up and left is included, so a change just before the cell also counts.
    const bool agree = (TR >> 9) == s && (BL >> 9) == s && (BR >> 9) == s && (UL >> 9) == s;
    if (!grid.IsRefined(p) && !forced && agree) {
      grid.Append(p, rec);
      return;
    }
    int16_t values[16][4];
    // False means the uniform colour is enough. If the arena has no room for the detail, the
    // record is still appended and stays uniform.
    if (Evaluate(i, j, forced, withMask, values)) {
      rec->detail = static_cast<int16_t(*)[4]>(ScratchArenaAlloc(sizeof values));
      if (rec->detail) std::memcpy(rec->detail, values, sizeof values);
    }
    grid.Append(p, rec);
  }

  // Fills 16 colour and alpha values. Even coverage avoids sampling: an unrefined cell needs no
  // values, a refined one gets them interpolated from the corners, whose alpha already includes
  // mask and opacity. The sampled path has to apply both itself.
  bool Evaluate(int32_t i, int32_t j, bool forced, bool withMask, int16_t out[16][4]) {
    const int32_t p = j * grid.cols + i;
    if (!forced) {
      const Corner &tl = At(i, j), &tr = At(i + 1, j), &bl = At(i, j + 1), &br = At(i + 1, j + 1);
      const int32_t xi = i >= grid.lastCol ? i + 1 : i + 2, xj = j >= grid.lastRow ? j + 1 : j + 2;
      if (EvenCoverage(tl.v[3], tr.v[3], bl.v[3], br.v[3], At(xi, xj).v[3], content.highQuality)) {
        if (!grid.IsRefined(p)) return false;
        InterpolateCorners4x4x4(tl.v, tr.v, bl.v, br.v, out);
        return true;
      }
    }
    int32_t acc[16][4] = {};
    content.chain->SampleBlock(acc, i, j);
    int16_t alpha[16];
    for (int n = 0; n < 16; ++n) alpha[n] = Saturate16(acc[n][3]);
    if (withMask) {
      int16_t m16[16];
      content.mask->Block4x4(m16, i, j, content.hardEdges);
      // The biased form is Region's formula in a single step: (1000 + 4096) x 4096 >> 13 is again
      // 2548.
      for (int n = 0; n < 16; ++n)
        alpha[n] = Saturate16(content.biasedMask ? ((m16[n] + 4096) * alpha[n]) >> 13
                                                 : (alpha[n] * m16[n]) >> 12);
    } else if (content.hardEdges) {
      EdgeSharpen4x4(alpha);
    }
    for (int n = 0; n < 16; ++n) {
      for (int ch = 0; ch < 3; ++ch) out[n][ch] = Saturate16(acc[n][ch]);
      out[n][3] = int16_t((alpha[n] * content.opacity) >> 12);
    }
    // The new record is not yet in the cell's list at this point; Cell appends it after Evaluate
    // returns.
    grid.InterpolateCell(p);
    return true;
  }

  TColourFieldCalque& content;
  RenderGrid& grid;
  int32_t depth;
  int32_t w = 0, h = 0, x0 = 0, y0 = 0;
  std::vector<Corner> corners;
};

}  // namespace

// The chain is cloned, not shared, since each object deletes its own.
TColourChainContent::TColourChainContent(const TColourChainContent& o) : TCalque(o) {
  if (o.chain) chain = static_cast<TColourStage*>(o.chain->Clone());
}

TColourChainContent::~TColourChainContent() { delete chain; }

// Takes ownership on success. A source of another kind is refused and stays with the caller; null
// drops the chain, and passing the current chain again keeps it.
bool TColourChainContent::SetSource(TFieldStage* source) {
  if (source && source->Kind() != 3) return false;
  if (source != chain) delete chain;
  chain = static_cast<TColourStage*>(source);
  return true;
}

bool TColourChainContent::SourceBounds(ContentBounds& out) {
  if (!chain) return false;
  chain->ComputeBounds(out.left, out.top, out.right, out.bottom);
  return true;
}

bool TColourChainContent::HitTestContent(float x, float y) {
  ContentBounds b;
  if (!SourceBounds(b)) return false;
  if (x < b.left || x > b.right || y < b.top || y > b.bottom) return false;
  int32_t acc[4] = {0, 0, 0, 0};
  chain->Lock();
  chain->SamplePoint(acc, x, y);
  chain->Unlock();
  // A hit needs about half of the full alpha 4096, of either sign. Mask and opacity play no part.
  return acc[3] > 2047 || acc[3] < -2048;
}

void TColourChainContent::MarkForSave(bool flag) {
  if (chain) chain->MarkForSave(flag);
  TCalque::MarkForSave(flag);
}

void TColourChainContent::SaveState() { SaveWithMask(chain, 1); }
void TColourChainContent::RestoreState() { RestoreWithMask(chain, 1); }
void TColourChainContent::SaveStateB() { SaveWithMask(chain, 2); }
void TColourChainContent::RestoreStateB() { RestoreWithMask(chain, 2); }
void TColourChainContent::CommitSourceTransform() {
  if (chain) chain->SaveMatrix();
}
void TColourChainContent::SetSourceTransformFromBase(const PerspectiveMatrix& m) {
  if (chain) chain->TransformFromSaved(m);
}
void TColourChainContent::ConcatSourceTransform(const PerspectiveMatrix& m) {
  if (chain) chain->TransformBy(m);
}

void TColourChainContent::Render(RenderGrid& grid, int32_t step) {
  if (!chain || !grid.Ok()) return;
  const GridRange r = StageRange(*chain, grid, true);
  if (r.Empty()) return;
  // SampleBlock later receives bare cell indexes, so the chain is given the grid's step and origin
  // beforehand; the mask gets the same below.
  chain->BeginBlocks(grid.step, grid.x0, grid.y0);
  const int32_t mode = GetMaskMode();
  if (mode == 0) {
    chain->Lock();
    BuildRegion(grid, step, r.c0, r.c1, r.r0, r.r1, false);
    chain->Unlock();
    return;
  }
  // A nonzero mode promises a mask, which is dereferenced from here on.
  GridRange mr = StageRange(*mask, grid, false);
  mask->ForEachStageB(grid.step, grid.x0, grid.y0);
  if (mode == 2) {
    mr = GridRange{std::max(mr.c0, r.c0), std::min(mr.c1, r.c1), std::max(mr.r0, r.r0),
                   std::min(mr.r1, r.r1)};
    chain->Lock();
    if (mr.Empty()) {
      BuildRegion(grid, step, r.c0, r.c1, r.r0, r.r1, false);
      chain->Unlock();
      return;
    }
    masked = 1;
    mask->Lock();
    // Five regions tile the range without overlap, so no cell gets the layer twice. With range
    // 0..9 both ways and the mask on columns 3..5, rows 2..4: rows 0..1, then columns 0..2, 3..5
    // masked and 6..9 of rows 2..4, then rows 5..9. Region ignores the empty ones.
    BuildRegion(grid, step, r.c0, r.c1, r.r0, mr.r0 - 1, false);
    BuildRegion(grid, step, r.c0, mr.c0 - 1, mr.r0, mr.r1, false);
    BuildRegion(grid, step, mr.c0, mr.c1, mr.r0, mr.r1, true);
    BuildRegion(grid, step, mr.c1 + 1, r.c1, mr.r0, mr.r1, false);
    BuildRegion(grid, step, r.c0, r.c1, mr.r1 + 1, r.r1, false);
    mask->Unlock();
    chain->Unlock();
    masked = 0;
    return;
  }
  // Outside the mask nothing shows, unless the mask is biased: then half the alpha remains there
  // and the whole range is built.
  if (mr.Empty() && !biasedMask) return;
  GridRange range = r;
  if (!biasedMask)
    range = GridRange{std::max(mr.c0, r.c0), std::min(mr.c1, r.c1), std::max(mr.r0, r.r0),
                      std::min(mr.r1, r.r1)};
  if (range.Empty()) return;
  masked = 1;
  chain->Lock();
  mask->Lock();
  BuildRegion(grid, step, range.c0, range.c1, range.r0, range.r1, true);
  mask->Unlock();
  chain->Unlock();
  masked = 0;
}

void TColourChainContent::WriteChainAndMask(ChunkStream& s) {
  const uint8_t present = chain ? 1 : 0;
  s.Write(&present, 1);
  if (chain) chain->Write(s);
  WriteMaskTagged(s);
}

// Mirrors WriteChainAndMask for newer versions; data before "0002" ends after the chain. Beware
// the opposite conventions: the stream's Read returns nonzero on failure, the chain's Read returns
// true on success.
bool TColourChainContent::ReadChainAndMask(ChunkStream& s, uint32_t version, uint32_t firstTagVersion) {
  delete chain;
  chain = nullptr;
  uint8_t present = 0;
  if (s.Read(&present, 1)) return false;
  if (present) {
    chain = new (std::nothrow) TColourStage();
    if (!chain || !chain->Read(s)) return false;
  }
  if (version >= FourCharCode("0002") && version < firstTagVersion) return ReadMaskPresence(s);
  if (version >= firstTagVersion) return ReadMaskTagged(s);
  return true;
}

TColourFieldCalque::TColourFieldCalque() : TColourChainContent(3) { (void)kRegistered; }

void TColourFieldCalque::BuildRegion(RenderGrid& grid, int32_t step, int32_t a, int32_t b,
                                     int32_t c, int32_t d, bool withMask) {
  ColourPass pass(*this, grid, step);
  pass.Region(a, b, c, d, withMask);
}

void TColourFieldCalque::WriteChunk(ChunkStream& s) {
  s.BeginChunk(FourCharCode("Q004"), FourCharCode("0005"));
  const uint8_t zero = 0;
  // This byte and the four floats carry nothing, but they hold their place because ReadChunk reads
  // and discards them.
  s.Write(&zero, 1);
  for (int i = 0; i < 4; ++i) s.WriteFloat(0.0f);
  WriteChainAndMask(s);
  s.Write(&hardEdges, 1);
  s.EndChunk();
}

void TColourFieldCalque::ReadChunk(ChunkStream& s, uint32_t version) {
  // Stays false through every early return, so a truncated chunk is recognisable by it.
  readOk = false;
  uint8_t ignored = 0;
  if (s.Read(&ignored, 1)) return;
  for (int i = 0; i < 4; ++i) {
    float f;
    if (s.ReadFloat(f)) return;
  }
  if (!ReadChainAndMask(s, version, FourCharCode("0005"))) return;
  // Chunks older than "0003" have no such byte and keep soft edges.
  hardEdges = 0;
  if (version >= FourCharCode("0003") && s.Read(&hardEdges, 1)) return;
  readOk = true;
}
