#pragma once
// The page canvas: how the project's page goes onto paper. This holds the canvas state, the
// printable-area rule and the guide painter that the canvas kinds use.
#include <cstdint>

#include "graphics/geometry/Geometry.h"

// What the canvas asks of the print layout and its printer; the printing code's layout answers.
class PrintAreaSource {
 public:
  virtual ~PrintAreaSource() = default;
  // Millimetres; zeros when the printer cannot be asked.
  virtual void GetPrintableSizeMm(float* width, float* height) const = 0;
  virtual void GetUnprintableMargins(float* top, float* left, float* bottom, float* right) const = 0;
  // The paper's own margins in the printer's current orientation: left, top, right, bottom.
  virtual void GetPaperMargins(float* left, float* top, float* right, float* bottom) const = 0;
};

// A picture drawn over by the guides: 32-bit pixels (red in bits 16-23), handed out in bands.
class BandedPicture {
 public:
  virtual ~BandedPicture() = default;
  virtual IntRect Bounds() const = 0;
  // Band index i of the wanted rectangle: its rectangle, first pixel and row stride in pixels;
  // false when there is no such band.
  virtual bool Band(int32_t index, const IntRect& wanted, IntRect* band, uint32_t** first, int32_t* stride) = 0;
};

class PageCanvas {
 public:
  PageCanvas() = default;
  virtual ~PageCanvas() = default;

  virtual void SetPageRect(const RealRect& r) { mPageRect = r; }
  virtual bool IsTwoSided() const { return false; }
  virtual bool AllowsSizingMode(int) const { return true; }
  const RealRect& PageRect() const { return mPageRect; }

  void SetEqualMargins(bool v) { mEqualMargins = v; }
  bool EqualMargins() const { return mEqualMargins; }
  void SetFoldGaps(bool v) { mFoldGaps = v; }
  bool FoldGaps() const { return mFoldGaps; }
  void SetUsePrintOffsets(bool v) { mUsePrintOffsets = v; }
  bool UsePrintOffsets() const { return mUsePrintOffsets; }
  void SetLabelGrid(uint16_t rows, uint16_t columns) { mLabelRows = rows; mLabelColumns = columns; }
  uint16_t LabelRows() const { return mLabelRows; }
  uint16_t LabelColumns() const { return mLabelColumns; }
  void SetTileGrid(uint16_t rows, uint16_t columns) { mTileRows = rows; mTileColumns = columns; }
  uint16_t TileRows() const { return mTileRows; }
  uint16_t TileColumns() const { return mTileColumns; }

  // The printable area in millimetres of the printer's printable region, and its margins after
  // the paper's margins (and, with equal margins, the larger of each opposite pair) are applied.
  void ComputePrintableArea(const PrintAreaSource& layout, RealRect* rect, float* left, float* top, float* right,
                            float* bottom) const;

  // Dims what lies in the surround outside the panel, darkens the shadow and inverts the caption
  // box where its one-bit image is clear.
  static void ShadeOutsideAreas(BandedPicture& picture, const IntRect& panel, const IntRect& shadow,
                                const IntRect& surround, const IntRect& captionBox, const uint8_t* captionBits,
                                int32_t captionRowBytes);

 protected:
  bool mEqualMargins = true;
  bool mFoldGaps = true;
  bool mUsePrintOffsets = false;
  uint16_t mLabelRows = 0, mLabelColumns = 0;
  uint16_t mTileRows = 0, mTileColumns = 0;
  RealRect mPageRect;
};
