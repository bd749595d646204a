#pragma once
// A page for printing tests: its colour depends on where a pixel lies, rendered by a raster job
// that counts its pieces and can be held unfinished after Begin.
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/render/PageRaster.h"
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

class FakePage : public PageRasterSource {
 public:
  std::unique_ptr<PageRasterJob> MakeRasterJob(PageRasterSink& sink) override {
    ++c.jobs;
    return std::make_unique<FakeJob>(sink, c);
  }
  Counters c;
};


}  // namespace print_test
