#pragma once
// Outline masks: a float outline of cubic segments is flattened, scan-converted with 4 x 4
// subsamples per pixel into cells of 8 x 8 pixels (even-odd rule), smoothed or disc-blurred by
// the feather and stored in the raster engine's cell grid behind a pyramid filter.
#include <cstdint>
#include <vector>

#include "imagekit/core/PerspectiveMatrix.h"

struct OutlineSegment;
class TCellGrid;
class TPyramidFilter;

// Nested failure frames: a raise inside a build ends that build, which then yields no mask.
class ErrorFrame {
 public:
  ErrorFrame();
  ~ErrorFrame();
  ErrorFrame(const ErrorFrame&) = delete;
  ErrorFrame& operator=(const ErrorFrame&) = delete;

  // Unwinds to the innermost frame with the code and value. With no frame open it returns
  // false (the raise is counted, nothing else happens) instead of ending the process.
  static bool Raise(int32_t code, int32_t value);
  static ErrorFrame* Current();
  static int32_t UnhandledRaises();
  static void ResetForTests();

  struct Raised {
    int32_t code;
    int32_t value;
  };

 private:
  ErrorFrame* mPrevious;
};

// The cell grid and pyramid filter the builder fills; the raster engine's by default (tests may
// put their own in). Without them no mask is built.
struct MaskGridHooks {
  TCellGrid* (*makeGrid)(int32_t rows, int32_t cols) = nullptr;
  // The 16 x 16 grid of full cells.
  TCellGrid* (*makeFull16)() = nullptr;
  void (*markFull)(TCellGrid* grid, int32_t col, int32_t row) = nullptr;
  // 11 x 11 samples (4096 = covered) with the level count.
  void (*createCell)(TCellGrid* grid, int32_t col, int32_t row, int32_t levels, const uint16_t* samples) = nullptr;
  // Keeps only rows firstRow.. and columns firstCol.. of the given counts.
  void (*crop)(TCellGrid* grid, int32_t firstRow, int32_t firstCol, int32_t rows, int32_t cols) = nullptr;
  // The grid takes the outline over.
  void (*setOutline)(TCellGrid* grid, OutlineSegment* outline) = nullptr;
  // The filter takes the grid over.
  TPyramidFilter* (*makeFilter)(TCellGrid* grid, const PerspectiveMatrix& pageToGrid) = nullptr;
  void (*destroyGrid)(TCellGrid* grid) = nullptr;
};
void SetMaskGridHooks(const MaskGridHooks& hooks);
MaskGridHooks EngineMaskGridHooks();

// A disc of radius r that blurs coverage: for each row offset the half-width inside the disc, the
// disc's area, and a ring of running sums kept across the blurs of one build.
class DiscKernel {
 public:
  void Make(int32_t radius);
  // dst (rows x cols) is the disc average of src, which holds rows + 2r lines of cols + 2r samples.
  void Blur(const uint16_t* src, int32_t srcStride, uint16_t* dst, int32_t rows, int32_t cols);

 private:
  int32_t mRadius = 0;
  std::vector<int32_t> mHalfWidth;
  int32_t mArea = 0;
  std::vector<int32_t> mRing;
  int32_t mRingIndex = 0;
};

// Scan conversion of the flattened outline: a sorted list of crossings per subsample row, then, one
// band of cell rows at a time, coverage cells that go into the cell grid smoothed (q = 1) or
// disc-blurred.
class ScanTable {
 public:
  struct Point {
    int32_t x, y;
  };

  ScanTable() = default;
  ~ScanTable();
  ScanTable(const ScanTable&) = delete;
  ScanTable& operator=(const ScanTable&) = delete;

  // One empty crossing list per subsample row.
  void AllocRows(int32_t rasterWidth, int32_t rasterHeight);
  void FreeRows();
  // The crossings of a closed polyline's edges (even-odd rule).
  void WalkEdges(const std::vector<Point>& polyline);
  void AddCrossing(int32_t x, int32_t row);
  // Makes the cell grid and fills it from the crossings; it stays the table's until taken.
  void Rasterize(int32_t q);
  TCellGrid* TakeGrid();
  // Frees the rows, the cells and a grid not taken.
  void Clear();

  int32_t GridRows() const { return mGridRows; }
  int32_t GridCols() const { return mGridCols; }
  // Rows and columns of the cells written.
  int32_t UsedTop() const { return mUsedTop; }
  int32_t UsedLeft() const { return mUsedLeft; }
  int32_t UsedBottom() const { return mUsedBottom; }
  int32_t UsedRight() const { return mUsedRight; }

 private:
  void AccumulateBand(int32_t band);
  void EmitBand(int32_t band);
  void EmitSmoothed(int32_t col, int32_t row, int32_t cellRow, int32_t cellCol);
  void EmitBlurred(int32_t band, int32_t e, int32_t x, int32_t widthCells, int32_t outCells);
  void Emit(int32_t col, int32_t row, const uint16_t* samples);
  void MarkFull(int32_t col, int32_t row);
  void ExpandWindow(int32_t cellRow, int32_t cellCol, int32_t rows, int32_t cols, std::vector<uint16_t>& out);

  int32_t mRasterWidth = 0, mRasterHeight = 0;
  int32_t mQ = 1;
  TCellGrid* mGrid = nullptr;
  int32_t mGridRows = 0, mGridCols = 0;
  int32_t mUsedTop = INT32_MAX, mUsedLeft = INT32_MAX, mUsedBottom = -1, mUsedRight = -1;

  // Crossing lists: one sorted chain per subsample row in a shared node pool.
  struct Crossing {
    int32_t x;
    int32_t next;
  };
  std::vector<int32_t> mRows;
  std::vector<Crossing> mCrossings;

  // Cells of the band being built: cellsAcross x (32 + q).
  struct CoverageCell {
    uint32_t fullRows = 0;
    std::vector<uint8_t> counts;  // 64 pixel counts once used
    bool Full() const { return fullRows == 0xFFFFFFFFu; }
    bool HasContent() const { return fullRows != 0 || !counts.empty(); }
  };
  std::vector<CoverageCell> mCells;
  int32_t mCellsAcross = 0;
  int32_t mBandRows = 0;

  DiscKernel mKernel;
};

class OutlineMaskBuilder {
 public:
  OutlineMaskBuilder() = default;
  ~OutlineMaskBuilder();
  OutlineMaskBuilder(const OutlineMaskBuilder&) = delete;
  OutlineMaskBuilder& operator=(const OutlineMaskBuilder&) = delete;

  // The filter over the mask, or null. Build takes the outline: it passes to the grid (converted
  // in place into grid coordinates) and goes with it, or is freed when no mask is made.
  TPyramidFilter* Build(OutlineSegment* outline, float featherWidth, uint8_t hardEdge);

  int32_t Level() const { return mLevel; }
  int32_t Q() const { return mQ; }
  float Scale() const { return mScale; }
  int32_t RasterWidth() const { return mRasterWidth; }
  int32_t RasterHeight() const { return mRasterHeight; }
  const PerspectiveMatrix& Matrix() const { return mMatrix; }
  bool UsedParallelogram() const { return mParallelogram; }

  // Largest raster accepted, in subsample units; larger outlines get no mask.
  static constexpr int32_t kMaxRasterWidth = 1 << 20;
  static constexpr int32_t kMaxRasterHeight = 1 << 22;

 private:
  void ComputeBounds(const OutlineSegment* outline);
  void Prepare(const OutlineSegment* outline, float featherWidth, bool hardEdge);
  bool TryParallelogram(const OutlineSegment* outline);
  void FlattenAndScan(const OutlineSegment* outline);
  void AddPoint(int32_t x, int32_t y);
  void MapOutline(OutlineSegment* outline);
  void ReleaseGrid();

  float mMinX = 0, mMinY = 0, mMaxX = 0, mMaxY = 0;
  float mScale = 0;
  float mStep = 0;
  int32_t mLevel = 0;
  int32_t mQ = 1;
  int32_t mRasterWidth = 0, mRasterHeight = 0;
  bool mParallelogram = false;
  PerspectiveMatrix mMatrix;
  TCellGrid* mGrid = nullptr;
  int32_t mGridRows = 0, mGridCols = 0;

  std::vector<ScanTable::Point> mPolyline;
  ScanTable mScan;
};
