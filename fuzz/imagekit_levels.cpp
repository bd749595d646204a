// coverage floor: 636
// Hostile positions, rectangles and scales against a small tiled image: reads and writes at
// any level must stay inside their buffers.
// links: imagekit_core
#include <cstdint>
#include <cstring>
#include <vector>

#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"

namespace {

class FuzzTile : public PTile {
 public:
  bool Load() override {
    // Pixels already present are kept, so earlier writes survive a repeated load; a fresh buffer
    // is not filled from anywhere.
    if (!pixels && AllocatePixels() != 0) return false;
    return true;
  }
  bool Write() override {
    // No pixels are stored; the tile only notes a nonzero position, 1 for index 0.
    filePosition = 1 + index;
    return false;
  }
};

class FuzzLevel : public PResolutionLevel {
 public:
  using PResolutionLevel::PResolutionLevel;
  void AllocateTiles() override {
    const int32_t n = TileCount();
    tiles = static_cast<PTile**>(ToolkitNew(sizeof(PTile*) * size_t(n)));
    // A failed allocation leaves tiles null; otherwise every slot is filled below, since the raw
    // array starts out uninitialised.
    if (!tiles) return;
    for (int32_t i = 0; i < n; ++i) tiles[i] = new FuzzTile;
  }
};

class FuzzImage : public PHierarchicalImage {
 public:
  FuzzImage(int32_t w, int32_t h) : PHierarchicalImage(0, w, h, 11.811024f) {
    // Called from this constructor because a virtual call made in the base constructor would not
    // reach the override below.
    CreateLevels();
    BuildLevelArray();
  }
  int32_t CreateLevels() override {
    int32_t counter = 0, w = width, h = height;
    PResolutionLevel** link = &firstLevel;
    // Halving rounds up, so a width of 90 runs 45, 23, 12, 6, 3, 2, 1 and then stays at 1. Size
    // alone would never end the loop: a nonzero level status does, or the cap of 32. The level
    // with that status is still linked in.
    for (int guard = 0; guard < 32; ++guard) {
      auto* l = new FuzzLevel(this, w, h, &counter);
      l->InitTiles();
      *link = l;
      link = &l->next;
      if (l->status != 0) break;
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    levelCount = counter;
    return 0;
  }
};

struct Reader {
  const uint8_t* p;
  size_t n;
  int32_t I32() {
    int32_t v = 0;
    if (n >= 4) {
      std::memcpy(&v, p, 4);
      p += 4;
      n -= 4;
    } else {
      // A tail shorter than four bytes is dropped and read as 0, which also lets the main loop
      // finish.
      n = 0;
    }
    return v;
  }
  uint8_t U8() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // The remainder keeps its sign: Small(200) - 50 spans -249 to 149, and Small(6) - 1 spans -6 to
  // 4.
  int32_t Small(int32_t range) { return int32_t(I32() % range); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size};
  ToolkitInit();
  gToolkitContext->SetTileMemory(1024);  // 16-pixel tiles
  gToolkitContext->SetFillOutside(r.U8() & 1);
  {
    // The image lives in this inner block so that it is destroyed before ToolkitTerminate runs.
    FuzzImage img(1 + (r.U8() % 90), 1 + (r.U8() % 90));
    img.SetDecimationFilter(r.U8() % 4);
    // Room for 64 by 64 pixels of four bytes, the largest rectangle cases 0 and 1 ask for.
    std::vector<uint8_t> buf(64 * 64 * 4, 0x5A);
    while (r.n > 0) {
      const uint8_t op = r.U8();
      // The top bit sets interpolation and the whole byte picks the case: 0x85 is 133, so
      // interpolation is on and 133 % 9 gives case 7.
      ToolkitInterpolate = (op >> 7) & 1;
      switch (op % 9) {
        case 0: {
          int32_t x0 = r.Small(200) - 50, y0 = r.Small(200) - 50;
          int32_t w = 1 + r.U8() % 64, h = 1 + r.U8() % 64;
          img.WriteRectangle(x0, y0, x0 + w - 1, y0 + h - 1, buf.data(), int8_t(r.U8()) % 5, r.Small(6) - 1);
          break;
        }
        case 1: {
          int32_t x0 = r.Small(200) - 50, y0 = r.Small(200) - 50;
          int32_t w = 1 + r.U8() % 64, h = 1 + r.U8() % 64;
          img.ReadRectangle(x0, y0, x0 + w - 1, y0 + h - 1, buf.data(), r.Small(6) - 1);
          break;
        }
        case 2: {
          int32_t c[8];
          for (int32_t& v : c) v = r.I32();
          img.ReadSamples(c, buf.data(), r.Small(6) - 1);
          break;
        }
        case 3: {
          int32_t c[8];
          for (int32_t& v : c) v = r.I32();
          img.ReadSamplesWrapped(c, buf.data(), r.Small(6) - 1);
          img.VisitSampleTiles(c, [](int32_t, int32_t) {}, r.Small(6) - 1);
          break;
        }
        case 4: {
          img.ReadPixel(r.I32(), r.I32(), buf.data(), r.Small(8) - 1);
          break;
        }
        case 5: {
          for (int i = 0; i < 16; ++i) {
            img.offsetX[i] = r.I32();
            img.offsetY[i] = r.I32();
          }
          // Ranges from -39 to 39, so negative shifts and shifts beyond 31 are tried too.
          img.offsetShift = r.Small(40);
          img.ReadSamplesAtOffsets(r.I32(), r.I32(), buf.data(), 0);
          break;
        }
        case 6: {
          int32_t x0 = r.Small(300) - 100, y0 = r.Small(300) - 100, x1 = r.Small(300) - 100,
                  y1 = r.Small(300) - 100;
          float scale;
          int32_t bits = r.I32();
          // Copying raw bits lets the scale be NaN, infinite, zero or negative.
          std::memcpy(&scale, &bits, 4);
          int32_t w = 1 + r.U8() % 64, h = 1 + r.U8() % 64;
          img.ReadScaledRectangle(x0, y0, x1, y1, buf.data(), 64, w, h, r.U8(), scale);
          int32_t sx = r.I32(), sy = r.I32();
          img.SnapToSampleGrid(sx, sy, scale);
          break;
        }
        case 7: {
          img.SetCropRect(r.Small(200) - 50, r.Small(200) - 50, r.Small(200) - 50, r.Small(200) - 50);
          img.ReadScaledImage(buf.data(), int16_t(1 + r.U8() % 64), int16_t(1 + r.U8() % 64),
                              int16_t(1 + r.U8() % 64), nullptr, r.U8(), nullptr);
          break;
        }
        case 8: {
          if (r.U8() & 1) img.RegenerateLevels();
          int32_t req = r.I32();
          PTile::PurgeTiles(r.U8() & 1 ? &req : nullptr, r.U8() & 1);
          break;
        }
      }
    }
  }
  // This global outlives the call, so it is reset to keep one input from affecting the next.
  ToolkitInterpolate = 0;
  ToolkitTerminate();
  return 0;
}
