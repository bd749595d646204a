#pragma once
// "Q003": a picture drawn onto the page through a transform, displaced point by point and limited
// by the coverage of a warp map (a displacement stage chain).
#include <cstdint>

#include "engine/render/Calque.h"
#include "engine/render/PictureNodes.h"
#include "imagekit/core/PerspectiveMatrix.h"

class TDisplacementStage;
class TImagePicture;

class TImageCalque : public TCalque {
 public:
  TImageCalque();
  TImageCalque(const TImageCalque& other);
  ~TImageCalque() override;

  TFieldStage* GetSource() const override;
  // Takes a warp map directly; a coverage shape is wrapped into a new warp map (and deleted).
  bool SetSource(TFieldStage* source) override;
  void GetTransform(PerspectiveMatrix& m) const override { m = current; }
  bool SetTransform(const PerspectiveMatrix& m) override;
  int32_t Query14() const override { return 0; }
  int32_t SourceKind() const override { return 2; }
  // A mask, or the source of a shape content, can always become the warp map's source.
  int32_t CanTakeFrom(int32_t target, OperatorBase* other, int32_t which) const override;
  TCalque* CloneContent() const override { return new TImageCalque(*this); }
  bool HitTestContent(float x, float y) override;
  void MarkForSave(bool flag) override;
  void SaveState() override;
  void RestoreState() override;
  void SaveStateB() override;
  void RestoreStateB() override;
  void CommitSourceTransform() override;
  void CommitTransform() override { base = current; }
  void SetTransformFromBase(const PerspectiveMatrix& m) override;
  void SetSourceTransformFromBase(const PerspectiveMatrix& m) override;
  void ConcatTransform(const PerspectiveMatrix& m) override;
  void ConcatSourceTransform(const PerspectiveMatrix& m) override;
  bool IsEmpty() const override { return source == nullptr; }
  // Nothing is drawn without a picture.
  void Render(RenderGrid& grid, int32_t step) override;
  bool SourceBounds(ContentBounds& out) override;
  void WriteChunk(ChunkStream& s) override;
  void ReadChunk(ChunkStream& s, uint32_t version) override;

  // The picture is closed through the image-file service when replaced or destroyed.
  TImagePicture* GetPicture() const { return picture; }
  void SetPicture(TImagePicture* p);
  void RecomputeDisplacementScale();

  uint8_t flavour = 0;
  TDisplacementStage* source = nullptr;
  TImagePicture* picture = nullptr;
  PerspectiveMatrix current{0, 0, 0, 0, 0, 0, 0, 0};
  PerspectiveMatrix base;
  float displacementStep = 0;
  float displacementScale = 0;
  PerspectiveMatrix savedA, savedB;
  int32_t stepX[2] = {0, 0}, stepY[2] = {0, 0}, originPic[2] = {0, 0};
  int32_t dispMatrix[4] = {0, 0, 0, 0};
  uint8_t isAffine = 1;
  // False after a chunk that could not be read whole.
  bool readOk = true;
  // What the output cells read the picture through.
  PictureCellSource sampler;
};
