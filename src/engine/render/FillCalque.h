/*
 * Declares a shape-bounded fill that adds a colour, an inversion flag and an alternate mode to
 * TShapeContent.
 */
#pragma once
// "Q001": one colour painted through a coverage shape.
#include <cstdint>

#include "engine/render/ShapeContent.h"
#include "engine/render/PixelKernels.h"

class TPyramidFilter;

class TFillCalque : public TShapeContent {
 public:
  TFillCalque();
  TFillCalque(const TFillCalque& other);

  bool HasColour() const override { return true; }
  bool GetColour(ColorValue& out) const override;
  bool SetColour(const ColorValue& c) override;
  bool GetParameter(int32_t id, int32_t& value) const override;
  bool SetParameter(int32_t id, int32_t value) override;
  TCalque* CloneContent() const override { return new TFillCalque(*this); }
  void Render(RenderGrid& grid, int32_t step) override;
  void WriteChunk(ChunkStream& s) override;
  void ReadChunk(ChunkStream& s, uint32_t version) override;
  bool SetAlternateMode(bool flag) override;

  ColorValue colour;
  // Set through SetAlternateMode, which needs a nonzero parameter2. Render then appends nodes
  // built from colour.c[3] to c[6].
  uint8_t alternateMode = 0;
  int32_t parameter2 = 0;
  // Nonzero negates the coverages and paints with 255 minus each colour component.
  uint8_t invert = 0;
  // False after a chunk that could not be read whole.
  bool readOk = true;
};
