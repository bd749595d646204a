// links: imagekit_view
// pkg-config: GraphicsMagick++
// Sharpening a 24-megapixel photo (6000 x 4000, 4-byte pixels, three channels) with the view
// filter's kernels of radius 2, 4 and 6 at gain 1, against GraphicsMagick's unsharp mask of the
// same radius (sigma radius / 2, amount 1, threshold 0) on the same pixels, in the same run. Ours
// runs on one thread; GraphicsMagick on the threads OMP_NUM_THREADS gives it (all by default). Cases: Ours (the active kernel forms), Portable (the portable
// forms), PerChannel (the earlier path: a table line filter per channel, rows then columns),
// Magick. Goal: Magick's time over ours at least 1.0 (printed at the end as magick_over_ours).
#include <benchmark/benchmark.h>
#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Noise.h"
#include "imagekit/view/FilterKernels.h"
#include "imagekit/view/Filtering.h"

namespace {

constexpr int32_t kW = 6000, kH = 4000;

// A photo-like picture: smooth gradients with a little noise.
const std::vector<uint8_t>& Photo() {
  static const std::vector<uint8_t> px = [] {
    std::vector<uint8_t> v = Noise(size_t(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        uint8_t* p = &v[(size_t(y) * kW + x) * 4];
        for (int c = 1; c < 4; ++c) p[c] = uint8_t((x * c / 25 + y / 17 + (p[c] & 15)) & 255);
      }
    return v;
  }();
  return px;
}

// The table kernel whose radius (taps - 1) is r.
FilterKernel KernelOfRadius(int32_t r) {
  FilterKernel k[kFilterKernelCount];
  int32_t n = 0;
  GetFilterKernels(k, n);
  for (int32_t i = 0; i < n; ++i)
    if (k[i].taps - 1 == r) return k[i];
  return k[0];
}

std::map<std::string, std::vector<double>> gSeconds;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void Record(benchmark::State& st, const std::string& name, double s) {
  gSeconds[name + "/" + std::to_string(st.range(0))].push_back(s);
}

template <class F>
void Timed(benchmark::State& st, const std::string& name, F&& f) {
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<uint8_t> px = Photo();
    st.ResumeTiming();
    const auto t0 = Now();
    f(px);
    Record(st, name, Now() - t0);
    benchmark::DoNotOptimize(px.data());
  }
}

void BM_Sharpen24MP_Ours(benchmark::State& st) {
  const FilterKernel k = KernelOfRadius(int32_t(st.range(0)));
  st.SetLabel(FilterKernelsActive().name);
  Timed(st, "Ours", [&](std::vector<uint8_t>& px) { FilterPixels(px.data(), kW, kH, k, 1.0, 0); });
}

void BM_Sharpen24MP_Portable(benchmark::State& st) {
  const FilterKernel k = KernelOfRadius(int32_t(st.range(0)));
  Timed(st, "Portable",
        [&](std::vector<uint8_t>& px) { FilterPixels(px.data(), kW, kH, k, 1.0, 0, &FilterKernelsPortable()); });
}

void BM_Sharpen24MP_PerChannel(benchmark::State& st) {
  const FilterKernel k = KernelOfRadius(int32_t(st.range(0)));
  Timed(st, "PerChannel", [&](std::vector<uint8_t>& px) {
    std::vector<uint8_t> blurred(px.size());
    for (int ch = 1; ch <= 3; ++ch) {
      FilterChannel(px.data() + ch, kW, kH, k.c, k.taps, blurred.data() + ch);
      for (size_t i = 0; i < size_t(kW) * kH; ++i) {
        const int32_t X = px[i * 4 + ch], B = blurred[i * 4 + ch];
        const int32_t Y = X + int32_t(1.0 * double(X - B) + 0.5);
        px[i * 4 + ch] = uint8_t(Y <= 0 ? 0 : Y >= 255 ? 255 : Y);
      }
    }
  });
}

void BM_Sharpen24MP_Magick(benchmark::State& st) {
  const double r = double(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
    const std::vector<uint8_t>& px = Photo();
    for (size_t i = 0; i < size_t(kW) * kH; ++i)
      for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = px[i * 4 + 1 + c];
    Magick::Image img(unsigned(kW), unsigned(kH), "RGB", Magick::CharPixel, rgb.data());
    st.ResumeTiming();
    const auto t0 = Now();
    img.unsharpmask(r, r / 2, 1.0, 0.0);
    Record(st, "Magick", Now() - t0);
    benchmark::DoNotOptimize(img.columns());
  }
}

BENCHMARK(BM_Sharpen24MP_Ours)->Arg(2)->Arg(4)->Arg(6)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen24MP_Portable)->Arg(2)->Arg(4)->Arg(6)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen24MP_PerChannel)->Arg(2)->Arg(4)->Arg(6)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen24MP_Magick)->Arg(2)->Arg(4)->Arg(6)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Magick::InitializeMagick(nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Medians of each case's runs; the ratios of Magick's over each of ours.
  for (int r : {2, 4, 6}) {
    const double m = Median(gSeconds["Magick/" + std::to_string(r)]);
    for (const char* side : {"Ours", "Portable", "PerChannel"}) {
      const double o = Median(gSeconds[std::string(side) + "/" + std::to_string(r)]);
      if (m > 0 && o > 0)
        std::printf("radius %d: %-10s %8.1f ms, Magick %8.1f ms, magick_over_%s %.2f\n", r, side, o * 1e3, m * 1e3,
                    side, m / o);
    }
  }
  return 0;
}
