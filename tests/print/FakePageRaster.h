#pragma once
// A page for printing tests: its colour depends on where a pixel lies, rendered by a raster job
// that counts its pieces and can be held unfinished after Begin.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/render/PageRaster.h"
#include "graphics/render/PrinterPort.h"
#include "print/ProjectPageRaster.h"

namespace print_test {

// A page whose colour depends on where a pixel lies: red left of x = 50 mm, green above y = 30 mm,
// blue everywhere at half strength.
inline uint32_t PageColour(double x, double y) {
  const uint32_t r = x < 50 ? 255 : 0, g = y < 30 ? 255 : 0;
  return (r << 16) | (g << 8) | 128;
}

struct Counters {
  int jobs = 0;
  int pieces = 0;
  std::vector<IntRect> areas;
  bool finishAtOnce = true;
  std::function<void()> duringRaster;  // runs after Begin when the job is not finished at once
};

class FakeJob : public PageRasterJob {
 public:
  FakeJob(PageRasterSink& sink, Counters& c) : mSink(sink), mC(c) {}
  bool Begin(double x, double y, double step) override {
    mArea = mSink.Bounds(nullptr);
    mX = x;
    mY = y;
    mStep = step;
    mC.areas.push_back(mArea);
    if (mC.finishAtOnce) Render();
    else if (mC.duringRaster) mC.duringRaster();
    return mC.finishAtOnce;
  }
  bool Step() override {
    Render();
    return true;
  }
  void Finish(bool aborted) override {
    if (!aborted && !mRendered) Render();
  }

 private:
  void Render() {
    mRendered = true;
    ++mC.pieces;
    std::vector<uint8_t> run(size_t(mArea.right - mArea.left) * 8);
    for (int32_t y = mArea.top; y < mArea.bottom; ++y) {
      for (int32_t x = mArea.left; x < mArea.right; ++x) {
        const uint32_t c = PageColour(mX + (x - mArea.left + 0.5) * mStep / 4, mY + (y - mArea.top + 0.5) * mStep / 4);
        const int16_t v[4] = {0, ChannelTo12Bits(uint8_t(c >> 16)), ChannelTo12Bits(uint8_t(c >> 8)),
                              ChannelTo12Bits(uint8_t(c))};
        std::memcpy(&run[size_t(x - mArea.left) * 8], v, 8);
      }
      mSink.WriteRun(run.data(), mArea.left, y, mArea.right - mArea.left);
    }
  }
  PageRasterSink& mSink;
  Counters& mC;
  IntRect mArea;
  double mX = 0, mY = 0, mStep = 1;
  bool mRendered = false;
};

// A device page that keeps what the bands paint (nearest pixel of the stretched source).
class DevicePage : public PrintSurface {
 public:
  DevicePage(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0xFFFFFFFF) {}
  uint32_t RasterCaps() override { return RC_BITBLT | RC_STRETCHDIB; }
  bool StretchBits(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                   const uint8_t* bits, int32_t bw, int32_t bh) override {
    ++draws;
    dests.push_back(IntRect(dx, dy, dx + dw, dy + dh));
    sources.push_back(IntRect(sx, sy, sx + sw, sy + sh));
    bitmapHeights.push_back(bh);
    if (failAt && draws == failAt) {
      error = 1234;
      return false;
    }
    const int32_t rowBytes = (3 * bw + 3) & ~3;
    for (int32_t y = dy; y < dy + dh; ++y)
      for (int32_t x = dx; x < dx + dw; ++x) {
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const int32_t u = sx + (x - dx) * sw / dw, v = sy + (y - dy) * sh / dh;
        if (u < 0 || v < 0 || u >= bw || v >= bh) {
          outside = true;
          continue;
        }
        const uint8_t* p = bits + size_t(bh - 1 - v) * size_t(rowBytes) + 3 * size_t(u);
        pixels[size_t(y) * size_t(width) + size_t(x)] = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      }
    return true;
  }
  uint16_t LastError() override { return error; }
  uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

  int32_t width, height;
  std::vector<uint32_t> pixels;
  int draws = 0, failAt = 0;
  uint16_t error = 0;
  bool outside = false;
  std::vector<IntRect> dests, sources;
  std::vector<int32_t> bitmapHeights;
};

class FakePage : public PageRasterSource {
 public:
  std::unique_ptr<PageRasterJob> MakeRasterJob(PageRasterSink& sink) override {
    ++c.jobs;
    return std::make_unique<FakeJob>(sink, c);
  }
  Counters c;
};


}  // namespace print_test
