#pragma once
// "Q007": a coverage shape painted in one of 22 styles through a 4096-entry table of
// (transmittance, premultiplied red, green, blue) indexed by coverage.
#include <cstdint>

#include "engine/render/ShapeContent.h"
#include "engine/render/PixelKernels.h"

class TPyramidFilter;

using StyleTable = int16_t[4096][4];

// Fills the table for a style (0..21; above writes nothing).
void BuildStyleTable(int32_t style, StyleTable& table, int32_t red, int32_t green, int32_t blue,
                     bool hard);

class TShapeStyleCalque : public TShapeContent {
 public:
  TShapeStyleCalque();
  TShapeStyleCalque(const TShapeStyleCalque& other);
  ~TShapeStyleCalque() override;

  bool SetHardEdges(bool flag) override;
  bool HasColour() const override { return true; }
  bool GetColour(ColorValue& out) const override;
  bool SetColour(const ColorValue& c) override;
  TCalque* CloneContent() const override { return new TShapeStyleCalque(*this); }
  void Render(RenderGrid& grid, int32_t step) override;
  void WriteChunk(ChunkStream& s) override;
  void ReadChunk(ChunkStream& s, uint32_t version) override;

  // Builds the table from colour, style and hard edges when there is none; false without memory.
  bool EnsureTable();

  uint8_t style = 11;
  StyleTable* table = nullptr;
  ColorValue colour;
  bool readOk = true;
};
