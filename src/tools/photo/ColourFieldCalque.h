/*
 * Puts a chain of colour stages behind the general layer interface, so selection, saved states,
 * transforms, drawing and chunk input and output reach the stages through the TCalque overrides.
 * The public chain pointer is the state they share, and a null chain is what makes the layer count
 * as empty.
 */
#pragma once
// "Q004": a resolution-independent colour layer painted from a chain of colour stages,
// optionally masked, scaled by opacity and given hard edges.
#include <cstdint>

#include "engine/render/Calque.h"
#include "tools/photo/FieldStage.h"

class RenderGrid;

class TColourFieldCalque : public TCalque {
 public:
  TColourFieldCalque();
  TColourFieldCalque(const TColourFieldCalque& other);
  ~TColourFieldCalque() override;

  TFieldStage* GetSource() const override { return chain; }
  bool SetSource(TFieldStage* source) override;
  int32_t SourceKind() const override { return 3; }
  // The copy constructor alone decides what a clone carries, so a new field must be handled there
  // too; the caller receives a raw new object.
  TCalque* CloneContent() const override { return new TColourFieldCalque(*this); }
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
  void WriteChunk(ChunkStream& s) override;
  void ReadChunk(ChunkStream& s, uint32_t version) override;
  bool SourceBounds(ContentBounds& out) override;

  TColourStage* chain = nullptr;
  // Stricter smoothness limits (twist 128, diagonal 256).
  bool highQuality = false;
  bool readOk = true;
};
