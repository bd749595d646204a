#pragma once
// "Q002": a picture drawn through a projective transform and limited by a coverage shape, with
// push-warp brush dabs that move page points before they are mapped into the picture, and an
// edge-tint grid laid over partly covered pixels.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/PictureNodes.h"
#include "engine/render/ShapeContent.h"
#include "imagekit/core/PerspectiveMatrix.h"

class TImagePicture;

// A small colour raster: height x width 32-bit pixels in row order, red, green and blue in the
// first three bytes of each.
struct TintGrid {
  int32_t height = 0;
  int32_t width = 0;
  std::vector<uint8_t> pixels;

  // The 12-bit tint at a position in 1/2048 grid-cell units (bilinear between the cell's pixel,
  // the one to its right, below and below-right); 0 outside the grid. The last column and row
  // take their own pixels as the neighbours the grid does not have.
  void Sample(int32_t x, int32_t y, int32_t out[3]) const;
};

class TShapedPictureCalque : public TShapeContent {
 public:
  TShapedPictureCalque();
  TShapedPictureCalque(const TShapedPictureCalque& other);
  ~TShapedPictureCalque() override;

  void GetTransform(PerspectiveMatrix& m) const override { m = current; }
  bool SetTransform(const PerspectiveMatrix& m) override;
  int32_t Query14() const override { return 0; }
  TCalque* CloneContent() const override { return new TShapedPictureCalque(*this); }
  void MarkForSave(bool flag) override;
  void SaveState() override;
  void RestoreState() override;
  void SaveStateB() override;
  void RestoreStateB() override;
  void CommitTransform() override { base = current; }
  void SetTransformFromBase(const PerspectiveMatrix& m) override;
  void ConcatTransform(const PerspectiveMatrix& m) override;
  void ConcatSourceTransform(const PerspectiveMatrix& m) override;
  // Nothing is drawn without a picture.
  void Render(RenderGrid& grid, int32_t step) override;
  void WriteChunk(ChunkStream& s) override;
  void ReadChunk(ChunkStream& s, uint32_t version) override;

  // The picture is closed through the image-file service when replaced or destroyed.
  TImagePicture* GetPicture() const { return picture; }
  void SetPicture(TImagePicture* p);

  // A dab pushing the picture from (x1, y1) towards (x2, y2); strength -32768..32767 widens it
  // across the stroke. False for a dab without length or when memory ran out.
  bool AddDab(float x1, float y1, float x2, float y2, int16_t strength, ContentBounds& bounds);
  // The newest dab removed; false when there is none.
  bool PopDab(ContentBounds& bounds);
  // Every dab removed, with the union of their bounds; false when there was none.
  bool PopAllDabs(ContentBounds& bounds);

  // Shared by clones and freed with the last of them.
  std::shared_ptr<const TintGrid> tintGrid;
  PerspectiveMatrix base;
  TPyramidFilter* dabs = nullptr;  // newest first
  TImagePicture* picture = nullptr;
  PerspectiveMatrix current{0, 0, 0, 0, 0, 0, 0, 0};
  PerspectiveMatrix savedA, savedB;
  int32_t colStep[2] = {0, 0}, rowStep[2] = {0, 0}, originNum[2] = {0, 0};
  float denomCol = 0, denomRow = 0, denomOrigin = 1;
  uint8_t isAffine = 1;
  // False after a chunk that could not be read whole.
  bool readOk = true;
  PictureCellSource sampler;
};
