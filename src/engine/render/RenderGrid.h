#pragma once
// The grid of a render pass: one grid point every 4 output pixels, each with a list of render
// nodes that the contents append, resolved into output cells of 4 x 4 pixels.
#include <cstddef>
#include <cstdint>

#include "engine/render/CellAccumulator.h"
#include "engine/render/PixelKernels.h"
#include "engine/render/ScratchArena.h"

// A content's contribution to one cell; lives in the render arena.
class TArenaNode {
 public:
  TArenaNode(int32_t depthValue, int32_t kindValue) : depth(depthValue), kind(kindValue) {}
  virtual ~TArenaNode();
  // True when the node cannot be blended as one value for the whole cell.
  virtual bool Composite(CellAccumulator& cell);
  // Per-pixel values from this node and the same content's nodes at the other three corners.
  virtual void Interpolate(TArenaNode* right, TArenaNode* below, TArenaNode* belowRight);

  // Arena memory: a failed allocation gives null (no exception).
  static void* operator new(size_t n) noexcept;
  static void operator delete(void*) {}

  TArenaNode* next = nullptr;
  int32_t depth;
  int32_t kind;
};

// A node with one value for its cell (a coverage or a table index) that gets 16 per-pixel values
// by the midpoint interpolation of its own and the other three corners' values.
class UniformNode : public TArenaNode {
 public:
  UniformNode(int32_t depthValue, int32_t kindValue, int16_t value)
      : TArenaNode(depthValue, kindValue), uniform(value) {}
  void Interpolate(TArenaNode* right, TArenaNode* below, TArenaNode* belowRight) override;
  int16_t uniform;
  int16_t* perPixel = nullptr;
};

// 16 values copied into the render arena; null when it is exhausted.
int16_t* ArenaCopy16(const int16_t values[16]);

struct NodeList {
  TArenaNode* first = nullptr;
  TArenaNode* last = nullptr;
};

class RenderGrid {
 public:
  RenderGrid(int32_t rows, int32_t cols, float x0, float y0, float step);
  ~RenderGrid();
  RenderGrid(const RenderGrid&) = delete;
  RenderGrid& operator=(const RenderGrid&) = delete;

  // False once an allocation of the grid, its lists or the arena failed; a failed pass draws
  // nothing and its caller reports it.
  bool Ok() const;

  // Makes sure the point has a list head; false when it could not be made.
  bool EnsureList(int32_t point);
  // Links the node at the end of the point's list (nothing for a null node, which counts as a
  // failure).
  void Append(int32_t point, TArenaNode* node);
  void InterpolateCell(int32_t point);
  void CompositeCell(OutputCells& output, int32_t point);
  // A new output array filled from the nodes; null when memory ran out.
  OutputCells* Resolve();

  const NodeList* List(int32_t point) const { return mLists[point]; }
  bool IsRefined(int32_t point) const { return mRefined[point] != 0; }
  void SetRefined(int32_t point, bool on) { mRefined[point] = on ? 1 : 0; }
  void MarkFailed() { mFailed = true; }

  ColorValue background;
  float x0, y0, step;
  int32_t rows, cols, lastRow, lastCol;

 private:
  NodeList** mLists = nullptr;
  uint8_t* mRefined = nullptr;
  bool mFailed = false;
};
