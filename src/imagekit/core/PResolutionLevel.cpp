/*
 * Holds one resolution of an image as a grid of square tiles and serves reads, writes, scaled
 * views, histograms and the passing of reduced pixels to coarser levels. Rectangles are cut at
 * tile borders and handed to the tiles piece by piece; code here that reads tile pixels itself
 * calls the tile's Load first. Rectangle and 16-sample reads take positions relative to the crop
 * corner, while writes, single-pixel reads and scaled reads use level coordinates. Tile side,
 * shift and mask come from the image and have to stay the same while tiles exist. Sample reads
 * answer 1 for complete data and 0 otherwise.
 */
#include "imagekit/core/PResolutionLevel.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "imagekit/core/CombinMatrix.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

inline void Copy4(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 4); }

void FillPixels(uint8_t* dst, int64_t count, const uint8_t* px) {
  for (int64_t i = 0; i < count; ++i) Copy4(dst + i * 4, px);
}

// stride counts pixels, not bytes; whatever lies between w and stride in a row stays untouched.
void FillRect(uint8_t* dst, int32_t w, int32_t h, int32_t stride, const uint8_t* px) {
  for (int32_t j = 0; j < h; ++j) FillPixels(dst + size_t(j) * stride * 4, w, px);
}

// Largest grid a level accepts.
constexpr int32_t kMaxGrid = 32767;

// Position plus crop origin, kept well inside 32 bits so later neighbour offsets cannot wrap.
inline int32_t Offset(int64_t a, int64_t b) {
  // Adding in 64 bits keeps 2147483647 + 100 from wrapping; the clamp then gives 536870912, which
  // leaves room for later steps such as x + 3.
  const int64_t v = a + b;
  constexpr int64_t kLimit = int64_t(1) << 29;
  return int32_t(v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v));
}

}  // namespace

namespace {
// A full-resolution coordinate at a level; levels past 30 shrink everything to nothing.
int32_t AtLevel(int32_t v, int32_t level) { return level >= 31 ? (v < 0 ? -1 : 0) : v >> level; }
// An excluded end (right or bottom) at a level: rounded up, as the level's size is, so that a level
// pixel that covers any of the full-resolution area stays inside.
int32_t EndAtLevel(int32_t v, int32_t level) {
  // Negating around the shift rounds up: 5 at level 1 gives -((-5) >> 1) = 3, where 5 >> 1 gives
  // 2.
  return level >= 31 ? AtLevel(v, level) : int32_t(-((-int64_t(v)) >> level));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

PResolutionLevel::PResolutionLevel(PHierarchicalImage* img, int32_t w, int32_t h, int32_t* counter)
    : image(img), height(h), width(w) {
  // The shared counter numbers levels in the order they are built; without one the level is number
  // 0.
  levelNumber = counter ? *counter : 0;
  if (counter) ++*counter;
  const int32_t side = img->tileSide, shift = img->tileShift;
  // Rounds up to whole tiles: with a side of 256, h = 600 gives (600 + 255) >> 8 = 3 rows.
  const int64_t r = (int64_t(h) + side - 1) >> shift, c = (int64_t(w) + side - 1) >> shift;
  // The grid counts are stored in 16 bits, so a larger grid is refused before the casts below.
  if (w <= 0 || h <= 0 || r > kMaxGrid || c > kMaxGrid) {
    rows = columns = 0;
    status = -2;
  } else {
    rows = int16_t(r);
    columns = int16_t(c);
    // 0 means more than one tile is needed, -1 that the level fits into a single tile.
    status = (side < h || side < w) ? 0 : -1;
  }
  alphaIndex = img->tileAlphaIndex;
}

// Takes no size; InitTiles derives it when width or height is not positive. A null image is
// accepted here, but InitTiles and the reads need one.
PResolutionLevel::PResolutionLevel(PHierarchicalImage* img, int32_t value, int32_t number)
    : image(img), keptValue(value), levelNumber(number) {
  alphaIndex = img ? img->tileAlphaIndex : 0;
}

// Each destructor deletes its next, so deleting the first level frees the whole chain.
PResolutionLevel::~PResolutionLevel() {
  FreeTiles();
  delete next;
}

// Tiles are owned in one of three ways, and each must be released the way it was made: lazily made
// tiles in a mapped or calloc'ed table, tiles built inside one block, or tiles allocated singly.
// Afterwards tiles is null, so a second call does nothing.
void PResolutionLevel::FreeTiles() {
  if (lazyTiles) {
    // Going by madeTiles avoids touching, and so paging in, the unused part of a large mapped
    // table.
    for (int32_t i : madeTiles) delete tiles[i];
    if (mappedSlotBytes)
      munmap(tiles, mappedSlotBytes);
    else
      std::free(tiles);
    mappedSlotBytes = 0;
    tiles = nullptr;
    madeTiles.clear();
    lazyTiles = 0;
    return;
  }
  if (!tiles) return;
  if (tileBlock) {
    // These tiles live inside one block, so their destructors are called by hand before the block
    // goes.
    for (int32_t i = 0; i < tileBlockCount; ++i) tiles[i]->~PTile();
    ToolkitDelete(tileBlock);
    tileBlock = nullptr;
    tileBlockCount = 0;
  } else {
    const int32_t n = TileCount();
    for (int32_t i = 0; i < n; ++i) delete tiles[i];
  }
  ToolkitDelete(tiles);
  tiles = nullptr;
}

// Returns null for an index outside the table. In a lazy table a missing tile is made on first
// use, so this const method does change tiles and madeTiles.
PTile* PResolutionLevel::TileAt(int32_t i) const {
  if (!tiles || i < 0 || i >= TileCount()) return nullptr;
  if (!tiles[i] && lazyTiles) {
    auto* self = const_cast<PResolutionLevel*>(this);
    try {
      // The index is recorded before the tile is made: if push_back throws, no tile exists that
      // FreeTiles would miss. A failed MakeTile takes the entry back.
      self->madeTiles.push_back(i);
    } catch (...) {
      return nullptr;
    }
    tiles[i] = self->MakeTile(i);
    if (!tiles[i]) self->madeTiles.pop_back();
  }
  return tiles[i];
}

// Drops the old tiles, then sets up a table of null slots for TileAt to fill through MakeTile. On
// false the level has no tiles.
bool PResolutionLevel::AllocateTileSlots(int64_t count) {
  FreeTiles();
  if (count <= 0) return false;
  // With 8-byte pointers the mapping limit below is reached at 32768 slots.
  const size_t bytes = size_t(count) * sizeof(PTile*);
  // A large table is mapped: only the pages of the slots a view reaches are ever zeroed.
  if (bytes >= (size_t(256) << 10)) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    tiles = static_cast<PTile**>(p);
    // A non-zero size tells FreeTiles to use munmap instead of free.
    mappedSlotBytes = bytes;
  } else {
    tiles = static_cast<PTile**>(std::calloc(size_t(count), sizeof(PTile*)));
  }
  if (!tiles) return false;
  lazyTiles = 1;
  return true;
}

// Makes nothing, so with this version a lazy slot stays empty and TileAt answers null.
PTile* PResolutionLevel::MakeTile(int32_t) { return nullptr; }

// Finds the level whose next is this one. The level must already be linked into the chain, or
// InitTiles would take the full image size for it.
PResolutionLevel* PResolutionLevel::PreviousLevel() const {
  if (levelNumber == 0 || !image) return nullptr;
  for (PResolutionLevel* l = image->firstLevel; l; l = l->next)
    if (l->next == this) return l;
  return nullptr;
}

// Derives a missing size, has AllocateTiles fill the table, then gives each tile its size and
// number. Null slots, as in a lazy table, get no Init from this loop.
void PResolutionLevel::InitTiles() {
  if (width <= 0 || height <= 0) {
    PResolutionLevel* prev = PreviousLevel();
    if (prev) {
      // Half, rounded up: a width of 601 gives 301, so an odd last column keeps a pixel at the
      // coarser level.
      width = (prev->width + 1) / 2;
      height = (prev->height + 1) / 2;
    } else {
      width = image->width;
      height = image->height;
    }
    const int64_t r = (int64_t(height) + image->tileSide - 1) >> image->tileShift;
    const int64_t c = (int64_t(width) + image->tileSide - 1) >> image->tileShift;
    if (width <= 0 || height <= 0 || r > kMaxGrid || c > kMaxGrid) {
      rows = columns = 0;
      return;
    }
    rows = int16_t(r);
    columns = int16_t(c);
  }
  AllocateTiles();
  if (!tiles) {
    rows = columns = 0;
    return;
  }
  const int32_t side = image->tileSide, mask = image->tileMask;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      PTile* t = tiles[r * columns + c];
      if (!t) continue;
      // The last column holds the remainder: width 600 gives (599 & 255) + 1 = 88. Subtracting
      // first makes an exact 512 give 256 instead of 0.
      const int32_t tw = c == columns - 1 ? ((width - 1) & mask) + 1 : side;
      const int32_t th = r == rows - 1 ? ((height - 1) & mask) + 1 : side;
      t->Init(this, tw, th, r * columns + c);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Alpha rules and areas

const uint8_t* PResolutionLevel::Background() const { return image->tileBackground; }

bool PResolutionLevel::Compositing() const {
  return image->composite && (hasAlpha || image->useAlpha);
}

bool PResolutionLevel::Premultiplied() const { return hasAlpha && premultiplied; }

// Without compositing a plain pixel is copied and a premultiplied one is divided back by its
// alpha. With compositing the source is mixed over what dst already holds, so dst must be
// initialised.
void PResolutionLevel::PutPixel(uint8_t* dst, const uint8_t* src) const {
  const int a = image->tileAlphaIndex & 3;
  const bool comp = Compositing(), pre = Premultiplied();
  uint8_t s[4];
  Copy4(s, src);
  if (!comp) {
    if (!pre) {
      Copy4(dst, s);
      return;
    }
    const int alpha = s[a];
    if (alpha == 0) {
      std::memset(dst, 0, 4);
      return;
    }
    for (int k = 0; k < 4; ++k) {
      if (k == a) continue;
      // Undoes premultiplication: a stored 64 at alpha 128 gives 64 * 255 / 128 = 127. Alpha 0 was
      // handled above, so the division is defined; the cap catches a channel larger than its
      // alpha.
      int v = s[k] * 255 / alpha;
      s[k] = uint8_t(v > 255 ? 255 : v);
    }
    Copy4(dst, s);
    return;
  }
  const int alpha = s[a];
  for (int k = 0; k < 4; ++k) {
    if (k == a) continue;
    // Premultiplied colours already carry their alpha weight, so only dst is scaled. A plain 200
    // over 100 at alpha 128 gives (100 * 127 + 200 * 128) / 255 = 150.
    int v = pre ? s[k] + dst[k] * (255 - alpha) / 255 : (dst[k] * (255 - alpha) + s[k] * alpha) / 255;
    dst[k] = uint8_t(v > 255 ? 255 : v);
  }
  // Keeping the larger alpha means a thin layer does not make an opaque destination less opaque.
  dst[a] = std::max(dst[a], s[a]);
}

// The crop rectangle at this level, cut to the level's size, with x1 and y1 excluded. A crop of 5
// to 11 becomes 2 to 6 at level 1. The result may be empty.
void PResolutionLevel::ReadableArea(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const {
  const int n = levelNumber;
  x0 = AtLevel(image->cropX0, n);
  y0 = AtLevel(image->cropY0, n);
  x1 = std::min(EndAtLevel(image->cropX1, n), width);
  y1 = std::min(EndAtLevel(image->cropY1, n), height);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
}

// Also true outside the area. For an area of 0 to 10, x from 1 to 8 is clear of the edge, while 0
// and 9 are not.
bool PResolutionLevel::IsNearCropEdge(int32_t x, int32_t y) {
  int32_t x0, y0, x1, y1;
  ReadableArea(x0, y0, x1, y1);
  return !(x0 < x && x < x1 - 1 && y0 < y && y < y1 - 1);
}

// ---------------------------------------------------------------------------------------------
// Rectangles

int32_t PResolutionLevel::WriteLine(const uint8_t* pixels, int32_t channel) {
  // The counter moves on only after success, so a failed line can be sent again for the same row.
  // Past the last row the answer is kTkOutside.
  int32_t r = WriteRectangle(0, lineCounter, width - 1, lineCounter, pixels, channel);
  if (r == 0) ++lineCounter;
  return r;
}

// Takes level coordinates with both ends included and no crop shift. Parts outside the level are
// clipped. The first tile that answers other than 0 ends the write, and tiles before it stay
// written.
int32_t PResolutionLevel::WriteRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                         const uint8_t* pixels, int32_t channel) {
  if (x1 < x0 || y1 < y0) return kTkBadRectangle;
  if (x0 >= width || y0 >= height || x1 < 0 || y1 < 0) return kTkOutside;
  if (!tiles) return kTkNoSuchLevel;
  if (!pixels) return kTkBadRectangle;
  // The row length of the source is that of the unclipped rectangle, so it is taken before x0 and
  // x1 change.
  const int64_t sw = int64_t(x1) - x0 + 1;
  const uint8_t* src = pixels;
  if (x0 < 0) {
    // Skips the source pixels left of the level: x0 = -3 moves src on by 12 bytes.
    src += -int64_t(x0) * 4;
    x0 = 0;
  }
  if (y0 < 0) {
    src += -int64_t(y0) * sw * 4;
    y0 = 0;
  }
  x1 = std::min(x1, width - 1);
  y1 = std::min(y1, height - 1);
  const int32_t shift = image->tileShift, mask = image->tileMask;
  for (int32_t y = y0; y <= y1;) {
    // y | mask is the last row of the tile that holds y: 300 | 255 = 511, so the next piece starts
    // at 512.
    const int32_t yEnd = std::min(y1, (y | mask));
    for (int32_t x = x0; x <= x1;) {
      const int32_t xEnd = std::min(x1, (x | mask));
      PTile* t = TileAt((y >> shift) * columns + (x >> shift));
      if (!t) return kTkNoSuchLevel;
      int32_t r = t->WriteRectangle(src + ((int64_t(y) - y0) * sw + (x - x0)) * 4, xEnd - x + 1,
                                    yEnd - y + 1, int32_t(sw), x & mask, y & mask, channel);
      if (r != 0) return r;
      x = xEnd + 1;
    }
    y = yEnd + 1;
  }
  return kTkOk;
}

namespace {

// Walks the tiles over the level's pixels x0..x1, y0..y1, handing each tile's piece to
// piece(tile, x, y, xEnd, yEnd); a negative answer (or any answer besides 0, with stopOnNonZero)
// ends the walk with it; otherwise the largest answer.
template <class Piece>
int32_t WalkTiles(const PResolutionLevel& level, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool stopOnNonZero,
                  Piece piece) {
  // Callers must clip to the level first: an x past the last column would otherwise select a tile
  // of the next row.
  if (!level.tiles) return kTkNoSuchLevel;
  const int32_t shift = level.image->tileShift, mask = level.image->tileMask;
  int32_t result = 0;
  for (int32_t y = y0; y <= y1;) {
    const int32_t yEnd = std::min(y1, y | mask);
    for (int32_t x = x0; x <= x1;) {
      const int32_t xEnd = std::min(x1, x | mask);
      PTile* t = level.TileAt((y >> shift) * level.columns + (x >> shift));
      if (!t) return kTkNoSuchLevel;
      const int32_t r = piece(t, x, y, xEnd, yEnd);
      if (r < 0 || (stopOnNonZero && r != 0)) return r;
      result = std::max(result, r);
      x = xEnd + 1;
    }
    y = yEnd + 1;
  }
  return result;
}

}  // namespace

// Ends are included, and pixels must hold the full unclipped rectangle. Whatever lies outside the
// readable area is filled with the background; kTkPartlyOutside comes back only when nothing lies
// inside.
int32_t PResolutionLevel::ReadRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                        uint8_t* pixels) {
  if (x1 < x0 || y1 < y0) return kTkBadRectangle;
  if (!pixels) return kTkBadRectangle;
  const int64_t dw = int64_t(x1) - x0 + 1, dh = int64_t(y1) - y0 + 1;
  int32_t rx0, ry0, rx1, ry1;
  ReadableArea(rx0, ry0, rx1, ry1);
  const int32_t cx = AtLevel(image->cropX0, levelNumber), cy = AtLevel(image->cropY0, levelNumber);
  int64_t ax0 = int64_t(x0) + cx, ay0 = int64_t(y0) + cy, ax1 = int64_t(x1) + cx, ay1 = int64_t(y1) + cy;
  const uint8_t* bg = Background();
  if (ax0 >= rx1 || ax1 < rx0 || ay0 >= ry1 || ay1 < ry0) {
    FillPixels(pixels, dw * dh, bg);
    return kTkPartlyOutside;
  }
  // The unclipped corner stays the origin of the buffer: with ax0 cut from -4 to 0, the first
  // pixel read lands in column 4.
  const int64_t ox = ax0, oy = ay0;
  if (ax0 < rx0 || ay0 < ry0 || ax1 >= rx1 || ay1 >= ry1) {
    FillPixels(pixels, dw * dh, bg);
    ax0 = std::max<int64_t>(ax0, rx0);
    ay0 = std::max<int64_t>(ay0, ry0);
    ax1 = std::min<int64_t>(ax1, rx1 - 1);
    ay1 = std::min<int64_t>(ay1, ry1 - 1);
  }
  const int32_t mask = image->tileMask;
  return WalkTiles(*this, int32_t(ax0), int32_t(ay0), int32_t(ax1), int32_t(ay1), false,
                   [&](PTile* t, int32_t x, int32_t y, int32_t xEnd, int32_t yEnd) {
                     return t->ReadRectangle(pixels + ((y - oy) * dw + (x - ox)) * 4, xEnd - x + 1, yEnd - y + 1,
                                             int32_t(dw), x & mask, y & mask);
                   });
}

// Unlike ReadRectangle this refuses a rectangle that leaves the readable area, as it has no buffer
// to fill with background.
int32_t PResolutionLevel::ReadRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                            PixelRowVisitor& visitor) {
  if (x1 < x0 || y1 < y0) return kTkBadRectangle;
  int32_t rx0, ry0, rx1, ry1;
  ReadableArea(rx0, ry0, rx1, ry1);
  const int32_t cx = AtLevel(image->cropX0, levelNumber), cy = AtLevel(image->cropY0, levelNumber);
  const int64_t ax0 = int64_t(x0) + cx, ay0 = int64_t(y0) + cy, ax1 = int64_t(x1) + cx, ay1 = int64_t(y1) + cy;
  if (ax0 < rx0 || ay0 < ry0 || ax1 >= rx1 || ay1 >= ry1) return kTkBadRectangle;
  const int32_t mask = image->tileMask;
  return WalkTiles(*this, int32_t(ax0), int32_t(ay0), int32_t(ax1), int32_t(ay1), false,
                   [&](PTile* t, int32_t x, int32_t y, int32_t xEnd, int32_t yEnd) {
                     return t->ReadRows(visitor, xEnd - x + 1, yEnd - y + 1, x & mask, y & mask, int32_t(x - ax0),
                                        int32_t(y - ay0));
                   });
}

// A rectangle not wholly inside the level is refused before anything is written. A later stop by a
// tile leaves the earlier tiles changed.
int32_t PResolutionLevel::WriteRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                             PixelRowVisitor& visitor, bool whole) {
  if (x1 < x0 || y1 < y0) return kTkBadRectangle;
  if (x0 < 0 || y0 < 0 || x1 >= width || y1 >= height) return kTkOutside;
  const int32_t mask = image->tileMask;
  const int32_t walked = WalkTiles(*this, x0, y0, x1, y1, true,
                                   [&](PTile* t, int32_t x, int32_t y, int32_t xEnd, int32_t yEnd) {
                                     return t->WriteRows(visitor, xEnd - x + 1, yEnd - y + 1, x & mask, y & mask,
                                                         x - x0, y - y0, whole);
                                   });
  if (walked != 0) return walked;
  return kTkOk;
}

// ---------------------------------------------------------------------------------------------
// 16-sample reads

uint8_t PResolutionLevel::VisitSampleTiles(const int32_t xs[16], const int32_t ys[16],
                                           int32_t value, SampleTileVisitor callback) {
  // Reports the tiles a sample block touches without loading them. When the four corner samples
  // share a tile one call is enough; otherwise the callback runs for each readable sample and may
  // name the same tile repeatedly.
  if (!callback) return 1;
  int32_t rx0, ry0, rx1, ry1;
  ReadableArea(rx0, ry0, rx1, ry1);
  const int32_t cx = AtLevel(image->cropX0, levelNumber), cy = AtLevel(image->cropY0, levelNumber);
  const int32_t shift = image->tileShift;
  auto inside = [&](int32_t x, int32_t y) { return x >= rx0 && x < rx1 && y >= ry0 && y < ry1; };
  auto tileOf = [&](int32_t x, int32_t y) { return (y >> shift) * columns + (x >> shift); };
  // Samples are numbered row by row in a 4 x 4 block, so these are its corners.
  const int corners[4] = {0, 3, 12, 15};
  bool one = true;
  int32_t first = -1;
  for (int c : corners) {
    const int32_t x = Offset(xs[c], cx), y = Offset(ys[c], cy);
    if (!inside(x, y)) {
      one = false;
      break;
    }
    const int32_t t = tileOf(x, y);
    if (first < 0) first = t;
    else if (t != first) one = false;
  }
  if (one) {
    callback(value, first);
    return 1;
  }
  for (int i = 0; i < 16; ++i) {
    const int32_t x = Offset(xs[i], cx), y = Offset(ys[i], cy);
    if (inside(x, y)) callback(value, tileOf(x, y));
  }
  return 1;
}

bool PResolutionLevel::ReadDescription() { return true; }

// positions holds 16 x values, then 16 y values. When ReadGridRows refuses, the samples go through
// a packed block. The rows are copied in first because ReadSamples may mix over old pixels or
// leave some as they were.
uint8_t PResolutionLevel::ReadSamplesRows(const int32_t positions[32], uint8_t* rowPtrs[4]) {
  const int grid = ReadGridRows(positions, rowPtrs);
  if (grid >= 0) return uint8_t(grid);
  uint8_t block[64];
  for (int i = 0; i < 16; ++i) Copy4(block + i * 4, rowPtrs[i / 4] + (i % 4) * 4);
  uint8_t r = ReadSamples(positions, positions + 16, block);
  for (int i = 0; i < 16; ++i) Copy4(rowPtrs[i / 4] + (i % 4) * 4, block + i * 4);
  return r;
}

int PResolutionLevel::ReadGridRows(const int32_t positions[32], uint8_t* rowPtrs[4]) {
  // Samples one pixel apart inside one tile, taken as they stand: four row copies. -1 when the
  // samples are not such a block.
  const int32_t* xs = positions;
  const int32_t* ys = positions + 16;
  // Sample 6 must sit at xs[0] + 2 and ys[0] + 1, as 6 & 3 = 2 and 6 >> 2 = 1. The sums are 64-bit
  // so that they cannot wrap.
  for (int i = 1; i < 16; ++i)
    if (int64_t(xs[i]) != int64_t(xs[0]) + (i & 3) || int64_t(ys[i]) != int64_t(ys[0]) + (i >> 2))
      return -1;
  // Blended or premultiplied pixels need PutPixel one by one, which a row copy cannot replace.
  if (!tiles || Compositing() || Premultiplied()) return -1;
  int32_t rx0, ry0, rx1, ry1;
  ReadableArea(rx0, ry0, rx1, ry1);
  const int32_t x = Offset(xs[0], AtLevel(image->cropX0, levelNumber));
  const int32_t y = Offset(ys[0], AtLevel(image->cropY0, levelNumber));
  if (x < rx0 || y < ry0 || x + 3 >= rx1 || y + 3 >= ry1) return -1;
  const int32_t shift = image->tileShift, mask = image->tileMask;
  if ((x >> shift) != ((x + 3) >> shift) || (y >> shift) != ((y + 3) >> shift)) return -1;
  PTile* t = TileAt((y >> shift) * columns + (x >> shift));
  // An incomplete tile may still have pixels; they are copied all the same and reported with 0.
  const bool complete = t && t->Load();
  if (t && t->pixels && ((x & mask) + 3 >= t->width || (y & mask) + 3 >= t->height)) return -1;
  if (!t || !t->pixels) {
    const uint8_t* bg = Background();
    for (int r = 0; r < 4; ++r)
      for (int i = 0; i < 4; ++i) Copy4(rowPtrs[r] + i * 4, bg);
    return 0;
  }
  const int32_t px = x & mask, py = y & mask;
  for (int r = 0; r < 4; ++r)
    std::memcpy(rowPtrs[r], t->pixels + (size_t(py + r) * t->width + px) * 4, 16);
  return complete ? 1 : 0;
}

// Reads a run of 4 x 4 blocks at one height and sets results[n] to 1 for a complete block, 0 for
// an incomplete one. A return of 0 means the first block was refused by its x; the caller has to
// read the blocks left over in another way.
int32_t PResolutionLevel::ReadBlockSpanRows(const int32_t* xs, int32_t count, int32_t y0,
                                            uint8_t* rowPtrs[4], uint8_t* results) {
  // Each block as ReadGridRows takes it; the first block it would refuse ends the span.
  if (!tiles || Compositing() || Premultiplied()) return -1;
  int32_t rx0, ry0, rx1, ry1;
  ReadableArea(rx0, ry0, rx1, ry1);
  const int32_t y = Offset(y0, AtLevel(image->cropY0, levelNumber));
  const int32_t shift = image->tileShift, mask = image->tileMask;
  if (y < ry0 || y + 3 >= ry1 || (y >> shift) != ((y + 3) >> shift)) return -1;
  const int32_t cx = AtLevel(image->cropX0, levelNumber);
  const int32_t rowStart = (y >> shift) * columns, py = y & mask;
  const uint8_t* bg = Background();
  // A tile that has just loaded loads again at once with nothing changed: the next blocks of
  // the same tile do not ask again.
  PTile* loaded = nullptr;
  int32_t n = 0;
  for (; n < count; ++n) {
    const int32_t x = Offset(xs[n], cx);
    if (x < rx0 || x + 3 >= rx1 || (x >> shift) != ((x + 3) >> shift)) break;
    PTile* t = TileAt(rowStart + (x >> shift));
    const bool complete = t && (t == loaded || t->Load());
    loaded = complete ? t : nullptr;
    const size_t at = size_t(n) * 16;
    if (!t || !t->pixels) {
      for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 4; ++i) Copy4(rowPtrs[r] + at + i * 4, bg);
      results[n] = 0;
      continue;
    }
    const int32_t px = x & mask;
    if (px + 3 >= t->width || py + 3 >= t->height) break;
    // The blocks that follow on in a complete tile, each four pixels on, are copied with this one
    // (an incomplete tile is asked again for every block, as it may change meanwhile).
    int32_t run = 1;
    // In a 256-pixel tile with px = 8 at most 62 blocks join: the last ends at 8 + 4 * 61 + 3 =
    // 255.
    while (complete && n + run < count) {
      const int32_t next = Offset(xs[n + run], cx);
      if (next != x + 4 * run || next + 3 >= rx1 || (next >> shift) != (x >> shift) || px + 4 * run + 3 >= t->width)
        break;
      ++run;
    }
    const uint8_t* src = t->pixels + (size_t(py) * t->width + px) * 4;
    const size_t stride = size_t(t->width) * 4;
    // Joined blocks lie side by side in the tile and in the output, so one copy per row serves the
    // whole run.
    for (int r = 0; r < 4; ++r) std::memcpy(rowPtrs[r] + at, src + r * stride, size_t(run) * 16);
    std::memset(results + n, complete ? 1 : 0, size_t(run));
    // The loop's own step accounts for the remaining block.
    n += run - 1;
  }
  return n;
}

// Takes the nearest stored pixel for 16 free positions, looking up a single tile when all fall
// into it. out is also input: compositing mixes over it, and outside samples may keep it.
uint8_t PResolutionLevel::ReadSamples(const int32_t xs[16], const int32_t ys[16], uint8_t* out) {
  int32_t rx0, ry0, rx1, ry1;
  ReadableArea(rx0, ry0, rx1, ry1);
  const int32_t cx = AtLevel(image->cropX0, levelNumber), cy = AtLevel(image->cropY0, levelNumber);
  const int32_t shift = image->tileShift, mask = image->tileMask;
  const uint8_t* bg = Background();
  const bool fills = ToolkitFillsBackground();
  auto inside = [&](int32_t x, int32_t y) { return x >= rx0 && x < rx1 && y >= ry0 && y < ry1; };
  int32_t x[16], y[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = Offset(xs[i], cx);
    y[i] = Offset(ys[i], cy);
  }
  if (!tiles) {
    for (int i = 0; i < 16; ++i) Copy4(out + i * 4, bg);
    return 0;
  }
  // All 16 samples in one tile and inside the readable area: their bounding box is.
  int32_t minX = x[0], maxX = x[0], minY = y[0], maxY = y[0];
  for (int i = 1; i < 16; ++i) {
    minX = std::min(minX, x[i]), maxX = std::max(maxX, x[i]);
    minY = std::min(minY, y[i]), maxY = std::max(maxY, y[i]);
  }
  const bool one = inside(minX, minY) && inside(maxX, maxY) && (minX >> shift) == (maxX >> shift) &&
                   (minY >> shift) == (maxY >> shift);
  if (one) {
    PTile* t = TileAt((y[0] >> shift) * columns + (x[0] >> shift));
    bool complete = t && t->Load();
    if (!t || !t->pixels) {
      for (int i = 0; i < 16; ++i) Copy4(out + i * 4, bg);
      return 0;
    }
    const int32_t tw = t->width, th = t->height;
    const bool plain = !Compositing() && !Premultiplied();
    for (int i = 0; i < 16; ++i) {
      // A tile can be smaller than the full side, so its last column or row is repeated rather
      // than read past.
      const int32_t px = std::min(x[i] & mask, tw - 1), py = std::min(y[i] & mask, th - 1);
      const uint8_t* src = t->pixels + (size_t(py) * tw + px) * 4;
      if (plain)
        Copy4(out + i * 4, src);
      else
        PutPixel(out + i * 4, src);
    }
    return complete ? 1 : 0;
  }
  bool complete = true;
  for (int i = 0; i < 16; ++i) {
    uint8_t* d = out + i * 4;
    if (!inside(x[i], y[i])) {
      // Without background filling the caller's pixel stays. An outside sample does not count as
      // incomplete.
      if (fills) Copy4(d, bg);
      continue;
    }
    PTile* t = TileAt((y[i] >> shift) * columns + (x[i] >> shift));
    bool ok = t && t->Load();
    if (!t || !t->pixels) {
      Copy4(d, bg);
      complete = false;
      continue;
    }
    if (!ok) complete = false;
    const int32_t px = std::min(x[i] & mask, t->width - 1), py = std::min(y[i] & mask, t->height - 1);
    PutPixel(d, t->pixels + (size_t(py) * t->width + px) * 4);
  }
  return complete ? 1 : 0;
}

// The block is filled from the rows beforehand, since interpolated samples too may be mixed over
// old pixels or left unchanged.
uint8_t PResolutionLevel::ReadSamplesInterpolatedRows(const int32_t xs[16], const int32_t ys[16],
                                                      uint8_t* rowPtrs[4]) {
  uint8_t block[64];
  for (int i = 0; i < 16; ++i) Copy4(block + i * 4, rowPtrs[i / 4] + (i % 4) * 4);
  uint8_t r = ReadSamplesInterpolated(xs, ys, block);
  for (int i = 0; i < 16; ++i) Copy4(rowPtrs[i / 4] + (i % 4) * 4, block + i * 4);
  return r;
}

namespace {
// Bilinear mix of four pixels with 8-bit fractions.
inline void Bilinear(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11,
                     int32_t fx, int32_t fy, uint8_t* out) {
  // The weights add up to 65536, hence the shift by 16. With fx = 64 and fy = 0 they are 49152,
  // 16384, 0 and 0, so 100 and 200 mix to 125.
  const int32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy,
                w11 = fx * fy;
  for (int k = 0; k < 4; ++k)
    out[k] = uint8_t((w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k]) >> 16);
}
}  // namespace

// Positions carry 8 fraction bits, so 640 means pixel 2.5. If the block and its neighbours fit
// into one readable tile they are mixed straight from it; otherwise each sample goes through
// ReadPixelInterpolated.
uint8_t PResolutionLevel::ReadSamplesInterpolated(const int32_t xs[16], const int32_t ys[16],
                                                  uint8_t* out) {
  int32_t rx0, ry0, rx1, ry1;
  ReadableArea(rx0, ry0, rx1, ry1);
  // The crop corner is brought to the same 8-bit fractions before it is added.
  const int64_t cx = int64_t(AtLevel(image->cropX0, levelNumber)) * 256, cy = int64_t(AtLevel(image->cropY0, levelNumber)) * 256;
  const int32_t shift = image->tileShift, mask = image->tileMask;
  int32_t X[16], Y[16];
  for (int i = 0; i < 16; ++i) {
    X[i] = Offset(xs[i], cx);
    Y[i] = Offset(ys[i], cy);
  }
  if (tiles) {
    const int corners[4] = {0, 3, 12, 15};
    int32_t mnx = X[0], mny = Y[0], mxx = X[0], mxy = Y[0];
    for (int c : corners) {
      mnx = std::min(mnx, X[c]);
      mny = std::min(mny, Y[c]);
      mxx = std::max(mxx, X[c]);
      mxy = std::max(mxy, Y[c]);
    }
    for (int i = 0; i < 16; ++i) {  // keep every sample inside the tile checked below
      mnx = std::min(mnx, X[i]);
      mny = std::min(mny, Y[i]);
      mxx = std::max(mxx, X[i]);
      mxy = std::max(mxy, Y[i]);
    }
    // The margin takes in the right and lower neighbours: a largest X of 65280, pixel 255, gives
    // 65537 >> 8 = 256, which lies in the next 256-pixel tile and rules out this path.
    const int32_t ax0 = (mnx - 2) >> 8, ay0 = (mny - 2) >> 8, ax1 = (mxx + 257) >> 8,
                  ay1 = (mxy + 257) >> 8;
    if (ax0 >= rx0 && ay0 >= ry0 && ax1 < rx1 && ay1 < ry1 && (ax0 >> shift) == (ax1 >> shift) &&
        (ay0 >> shift) == (ay1 >> shift)) {
      PTile* t = TileAt((ay0 >> shift) * columns + (ax0 >> shift));
      bool complete = t && t->Load();
      if (t && t->pixels) {
        const int32_t tw = t->width, th = t->height;
        for (int i = 0; i < 16; ++i) {
          const int32_t px = (X[i] >> 8) & mask, py = (Y[i] >> 8) & mask;
          const int32_t px1 = std::min(px + 1, tw - 1), py1 = std::min(py + 1, th - 1);
          const uint8_t* row0 = t->pixels + size_t(std::min(py, th - 1)) * tw * 4;
          const uint8_t* row1 = t->pixels + size_t(py1) * tw * 4;
          const int32_t pxc = std::min(px, tw - 1);
          uint8_t v[4];
          Bilinear(row0 + pxc * 4, row0 + px1 * 4, row1 + pxc * 4, row1 + px1 * 4, X[i] & 255,
                   Y[i] & 255, v);
          PutPixel(out + i * 4, v);
        }
        return complete ? 1 : 0;
      }
    }
  }
  uint8_t all = 1;
  // X and Y already contain the crop shift, which ReadPixelInterpolated does not add. One
  // incomplete pixel makes the result 0, yet all 16 are read.
  for (int i = 0; i < 16; ++i) all &= ReadPixelInterpolated(X[i], Y[i], out + i * 4);
  return all;
}

// Expects level coordinates with the crop already added. Outside the area the answer is still 1,
// and the pixel changes only if background filling is on and nothing is composited.
uint8_t PResolutionLevel::ReadPixel(int32_t x, int32_t y, uint8_t* pixel) {
  int32_t rx0, ry0, rx1, ry1;
  ReadableArea(rx0, ry0, rx1, ry1);
  const uint8_t* bg = Background();
  if (x < rx0 || x >= rx1 || y < ry0 || y >= ry1) {
    if (ToolkitFillsBackground() && !Compositing()) Copy4(pixel, bg);
    return 1;
  }
  const int32_t shift = image->tileShift, mask = image->tileMask;
  PTile* t = TileAt((y >> shift) * columns + (x >> shift));
  bool complete = t && t->Load();
  if (!t || !t->pixels) {
    Copy4(pixel, bg);
    return 0;
  }
  const int32_t px = std::min(x & mask, t->width - 1), py = std::min(y & mask, t->height - 1);
  PutPixel(pixel, t->pixels + (size_t(py) * t->width + px) * 4);
  return complete ? 1 : 0;
}

// Takes level positions times 256, crop included, and finds the tile of each of the four
// neighbours separately, so a mix may span tiles.
uint8_t PResolutionLevel::ReadPixelInterpolated(int32_t X, int32_t Y, uint8_t* pixel) {
  int32_t rx0, ry0, rx1, ry1;
  ReadableArea(rx0, ry0, rx1, ry1);
  const int32_t x = X >> 8, y = Y >> 8;
  const uint8_t* bg = Background();
  const bool fills = ToolkitFillsBackground();
  if (x < rx0 || x >= rx1 || y < ry0 || y >= ry1) {
    if (fills && !Compositing()) Copy4(pixel, bg);
    return 1;
  }
  const int32_t shift = image->tileShift, mask = image->tileMask;
  uint8_t n[4][4];
  bool complete = true;
  const int32_t nx[4] = {x, x + 1, x, x + 1}, ny[4] = {y, y, y + 1, y + 1};
  for (int i = 0; i < 4; ++i) {
    // The test is against the level, not the crop, so a pixel at the crop's edge mixes with real
    // pixels beyond it. Past the level the background or the caller's pixel stands in.
    if (nx[i] >= width || ny[i] >= height) {
      Copy4(n[i], fills ? bg : pixel);
      continue;
    }
    PTile* t = TileAt((ny[i] >> shift) * columns + (nx[i] >> shift));
    bool ok = t && t->Load();
    if (!t || !t->pixels) {
      // A single neighbour without pixels gives up the mix and leaves plain background.
      Copy4(pixel, bg);
      return 0;
    }
    if (!ok) complete = false;
    const int32_t px = std::min(nx[i] & mask, t->width - 1), py = std::min(ny[i] & mask, t->height - 1);
    Copy4(n[i], t->pixels + (size_t(py) * t->width + px) * 4);
  }
  uint8_t v[4];
  Bilinear(n[0], n[1], n[2], n[3], X & 255, Y & 255, v);
  PutPixel(pixel, v);
  return complete ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Histograms and alpha

int32_t PResolutionLevel::ComputeHistograms(int32_t* channels[4], int32_t* combined,
                                            const ToolkitCurves* curves) {
  // Tables that are not null need 256 entries. They are cleared before any check, and a tile that
  // is missing or incomplete ends the count with partial totals.
  for (int c = 0; c < 4; ++c)
    if (channels[c]) std::memset(channels[c], 0, 256 * sizeof(int32_t));
  if (combined) std::memset(combined, 0, 256 * sizeof(int32_t));
  if (!tiles) return kTkNoSuchLevel;
  const bool useCurves = curves && curves->enabled;
  const int32_t n = TileCount();
  for (int32_t i = 0; i < n; ++i) {
    PTile* t = TileAt(i);
    if (!t) return kTkNoSuchLevel;
    bool complete = t->Load();
    if (!t->pixels || !complete) return kTkNoSuchLevel;
    const size_t count = size_t(t->width) * size_t(t->height);
    for (size_t p = 0; p < count; ++p) {
      uint8_t b[4];
      Copy4(b, t->pixels + p * 4);
      if (useCurves)
        for (int k = 1; k < 4; ++k) b[k] = curves->tables[k - 1][b[k]];
      for (int k = 0; k < 4; ++k)
        if (channels[k]) ++channels[k][b[k]];
      // Byte 2 counts double: bytes 1 to 3 of 40, 80 and 120 give (120 + 160 + 40) / 4 = 80. The
      // largest sum, 1020, gives index 255.
      if (combined) ++combined[(b[3] + 2 * b[2] + b[1]) / 4];
    }
  }
  return 0;
}

// Slots without a tile are passed over, so lazy tiles are not made for this.
int32_t PResolutionLevel::InvertAlpha() {
  if (!tiles) return 0;
  const int32_t n = TileCount();
  for (int32_t i = 0; i < n; ++i)
    if (tiles[i]) tiles[i]->InvertAlpha();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Scaled reads

int32_t PResolutionLevel::ScaledWalk(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1,
                                     uint8_t* dst, int32_t stride, int32_t dw, int32_t dh,
                                     float scale, uint8_t option, const ToolkitCurves* curves,
                                     const CombinMatrix* matrix, bool fitted) {
  // Scales by picking single source pixels; the source ends sx1 and sy1 are excluded. An
  // incomplete tile with pixels is used as it is, but one without pixels turns the whole target
  // into background and fails the call.
  const uint8_t* bg = Background();
  if (dw <= 0 || dh <= 0) return 0;
  // The negated comparison also refuses a NaN scale.
  if (!(scale > 0.0f) || !std::isfinite(scale) || !tiles) {
    FillRect(dst, dw, dh, stride, bg);
    return kTkNoSuchLevel;
  }
  const int32_t shift = image->tileShift;
  // Blending here is over the background colour, not over the target's old pixels; premultiplied
  // levels take part whatever option says.
  const bool comp = (option && image->useAlpha) || (image->composite && (hasAlpha || image->useAlpha)) ||
                    Premultiplied();
  const bool pre = Premultiplied();
  const int a = image->tileAlphaIndex & 3;
  const bool useCurves = curves && curves->enabled;

  sx0 = std::max(sx0, 0);
  sy0 = std::max(sy0, 0);
  sx1 = std::min(sx1, width);
  sy1 = std::min(sy1, height);
  if (sx1 <= sx0 || sy1 <= sy0) return 0;
  // Destination pixel i takes the source pixel under its centre, from + int((i + 0.5) / scale),
  // counted from the read's corner for the whole read (a tile's own corner, rounded to the
  // destination grid, would move its pixels by up to a destination pixel); past the read's end
  // the last pixel.
  const auto samples = [scale](int32_t from, int32_t end, int32_t count) {
    std::vector<int32_t> at(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      // At scale 0.5 the first samples are 1, 3, 5; at scale 2 they are 0, 0, 1, 1.
      const double s = double(from) + std::floor((double(i) + 0.5) / double(scale));
      // The minimum is taken before the cast, as a tiny scale can push s beyond 32 bits.
      at[size_t(i)] = int32_t(std::min(s, double(end - 1)));
    }
    return at;
  };
  const std::vector<int32_t> xs = samples(sx0, sx1, dw), ys = samples(sy0, sy1, dh);
  int32_t result = 0;
  for (int32_t r = 0; r < dh && !result; ++r) {
    const int32_t sy = ys[size_t(r)];
    const int32_t tr = sy >> shift;
    uint8_t* drow = dst + size_t(r) * stride * 4;
    // The inner loop moves c to the first pixel of the next tile, so this loop has no step of its
    // own.
    for (int32_t c = 0; c < dw;) {
      const int32_t tc = xs[size_t(c)] >> shift;
      PTile* t = tr < rows && tc < columns ? TileAt(tr * columns + tc) : nullptr;
      if (t) t->Load();
      if (!t || !t->pixels) {
        result = kTkNoSuchLevel;
        break;
      }
      const uint8_t* srow = t->pixels + size_t(std::min<int32_t>(sy - (tr << shift), t->height - 1)) * t->width * 4;
      // The run of destination pixels whose samples lie in this tile.
      for (; c < dw && xs[size_t(c)] >> shift == tc; ++c) {
        const int32_t sx = std::min<int32_t>(xs[size_t(c)] - (tc << shift), t->width - 1);
        uint8_t p[4];
        Copy4(p, srow + sx * 4);
        if (comp) {
          // A clear pixel becomes the background and an opaque one stays; only the values between
          // are mixed.
          const int alpha = p[a];
          if (alpha == 0) {
            Copy4(p, bg);
          } else if (alpha != 255) {
            for (int k = 0; k < 4; ++k) {
              if (k == a) continue;
              int v = pre ? p[k] + bg[k] * (255 - alpha) / 255 : (bg[k] * (255 - alpha) + p[k] * alpha) / 255;
              p[k] = uint8_t(v > 255 ? 255 : v);
            }
            p[a] = std::max<uint8_t>(p[a], bg[a]);
          }
        }
        if (fitted) {
          // Matrix and curves come after the blend, so they also act on background that shows
          // through, and the curves see the matrix result.
          if (matrix) matrix->ApplyToPixel(p, p);
          if (useCurves)
            for (int k = 1; k < 4; ++k) p[k] = curves->tables[k - 1][p[k]];
        }
        Copy4(drow + c * 4, p);
      }
    }
  }
  if (result) FillRect(dst, dw, dh, stride, bg);
  return result;
}

int32_t PResolutionLevel::ReadScaledRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                              uint8_t* pixels, int32_t rowStride, int32_t w,
                                              int32_t h, uint8_t option, float scale) {
  if (!pixels || w <= 0 || h <= 0) return kTkBadRectangle;
  if (rowStride < w) rowStride = w;
  // Scale 0 asks for a fit by the smaller ratio: 400 x 100 into 200 x 100 gives 0.5. Rows past the
  // source's end then repeat its last row.
  if (scale == 0.0f) {
    if (x1 <= x0 || y1 <= y0) return kTkBadRectangle;
    scale = std::min(float(w) / float(x1 - x0), float(h) / float(y1 - y0));
  }
  return ScaledWalk(x0, y0, x1, y1, pixels, rowStride, w, h, scale, option, nullptr, nullptr, false);
}

// Fits the whole level, without regard to the crop, centred into the box with its proportions
// kept. The strips beside the picture are not written.
int32_t PResolutionLevel::ReadFitted(uint8_t* pixels, int32_t rowStride, int32_t boxWidth,
                                     int32_t boxHeight, const ToolkitCurves* curves, uint8_t option,
                                     const CombinMatrix* matrix) {
  if (!pixels || boxWidth <= 0 || boxHeight <= 0 || width <= 0 || height <= 0) return kTkBadRectangle;
  if (rowStride < boxWidth) rowStride = boxWidth;
  float scale;
  int32_t ox = 0, oy = 0, uw = boxWidth, uh = boxHeight;
  // Compares the proportions without dividing. For 400 x 100 in a 200 x 200 box, 20000 < 80000, so
  // the width decides: scale 0.5, uh = 50 and oy = 75.
  if (int64_t(height) * boxWidth < int64_t(boxHeight) * width) {
    scale = float(boxWidth) / float(width);
    uh = std::min<int32_t>(boxHeight, int32_t(std::lround(double(height) * scale)));
    oy = (boxHeight - uh) / 2;
  } else {
    scale = float(boxHeight) / float(height);
    uw = std::min<int32_t>(boxWidth, int32_t(std::lround(double(width) * scale)));
    ox = (boxWidth - uw) / 2;
  }
  return ScaledWalk(0, 0, width, height, pixels + (size_t(oy) * rowStride + ox) * 4, rowStride, uw, uh,
                    scale, option, curves, matrix, true);
}

// Moves a target position back to the first one that shows the same source pixel, then loads the
// tile there. A coordinate beyond the grid stays as it is, and in that case no tile is loaded.
int32_t PResolutionLevel::SnapToSampleGrid(int32_t& x, int32_t& y, float scale) {
  if (!(scale > 0.0f) || !std::isfinite(scale) || !tiles) return kTkNoSuchLevel;
  const int32_t side = image->tileSide;
  const double tableExtent = double(side) * scale;
  if (tableExtent > double(1 << 30)) return kTkNoSuchLevel;
  int64_t tableSize = std::llround(tableExtent);
  if (tableSize < 1) tableSize = 1;
  auto table = [scale](int64_t i) { return int32_t((double(i) + 0.5) / scale); };
  auto snap = [&](int32_t& v, int32_t count) -> int32_t {
    for (int32_t k = 0; k < count; ++k) {
      // Tile k covers e0 to e1 - 1. Neighbours round their shared border alike, so no position is
      // missed: at scale 0.3 with side 256, tile 1 covers 77 to 153.
      const int64_t e0 = std::llround(double(int64_t(k) * side) * scale);
      const int64_t e1 = std::llround(double(int64_t(k + 1) * side) * scale);
      if (v < e0 || v >= e1) continue;
      int64_t i = std::min<int64_t>(v - e0, tableSize - 1);
      // The estimate below starts low and is stepped up. At scale 4 and i = 6, s is 1; the
      // estimate is 2 and the loop stops at 4, the first position with table value 1.
      const int32_t s = table(i);
      // First destination position of the same source pixel.
      int64_t first = std::max<int64_t>(0, int64_t(std::floor((double(s) - 0.01) * scale - 0.5)) - 1);
      while (first < i && table(first) < s) ++first;
      v = int32_t(e0 + first);
      return k;
    }
    return -1;
  };
  const int32_t tc = snap(x, columns), tr = snap(y, rows);
  if (tc >= 0 && tr >= 0) {
    PTile* t = TileAt(tr * columns + tc);
    if (!t) return kTkNoSuchLevel;
    t->Load();
    if (!t->pixels) return kTkNoSuchLevel;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Information and hooks

int32_t PResolutionLevel::GetInfo(int32_t& w, int32_t& h, int32_t& c, int32_t& r) {
  w = width;
  h = height;
  c = columns;
  r = rows;
  return 0;
}

bool PResolutionLevel::HasTiles() { return tiles != nullptr; }
uint8_t PResolutionLevel::HasAlpha() { return hasAlpha; }
void PResolutionLevel::Hook20() {}
void PResolutionLevel::Hook21() {}
// Leaves tiles as it is; if that is null, InitTiles sets the grid to 0 x 0.
void PResolutionLevel::AllocateTiles() {}
bool PResolutionLevel::Commit() { return true; }

// ---------------------------------------------------------------------------------------------
// Propagation

namespace {

// The tile that takes a quarter of tile (c, r) of the next-finer level, or nullptr.
PTile* QuadrantTile(const PResolutionLevel& level, int32_t c, int32_t r) {
  // Tested before halving, because -1 / 2 is 0 and would select the first tile.
  if (c < 0 || r < 0) return nullptr;
  const int32_t tc = c / 2, tr = r / 2;
  // Columns are checked here because TileAt tests only the combined index.
  if (tc >= level.columns || tr >= level.rows) return nullptr;
  return level.TileAt(tr * level.columns + tc);
}

}  // namespace

int32_t PResolutionLevel::ReceiveQuadrant(int32_t c, int32_t r, const uint8_t* px, int32_t w,
                                          int32_t h) {
  PTile* t = QuadrantTile(*this, c, r);
  if (!t) return 0;
  // Bit 1 is the row's parity, bit 0 the column's: c = 3, r = 1 goes to tile (1, 0) as quadrant 2
  // | 1 = 3.
  return t->Decimate(px, w, h, ((r * 2) & 3) | (c & 1));
}

int32_t PResolutionLevel::ReceiveQuadrantHooked(int32_t c, int32_t r, const uint8_t* px, int32_t w,
                                                int32_t h) {
  PTile* t = QuadrantTile(*this, c, r);
  if (!t) return 0;
  // Marks the tile so that PropagateMarked passes it on later.
  t->subFlags[2] = 1;
  return t->DecimateHooked(px, w, h, ((r * 2) & 3) | (c & 1));
}

// Reads the slots directly, so tiles not yet made are skipped rather than created. The first error
// ends the walk.
int32_t PResolutionLevel::PropagateAll() {
  if (!tiles) return kTkNoSuchLevel;
  const int32_t n = TileCount();
  for (int32_t i = 0; i < n; ++i) {
    int32_t r = tiles[i] ? tiles[i]->PropagateDown() : 0;
    if (r) return r;
    ToolkitProgress* p = gToolkitContext ? gToolkitContext->GetProgress() : nullptr;
    // remaining drops for empty slots too. A non-zero answer from CallProgress stops the
    // propagation and is returned.
    if (p && p->mode == 2) {
      --p->remaining;
      if (int32_t s = gToolkitContext->CallProgress()) return s;
    }
  }
  return 0;
}

// Goes through TileAt, so unlike PropagateAll it makes a missing lazy tile.
int32_t PResolutionLevel::PropagateTile(int32_t i) {
  PTile* t = TileAt(i);
  if (!t) return kTkNoSuchLevel;
  return t->PropagateDown();
}

int32_t PResolutionLevel::PropagateTileHooked(int32_t i) {
  PTile* t = TileAt(i);
  if (!t) return kTkNoSuchLevel;
  return t->PropagateDownHooked();
}

// Keeps the first error but still handles the other marked tiles.
int32_t PResolutionLevel::PropagateMarked() {
  if (!tiles) return kTkNoSuchLevel;
  const int32_t n = TileCount();
  int32_t result = 0;
  for (int32_t i = 0; i < n; ++i) {
    PTile* t = tiles[i];
    if (!t || !t->subFlags[2]) continue;
    // Cleared before the call, so a tile that fails is not tried again unless it is marked anew.
    t->subFlags[2] = 0;
    int32_t r = t->PropagateDownHooked();
    if (r && !result) result = r;
  }
  return result;
}

// Stores the written tiles of this level and those after it, and answers true on failure. A failed
// level does not keep the later ones from being flushed.
bool PResolutionLevel::FlushChain() {
  bool failed = false;
  for (PResolutionLevel* l = this; l; l = l->next) {
    if (l->image->accessMode == 0 || !l->tiles) continue;
    bool levelFailed = false;
    const int32_t n = l->TileCount();
    for (int32_t i = 0; i < n; ++i) {
      PTile* t = l->tiles[i];
      if (t && t->writtenCount > 0 && t->Flush()) levelFailed = true;
    }
    // Commit waits until the tiles of the level have been flushed without failure.
    if (!levelFailed) l->Commit();
    failed = failed || levelFailed;
  }
  return failed;
}
