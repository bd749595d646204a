/*
 * Keeps a list of nodes for each grid point and blends them into 4 x 4 pixel cells. Contents
 * append nodes while they draw; Resolve then composites a cell as one value and, where a node
 * answers true, interpolates the cells around that point and draws them again. Lists must be in
 * ascending depth, because the interpolation matches the four corners by depth. Nodes live in the
 * program-wide scratch arena, which the destructor resets, so two grids must not be in use
 * together.
 */
#include "engine/render/RenderGrid.h"

#include <new>

#include "engine/render/GridCodecs.h"

// Deleting the first node runs the destructors of the whole list by recursion; operator delete
// does nothing, so the memory stays until the arena is reset.
TArenaNode::~TArenaNode() { delete next; }
bool TArenaNode::Composite(CellAccumulator&) { return false; }
void TArenaNode::Interpolate(TArenaNode*, TArenaNode*, TArenaNode*) {}
void* TArenaNode::operator new(size_t n) noexcept { return ScratchArenaAlloc(n); }

// Unless the three other corners have nodes of the same kind, perPixel stays null and the node
// keeps its single value.
void UniformNode::Interpolate(TArenaNode* r, TArenaNode* b, TArenaNode* br) {
  auto* R = dynamic_cast<UniformNode*>(r);
  auto* B = dynamic_cast<UniformNode*>(b);
  auto* BR = dynamic_cast<UniformNode*>(br);
  if (!R || !B || !BR || R->kind != kind || B->kind != kind || BR->kind != kind) return;
  auto* values = static_cast<int16_t*>(ScratchArenaAlloc(16 * sizeof(int16_t)));
  if (!values) return;
  InterpolateQuad4x4(uniform, R->uniform, B->uniform, BR->uniform, values);
  perPixel = values;
}

int16_t* ArenaCopy16(const int16_t v[16]) {
  auto* p = static_cast<int16_t*>(ScratchArenaAlloc(16 * sizeof(int16_t)));
  if (p)
    for (int i = 0; i < 16; ++i) p[i] = v[i];
  return p;
}

RenderGrid::RenderGrid(int32_t r, int32_t c, float gx, float gy, float s)
    : x0(gx), y0(gy), step(s), rows(r), cols(c), lastRow(r - 1), lastCol(c - 1) {
  background.Set(0, 0, 0);
  if (rows <= 0 || cols <= 0) {
    mFailed = true;
    rows = cols = 0;
    lastRow = lastCol = -1;
    return;
  }
  const size_t n = size_t(rows) * size_t(cols);
  mLists = new (std::nothrow) NodeList*[n]();
  mRefined = new (std::nothrow) uint8_t[n]();
  if (!mLists || !mRefined || !ScratchArenaInit()) mFailed = true;
}

RenderGrid::~RenderGrid() {
  if (mLists) {
    const size_t n = size_t(rows) * size_t(cols);
    // The node destructors have to run before the reset, which frees the memory the nodes lie in.
    for (size_t i = 0; i < n; ++i) {
      if (!mLists[i]) continue;
      delete mLists[i]->first;
      delete mLists[i];
    }
  }
  ScratchArenaReset();
  delete[] mLists;
  delete[] mRefined;
}

bool RenderGrid::Ok() const { return !mFailed && !RenderScratchArena().Failed(); }

bool RenderGrid::EnsureList(int32_t p) {
  if (!mLists) return false;
  if (!mLists[p]) {
    mLists[p] = new (std::nothrow) NodeList();
    if (!mLists[p]) {
      mFailed = true;
      return false;
    }
  }
  return true;
}

void RenderGrid::Append(int32_t p, TArenaNode* node) {
  if (!node) {
    mFailed = true;
    return;
  }
  if (!EnsureList(p)) return;
  NodeList* list = mLists[p];
  if (!list->first)
    list->first = node;
  else
    list->last->next = node;
  list->last = node;
}

void RenderGrid::InterpolateCell(int32_t p) {
  if (!mLists || mRefined[p]) return;
  // Set ahead of the early returns, so border cells and cells with an empty corner count as
  // refined too and are not tried again.
  mRefined[p] = 1;
  // Cells of the last row or column have no lower or right neighbour.
  if (p % cols == lastCol || p / cols == lastRow) return;
  NodeList* heads[4] = {mLists[p], mLists[p + 1], mLists[p + cols], mLists[p + cols + 1]};
  TArenaNode* n[4];
  for (int i = 0; i < 4; ++i) {
    if (!heads[i] || !heads[i]->first) return;
    n[i] = heads[i]->first;
  }
  // Walks the four lists in step: with depths 1, 1, 2, 1 the target is 2, and the three lists
  // behind skip to depth 2 or more before the test repeats. A depth missing at one corner gets no
  // per-pixel values, and the end of one list ends the walk.
  while (true) {
    if (n[0]->depth == n[1]->depth && n[0]->depth == n[2]->depth && n[0]->depth == n[3]->depth) {
      n[0]->Interpolate(n[1], n[2], n[3]);
      for (int i = 0; i < 4; ++i) {
        n[i] = n[i]->next;
        if (!n[i]) return;
      }
      continue;
    }
    int32_t d = n[0]->depth;
    for (int i = 1; i < 4; ++i)
      if (n[i]->depth > d) d = n[i]->depth;
    for (int i = 0; i < 4; ++i) {
      while (n[i]->depth < d) {
        n[i] = n[i]->next;
        if (!n[i]) return;
      }
    }
  }
}

void RenderGrid::CompositeCell(OutputCells& output, int32_t p) {
  CellAccumulator& cell = output.At(p);
  cell.Reset();
  if (!mLists || !mLists[p]) return;
  for (TArenaNode* n = mLists[p]->first; n; n = n->next) n->Composite(cell);
}

OutputCells* RenderGrid::Resolve() {
  if (!Ok()) return nullptr;
  Pixel4 bg;
  // Scales 0..255 to the 12-bit range of the cells: 255 becomes 4080.
  bg.lane[1] = int16_t(background.Red() << 4);
  bg.lane[2] = int16_t(background.Green() << 4);
  bg.lane[3] = int16_t(background.Blue() << 4);
  BackgroundPixel() = bg;
  OutputCells* out = new (std::nothrow) OutputCells(rows, cols, bg);
  if (!out) return nullptr;
  if (!out->Ok()) {
    delete out;
    return nullptr;
  }
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t i = 0; i < cols; ++i) {
      const int32_t p = j * cols + i;
      if (!mLists[p]) continue;
      bool refine = false;
      for (TArenaNode* n = mLists[p]->first; n; n = n->next)
        if (n->Composite(out->At(p))) {
          refine = true;
          break;
        }
      if (!refine) continue;
      // Point p is also a corner of the cells up-left, above and left. Those were composited
      // earlier in this loop, so they are interpolated and redrawn from a reset cell.
      if (j > 0 && i > 0 && !mRefined[p - cols - 1]) {
        InterpolateCell(p - cols - 1);
        CompositeCell(*out, p - cols - 1);
      }
      if (j > 0 && i != lastCol && !mRefined[p - cols]) {
        InterpolateCell(p - cols);
        CompositeCell(*out, p - cols);
      }
      if (i > 0 && j != lastRow && !mRefined[p - 1]) {
        InterpolateCell(p - 1);
        CompositeCell(*out, p - 1);
      }
      if (j != lastRow && i != lastCol && !mRefined[p]) InterpolateCell(p);
      CompositeCell(*out, p);
    }
  }
  // Interpolation takes arena memory, so the pass can still fail after the first check.
  if (!Ok() || !out->Ok()) {
    delete out;
    return nullptr;
  }
  return out;
}
