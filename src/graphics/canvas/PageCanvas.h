#pragma once
// The page canvas: how the project's page goes onto paper. This holds the canvas state, the
// printable-area rule and the guide painter that the canvas kinds use.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/geometry/Placement.h"
#include "engine/geometry/Geometry.h"
#include "xvt/xvt_defs.h"

class PrinterPort;
struct PrinterDeviceContext;
class PrintSheet;
class TilePixmap;

// What the canvas asks of the print layout and its printer; the printing code's layout answers.
class PrintAreaSource {
 public:
  virtual ~PrintAreaSource() = default;
  // Millimetres; zeros when the printer cannot be asked.
  virtual void GetPrintableSizeMm(float* width, float* height) const = 0;
  virtual void GetUnprintableMargins(float* top, float* left, float* bottom, float* right) const = 0;
  // The paper's own margins in the printer's current orientation: left, top, right, bottom.
  virtual void GetPaperMargins(float* left, float* top, float* right, float* bottom) const = 0;

  // What the layouts of the canvas kinds read of the print layout (each answers as a layout
  // without settings does until the printing code answers it).
  virtual int16_t GetSizingMode() const { return 0; }
  virtual double GetPosterOverlap() const { return 0; }
  // Spacing between repeated pieces across and down the printed page; the orientation code.
  virtual int GetOrientedSpacing(double* across, double* down) const {
    *across = *down = 0;
    return 0;
  }
  // The sheet margins of the printed page's left and top edges.
  virtual double GetOrientedMarginLeft() const { return 0; }
  virtual double GetOrientedMarginTop() const { return 0; }
  // The printer's offset preferences (millimetres).
  virtual double GetSoftShiftX(bool /*oriented*/) const { return 0; }
  virtual double GetSoftShiftY(bool /*oriented*/) const { return 0; }
  // The physical paper in the printer's current orientation; zeros when the printer cannot be asked.
  virtual void GetPaperSizeMm(float* width, float* height) const { *width = *height = 0; }
  // A new empty sheet of the printing code showing the project's page; null when memory is short
  // or nothing can print.
  virtual std::unique_ptr<PrintSheet> NewSheet() const { return nullptr; }
};

// The print job of the printing code, as the print loop drives it.
class PrintJobSlot {
 public:
  virtual ~PrintJobSlot() = default;
  virtual bool StartDoc(const char* name) = 0;
  // False when no document is started, a page is open or the page cannot start.
  virtual bool StartPage() = 0;
  // True when no page is open; false (error recorded) when the page cannot end.
  virtual bool EndPage() = 0;
  // Ends any page and the document; the first error the job recorded, 0 when none.
  virtual int16_t EndDoc() = 0;
  virtual void AbortDoc() = 0;
  // Between the sides of a double-sided print: true when the document stays open for the other
  // side (a file gets both sides, in order, and has no sheet to turn over); false when the side is
  // a job of its own (a printer prints it before the user turns the sheet).
  virtual bool KeepsBothSides() const { return false; }
  // The first error the job recorded (0 when none).
  virtual int16_t Error() const = 0;
  virtual PrinterDeviceContext* DeviceContext() = 0;
};

// The printer and print layout as the print loop reads and sets them.
class PrintLoopPrinter {
 public:
  virtual ~PrintLoopPrinter() = default;
  virtual void GetResolution(int16_t* x, int16_t* y) const = 0;
  virtual void RestoreResolution(int16_t x, int16_t y) = 0;
  // The record's own copy count; devmodeCopies gets the settings' copy count.
  virtual int16_t GetCopies(int16_t* devmodeCopies) const = 0;
  virtual void SetCopies(int16_t n) = 0;
  // 1 landscape, 2 portrait, 0 unknown.
  virtual int GetOrientation() const = 0;
  // Chooses and stores the render resolution for the job; answers it.
  virtual int16_t ChooseRenderResolution() = 0;
};

// One prepared sheet: renders its items in bands through the port.
class PrintPage {
 public:
  virtual ~PrintPage() = default;
  virtual int16_t Render(const RealTransform& scale, PrinterPort& port, PrintJobSlot& job, int16_t renderResolution) = 0;
};

// A sheet being laid out: placed pieces of the page and a repeat grid.
class PrintSheet : public PrintPage {
 public:
  // A new piece showing the page rectangle, placed at identity; null when memory is short.
  virtual TPlacement* AppendItem(const RealRect& rect) = 0;
  virtual TPlacement* AppendItemCopy(const TPlacement& placement) = 0;
  // Every piece printed columns x rows times, moved by the steps.
  virtual void SetRepeat(uint16_t columns, uint16_t rows, float columnStep, float rowStep) = 0;
  virtual size_t ItemCount() const = 0;
  // Draws the sheet's pieces into a view (paper millimetres to view pixels) through a picture of
  // 64 x 64 pixels; false when no picture can be had.
  virtual bool DrawPreview(const RealTransform& paperToView, const IntRect& clip, WINDOW view,
                           TilePixmap* picture) = 0;
};

// What the print loop needs from the printing code.
struct PrintLoopServices {
  PrintLoopPrinter* printer = nullptr;
  std::function<std::unique_ptr<PrintJobSlot>()> makeJob;
  // Null when memory is short.
  std::function<std::unique_ptr<PrinterPort>()> makePort;
  // The double-sided dialog between the sides: the user's answer (0 to stop); negative when it
  // cannot be shown.
  std::function<int16_t(bool landscape)> askNextSide;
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

// A caption's one-bit image (bits set where the text is), rendered once and shared.
struct CaptionImage {
  int32_t width = 0, height = 0, rowBytes = 0;
  const uint8_t* bits = nullptr;
};

// One panel of a canvas as the work area's guides show it, in picture pixels.
struct GuidePanel {
  IntRect panel, shadow, surround, captionBox;
  const CaptionImage* caption = nullptr;
};

// The sheets a canvas prepared for printing (each the printing code's list of placed pieces), in
// order, and the grid of poster sheets across and down in which the preview shows them.
class TPrintSheetList {
 public:
  // A new empty sheet of the layout's printing code (a grid of one) at the end; null when it
  // cannot be made.
  PrintSheet* AddSheet(const PrintAreaSource& layout);
  // The first sheet and the one after the last answered; null past the end.
  PrintPage* First() {
    mCursor = 0;
    return Current();
  }
  PrintPage* Next() {
    if (mCursor < mPages.size()) ++mCursor;
    return Current();
  }
  std::vector<std::unique_ptr<PrintPage>>& Pages() { return mPages; }
  const std::vector<std::unique_ptr<PrintPage>>& Pages() const { return mPages; }
  size_t size() const { return mPages.size(); }
  bool empty() const { return mPages.empty(); }
  std::unique_ptr<PrintPage>& operator[](size_t i) { return mPages[i]; }
  void push_back(std::unique_ptr<PrintPage> page) { mPages.push_back(std::move(page)); }
  void clear() {
    mPages.clear();
    mCursor = 0;
  }
  uint16_t SheetRows() const { return mSheetRows; }
  uint16_t SheetColumns() const { return mSheetColumns; }
  void SetSheetGrid(uint16_t rows, uint16_t columns) { mSheetRows = rows; mSheetColumns = columns; }
  // No sheets, a grid of one.
  void Reset() {
    clear();
    mSheetRows = mSheetColumns = 1;
  }

 private:
  PrintPage* Current() const { return mCursor < mPages.size() ? mPages[mCursor].get() : nullptr; }

  std::vector<std::unique_ptr<PrintPage>> mPages;
  size_t mCursor = 0;
  uint16_t mSheetColumns = 1, mSheetRows = 1;
};

class PageCanvas {
 public:
  PageCanvas() = default;
  virtual ~PageCanvas() = default;

  virtual void SetPageRect(const RealRect& r) { mPageRect = r; }
  virtual bool IsTwoSided() const { return false; }
  virtual bool AllowsSizingMode(int) const { return true; }
  // The grid in which the preview shows the prepared sheets; 0 without a page list.
  virtual uint16_t SheetRows() const { return mHasPages ? mPages.SheetRows() : 0; }
  virtual uint16_t SheetColumns() const { return mHasPages ? mPages.SheetColumns() : 0; }
  void SetSheetGrid(uint16_t rows, uint16_t columns) { mPages.SetSheetGrid(rows, columns); }
  // Lays the canvas out on sheets for the print layout into a fresh page list; false (and no page
  // list) when a sheet or an item cannot be made or the layout's values cannot be laid out.
  virtual bool PreparePrint(const PrintAreaSource& layout);
  // True when the piece one sheet carries is larger than the printable area.
  virtual bool DoesNotFit(const PrintAreaSource& layout) const;
  // Draws the kind's panel guides over the work area's rendered page (visibleRect in zoomed page
  // pixels, zoom in pixels per millimetre).
  void DrawGuides(BandedPicture& picture, const IntRect& visibleRect, double zoom) const;
  // Draws the faces' captions in the preview over the page shown in viewRect (scale in view
  // pixels per millimetre); the base has none.
  virtual void DrawCaptions(WINDOW /*view*/, const IntRect& /*viewRect*/, double /*scale*/) const {}
  bool LabelGridInForce() const { return mLabelRows != 0 && mLabelColumns != 0; }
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
  // The printable area and the margins before and after a fold across it: top and bottom for faces
  // one above the other (stacked), left and right for faces side by side; both 0 without fold gaps.
  void GapsAcrossFold(const PrintAreaSource& layout, RealRect* printable, bool stacked, double* a, double* b) const;

  // The prepared sheets (the kinds' layouts fill them).
  TPrintSheetList& Sheets() { return mPages; }
  std::vector<std::unique_ptr<PrintPage>>& Pages() { return mPages.Pages(); }
  bool HasPageList() const { return mHasPages; }
  void ResetPageList() {
    mPages.Reset();
    mHasPages = true;
  }
  void DropPageList() {
    mPages.clear();
    mHasPages = false;
  }
  // Draws the prepared sheets as paper in the preview: a grid of SheetRows x SheetColumns sheets
  // gap view pixels apart, each white with a grey shadow and its pieces; false without a page list
  // or when a sheet's pieces cannot be drawn.
  bool DrawSheetPreview(const RealTransform& paperToView, const IntRect& clip, WINDOW view,
                        const PrintAreaSource& layout, double gap);
  // Prints the prepared sheets; 0, -108 without a port, -1 when the user stops between the sides
  // of a two-sided job, a page's render error, or the job's first error (also when it cannot be
  // started).
  int16_t PrintPages(const PrintLoopServices& services, const char* documentName);

  // Dims what lies in the surround outside the panel, darkens the shadow and inverts the caption
  // box where its one-bit image is clear.
  static void ShadeOutsideAreas(BandedPicture& picture, const IntRect& panel, const IntRect& shadow,
                                const IntRect& surround, const IntRect& captionBox, const uint8_t* captionBits,
                                int32_t captionRowBytes);

 protected:
  // The placements of one piece (a page rectangle) on the printable area A. Each appends its
  // sheets to the page list and answers false when a sheet or an item cannot be made; turn puts
  // the piece upside down first. Items are cut to A.
  bool PlaceCentred(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, bool turn);
  bool PlaceFitted(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, bool turn);
  // A face alone on its sheet (a card's inside), by the layout's sizing mode: centred at actual
  // size (0), repeated with the layout's spacing and no soft shift (3), else fitted.
  bool PlaceLoneFace(const PrintAreaSource& layout, const RealRect& A, const RealRect& face);
  // One sheet, the piece's block of copies centred in A and moved by shift; the sheet's grid
  // repeats it.
  bool PlaceRepeated(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, double gapX,
                     double gapY, const RealPoint& shift, bool turn);
  // One sheet, one item per label from the corner on. The grid's two counts are taken as rows and
  // columns, or exchanged when only that way all labels stay within A (a label sheet gives its grid
  // across the paper as it is fed, whichever way the page lies on it).
  bool PlaceLabels(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, const RealPoint& corner,
                   double gapX, double gapY, uint16_t rows, uint16_t columns, bool turn);
  // Tiles at actual size over as many sheets as needed; false for an overlap at least as wide or
  // tall as A.
  bool PlacePoster(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, double overlap, bool turn);
  // The piece fitted to a poster of columns x rows sheets.
  bool PlaceFixedPoster(const PrintAreaSource& layout, const RealRect& A, const RealRect& piece, double overlap,
                        uint16_t columns, uint16_t rows, bool turn);

  // Each panel's guide geometry, in the order they are painted; the base has none.
  virtual std::vector<GuidePanel> GuidePanels(const IntRect& visibleRect, double zoom) const;

  bool mEqualMargins = true;
  bool mFoldGaps = true;
  bool mUsePrintOffsets = false;
  uint16_t mLabelRows = 0, mLabelColumns = 0;
  uint16_t mTileRows = 0, mTileColumns = 0;
  RealRect mPageRect;
  TPrintSheetList mPages;
  bool mHasPages = false;
};

// Result codes of the print loop.
enum : int16_t { kPrintOutOfMemory = -108, kPrintCancelled = -1, kPrintStartFailed = 13020 };
