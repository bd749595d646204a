/*
 * Turns a closed Bezier outline into a feathered mask filter over a grid of sample cells.
 * CutoutShape::MakeMask derives the feather width and calls OutlineMaskBuilder::Build, which
 * flattens the curves, has ScanTable collect sorted row crossings, counts coverage band by band
 * and smooths it into cells. A hard-edged parallelogram skips all that and uses a full grid under
 * a fitted matrix. Grid work goes through the replaceable hooks in gGridHooks, and failures travel
 * as ErrorFrame exceptions that Build catches, releasing the grid and outline.
 */
#include "graphics/geometry/OutlineMask.h"

#include <algorithm>
#include <cmath>

#include "engine/render/MaskGrid.h"
#include "graphics/objects/BezierPath.h"
#include "imagekit/core/PerspectiveMatrix.h"

// Error frames

namespace {

// The raster engine's cell grid and mask stage. Cutout grids carry no coverage flags: a stage
// over them adds its value to what it is given, so empty cells and points outside read 0.
MaskGridHooks EngineGridHooks() {
  MaskGridHooks h;
  h.makeGrid = [](int32_t rows, int32_t cols) -> TCellGrid* {
    auto* g = new (std::nothrow) TCellGrid(rows, cols);
    if (g && !g->HasCells()) {
      delete g;
      return nullptr;
    }
    return g;
  };
  h.makeFull16 = []() -> TCellGrid* {
    auto* g = new (std::nothrow) TCellGrid();
    if (g && !g->HasCells()) {
      delete g;
      return nullptr;
    }
    return g;
  };
  h.markFull = [](TCellGrid* g, int32_t col, int32_t row) { g->MarkFull(col, row); };
  h.createCell = [](TCellGrid* g, int32_t col, int32_t row, int32_t levels, const uint16_t* samples) {
    int16_t s[121];
    // Samples above 32767 would turn negative as int16_t, so they are capped first.
    for (int i = 0; i < 121; ++i) s[i] = int16_t(std::min<uint16_t>(samples[i], 32767));
    g->CreateCell(col, row, levels, s, nullptr);
    // A cell that could not be made would read as a hole in the mask.
    if (col >= 0 && row >= 0 && col < g->Cols() && row < g->Rows() &&
        !g->CellAt(row * g->Cols() + col))
      ErrorFrame::Raise(12000, 0);
  };
  h.crop = [](TCellGrid* g, int32_t firstRow, int32_t firstCol, int32_t rows, int32_t cols) {
    if (!g->Crop(firstRow, firstCol, rows, cols)) ErrorFrame::Raise(12000, 0);
  };
  // Takes over the outline: its segments are copied into the engine's own list and the originals
  // freed, so the caller must not touch them afterwards.
  h.setOutline = [](TCellGrid* g, OutlineSegment* outline) {
    CurveSegment* head = nullptr;
    CurveSegment** tail = &head;
    for (const OutlineSegment* o = outline; o; o = o->next) {
      auto* c = new (std::nothrow) CurveSegment;
      if (!c) break;
      std::copy(o->p, o->p + 8, c->points);
      c->flag = o->endsSubpath;
      *tail = c;
      tail = &c->next;
    }
    FreeOutline(outline);
    g->SetOutline(head);
  };
  h.makeFilter = [](TCellGrid* g, const PerspectiveMatrix& pageToGrid) -> TPyramidFilter* {
    auto* f = new (std::nothrow) TPyramidFilter(g, pageToGrid);
    if (!f) {
      delete g;
      return nullptr;
    }
    // A stage whose grid found no place in the shared-object table would show everything.
    if (!f->HasGrid() || !f->matrix) {
      delete f;
      return nullptr;
    }
    f->mode = 1;
    return f;
  };
  h.destroyGrid = [](TCellGrid* g) { delete g; };
  return h;
}

ErrorFrame* gCurrentFrame = nullptr;
int32_t gUnhandled = 0;
MaskGridHooks gGridHooks = EngineGridHooks();
constexpr uint8_t kPopcount4[16] = {0, 4, 4, 8, 4, 8, 8, 12, 4, 8, 8, 12, 8, 12, 12, 16};
}  // namespace

// Frames form a stack through mPrevious, so they must be destroyed in the reverse order of their
// creation, as locals are.
ErrorFrame::ErrorFrame() : mPrevious(gCurrentFrame) { gCurrentFrame = this; }
ErrorFrame::~ErrorFrame() { gCurrentFrame = mPrevious; }
ErrorFrame* ErrorFrame::Current() { return gCurrentFrame; }
int32_t ErrorFrame::UnhandledRaises() { return gUnhandled; }
void ErrorFrame::ResetForTests() {
  gCurrentFrame = nullptr;
  gUnhandled = 0;
}

// Throws only while a frame is active. Without one it counts the raise and returns false, and the
// caller then runs on past the failure, so code that relies on Raise to stop it needs a frame
// further up.
bool ErrorFrame::Raise(int32_t code, int32_t value) {
  if (!gCurrentFrame) {
    ++gUnhandled;
    return false;
  }
  throw Raised{code, value};
}

void SetMaskGridHooks(const MaskGridHooks& hooks) { gGridHooks = hooks; }
MaskGridHooks EngineMaskGridHooks() { return EngineGridHooks(); }
// Builder

OutlineMaskBuilder::~OutlineMaskBuilder() { ReleaseGrid(); }

void OutlineMaskBuilder::ReleaseGrid() {
  if (mGrid && gGridHooks.destroyGrid) gGridHooks.destroyGrid(mGrid);
  mGrid = nullptr;
}

// Consumes the outline on every path, success or failure, so the caller must not free it. A null
// result means there is no mask.
TPyramidFilter* OutlineMaskBuilder::Build(OutlineSegment* outline, float featherWidth, uint8_t hardEdge) {
  const MaskGridHooks& h = gGridHooks;
  if (!outline) return nullptr;
  if (!h.makeGrid || !h.makeFull16 || !h.makeFilter) {
    FreeOutline(outline);
    return nullptr;
  }
  // Once the grid holds the outline, a failure frees it with the grid.
  bool passed = false;
  ErrorFrame frame;
  try {
    ComputeBounds(outline);
    // g is the feather width as a percentage of the shorter side. With a side of 200, a width of
    // 10 gives 5 and level 0, 20 gives 10 and level 2, and 30 gives 15 and level 3.
    const float f = 4 * std::min(mMaxX - mMinX, mMaxY - mMinY);
    const float g = featherWidth * 400 / f;
    mLevel = g < 5.4f ? 0 : (g < 12.5f ? 2 : 3);
    if (hardEdge) mLevel = 0;
    Prepare(outline, featherWidth, hardEdge != 0);
    MapOutline(outline);
    if (h.setOutline) {
      // Set before the call because the hook owns the outline from here on; if it raised with the
      // flag still false, the handler would free the outline a second time.
      passed = true;
      h.setOutline(mGrid, outline);
    } else {
      FreeOutline(outline);
      passed = true;
    }
    TCellGrid* grid = mGrid;
    // Ownership moves to makeFilter, so the member is cleared first to keep the destructor from
    // freeing the grid too.
    mGrid = nullptr;
    return h.makeFilter(grid, mMatrix);
  } catch (const ErrorFrame::Raised&) {
    mScan.Clear();
    ReleaseGrid();
    if (!passed) FreeOutline(outline);
    return nullptr;
  }
}

// Control points are included as well as end points. A Bezier curve stays inside the hull of its
// four points, so the box is sure to hold it, though it may be larger than the curve.
void OutlineMaskBuilder::ComputeBounds(const OutlineSegment* outline) {
  mMinX = mMinY = INFINITY;
  mMaxX = mMaxY = -INFINITY;
  for (const OutlineSegment* s = outline; s; s = s->next)
    for (int i = 0; i < 4; ++i) {
      mMinX = std::min(mMinX, s->p[2 * i]);
      mMaxX = std::max(mMaxX, s->p[2 * i]);
      mMinY = std::min(mMinY, s->p[2 * i + 1]);
      mMaxY = std::max(mMaxY, s->p[2 * i + 1]);
    }
}

// Accepts exactly four segments whose control points sit on their end points, meaning straight
// sides, and whose opposite sides are parallel by cross product. On success the grid and matrix
// are complete and no scanning is needed; until the shape has passed, no member is changed.
bool OutlineMaskBuilder::TryParallelogram(const OutlineSegment* outline) {
  const OutlineSegment* seg[4];
  const OutlineSegment* s = outline;
  for (int i = 0; i < 4; ++i, s = s->next) {
    if (!s) return false;
    seg[i] = s;
  }
  if (s) return false;
  for (const OutlineSegment* g : seg) {
    const float* p = g->p;
    if (std::fabs(p[0] - p[2]) > 1e-5f || std::fabs(p[1] - p[3]) > 1e-5f || std::fabs(p[4] - p[6]) > 1e-5f ||
        std::fabs(p[5] - p[7]) > 1e-5f)
      return false;
  }
  const float S1x = seg[0]->p[0], S1y = seg[0]->p[1], S2x = seg[1]->p[0], S2y = seg[1]->p[1];
  const float S3x = seg[2]->p[0], S3y = seg[2]->p[1], S4x = seg[3]->p[0], S4y = seg[3]->p[1];
  const float c1 = (S1x - S2x) * (S4y - S3y) - (S1y - S2y) * (S4x - S3x);
  const float c2 = (S2y - S3y) * (S1x - S4x) - (S2x - S3x) * (S1y - S4y);
  if (c1 < -1e-5f || c1 > 1e-5f || c2 < -1e-5f || c2 > 1e-5f) return false;
  mGrid = gGridHooks.makeFull16();
  if (!mGrid) ErrorFrame::Raise(12000, 0);
  mGridRows = mGridCols = 16;
  // Built as grid to page, with each side spread over 16 cells (a side of 160 gives 10 page units
  // per cell), then inverted because mMatrix has to map page to grid.
  mMatrix = PerspectiveMatrix((S2x - S1x) / 16, (S2y - S1y) / 16, (S4x - S1x) / 16, (S4y - S1y) / 16, S1x, S1y, 0, 0);
  mMatrix.Inverse();
  mParallelogram = true;
  return true;
}

void OutlineMaskBuilder::Prepare(const OutlineSegment* outline, float featherWidth, bool hardEdge) {
  if (mLevel == 0 && hardEdge && TryParallelogram(outline)) return;
  float k;
  switch (mLevel) {
    case 0: mQ = 1; k = float(5.0 / 27.0); break;
    case 2: mQ = 2; k = 0.08f; break;
    default: mQ = 3; k = float(2.0 / 41.0); break;
  }
  // mStep is the page width of one coverage sample and mScale the raster columns per page unit,
  // four to a sample. At level 0 a feather of 27 gives a step of 5 and a scale of 0.8; the margin
  // of 160 is then 128 columns, or 4 cells.
  mStep = featherWidth * k;
  mScale = 4 / mStep;
  const float margin = 32 * mQ * mStep;
  mMinX -= margin;
  mMinY -= margin;
  mMaxX += margin;
  mMaxY += margin;
  const double w = double(mMaxX - mMinX) * mScale + 1, hgt = double(mMaxY - mMinY) * mScale + 1;
  // Outlines whose raster would not fit (or is not a number) get no mask.
  if (!(w > 0 && hgt > 0 && w <= kMaxRasterWidth && hgt <= kMaxRasterHeight)) ErrorFrame::Raise(12000, 0);
  // Rounded up to a multiple of 64 so that the raster divides into whole 32-wide cells; 130
  // becomes 192.
  mRasterWidth = (int32_t(std::trunc(w)) + 63) / 64 * 64;
  mRasterHeight = (int32_t(std::trunc(hgt)) + 63) / 64 * 64;
  // The order matters here: crossings need allocated rows, Rasterize consumes the crossings, and
  // the rows can be freed only after that. The used-cell range outlives FreeRows and is read below
  // for the crop.
  mScan.AllocRows(mRasterWidth, mRasterHeight);
  FlattenAndScan(outline);
  mScan.Rasterize(mQ);
  mGrid = mScan.TakeGrid();
  mGridRows = mScan.GridRows();
  mGridCols = mScan.GridCols();
  mScan.FreeRows();
  float xoff, yoff;
  if (mQ == 1) {
    xoff = yoff = (mStep + 10) / 4;
  } else {
    // Keep the centre cell and every cell written.
    int32_t top = std::min(mGridRows / 2, mScan.UsedTop()), left = std::min(mGridCols / 2, mScan.UsedLeft());
    int32_t bottom = std::max(mGridRows / 2, mScan.UsedBottom()), right = std::max(mGridCols / 2, mScan.UsedRight());
    if (gGridHooks.crop)
      gGridHooks.crop(mGrid, top, left, bottom - top + 1, right - left + 1);
    else
      top = left = 0;  // a grid that cannot be cropped is kept whole
    // r equals the blur radius in samples, since a blurred sample i is centred on input sample i +
    // r. With mQ 2 and 3 columns cropped away, xoff is 24 + 6 + 1.875 = 31.875 samples, and
    // dividing by 8 turns it into cells.
    const float r = float(4 * mQ - 2);
    xoff = 8.0f * left + r + 1.875f;
    yoff = 8.0f * top + r + 1.875f;
  }
  // A cell is 32 raster columns wide, so B is the number of cells per page unit.
  const float B = mScale / 32;
  mMatrix = PerspectiveMatrix(B, 0, 0, B, -(mMinX * B + xoff / 8), -(mMinY * B + yoff / 8), 0, 0);
}

// Drops consecutive duplicates, which are common once points are truncated to raster positions.
void OutlineMaskBuilder::AddPoint(int32_t x, int32_t y) {
  if (!mPolyline.empty() && mPolyline.back().x == x && mPolyline.back().y == y) return;
  mPolyline.push_back({x, y});
}

void OutlineMaskBuilder::FlattenAndScan(const OutlineSegment* outline) {
  const int32_t ox = int32_t(std::trunc(mMinX * mScale)), oy = int32_t(std::trunc(mMinY * mScale));
  for (const OutlineSegment* s = outline; s; s = s->next) {
    const float* p = s->p;
    float e[2];
    for (int a = 0; a < 2; ++a) {
      const float P0 = p[a], P1 = p[2 + a], P2 = p[4 + a], P3 = p[6 + a];
      const float d1 = P1 - P0, d2 = P0 - 2 * P1 + P2, d3 = P3 - 3 * P2 + 3 * P1 - P0;
      // Bounds the derivative 3 * (d1 + 2 * d2 * t + d3 * t * t) for t from 0 to 1, and so how far
      // the curve can move along this axis.
      e[a] = 3 * (std::fabs(d1) + 2 * std::fabs(d2) + std::fabs(d3));
    }
    // Keeps each piece under 16 raster units along either axis. An evenly paced straight segment
    // 160 units long gets 160 / 16 + 1 = 11 pieces, and even a segment of no length gets one.
    const int32_t count = int32_t(std::trunc(mScale * std::max(e[0], e[1]) / 16 + 1));
    // t stops short of 1: the end point comes from the next segment's start, or from the closing
    // copy of the first point at the end of a subpath.
    for (int32_t i = 0; i < count; ++i) {
      const float t = float(i) / float(count), u = 1 - t;
      const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      const float x = b0 * p[0] + b1 * p[2] + b2 * p[4] + b3 * p[6];
      const float y = b0 * p[1] + b1 * p[3] + b2 * p[5] + b3 * p[7];
      AddPoint(int32_t(std::trunc(x * mScale)), int32_t(std::trunc(y * mScale)));
    }
    if (s->endsSubpath || !s->next) {
      if (!mPolyline.empty()) {
        mPolyline.push_back(mPolyline.front());
        for (ScanTable::Point& q : mPolyline) {
          q.x -= ox;
          q.y -= oy;
        }
        mScan.WalkEdges(mPolyline);
      }
      mPolyline.clear();
    }
  }
}

// Disc kernel

void DiscKernel::Make(int32_t r) {
  mRadius = r;
  const int32_t D = 2 * r + 1;
  mHalfWidth.assign(size_t(D), 0);
  mArea = 0;
  for (int32_t dy = -r; dy <= r; ++dy) {
    // Finds the widest half row that still fits in the disc. For r = 2 the half widths are 0, 1,
    // 2, 1, 0 and the area is 1 + 3 + 5 + 3 + 1 = 13.
    int32_t d = 0;
    while ((d + 1) * (d + 1) + dy * dy <= r * r) ++d;
    mHalfWidth[size_t(dy + r)] = d;
    mArea += 2 * d + 1;
  }
  mRing.assign(size_t(D), 0);
  mRingIndex = 0;
}

// Averages src over the disc, one output column at a time. The source must hold at least rows + 2r
// rows and cols + 2r columns, and output (0, 0) is centred on source (r, r).
void DiscKernel::Blur(const uint16_t* src, int32_t srcStride, uint16_t* dst, int32_t rows, int32_t cols) {
  const int32_t r = mRadius, D = 2 * r + 1;
  for (int32_t i = 0; i < cols; ++i) {
    for (int32_t j = 0; j < rows + 2 * r; ++j) {
      const uint16_t* line = src + size_t(j) * size_t(srcStride);
      for (int32_t k = 0; k < D; ++k) {
        const int32_t hw = mHalfWidth[size_t(k)];
        int32_t sum = 0;
        for (int32_t c = i + r - hw; c <= i + r + hw; ++c) sum += line[c];
        // Each ring slot gathers one disc that is still being filled, so an input row is added to
        // all D discs that overlap it. The slot at mRingIndex has then received its last row and
        // can be written out.
        mRing[size_t((mRingIndex + k) % D)] += sum;
      }
      if (j >= 2 * r) dst[size_t(j - 2 * r) * size_t(cols) + size_t(i)] = uint16_t(mRing[size_t(mRingIndex)] / mArea);
      // The slot is reused for a new disc. Partial sums left at the bottom of a column finish
      // during the first 2r rows of the next one, which are not written, so the ring needs no
      // clearing between columns.
      mRing[size_t(mRingIndex)] = 0;
      mRingIndex = (mRingIndex + 1) % D;
    }
  }
}

// Scan table

ScanTable::~ScanTable() { Clear(); }

void ScanTable::AllocRows(int32_t rasterWidth, int32_t rasterHeight) {
  mRasterWidth = rasterWidth;
  mRasterHeight = rasterHeight;
  mRows.assign(size_t(rasterHeight), -1);
  mCrossings.clear();
}

void ScanTable::FreeRows() {
  mRows.clear();
  mRows.shrink_to_fit();
  mCrossings.clear();
  mCrossings.shrink_to_fit();
}

TCellGrid* ScanTable::TakeGrid() {
  TCellGrid* grid = mGrid;
  mGrid = nullptr;
  return grid;
}

void ScanTable::Clear() {
  mRows.clear();
  mCrossings.clear();
  mCells.clear();
  if (mGrid && gGridHooks.destroyGrid) gGridHooks.destroyGrid(mGrid);
  mGrid = nullptr;
}

// Inserts into the row's list in ascending x, equal values going after those already there. Adding
// 5 to a row holding 3 and 9 links 3, 5, 9. An x equal to the raster width is allowed, as the end
// of a span that reaches the right edge.
void ScanTable::AddCrossing(int32_t x, int32_t row) {
  if (row < 0 || row >= mRasterHeight || x < 0 || x > mRasterWidth) ErrorFrame::Raise(13032, row);
  // Links are indexes: the node store may move as it grows.
  const int32_t node = int32_t(mCrossings.size());
  int32_t prev = -1, cur = mRows[size_t(row)];
  while (cur >= 0 && mCrossings[size_t(cur)].x <= x) {
    prev = cur;
    cur = mCrossings[size_t(cur)].next;
  }
  mCrossings.push_back({x, cur});
  if (prev < 0)
    mRows[size_t(row)] = node;
  else
    mCrossings[size_t(prev)].next = node;
}

// Expects a closed polyline whose last point repeats the first. The opening loop finds the last
// edge that is not horizontal, so that the first edge can be compared with the one before it
// around the closure.
void ScanTable::WalkEdges(const std::vector<Point>& polyline) {
  const size_t n = polyline.size();
  int32_t prevDy = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const int32_t dy = polyline[i + 1].y - polyline[i].y;
    if (dy) prevDy = dy;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const int32_t x0 = polyline[i].x, y0 = polyline[i].y, x1 = polyline[i + 1].x, y1 = polyline[i + 1].y;
    const int32_t dx = x1 - x0, dy = y1 - y0;
    const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int32_t adx = std::abs(dx), ady = std::abs(dy);
    if (ady > adx) {
      // An edge normally leaves its start row to the previous edge, which already recorded it.
      // Where the direction reverses, the vertex row needs a second crossing to stay paired: going
      // from row 0 to 3 and back gives every row from 0 to 3 two crossings. The 64-bit product
      // cannot overflow.
      if (int64_t(prevDy) * dy < 0) AddCrossing(x0, y0);
      const float step = float(dx) / float(ady);
      float acc = 0;
      int32_t y = y0;
      for (int32_t k = 1; k <= ady - 1; ++k) {
        acc += step;
        y += sy;
        AddCrossing(x0 + int32_t(std::trunc(acc)), y);
      }
      prevDy = dy;
      AddCrossing(x1, y1);
    } else if (dy != 0) {
      if (int64_t(prevDy) * dy < 0) AddCrossing(x0, y0);
      const float step = float(dy) / float(adx);
      float acc = 0;
      int32_t x = x0, last = y0;
      for (int32_t k = 1; k <= adx - 1; ++k) {
        acc += step;
        x += sx;
        const int32_t row = y0 + int32_t(std::trunc(acc));
        // A shallow edge stays on a row for several columns but may cross it only once, so just
        // the first column on each new row counts. With dx 8 and dy 2 the crossings fall at x0 + 4
        // and, from the check after the loop, at x1.
        if (row != last) {
          AddCrossing(x, row);
          last = row;
        }
      }
      prevDy = dy;
      if (last != y1) AddCrossing(x1, y1);
    }
  }
}

void ScanTable::Rasterize(int32_t q) {
  mQ = q;
  mGridRows = mRasterHeight / 32;
  mGridCols = mRasterWidth / 32;
  mGrid = gGridHooks.makeGrid(mGridRows, mGridCols);
  if (!mGrid) ErrorFrame::Raise(12000, 0);
  mKernel.Make(4 * mQ - 2);
  mCellsAcross = mRasterWidth / 32;
  // A band is 32 cell rows, or 1024 raster rows. The extra mQ rows overlap the next band, because
  // smoothing a cell also reads the cells below it.
  mBandRows = 32 + mQ;
  mCells.assign(size_t(mCellsAcross) * size_t(mBandRows), CoverageCell());
  const int32_t bandCount = mRasterHeight / 1024 + 1;
  for (int32_t b = 0; b < bandCount; ++b) {
    AccumulateBand(b);
    EmitBand(b);
    for (CoverageCell& c : mCells) c = CoverageCell();
  }
  mCells.clear();
  mCells.shrink_to_fit();
}

void ScanTable::AccumulateBand(int32_t b) {
  for (int32_t i = 0; i < mBandRows; ++i) {
    const int64_t Y = int64_t(b) * 1024 + 32 * i;
    if (Y >= mRasterHeight) break;
    CoverageCell* row = &mCells[size_t(i) * size_t(mCellsAcross)];
    auto counts = [&](int32_t c) -> uint8_t* {
      if (c < 0 || c >= mCellsAcross) ErrorFrame::Raise(13032, c);
      // Counts are allocated on first touch, so cells outside the shape or wholly inside it need
      // not carry an array.
      if (row[c].counts.empty()) row[c].counts.assign(64, 0);
      return row[c].counts.data();
    };
    for (int32_t j = 0; j < 32; ++j) {
      int32_t node = mRows[size_t(Y + j)];
      const int32_t pr = j >> 2;
      while (node >= 0) {
        const int32_t x0 = mCrossings[size_t(node)].x;
        const int32_t next = mCrossings[size_t(node)].next;
        // Crossings are used in pairs as the start and end of a covered span; a leftover single
        // one is ignored.
        if (next < 0) break;
        const int32_t x1 = mCrossings[size_t(next)].x;
        node = mCrossings[size_t(next)].next;
        // Splits x into cell, sample within the cell and column within the sample. A span from 5
        // to 14 in cell 0 adds 3, 4 and 2 to samples 1, 2 and 3, which makes the 9 columns
        // covered, the end being exclusive.
        const int32_t c0 = x0 >> 5, p0 = (x0 >> 2) & 7, a = x0 & 3;
        const int32_t c1 = x1 >> 5, p1 = (x1 >> 2) & 7, e = x1 & 3;
        if (c0 == c1) {
          uint8_t* cnt = counts(c0) + pr * 8;
          if (p0 == p1) {
            cnt[p0] = uint8_t(cnt[p0] + (e - a));
          } else {
            cnt[p0] = uint8_t(cnt[p0] + 4 - a);
            for (int32_t p = p0 + 1; p < p1; ++p) cnt[p] = uint8_t(cnt[p] + 4);
            cnt[p1] = uint8_t(cnt[p1] + e);
          }
        } else {
          uint8_t* first = counts(c0) + pr * 8;
          first[p0] = uint8_t(first[p0] + 4 - a);
          for (int32_t p = p0 + 1; p < 8; ++p) first[p] = uint8_t(first[p] + 4);
          // A span ending exactly at the raster width lands one cell past the last with p1 and e
          // both 0, so there is nothing to add; anything beyond that raises.
          if (c1 < mCellsAcross) {
            uint8_t* last = counts(c1) + pr * 8;
            for (int32_t p = 0; p < p1; ++p) last[p] = uint8_t(last[p] + 4);
            last[p1] = uint8_t(last[p1] + e);
          } else if (p1 || e) {
            ErrorFrame::Raise(13032, c1);
          }
          // Cells strictly between the two ends are covered across this raster row, so one bit per
          // row is enough and no counts are touched.
          for (int32_t c = c0 + 1; c < c1 && c < mCellsAcross; ++c) row[c].fullRows |= 1u << j;
        }
      }
    }
    for (int32_t c = 0; c < mCellsAcross; ++c) {
      CoverageCell& cell = row[c];
      if (cell.fullRows == 0 || cell.Full()) continue;
      uint8_t* cnt = counts(c);
      for (int32_t k = 0; k < 8; ++k) {
        // Four bits of fullRows cover the four raster rows of one sample row. Each set bit adds 4
        // covered columns to all eight samples, so four set bits give 16, a fully covered sample.
        const uint8_t add = kPopcount4[(cell.fullRows >> (4 * k)) & 15];
        for (int32_t p = 0; p < 8; ++p) cnt[k * 8 + p] = uint8_t(cnt[k * 8 + p] + add);
      }
    }
  }
}

// Like Emit, ignores cells past the right or bottom of the grid and widens the used range that
// Prepare later crops to.
void ScanTable::MarkFull(int32_t col, int32_t row) {
  if (row >= mGridRows || col >= mGridCols) return;
  if (gGridHooks.markFull) gGridHooks.markFull(mGrid, col, row);
  mUsedTop = std::min(mUsedTop, row);
  mUsedBottom = std::max(mUsedBottom, row);
  mUsedLeft = std::min(mUsedLeft, col);
  mUsedRight = std::max(mUsedRight, col);
}

void ScanTable::Emit(int32_t col, int32_t row, const uint16_t* samples) {
  if (row >= mGridRows || col >= mGridCols) return;
  if (gGridHooks.createCell) gGridHooks.createCell(mGrid, col, row, 4, samples);
  mUsedTop = std::min(mUsedTop, row);
  mUsedBottom = std::max(mUsedBottom, row);
  mUsedLeft = std::min(mUsedLeft, col);
  mUsedRight = std::max(mUsedRight, col);
}

void ScanTable::ExpandWindow(int32_t cellRow, int32_t cellCol, int32_t rows, int32_t cols,
                                      std::vector<uint16_t>& out) {
  const int32_t stride = 8 * cols;
  out.assign(size_t(8 * rows) * size_t(stride), 0);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      const int32_t cr = cellRow + r, cc = cellCol + c;
      // Cells beyond the stored band or the right edge read as 0. A count of 16 becomes 4096, the
      // same value a full cell gets.
      if (cr >= mBandRows || cc >= mCellsAcross) continue;
      const CoverageCell& cell = mCells[size_t(cr) * size_t(mCellsAcross) + size_t(cc)];
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
          uint16_t v = 0;
          if (cell.Full()) v = 4096;
          else if (!cell.counts.empty()) v = uint16_t(cell.counts[size_t(y * 8 + x)] * 256);
          out[size_t(r * 8 + y) * size_t(stride) + size_t(c * 8 + x)] = v;
        }
    }
}

// Smooths with 1-2-1 weights in both directions; they sum to 16, hence the shift by 4. The 11 x 11
// block reads 13 samples each way, so it reaches into the cells to the right and below, which is
// why the window is 2 x 2 cells.
void ScanTable::EmitSmoothed(int32_t col, int32_t row, int32_t cellRow, int32_t cellCol) {
  std::vector<uint16_t> in;
  ExpandWindow(cellRow, cellCol, 2, 2, in);
  uint16_t out[121];
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 11; ++x) {
      auto at = [&](int32_t yy, int32_t xx) { return int32_t(in[size_t(yy) * 16 + size_t(xx)]); };
      const int32_t s = at(y, x) + 2 * at(y, x + 1) + at(y, x + 2) + 2 * at(y + 1, x) + 4 * at(y + 1, x + 1) +
                        2 * at(y + 1, x + 2) + at(y + 2, x) + 2 * at(y + 2, x + 1) + at(y + 2, x + 2);
      out[y * 11 + x] = uint16_t(s >> 4);
    }
  Emit(col, row, out);
}

void ScanTable::EmitBlurred(int32_t b, int32_t e, int32_t x, int32_t widthCells, int32_t outCells) {
  const int32_t s = 4, d = s + mQ;
  std::vector<uint16_t> in;
  ExpandWindow(e, x, d, widthCells, in);
  // Cells lie 8 samples apart but hold 11, so neighbours share 3 samples and the last cell needs 3
  // more beyond its pitch.
  const int32_t rows = 8 * s + 3, cols = 8 * outCells + 3;
  std::vector<uint16_t> blurred(size_t(rows) * size_t(cols));
  mKernel.Blur(in.data(), 8 * widthCells, blurred.data(), rows, cols);
  uint16_t block[121];
  for (int32_t ii = 0; ii < s; ++ii)
    for (int32_t jj = 0; jj < outCells; ++jj) {
      bool any = false;
      for (int32_t y = 0; y < 11; ++y)
        for (int32_t xx = 0; xx < 11; ++xx) {
          const uint16_t v = blurred[size_t(8 * ii + y) * size_t(cols) + size_t(8 * jj + xx)];
          block[y * 11 + xx] = v;
          any |= v != 0;
        }
      // Blocks that blur to nothing are skipped, which leaves the grid sparse and the used range
      // tight.
      if (any) Emit(x + jj, 32 * b + e + ii, block);
    }
}

void ScanTable::EmitBand(int32_t b) {
  auto cell = [&](int32_t r, int32_t c) -> const CoverageCell& {
    return mCells[size_t(r) * size_t(mCellsAcross) + size_t(c)];
  };
  if (mQ == 1) {
    for (int32_t i = 0; i < 32; ++i)
      for (int32_t j = 0; j + 1 < mCellsAcross; ++j) {
        // Smoothing reads these four cells, so the result is full only if all four are, and can be
        // skipped if none has content.
        const CoverageCell* four[4] = {&cell(i, j), &cell(i, j + 1), &cell(i + 1, j), &cell(i + 1, j + 1)};
        bool full = true, content = false;
        for (const CoverageCell* c : four) {
          full &= c->Full();
          content |= c->HasContent();
        }
        if (full)
          MarkFull(j, 32 * b + i);
        else if (content)
          EmitSmoothed(j, 32 * b + i, i, j);
      }
    return;
  }
  const int32_t s = 4, d = s + mQ;
  for (int32_t e = 0; e < 32; e += s) {
    for (int32_t x = 0; x < mCellsAcross - mQ; x += s) {
      // The last block takes whatever width remains. With 20 cells across and mQ 2, x runs 0, 4,
      // 8, 12, 16; the block at 16 reads 4 cells and writes 2, since each output cell needs mQ
      // more input cells to its right.
      const bool last = x + s >= mCellsAcross - mQ;
      const int32_t width = last ? mCellsAcross - x : d;
      bool full = true, content = false;
      for (int32_t r = e; r < e + d; ++r)
        for (int32_t c = x; c < x + width; ++c) {
          full &= cell(r, c).Full();
          content |= cell(r, c).HasContent();
        }
      if (!last && full) {
        for (int32_t r = 0; r < s; ++r)
          for (int32_t c = 0; c < s; ++c) MarkFull(x + c, 32 * b + e + r);
      } else if (content) {
        EmitBlurred(b, e, x, width, last ? mCellsAcross - mQ - x : s);
      }
      if (last) break;
    }
  }
}

// Rewrites the outline in place from page to grid coordinates. It must run after Prepare, which
// scans the outline in page units and sets mMatrix.
void OutlineMaskBuilder::MapOutline(OutlineSegment* outline) {
  for (OutlineSegment* s = outline; s; s = s->next)
    for (int i = 0; i < 4; ++i) {
      PerspectivePoint p{s->p[2 * i], s->p[2 * i + 1]}, out;
      PerspectiveMatrix::TransformPoint(out, mMatrix, p);
      s->p[2 * i] = out.x;
      s->p[2 * i + 1] = out.y;
    }
}

// The cutout shape's feathered mask.
bool CutoutShape::MakeMask(int16_t feather, TPyramidFilter** mask, bool* coarse, uint8_t* fill) {
  bool isCoarse = false;
  TPyramidFilter* made = nullptr;
  const RealRect b = GetBounds();
  const float w = float(b.right - b.left), h = float(b.bottom - b.top);
  // A shape with no width or no height encloses nothing, so it gets no mask, though the outputs
  // are still set.
  if (!(h >= -0.00001f && h <= 0.00001f) && !(w >= -0.00001f && w <= 0.00001f)) {
    const float m = std::max(w, h);
    float tolerance = float(feather) * m / 20000;
    bool hard = false;
    // A tiny feather becomes a hard edge with a tolerance taken from the size alone. For a longer
    // side of 1000, feather 100 gives 5 and stays soft, while feather 1 gives 0.05 and is replaced
    // by 2.1.
    if (tolerance < 0.1f) {
      hard = true;
      tolerance = m / 500 + 0.1f;
    }
    OutlineSegment* outline = ToOutline();
    OutlineMaskBuilder builder;
    made = builder.Build(outline, 2 * tolerance, hard ? 1 : 0);
    isCoarse = feather < 40;
  }
  if (mask) *mask = made;
  if (coarse) *coarse = isCoarse;
  if (fill) *fill = uint8_t(Flag() & 0xFF);
  return made != nullptr;
}
