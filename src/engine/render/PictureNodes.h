#pragma once
// What the picture contents share: the picture as the sampling source of the output cells, the
// node that draws a picture into a cell, and the program-wide raw-read flag.
#include <cstdint>

#include "engine/render/CellAccumulator.h"
#include "engine/render/RenderGrid.h"

class ChunkStream;
class TImagePicture;

// Pictures of the contents go through the image-file service: closed (deleted without a service),
// duplicated, and stored as its picture chunk ("TARN") at the head of the content's chunk.
void ClosePicture(TImagePicture* picture);
TImagePicture* DuplicatePicture(const TImagePicture* picture);
// True when a picture chunk was written (a picture and a service).
bool WritePictureChunk(ChunkStream& s, TImagePicture* picture);
// Reads the picture chunk when one follows (a presence byte is never its tag); false when it could
// not be read. present tells whether there was one.
bool ReadPictureChunk(ChunkStream& s, TImagePicture*& picture, bool& present);

// Set to 1 by the page renderer and the image-object resampler for the length of their work;
// while it is set, the alpha reads of the picture contents take picture positions as they are
// (otherwise half a pixel, 2048, is taken off both coordinates). 0 at start.
uint8_t& PictureRawReads();

// A picture as the weighted samples of the output cells read it (20.12 positions).
class PictureCellSource : public CellPicture {
 public:
  void ReadPixel(int32_t x, int32_t y, uint8_t argb[4]) override;
  bool ReadPixels16(const int32_t at[8], uint8_t argb[64]) override;
  TImagePicture* picture = nullptr;
};

// A picture at one grid point: its picture position (20.12), a uniform coverage, optional 16
// per-pixel coverages and the picture positions of the right, below and below-right points (with
// them the uniform blend still reads the cell's 16 pixels).
class PictureNode : public UniformNode {
 public:
  PictureNode(int32_t depth, int32_t kind, PictureCellSource* source, int32_t x, int32_t y,
              int16_t coverage)
      : UniformNode(depth, kind, coverage), source(source), x(x), y(y) {}

  bool Composite(CellAccumulator& cell) override;
  void Interpolate(TArenaNode* right, TArenaNode* below, TArenaNode* belowRight) override;

  // The uniform part of the blend; true when the cell should be refined.
  virtual bool CompositeUniform(CellAccumulator& cell);
  // Pixel i of a refined cell under picture pixel argb (alpha, red, green, blue) at coverage c.
  virtual void BlendPixel(Pixel4& pixel, const uint8_t argb[4], int32_t c) const;

  // The six corner values in the arena; false when the arena is exhausted.
  bool SetCorners(const int32_t right[2], const int32_t below[2], const int32_t belowRight[2]);

  PictureCellSource* source;
  int32_t x, y;
  int32_t* corners = nullptr;
};

// The picture record whose refined pixels take the masked 4 x 4 block blend: each component moves
// from the cell's value toward 16 x the sample by the pixel's weight, both products floored, the
// sum saturated and the shift wrapped (MaskedPixelBlend).
class PictureRenderNode : public PictureNode {
 public:
  using PictureNode::PictureNode;
  void BlendPixel(Pixel4& pixel, const uint8_t argb[4], int32_t c) const override;
};

