#pragma once
// The part shared by contents drawn through a coverage shape (a mask-class stage chain):
// the shape as source, its hit test, bounds and transform operations.
#include "engine/render/Calque.h"

class TPyramidFilter;

class TShapeContent : public TCalque {
 public:
  explicit TShapeContent(int32_t kind) : TCalque(kind) {}
  TShapeContent(const TShapeContent& other);
  ~TShapeContent() override;

  TFieldStage* GetSource() const override;
  bool SetSource(TFieldStage* source) override;
  int32_t SourceKind() const override { return 1; }
  bool HitTestContent(float x, float y) override;
  void MarkForSave(bool flag) override;
  void SaveState() override;
  void RestoreState() override;
  void SaveStateB() override;
  void RestoreStateB() override;
  void CommitSourceTransform() override;
  void SetSourceTransformFromBase(const PerspectiveMatrix& m) override;
  void ConcatSourceTransform(const PerspectiveMatrix& m) override;
  bool IsEmpty() const override { return shape == nullptr; }
  bool SourceBounds(ContentBounds& out) override;

  TPyramidFilter* shape = nullptr;
};

class RenderGrid;

// Grid columns and rows of a stage chain's extent, one cell beyond on each side.
struct GridRange {
  int32_t c0, c1, r0, r1;
  bool Empty() const { return c0 > c1 || r0 > r1; }
  bool Contains(int32_t c, int32_t r) const { return c >= c0 && c <= c1 && r >= r0 && r <= r1; }
};
GridRange StageRange(TFieldStage& stage, const RenderGrid& grid, bool clip);

// The smoothness test of exact cell sampling on the coverages of cell (i, j): twist |B + C - A - D|
// below 256 and curve |A - 2D + E2| below 512, E2 being the coverage two points down and two right
// (one less next to the grid's last column or row; FarCorner gives its column and row). A smooth
// cell gives nothing (false) unless it is refined already; then the 4 x 4 interpolation of A, B,
// C, D (true). Not smooth: sampled is false and the caller samples exactly.
void FarCorner(const RenderGrid& grid, int32_t i, int32_t j, int32_t& col, int32_t& row);
bool SmoothCell(const RenderGrid& grid, int32_t i, int32_t j, int32_t A, int32_t B, int32_t C,
                int32_t D, int32_t E2, int16_t out[16], bool& smooth);
// The exact 4 x 4 coverages s of cell (i, j) limited by the mask's own 4 x 4 values (sharpened
// with hard edges; biased (m + 4096) x s >> 13, else s x m >> 12), or, without mask, sharpened
// with hard edges.
void LimitExactCoverage(int32_t s[16], TPyramidFilter* mask, int32_t i, int32_t j, bool hardEdges,
                        bool biased);
