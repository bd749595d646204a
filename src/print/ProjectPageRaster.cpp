/*
 * Renders a project page into 32-bit pixels and hands it to a raster sink as rows of 12-bit
 * channel values. A job takes its area from the sink in Begin, does the whole page in a single
 * Step, and keeps any failure for Error. Rows reach the sink only after the render has succeeded,
 * so a failed job writes none.
 */
#include "print/ProjectPageRaster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/render/DitherTables.h"

int16_t ChannelTo12Bits(uint8_t v) {
  // Of the 12-bit values the table maps to v, the one nearest to v x 4095 / 255.
  static const std::vector<int16_t> inverse = [] {
    std::vector<int16_t> best(256, -1);
    const uint8_t* t = ClampTo8();
    for (int32_t i = 0; i < 4096; ++i) {
      const uint8_t c = t[int16_t(i)];
      const int32_t want = c * 4095 / 255;
      // The strict comparison keeps the lower value on a tie. For c = 128 the target is 128 * 4095
      // / 255 = 2055.
      if (best[c] < 0 || std::abs(i - want) < std::abs(best[c] - want)) best[c] = int16_t(i);
    }
    // Bytes the table never yields still hold -1 and get the plain scaled value.
    for (int32_t c = 0; c < 256; ++c)
      if (best[size_t(c)] < 0) best[size_t(c)] = int16_t(c * 4095 / 255);
    return best;
  }();
  return inverse[v];
}

namespace {

class ProjectRasterJob : public PageRasterJob {
 public:
  ProjectRasterJob(ProjectPageSource* page, PageRasterSink& sink) : mPage(page), mSink(sink) {}

  bool Begin(double originX, double originY, double step) override {
    bool finished = false;
    mArea = mSink.Bounds(&finished);
    mX = originX;
    mY = originY;
    mStep = step;
    // Written as !(step > 0) so that a NaN step also ends the job before the division in Step.
    mDone = finished || !mPage || mArea.right <= mArea.left || mArea.bottom <= mArea.top || !(step > 0);
    return mDone;
  }

  bool Step() override {
    if (mDone) return true;
    // Set before the work, so a failed job is not tried again by a later Step or Finish.
    mDone = true;
    const int32_t w = mArea.right - mArea.left, h = mArea.bottom - mArea.top;
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> run;
    try {
      pixels.assign(size_t(w) * size_t(h), 0x00FFFFFF);
      run.resize(size_t(w) * kRasterPixelBytes);
    } catch (const std::bad_alloc&) {
      mError = kRasterOutOfMemory;
      return true;
    }
    PixelBuffer buffer;
    buffer.pixels = pixels.data();
    buffer.width = w;
    buffer.height = h;
    buffer.stride = w;
    // The page is rendered at 4 pixels per step. A page the renderer could not draw (it runs out
    // of memory) is an error of the job, never a white band.
    if (!mPage->RenderPage(buffer, mX, mY, 4 / mStep)) {
      mError = kRasterOutOfMemory;
      return true;
    }
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t* row = pixels.data() + size_t(y) * size_t(w);
      for (int32_t x = 0; x < w; ++x) {
        // Four 16-bit words: a zero, then red, green and blue from bits 16, 8 and 0.
        const int16_t v[4] = {0, ChannelTo12Bits(uint8_t(row[x] >> 16)), ChannelTo12Bits(uint8_t(row[x] >> 8)),
                              ChannelTo12Bits(uint8_t(row[x]))};
        std::memcpy(&run[size_t(x) * kRasterPixelBytes], v, sizeof v);
      }
      mSink.WriteRun(run.data(), mArea.left, mArea.top + y, w);
    }
    mSink.BeginRow(mArea);
    return true;
  }

  void Finish(bool aborted) override {
    // Does the page now if no Step has run yet; otherwise Step returns at once.
    if (!aborted) Step();
    mDone = true;
  }

  int16_t Error() const override { return mError; }

 private:
  ProjectPageSource* mPage;
  PageRasterSink& mSink;
  IntRect mArea;
  double mX = 0, mY = 0, mStep = 1;
  // True until Begin clears it, so Step without Begin touches neither page nor sink.
  bool mDone = true;
  int16_t mError = 0;
};

}  // namespace

std::unique_ptr<PageRasterJob> ProjectPageRaster::MakeRasterJob(PageRasterSink& sink) {
  // Gives a null pointer when memory runs out. The job owns neither page nor sink, so both must
  // outlive it.
  return std::unique_ptr<PageRasterJob>(new (std::nothrow) ProjectRasterJob(mPage, sink));
}
