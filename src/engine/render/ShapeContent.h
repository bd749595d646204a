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
