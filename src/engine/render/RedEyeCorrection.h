#pragma once
// "Q05b": a colour change confined to a region of a photo by a coverage mask (4096 = full). The
// base part's mask (the photo's cutout given to a new layer) limits it further.
#include <cstdint>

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

// The cell grid of a red-eye mask (width x height values 0..255, row-major): 8-pixel cells of
// 11 x 11 samples (value x 4096 / 255) over a copy of the mask placed 9 pixels in;
// (width + 25) / 8 columns and (height + 25) / 8 rows. Null for an empty mask or without memory.
TCellGrid* BuildRedEyeCellGrid(const uint16_t* mask, int32_t width, int32_t height);
