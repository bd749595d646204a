#include "imagekit/core/PTile.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PixelTypes.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

struct TileCache {
  int32_t count = 0;
  PTile* head = nullptr;
  PTile* tail = nullptr;
  uint8_t* inversion = nullptr;
  PTile** locked = nullptr;
  int32_t lockedCount = 0;
  uint8_t* scratchRaw = nullptr;
  uint8_t* scratch = nullptr;
  int32_t scratchSize = 0;
  uint8_t scratchInUse = 0;
  const PTile* wholeWrite = nullptr;  // a tile loaded only to have every pixel written
  // Buffers of released whole tiles, all of one size, kept for the next tiles: their memory is
  // already the process's (a view opened after another takes none from the system).
  uint8_t* spares[1024] = {};
  int32_t spareCount = 0;
  size_t spareBytes = 0;
  bool freeing = false;  // memory was asked for: released buffers are freed, not kept
};

// At most this many bytes of spare buffers are kept.
constexpr size_t kSpareBudget = size_t(16) << 20;

TileCache gCache;

uint8_t* TakeSpare(size_t bytes) {
  if (gCache.spareCount == 0 || gCache.spareBytes != bytes) return nullptr;
  return gCache.spares[--gCache.spareCount];
}

// Keeps the buffer of a released tile of a whole tile's shape (square, a power of two) when there
// is room and the kept ones are of its size; else frees it.
void KeepSpare(uint8_t* p, int32_t width, int32_t height) {
  const size_t bytes = size_t(width) * size_t(height) * 4;
  const bool whole = width == height && width >= 32 && (width & (width - 1)) == 0;
  const bool room = size_t(gCache.spareCount + 1) * bytes <= kSpareBudget &&
                    gCache.spareCount < int32_t(std::size(gCache.spares));
  if (gCache.freeing || !whole || !room || (gCache.spareCount > 0 && gCache.spareBytes != bytes)) {
    ToolkitDelete(p);
    return;
  }
  gCache.spareBytes = bytes;
  gCache.spares[gCache.spareCount++] = p;
}

bool EnsureLockedTable() {
  if (gCache.locked) return true;
  gCache.locked = static_cast<PTile**>(ToolkitNew(sizeof(PTile*) * PTile::kMaxLocked));
  gCache.lockedCount = 0;
  return gCache.locked != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

PTile::PTile() {
  if (!gCache.inversion) {
    gCache.inversion = static_cast<uint8_t*>(ToolkitNew(256));
    if (gCache.inversion)
      for (int a = 0; a < 256; ++a) gCache.inversion[a] = uint8_t(255 - a);
  }
}

PTile::~PTile() {
  FreeScratchBuffer();
  Unlock();
  if (pixels) ReleasePixels();
}

bool PTile::Load() { return true; }
bool PTile::Write() { return false; }

void PTile::Init(PResolutionLevel* lv, int32_t w, int32_t h, int32_t i) {
  level = lv;
  width = int16_t(w);
  height = int16_t(h);
  index = i;
  writtenCount = 0;
  std::fill(std::begin(subValues), std::end(subValues), 0);
  codecKind = codecValue = compressionKind = option1 = option2 = 0;
  filePosition = -1;
  subValue = 0;
}

void PTile::InitFromLevel(PResolutionLevel* lv, int32_t position, int32_t value, int32_t i) {
  level = lv;
  filePosition = position;
  subValue = value;
  index = i;
  if (!lv || !lv->image) return;
  const int32_t side = lv->image->tileSide, mask = lv->image->tileMask;
  const int32_t columns = std::max<int32_t>(1, lv->columns);
  const int32_t col = i % columns, row = i / columns;
  width = int16_t(col == lv->columns - 1 ? ((lv->width - 1) & mask) + 1 : side);
  height = int16_t(row == lv->rows - 1 ? ((lv->height - 1) & mask) + 1 : side);
}

int32_t PTile::Reserved5() { return 0; }
int32_t PTile::Reserved6() { return 0; }

void PTile::SetCompression(int32_t kind) {
  compressionKind = kind;
  codecKind = GetCodecKind();
}

void PTile::SetOption1(int32_t v) { option1 = v; }
void PTile::SetOption2(int32_t v) { option2 = v; }
int32_t PTile::GetCodecKind() { return 0; }

PHierarchicalImage* PTile::Image() const { return level ? level->image : nullptr; }

bool PTile::IsFullSize() const {
  const PHierarchicalImage* img = Image();
  return img && width == img->tileSide && height == img->tileSide;
}

// ---------------------------------------------------------------------------------------------
// Cache list

void PTile::AppendToCache() {
  if (inCache) RemoveFromCache();
  previous = gCache.tail;
  next = nullptr;
  if (gCache.tail)
    gCache.tail->next = this;
  else
    gCache.head = this;
  gCache.tail = this;
  inCache = true;
  reusable = 0;
}

void PTile::RemoveFromCache() {
  if (!inCache) return;
  if (previous)
    previous->next = next;
  else
    gCache.head = next;
  if (next)
    next->previous = previous;
  else
    gCache.tail = previous;
  previous = next = nullptr;
  inCache = false;
  reusable = 1;
}

int32_t PTile::ReleasePixels() {
  if (!pixels) return 0;
  RemoveFromCache();
  // The tile may outlive its image here: its own size says whether it is a whole one.
  KeepSpare(pixels, width, height);
  pixels = nullptr;
  --gCache.count;
  return int32_t(width) * int32_t(height) * 4;
}

int32_t PTile::AllocatePixels(bool filled) {
  if (pixels) {
    reusable = 0;
    return 0;
  }
  if (width > 0 && height > 0) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if ((pixels = TakeSpare(bytes)) != nullptr) {
      if (filled) std::memset(pixels, 0, bytes);
      ++gCache.count;
      AppendToCache();
      return 0;
    }
  }
  PHierarchicalImage* img = Image();
  if (IsFullSize()) {
    if (!ToolkitHasFreeBlock(img->tileBytes)) {
      for (PTile* t = gCache.head; t; t = t->next) {
        // Images of several tile sizes share the cache: only a buffer of this size will do.
        if (t == this || !t->reusable || t->IsLocked() || !t->pixels ||
            int32_t(t->width) * t->height != int32_t(width) * height)
          continue;
        if (t->writtenCount > 0) {
          if (t->Write()) continue;
          t->writtenCount = 0;
        }
        pixels = t->pixels;
        t->pixels = nullptr;
        t->RemoveFromCache();
        if (filled) std::memset(pixels, 0, size_t(width) * size_t(height) * 4);
        AppendToCache();
        return 0;
      }
    }
  }
  if (width <= 0 || height <= 0) return -1;
  const size_t bytes = size_t(width) * size_t(height) * 4;
  pixels = static_cast<uint8_t*>(filled ? ToolkitNew(bytes) : ToolkitNewUnfilled(bytes));
  if (!pixels) return -1;
  ++gCache.count;
  AppendToCache();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Pixels

int32_t PTile::WriteRectangle(const uint8_t* src, int32_t w, int32_t h, int32_t stride, int32_t x,
                              int32_t y, int32_t channel) {
  // A tile without pixels that is written whole needs nothing made for it first.
  if (!pixels && src && x == 0 && y == 0 && w == width && h == height && (channel < 0 || channel > 3))
    gCache.wholeWrite = this;
  const bool loaded = Load();
  gCache.wholeWrite = nullptr;
  if (!loaded) return kTkTileUnavailable;
  if (!pixels && AllocatePixels() != 0) return kTkTileUnavailable;
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width || y + h > height || !src)
    return kTkBadRectangle;
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* d = pixels + (size_t(y + j) * width + x) * 4;
    const uint8_t* s = src + size_t(j) * size_t(stride) * 4;
    if (channel < 0 || channel > 3) {
      std::memcpy(d, s, size_t(w) * 4);
    } else {
      for (int32_t i = 0; i < w; ++i) d[i * 4 + channel] = s[i * 4 + channel];
    }
  }
  reusable = 0;
  writtenCount += w * h;
  if (writtenCount >= int32_t(width) * height) {
    if (Flush()) return kTkFlushFailed;
  }
  return kTkOk;
}

int32_t PTile::ReadRectangle(uint8_t* dst, int32_t w, int32_t h, int32_t stride, int32_t x,
                             int32_t y) {
  bool complete = Load();
  if (!pixels) return kTkNotImplemented;
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width || y + h > height || !dst)
    return kTkBadRectangle;
  for (int32_t j = 0; j < h; ++j)
    std::memcpy(dst + size_t(j) * size_t(stride) * 4, pixels + (size_t(y + j) * width + x) * 4,
                size_t(w) * 4);
  return complete ? kTkOk : kTkIncomplete;
}

void PixelRowVisitor::Take(int32_t, int32_t, const uint8_t*, int32_t) {}
void PixelRowVisitor::Give(int32_t, int32_t, uint8_t*, int32_t) {}

int32_t PTile::ReadRows(PixelRowVisitor& visitor, int32_t w, int32_t h, int32_t x, int32_t y, int32_t dx,
                        int32_t dy) {
  bool complete = Load();
  if (!pixels) return kTkNotImplemented;
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width || y + h > height) return kTkBadRectangle;
  for (int32_t j = 0; j < h; ++j) visitor.Take(dx, dy + j, pixels + (size_t(y + j) * width + x) * 4, w);
  return complete ? kTkOk : kTkIncomplete;
}

int32_t PTile::WriteRows(PixelRowVisitor& visitor, int32_t w, int32_t h, int32_t x, int32_t y, int32_t dx,
                         int32_t dy, bool whole) {
  // As WriteRectangle: a tile written whole needs nothing made for it first.
  if (!pixels && whole && x == 0 && y == 0 && w == width && h == height) gCache.wholeWrite = this;
  const bool loaded = Load();
  gCache.wholeWrite = nullptr;
  if (!loaded) return kTkTileUnavailable;
  if (!pixels && AllocatePixels() != 0) return kTkTileUnavailable;
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width || y + h > height) return kTkBadRectangle;
  for (int32_t j = 0; j < h; ++j) visitor.Give(dx, dy + j, pixels + (size_t(y + j) * width + x) * 4, w);
  reusable = 0;
  writtenCount += w * h;
  if (writtenCount >= int32_t(width) * height) {
    if (Flush()) return kTkFlushFailed;
  }
  return kTkOk;
}

bool PTile::GetSize(int32_t& w, int32_t& h, int32_t& kind) {
  bool failed = false;
  if (width == 0) failed = !Load();
  w = width;
  h = height;
  kind = codecKind;
  return failed;
}

// ---------------------------------------------------------------------------------------------
// Flushing and level building

bool PTile::Flush() {
  bool failed = !Load();
  bool writeFailed = false;
  if (!failed) {
    writeFailed = failed = Write();
    if (!failed) {
      writtenCount = 0;
      PHierarchicalImage* img = Image();
      if (img && img->autoRegenerate) failed = PropagateDown() != 0;
    }
  }
  // A tile whose write failed stays dirty, so the release below keeps its pixels.
  if (!writeFailed) writtenCount = 0;
  PHierarchicalImage* img = Image();
  const bool overBudget = !writeFailed && img && img->accessMode != 0 &&
                          int64_t(gCache.count) * img->tileBytes > kWriteCacheBytes;
  TryRelease(overBudget, 0);
  return failed;
}

int32_t PTile::PropagateDown() { return PropagateDownVia(false); }

int32_t PTile::PropagateDownHooked() { return PropagateDownVia(true); }

int32_t PTile::PropagateDownVia(bool hooked) {
  PHierarchicalImage* img = Image();
  if (!img) return 1;
  const uint8_t saved = img->subclassFlag;
  img->subclassFlag = 0;
  int32_t result = 1;
  if (Load()) {
    result = 0;
    if (level->next && pixels) {
      const bool wasLocked = IsLocked();
      Lock();
      const int32_t c = index % level->columns, r = index / level->columns;
      result = hooked ? level->next->ReceiveQuadrantHooked(c, r, pixels, width, height)
                      : level->next->ReceiveQuadrant(c, r, pixels, width, height);
      if (!wasLocked) Unlock();
    }
  }
  img->subclassFlag = saved;
  TryRelease(false, 0);
  return result;
}

int32_t PTile::DecimateInto(const uint8_t* block, int32_t bw, int32_t bh, int32_t quadrant) {
  PHierarchicalImage* img = Image();
  if (!img || !block || bw <= 0 || bh <= 0) return -1;
  if (!Load()) return -1;
  if (!pixels && AllocatePixels() != 0) return -1;
  const int32_t m = img->tileSide / 2;
  const bool right = quadrant & 1, lower = (quadrant & 2) != 0;
  const int32_t ox = right ? m : 0, oy = lower ? m : 0;
  const int32_t dw = right ? width - m : std::min<int32_t>(m, width);
  const int32_t dh = lower ? height - m : std::min<int32_t>(m, height);
  if (dw <= 0 || dh <= 0) return 0;
  // The block never reduces past the quadrant.
  const int32_t sw = std::min(bw, 2 * dw), sh = std::min(bh, 2 * dh);
  uint8_t* d = pixels + (size_t(oy) * width + ox) * 4;
  const int32_t filter = img->decimationFilter;
  // Rows of the block are bw pixels apart; the kernels take the block as sw wide, so pass a
  // compact copy when the block is cut.
  const uint8_t* src = block;
  uint8_t* copy = nullptr;
  if (sw != bw) {
    copy = static_cast<uint8_t*>(ToolkitNew(size_t(sw) * size_t(sh) * 4));
    if (!copy) return -1;
    for (int32_t j = 0; j < sh; ++j)
      std::memcpy(copy + size_t(j) * sw * 4, block + size_t(j) * bw * 4, size_t(sw) * 4);
    src = copy;
  }
  if (filter == 1 && sw >= 6 && sh >= 6)
    Reduce4x4(src, sw, sh, d, width);
  else if (filter == 3 && level->levelNumber > 2 && sw >= 4 && sh >= 4)
    ReduceCross(src, sw, sh, d, width);
  else
    ReduceBox2x2(src, sw, sh, d, width);
  // Odd sizes: the last column or row takes the block's last one, every second pixel.
  if ((sw & 1) && sw / 2 < dw) {
    for (int32_t y = 0; y < dh && 2 * y < sh; ++y)
      std::memcpy(d + (size_t(y) * width + sw / 2) * 4, src + (size_t(2 * y) * sw + sw - 1) * 4, 4);
  }
  if ((sh & 1) && sh / 2 < dh) {
    for (int32_t x = 0; x < dw && 2 * x < sw; ++x)
      std::memcpy(d + (size_t(sh / 2) * width + x) * 4, src + (size_t(sh - 1) * sw + 2 * x) * 4, 4);
  }
  ToolkitDelete(copy);
  reusable = 0;
  writtenCount += dw * dh;
  if (writtenCount >= int32_t(width) * height) return Flush() ? 1 : 0;
  return 0;
}

int32_t PTile::Decimate(const uint8_t* block, int32_t bw, int32_t bh, int32_t quadrant) {
  int32_t r = DecimateInto(block, bw, bh, quadrant);
  return r < 0 ? 1 : r;
}

int32_t PTile::DecimateHooked(const uint8_t* block, int32_t bw, int32_t bh, int32_t quadrant) {
  int32_t r = DecimateInto(block, bw, bh, quadrant);
  if (r < 0) return 1;
  subFlags[2] = 1;
  hookedFlag = 1;
  if (gToolkitContext && gToolkitContext->tileHooks[0] && level)
    gToolkitContext->tileHooks[0](level->levelNumber, index, height, width, pixels);
  return r;
}

bool PTile::FillFromLowerLevels() {
  PHierarchicalImage* img = Image();
  if (!img || !level || level->columns <= 0) return false;
  const int32_t side = img->tileSide;
  const int32_t row = index / level->columns, col = index % level->columns;
  int32_t diff = 1;
  for (PResolutionLevel* l = level->next; l; l = l->next, ++diff) {
    if (!l->HasTiles() || l->columns <= 0) continue;
    int32_t b = diff >= 30 ? side : std::min<int32_t>(1 << diff, side);
    if (b <= 0) b = 1;
    const int32_t srow = row / b, scol = col / b;
    if (srow >= l->rows || scol >= l->columns) continue;
    PTile* src = l->TileAt(srow * l->columns + scol);
    if (src) src->EnsureEntry();
    if (!src || src->filePosition <= 0) continue;
    const bool wasLocked = IsLocked();
    if (!wasLocked) Lock();
    if (!src->pixels) src->Load();
    bool ok = src->pixels && src->width > 0 && src->height > 0 && (pixels || AllocatePixels() == 0);
    if (ok) {
      const int32_t fs = side / b;
      const int32_t ox = (col % b) * fs, oy = (row % b) * fs;
      for (int32_t j = 0; j < height; ++j) {
        uint8_t* d = pixels + size_t(j) * width * 4;
        if (j % b != 0) {
          std::memcpy(d, d - size_t(width) * 4, size_t(width) * 4);
          continue;
        }
        const int32_t sy = std::min<int32_t>(oy + j / b, src->height - 1);
        const uint8_t* s = src->pixels + size_t(sy) * src->width * 4;
        for (int32_t k = 0; k < width; ++k) {
          const int32_t sx = std::min<int32_t>(ox + k / b, src->width - 1);
          std::memcpy(d + k * 4, s + sx * 4, 4);
        }
      }
      subValues[2] = -1;
    }
    if (!wasLocked) Unlock();
    return ok;
  }
  return false;
}

void PTile::InvertAlpha() {
  if (!pixels || !gCache.inversion || !level) return;
  const int32_t a = level->alphaIndex & 3;
  const size_t n = size_t(width) * size_t(height);
  for (size_t i = 0; i < n; ++i) pixels[i * 4 + a] = gCache.inversion[pixels[i * 4 + a]];
}

// ---------------------------------------------------------------------------------------------
// Locking

void PTile::Lock() {
  if (IsLocked() || !EnsureLockedTable()) return;
  if (gCache.lockedCount == kMaxLocked) {
    std::memmove(gCache.locked, gCache.locked + 1, sizeof(PTile*) * (kMaxLocked - 1));
    gCache.locked[kMaxLocked - 1] = this;
    return;
  }
  gCache.locked[gCache.lockedCount++] = this;
}

void PTile::Unlock() {
  if (!gCache.locked) return;
  for (int32_t i = 0; i < gCache.lockedCount; ++i) {
    if (gCache.locked[i] == this) {
      std::memmove(gCache.locked + i, gCache.locked + i + 1,
                   sizeof(PTile*) * size_t(gCache.lockedCount - i - 1));
      --gCache.lockedCount;
      return;
    }
  }
}

bool PTile::IsLocked() const {
  for (int32_t i = 0; gCache.locked && i < gCache.lockedCount; ++i)
    if (gCache.locked[i] == this) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Purging

int32_t PTile::TryRelease(bool releaseAll, int32_t pass) {
  if (!inCache) return 0;
  RemoveFromCache();
  PHierarchicalImage* img = Image();
  if ((gToolkitContext && img && gToolkitContext->protectedImage == img) || IsLocked()) {
    AppendToCache();
    return 0;
  }
  if (pixels && writtenCount > 0) {
    if (pass == 0 || Write()) {
      AppendToCache();
      return 0;
    }
    writtenCount = 0;
  }
  if (releaseAll || !IsFullSize()) {
    // Count the tile as out of the cache even when it had no pixels.
    if (pixels) return ReleasePixels();
    return 0;
  }
  AppendToCache();
  reusable = 1;
  return 0;
}

bool PTile::PurgeTiles(int32_t* request, bool force) {
  const bool haveRequest = request && *request > 0;
  const bool wasFreeing = gCache.freeing;
  gCache.freeing = wasFreeing || haveRequest;
  const bool releaseAll = haveRequest || force;
  int64_t freed = 0;
  int32_t n = gCache.count;
  for (int32_t i = 0; i < n && gCache.head; ++i) freed += gCache.head->TryRelease(releaseAll, 0);
  auto shortOf = [&] { return !haveRequest || freed < *request || force; };
  if (shortOf()) {
    n = gCache.count;
    for (int32_t i = 0; i < n && gCache.head; ++i) freed += gCache.head->TryRelease(releaseAll, 1);
  }
  if (releaseAll && shortOf()) freed += FreeScratchBuffer();
  // Memory asked for: the spare buffers go too.
  if (haveRequest && shortOf()) freed += FreeSpareBuffers();
  gCache.freeing = wasFreeing;
  if (!haveRequest) return false;
  if (freed < *request) {
    *request -= int32_t(freed);
    return true;
  }
  *request = 0;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Scratch buffer and shared tables

uint8_t* PTile::GetScratchBuffer(int32_t bytes) {
  if (bytes < 0) return nullptr;
  if (gCache.scratchSize < bytes || !gCache.scratch) {
    ToolkitDelete(gCache.scratchRaw);
    gCache.scratchRaw = static_cast<uint8_t*>(ToolkitNew(size_t(bytes) + 8));
    gCache.scratch = nullptr;
    gCache.scratchSize = 0;
    if (!gCache.scratchRaw) return nullptr;
    uintptr_t a = (reinterpret_cast<uintptr_t>(gCache.scratchRaw) + 7) & ~uintptr_t(7);
    gCache.scratch = reinterpret_cast<uint8_t*>(a);
    gCache.scratchSize = bytes;
  }
  return gCache.scratch;
}

int32_t PTile::FreeScratchBuffer() {
  if (gCache.scratchInUse || !gCache.scratchRaw) return 0;
  int32_t n = gCache.scratchSize;
  ToolkitDelete(gCache.scratchRaw);
  gCache.scratchRaw = gCache.scratch = nullptr;
  gCache.scratchSize = 0;
  return n;
}

int32_t PTile::FreeSpareBuffers() {
  const size_t n = size_t(gCache.spareCount) * gCache.spareBytes;
  while (gCache.spareCount > 0) ToolkitDelete(gCache.spares[--gCache.spareCount]);
  gCache.spareBytes = 0;
  return int32_t(n);
}

void PTile::SetScratchInUse(bool inUse) { gCache.scratchInUse = inUse ? 1 : 0; }

bool PTile::IsScratchInUse() { return gCache.scratchInUse != 0; }

bool PTile::IsWrittenWhole() const { return gCache.wholeWrite == this; }

void PTile::FreeCacheTables() {
  ToolkitDelete(gCache.inversion);
  gCache.inversion = nullptr;
  ToolkitDelete(gCache.locked);
  gCache.locked = nullptr;
  gCache.lockedCount = 0;
  gCache.scratchInUse = 0;
  FreeScratchBuffer();
  FreeSpareBuffers();
}

int32_t PTile::CachedTileCount() { return gCache.count; }
PTile* PTile::CacheHead() { return gCache.head; }
PTile* PTile::CacheTail() { return gCache.tail; }
int32_t PTile::LockedCount() { return gCache.lockedCount; }
PTile* PTile::LockedAt(int32_t i) {
  return (gCache.locked && i >= 0 && i < gCache.lockedCount) ? gCache.locked[i] : nullptr;
}
const uint8_t* PTile::InversionTable() { return gCache.inversion; }
