// Printing an A4 page at 300 dpi in bands onto a device that discards what it gets: a page of
// smooth colour from a raster job that writes whole rows, swept down the page band by band,
// converted from 16-bit runs to the 24-bit band and stretched onto the device. Reports megapixels
// a second and the band memory against what a whole-page raster would take; the process's peak
// resident size is read before and after the first page.
// links: print
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <vector>

#include "print/PrintItemList.h"

namespace {

// The page: colour ramps over page millimetres, one row of 16-bit runs at a time.
class RampJob : public PageRasterJob {
 public:
  explicit RampJob(PageRasterSink& sink) : mSink(sink) {}
  bool Begin(double x, double y, double step) override {
    mArea = mSink.Bounds(nullptr);
    mX = x;
    mY = y;
    mStep = step / 4;
    return false;
  }
  bool Step() override {
    const int32_t w = mArea.right - mArea.left;
    mRun.resize(size_t(w) * 4);
    for (int32_t y = mArea.top; y < mArea.bottom; ++y) {
      const int16_t g = int16_t(int32_t((mY + (y - mArea.top) * mStep) * 13.0) & 4095);
      for (int32_t i = 0; i < w; ++i) {
        int16_t* p = &mRun[size_t(i) * 4];
        p[0] = 0;
        p[1] = int16_t(int32_t((mX + i * mStep) * 19.0) & 4095);
        p[2] = g;
        p[3] = 2048;
      }
      mSink.WriteRun(reinterpret_cast<const uint8_t*>(mRun.data()), mArea.left, y, w);
    }
    return true;
  }
  void Finish(bool aborted) override {
    if (!aborted) Step();
  }

 private:
  PageRasterSink& mSink;
  IntRect mArea;
  double mX = 0, mY = 0, mStep = 1;
  std::vector<int16_t> mRun;
};

class RampPage : public PageRasterSource {
 public:
  std::unique_ptr<PageRasterJob> MakeRasterJob(PageRasterSink& sink) override {
    return std::make_unique<RampJob>(sink);
  }
};

// A device that takes every band and keeps nothing.
class DiscardingDevice : public PrintSurface {
 public:
  uint32_t RasterCaps() override { return RC_BITBLT | RC_STRETCHDIB; }
  bool StretchBits(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t sw, int32_t sh, const uint8_t* bits,
                   int32_t width, int32_t height) override {
    pixels += int64_t(sw) * sh;
    checksum += bits[0];
    largestBand = std::max<int64_t>(largestBand, int64_t(width) * height);
    return true;
  }
  uint16_t LastError() override { return 0; }
  int64_t pixels = 0, largestBand = 0;
  uint32_t checksum = 0;
};

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_PrintA4At300DpiInBands(benchmark::State& state) {
  RampPage page;
  TPrintItemList list;
  list.AppendNew(RealRect(0, 0, 210, 297));
  DiscardingDevice device;
  PrinterDeviceContext record;
  record.device = &device;
  PrinterPort port;
  port.Attach(&record);
  const RealTransform pageToDevice = RealTransform::Affine(300 / 25.4, 0, 0, 300 / 25.4, 0, 0);
  const long rssBefore = PeakRssKb();
  bool first = true;
  long rssGrowth = 0;
  for (auto _ : state) {
    const int16_t err = list.RenderBands(pageToDevice, port, nullptr, page, 300);
    if (err != 0) state.SkipWithError("render failed");
    if (first) {
      rssGrowth = PeakRssKb() - rssBefore;
      first = false;
    }
  }
  benchmark::DoNotOptimize(device.checksum);
  // A4 at 300 dpi: 2480 x 3508 pixels.
  const double pagePixels = 2480.0 * 3508.0;
  state.counters["Mpx/s"] = benchmark::Counter(pagePixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  const int32_t W = 2480, R = TPrintItemList::BandRows(W, 3508);
  state.counters["band_rows"] = R;
  state.counters["band_KB"] = double(W) * R * 4 / 1024;
  state.counters["page_raster_KB"] = pagePixels * 3 / 1024;
  state.counters["peak_rss_growth_KB"] = double(rssGrowth);
  state.counters["largest_band_px"] = double(device.largestBand);
}
BENCHMARK(BM_PrintA4At300DpiInBands)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
