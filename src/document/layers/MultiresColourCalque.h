#pragma once
// "Q006": colour with coverage painted from a chain of multi-resolution colour stages, optionally
// limited by a mask and scaled by the layer's strength.
#include <cstdint>

#include "engine/render/Calque.h"
#include "tools/photo/FieldStage.h"

class RenderGrid;

class TMultiresColourCalque : public TCalque {
 public:
  TMultiresColourCalque();
  TMultiresColourCalque(const TMultiresColourCalque& other);
  ~TMultiresColourCalque() override;

  TFieldStage* GetSource() const override { return stages; }
  bool SetSource(TFieldStage* source) override;
  int32_t SourceKind() const override { return 3; }
  TCalque* CloneContent() const override { return new TMultiresColourCalque(*this); }
  bool HitTestContent(float x, float y) override;
  void MarkForSave(bool flag) override;
  void SaveState() override;
  void RestoreState() override;
  void SaveStateB() override;
  void RestoreStateB() override;
  void CommitSourceTransform() override;
  void SetSourceTransformFromBase(const PerspectiveMatrix& m) override;
  void ConcatSourceTransform(const PerspectiveMatrix& m) override;
  bool IsEmpty() const override { return stages == nullptr; }
  void Render(RenderGrid& grid, int32_t layerIndex) override;
  void WriteChunk(ChunkStream& s) override;
  void ReadChunk(ChunkStream& s, uint32_t version) override;
  bool SourceBounds(ContentBounds& out) override;

  // The chain (owned); strength is the TCalque opacity, coarse its hardEdges, signedMask its
  // biasedMask.
  TColourStage* stages = nullptr;
  bool fineSampling = false;
  bool readOk = true;
};
