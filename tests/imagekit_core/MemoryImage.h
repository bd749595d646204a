/*
 * Provides a tiled image pyramid that needs no file, plus a repeatable pixel pattern to fill it.
 * Constructing the image builds its levels, each with its own tiles; a tile loads from and writes
 * to a byte vector. Tests steer failures through the tile's flags and read its counters to see
 * what the cache did.
 */
#pragma once
// A hierarchical image whose tiles are "stored" in memory: the fixture for the tile cache,
// level building, read, view, filter and page tests.
#include <cstring>
#include <vector>

#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"

class MemTile : public PTile {
 public:
  bool Load() override {
    ++loads;
    // The attempt is counted before it can fail, so loads includes failed ones.
    if (failLoad) return false;
    // Pixels already in memory are kept, since they may be newer than the stored copy.
    if (!pixels) {
      if (AllocatePixels() != 0) return false;
      if (!stored.empty()) std::memcpy(pixels, stored.data(), stored.size());
    }
    return !incomplete;
  }
  bool Write() override {
    // True means failure here, the opposite of Load.
    if (failWrite) return true;
    ++writes;
    stored.assign(pixels, pixels + size_t(width) * height * 4);
    filePosition = 1 + index;
    return false;
  }

  std::vector<uint8_t> stored;
  int loads = 0;
  int writes = 0;
  bool failLoad = false;
  bool failWrite = false;
  bool incomplete = false;
};

class MemLevel : public PResolutionLevel {
 public:
  using PResolutionLevel::PResolutionLevel;
  void AllocateTiles() override {
    const int32_t n = TileCount();
    tiles = static_cast<PTile**>(ToolkitNew(sizeof(PTile*) * size_t(n)));
    for (int32_t i = 0; i < n; ++i) tiles[i] = new MemTile;
  }
  MemTile* Tile(int32_t i) const { return static_cast<MemTile*>(TileAt(i)); }
};

class MemImage : public PHierarchicalImage {
 public:
  MemImage(int32_t w, int32_t h, float resolution = 11.811024f)
      : PHierarchicalImage(0, w, h, resolution) {
    CreateLevels();
    BuildLevelArray();
  }
  int32_t CreateLevels() override {
    int32_t counter = 0, w = width, h = height;
    PResolutionLevel** link = &firstLevel;
    for (;;) {
      // The level receives the counter's address, and the final count becomes levelCount.
      auto* l = new MemLevel(this, w, h, &counter);
      l->InitTiles();
      *link = l;
      link = &l->next;
      if (l->status == -1) break;
      // Halves are rounded up so odd edges survive: with 128-pixel tiles, 300 x 200 gives 150 x
      // 100, then 75 x 50, which fits one tile and ends the loop.
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    levelCount = counter;
    return 0;
  }
  MemLevel* L(int32_t n) const { return static_cast<MemLevel*>(Level(n)); }
};

// Pixel of a test pattern at (x, y): bytes depend on both coordinates.
inline uint32_t PatternPixel(int32_t x, int32_t y) {
  return uint32_t(uint8_t(x * 7 + y)) | uint32_t(uint8_t(x + y * 3)) << 8 |
         uint32_t(uint8_t(x ^ y)) << 16 | uint32_t(uint8_t(200 + (x & 7))) << 24;
}

inline std::vector<uint8_t> PatternImage(int32_t w, int32_t h) {
  std::vector<uint8_t> v(size_t(w) * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = PatternPixel(x, y);
      std::memcpy(&v[(size_t(y) * w + x) * 4], &p, 4);
    }
  return v;
}

inline uint32_t PixelAt(const uint8_t* v, size_t i) {
  uint32_t p;
  // Copying avoids an unaligned read.
  std::memcpy(&p, v + i * 4, 4);
  return p;
}
