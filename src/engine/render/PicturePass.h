#pragma once
// One render of a picture content: coverages sampled at the grid points (limited by the picture's
// alpha, the hard edges, the mask and the opacity), then one picture node per touched point,
// uniform or with 16 exactly sampled coverages. The contents supply the coverage source, the
// picture positions and their nodes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/Calque.h"

class PictureNode;
class RenderGrid;
class TImagePicture;

// Fixed-point helpers of the picture contents: truncated toward zero and saturated (NaN gives 0);
// 32-bit wrap-around of a sum.
int32_t FixedFromDouble(double v);
inline int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

class PicturePass {
 public:
  PicturePass(TCalque& content, TImagePicture* picture, RenderGrid& grid, int32_t depth);
  virtual ~PicturePass() = default;
  PicturePass(const PicturePass&) = delete;
  PicturePass& operator=(const PicturePass&) = delete;

  // The range of the content's source (columns and rows from 0) cut by its mask; false when
  // nothing is to be drawn. Sets the content's masked byte and prepares the mask's blocks.
  bool Prepare(TFieldStage& source);
  // Samples the range (split around an inverted mask) and appends the nodes.
  void Run();

  int32_t Cov(int32_t c, int32_t r) const;
  int32_t LastColumn() const { return c1; }
  int32_t LastRow() const { return r1; }

 protected:
  // Starts a row of the coverage source at page (x, y) for columns from `first`.
  virtual void BeginRow(int32_t first, int32_t row, float x, float y) = 0;
  // The raw coverage of the next point of the row (column c, row r).
  virtual int32_t NextCoverage(int32_t c, int32_t r) = 0;
  // Picture position (20.12) of grid point (c, r).
  virtual void Position(int32_t c, int32_t r, int32_t out[2]) = 0;
  // The source's exact 4 x 4 coverages of cell (i, j).
  virtual void ExactSource(int32_t i, int32_t j, int32_t s[16]) = 0;
  // A node for grid point (i, j) (arena memory; null when it is exhausted).
  virtual PictureNode* MakeNode(int32_t i, int32_t j, const int32_t at[2], int16_t coverage) = 0;
  // Called once the buffers have their size (c1, r1 known).
  virtual void Allocate() {}

  // Buffer index of (c, r), columns -1 .. c1 + 1 and rows -1 .. r1 + 1 (clamped above).
  size_t Index(int32_t c, int32_t r) const;

  TCalque& content;
  TImagePicture* picture;
  RenderGrid& grid;
  int32_t depth;
  int32_t c1 = -1, r1 = -1, mc = -1, mr = -1, mode = 0;
  bool alpha;

 private:
  void SampleRange(int32_t cFrom, int32_t cTo, int32_t rFrom, int32_t rTo, bool withMask);
  bool ExactCellCoverage(int32_t i, int32_t j, int16_t out[16]);
  void Nodes();
  std::vector<int16_t> coverage;
};
