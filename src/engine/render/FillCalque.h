#pragma once
// "Q001": one colour painted through a coverage shape.
#include <cstdint>

#include "engine/render/Calque.h"
#include "engine/render/PixelKernels.h"

class TPyramidFilter;

class TFillCalque : public TCalque {
 public:
  TFillCalque();
  TFillCalque(const TFillCalque& other);
  ~TFillCalque() override;

  TFieldStage* GetSource() const override;
  bool SetSource(TFieldStage* source) override;
  bool HasColour() const override { return true; }
  bool GetColour(ColorValue& out) const override;
  bool SetColour(const ColorValue& c) override;
  bool GetParameter(int32_t id, int32_t& value) const override;
  bool SetParameter(int32_t id, int32_t value) override;
  int32_t SourceKind() const override { return 1; }
  TCalque* CloneContent() const override { return new TFillCalque(*this); }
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
  void Render(RenderGrid& grid, int32_t step) override;
  void WriteChunk(ChunkStream& s) override;
  void ReadChunk(ChunkStream& s, uint32_t version) override;
  bool SetAlternateMode(bool flag) override;
  bool SourceBounds(ContentBounds& out) override;

  TPyramidFilter* shape = nullptr;
  ColorValue colour;
  uint8_t alternateMode = 0;
  int32_t parameter2 = 0;
  uint8_t invert = 0;
  // False after a chunk that could not be read whole.
  bool readOk = true;
};
