#pragma once
// "Q05b": a colour change confined to a region of a photo by a coverage mask (4096 = full). The
// base part's mask (the photo's cutout given to a new layer) limits it further.
#include <cstdint>
#include <vector>

#include "engine/render/Calque.h"
#include "engine/render/ColorChange.h"
#include "engine/render/RenderGrid.h"

class TCellGrid;
class TPyramidFilter;

class RedEyeCorrection : public TCalque {
 public:
  RedEyeCorrection();
  // Takes over coverage and baseMask (either may be null).
  RedEyeCorrection(TPyramidFilter* coverage, const ColorChange& params, TPyramidFilter* baseMask,
                   bool hardEdges);
  RedEyeCorrection(const RedEyeCorrection& other);
  ~RedEyeCorrection() override;

  TPyramidFilter* GetCoverage() const { return coverage; }
  void SetCoverage(TPyramidFilter* m);
  const ColorChange& Parameters() const { return params; }
  // Carries the coverage along one push stage of the photo beneath (its newest distortion dab): the
  // coverage then covers at p what it covered at the stage's displacement of p, or, with inverse,
  // what the stage moved to p. False when the coverage could not be carried.
  bool FollowDisplacement(const TPyramidFilter& stage, bool inverse);

  TCalque* CloneContent() const override { return new RedEyeCorrection(*this); }
  void WriteChunk(ChunkStream& s) override;
  void ReadChunk(ChunkStream& s, uint32_t version) override;
  bool HitTestContent(float x, float y) override;
  bool SourceBounds(ContentBounds& out) override;
  void MarkForSave(bool flag) override;
  void SaveState() override;
  void RestoreState() override;
  void SaveStateB() override;
  void RestoreStateB() override;
  void CommitSourceTransform() override;
  void SetSourceTransformFromBase(const PerspectiveMatrix& m) override;
  void ConcatSourceTransform(const PerspectiveMatrix& m) override;
  void Render(RenderGrid& grid, int32_t pass) override;
  bool IsEmpty() const override { return coverage == nullptr; }

  // False when the last read met something it could not read (the stream then carries an error).
  bool readOk = true;
  // Stricter smoothness limits for detailed cells (twist 128, diagonal 256).
  bool highQuality = false;

 private:
  void BuildCells(RenderGrid& grid, int32_t pass, int32_t a, int32_t b, int32_t c, int32_t d,
                  bool twoMasks);
  bool ReadOldParameters(ChunkStream& s, uint32_t version);

  ColorChange params;
  TPyramidFilter* coverage = nullptr;
};

// A render record of a correction: the colour change at one grid point, with a uniform coverage
// and optionally 16 per-pixel coverages.
// (uniform is the coverage at the point, perPixel the 16 coverages of a detailed cell).
class ColorChangeNode : public UniformNode {
 public:
  ColorChangeNode(int32_t pass, int16_t coverage, const ColorChange* p)
      : UniformNode(pass, 4, coverage), parameters(p) {}
  bool Composite(CellAccumulator& cell) override;

  const ColorChange* parameters;
};

// One conversion of a red-eye mask (width x height values 0..255, row-major) into a cell grid:
// (width + 25) / 8 columns and (height + 25) / 8 rows of 8-pixel cells, over a zeroed buffer of
// columns x 8 + 8 by rows x 8 + 8 values holding the mask 9 pixels in.
class RedEyeMaskGrid {
 public:
  RedEyeMaskGrid(const uint16_t* mask, int32_t width, int32_t height);
  // False for an empty or oversized mask, or without memory for the buffer.
  bool IsValid() const { return !padded_.empty(); }
  int16_t BufferWidth() const { return bufferWidth_; }
  int16_t BufferHeight() const { return bufferHeight_; }
  int16_t Columns() const { return columns_; }
  int16_t Rows() const { return rows_; }
  uint16_t BufferAt(int32_t x, int32_t y) const { return padded_[size_t(y) * size_t(bufferWidth_) + size_t(x)]; }
  // The grid: cell (c, r) of kind 4 from the 11 x 11 block at (8c, 8r), each value v as
  // v x 4096 / 255. Owned by the caller; null without memory.
  TCellGrid* BuildGrid() const;

 private:
  int16_t bufferWidth_ = 0, bufferHeight_ = 0, columns_ = 0, rows_ = 0;
  std::vector<uint16_t> padded_;
};

// The cell grid of a red-eye mask through a RedEyeMaskGrid. Null for an empty mask or without memory.
TCellGrid* BuildRedEyeCellGrid(const uint16_t* mask, int32_t width, int32_t height);
