#pragma once
// "Q004": a resolution-independent colour layer painted from a chain of colour stages,
// optionally masked, scaled by opacity and given hard edges.
#include <cstdint>

#include "engine/render/Calque.h"
#include "engine/render/FieldStage.h"

class RenderGrid;

// The part shared by contents painted from a chain of colour stages: the chain as source, its
// hit test, bounds and transforms, the chunk's chain-and-mask part, and the render's split of
// the grid range by the mask into regions built with or without it.
class TColourChainContent : public TCalque {
 public:
  explicit TColourChainContent(int32_t kind) : TCalque(kind) {}
  TColourChainContent(const TColourChainContent& other);
  ~TColourChainContent() override;

  TFieldStage* GetSource() const override { return chain; }
  bool SetSource(TFieldStage* source) override;
  int32_t SourceKind() const override { return 3; }
  bool HitTestContent(float x, float y) override;
  void MarkForSave(bool flag) override;
  void SaveState() override;
  void RestoreState() override;
  void SaveStateB() override;
  void RestoreStateB() override;
  void CommitSourceTransform() override;
  void SetSourceTransformFromBase(const PerspectiveMatrix& m) override;
  void ConcatSourceTransform(const PerspectiveMatrix& m) override;
  bool IsEmpty() const override { return chain == nullptr; }
  void Render(RenderGrid& grid, int32_t step) override;
  bool SourceBounds(ContentBounds& out) override;

  TColourStage* chain = nullptr;
  bool readOk = true;

 protected:
  // Builds the nodes of columns a..b, rows c..d, with or without the mask.
  virtual void BuildRegion(RenderGrid& grid, int32_t step, int32_t a, int32_t b, int32_t c,
                           int32_t d, bool withMask) = 0;
  // A presence byte and the chain, then the mask (presence byte or tag by version).
  bool ReadChainAndMask(ChunkStream& s, uint32_t version, uint32_t firstTagVersion);
  void WriteChainAndMask(ChunkStream& s);
};

class TColourFieldCalque : public TColourChainContent {
 public:
  TColourFieldCalque();
  TColourFieldCalque(const TColourFieldCalque& other) = default;
  TCalque* CloneContent() const override { return new TColourFieldCalque(*this); }
  void WriteChunk(ChunkStream& s) override;
  void ReadChunk(ChunkStream& s, uint32_t version) override;

  // Stricter smoothness limits (twist 128, diagonal 256).
  bool highQuality = false;

 protected:
  void BuildRegion(RenderGrid& grid, int32_t step, int32_t a, int32_t b, int32_t c, int32_t d,
                   bool withMask) override;
};
