#pragma once
// One printed sheet as a list of placed page pieces with a repeat grid, and the band renderer that
// sweeps a band of about 32768 pixels down the sheet, rasterises each piece that falls into it at
// the render resolution and stretches it onto the device page.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/canvas/PageCanvas.h"
#include "engine/geometry/Placement.h"
#include "graphics/render/PageRaster.h"
#include "graphics/render/PrinterPort.h"
#include "graphics/render/TilePixmap.h"

// What on-screen drawing of print items uses: a picture to reuse for the tiles (none: a 64 x 64
// one is made for each item) and the page the items show.
struct PrintTileCache {
  TilePixmap* picture = nullptr;
  PageRasterSource* source = nullptr;
};

// A piece of the page placed on the sheet.
class TPrintPlacement {
 public:
  // Draws the piece into the view tile by tile; false only when no picture can be had.
  bool DrawTiled(const RealTransform& toView, const IntRect& clip, WINDOW view, int drawMode,
                 PrintTileCache& cache) const;

  TPlacement placement;
  uint16_t flag = 0;
};

// The rasteriser's sink while drawing on screen: runs land in a picture as 0x00RRGGBB pixels,
// mirrored as asked.
class TImageTileSink : public PageRasterSink {
 public:
  explicit TImageTileSink(TilePixmap& picture) : mPicture(picture) {}
  void ToggleFlipHorizontal() { mFlipH = int16_t(!mFlipH); }
  void ToggleFlipVertical() { mFlipV = int16_t(!mFlipV); }
  void WriteRun(const uint8_t* pixels, int32_t x, int32_t y, int32_t count) override;
  IntRect Bounds(bool* finished) override {
    if (finished) *finished = false;
    return IntRect(0, 0, mPicture.Width(), mPicture.Height());
  }

 private:
  TilePixmap& mPicture;
  int16_t mFlipH = 0, mFlipV = 0;
};

// Renders the tile of the page whose top-left lies at page point (x, y) into the picture at scale
// picture pixels a page unit; false when the rasteriser cannot be had.
bool RenderTile(PageRasterSource& source, TilePixmap& picture, double x, double y, double scale, bool flipH,
                bool flipV);

// An interleaved raster described over memory it does not own.
class TPixelMap : public PixelLayout {
 public:
  TPixelMap() = default;
  TPixelMap(const IntRect& bounds, uint8_t* base, int32_t rowStride, int32_t pixelStride, int32_t channels,
            std::vector<int32_t> channelOffsets = {})
      : PixelLayout(bounds.left, bounds.top, bounds.right, bounds.bottom, base, rowStride, pixelStride, channels,
                    std::move(channelOffsets)) {}

  IntRect Bounds() const { return IntRect(left, top, right, bottom); }
  uint8_t* PixelAddress(int32_t x, int32_t y) const {
    return base + ptrdiff_t(x - left) * columnStep + ptrdiff_t(y - top) * rowStep;
  }
  // The rows (columns) are walked from the other end.
  void FlipVertical();
  void FlipHorizontal();
  // Converts the 16-bit channels of the rectangle through the 16-to-8-bit channel table into the
  // destination's bytes at the point; map[i] names the destination channel of channel i (negative:
  // not copied); without a map the last channels of both are paired.
  void CopyChannels(const IntRect& source, const IntPoint& to, TPixelMap& dest, const int32_t* map) const;
};

// The rasteriser's sink while printing: runs land in the band's pixel map.
class TBandSink : public PageRasterSink {
 public:
  explicit TBandSink(const TPixelMap& band) : mMap(band) {}
  void WriteRun(const uint8_t* pixels, int32_t x, int32_t y, int32_t count) override;
  IntRect Bounds(bool* finished) override {
    if (finished) *finished = false;
    return mMap.Bounds();
  }
  TPixelMap& Map() { return mMap; }

 private:
  TPixelMap mMap;
  TPixelMap mRun{IntRect(), nullptr, 0, kRasterPixelBytes, 3, {2, 4, 6}};
};

class TPrintItemList : public PrintSheet {
 public:
  TPrintItemList() { Init(); }
  explicit TPrintItemList(PageRasterSource* source) : mSource(source) { Init(); }

  void Init();
  // Null when memory runs out.
  TPrintPlacement* AppendNew(const RealRect& rect);
  TPrintPlacement* AppendCopy(const TPlacement& placement);
  void SetGrid(uint16_t columns, uint16_t rows) {
    mColumns = columns;
    mRows = rows;
  }
  void SetGridSteps(float columnStep, float rowStep) {
    mColumnStep = columnStep;
    mRowStep = rowStep;
  }
  void Clear() { mItems.clear(); }

  // The sheet as the canvas layouts fill it: items they place carry the flag.
  TPlacement* AppendItem(const RealRect& rect) override;
  TPlacement* AppendItemCopy(const TPlacement& placement) override;
  void SetRepeat(uint16_t columns, uint16_t rows, float columnStep, float rowStep) override {
    SetGrid(columns, rows);
    SetGridSteps(columnStep, rowStep);
  }
  size_t ItemCount() const override { return mItems.size(); }
  bool DrawPreview(const RealTransform& paperToView, const IntRect& clip, WINDOW view, TilePixmap* picture) override {
    PrintTileCache cache{picture, mSource};
    return DrawToView(paperToView, clip, view, 0, cache);
  }

  uint16_t Columns() const { return mColumns; }
  uint16_t Rows() const { return mRows; }
  float ColumnStep() const { return mColumnStep; }
  float RowStep() const { return mRowStep; }
  size_t Count() const { return mItems.size(); }
  TPrintPlacement* Item(size_t i) const { return i < mItems.size() ? mItems[i].get() : nullptr; }
  const std::vector<std::unique_ptr<TPrintPlacement>>& Items() const { return mItems; }

  // The page the items show.
  void SetSource(PageRasterSource* source) { mSource = source; }
  PageRasterSource* Source() const { return mSource; }

  // Union of the items' paper rectangles (the repeat grid left out); empty for an empty list.
  RealRect GetBounds() const;

  // The rows of one band: about 32768 pixels for the widest piece, a multiple of 4, cut to the
  // tallest piece; 0 when no piece has a pixel size.
  static int32_t BandRows(int32_t widest, int32_t tallest);

  // 0, -1 when the user stops, -108 without a band row, or the system error of the band memory or
  // of a failed drawing. The job is not consulted: its abort state is process-wide.
  int16_t RenderBands(const RealTransform& pageToDevice, PrinterPort& port, PrintJobSlot* job,
                      PageRasterSource& source, int16_t renderDpi);
  int16_t Render(const RealTransform& scale, PrinterPort& port, PrintJobSlot& job, int16_t renderResolution) override;

  // Draws every item and each of its grid copies into the view (paper to view pixels); stops at
  // the first failure. True for an empty list.
  bool DrawToView(const RealTransform& viewTransform, const IntRect& clip, WINDOW view, int drawMode,
                  PrintTileCache& cache) const;

 private:
  PageRasterSource* mSource = nullptr;
  std::vector<std::unique_ptr<TPrintPlacement>> mItems;
  uint16_t mColumns = 1, mRows = 1;
  float mColumnStep = 0, mRowStep = 0;
};

// Pixels for a length at a scale: add 0.5 and truncate.
inline int32_t RoundPixels(double v) { return int32_t(v + 0.5); }
