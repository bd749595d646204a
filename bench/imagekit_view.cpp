// Image views: the line filter, sharpening one tile with its margins, and pages rendering a
// 1024 x 768 view of a memory-held image at 100 % and at fit-to-window zoom. Beside each page, in
// the same iteration and taking turns to go first, libvips makes the same view of the same pixels
// held in memory, on one thread, as its users ask for one (a crop at 100 %, vips_resize fitted,
// written to memory): vips_ms and vips_over_ours (the median of the iterations' ratios; > 1: ours
// faster). At 100 % both read an image made once. Fitted, both start cold in every iteration from
// the same pixels in memory: ours makes its image of them (tiles and every reduced level) and
// renders the page, libvips wraps them and resizes. At least 7 iterations a case.
// links: imagekit_view
// pkg-config: vips
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/view/Filtering.h"
#include "imagekit/view/PImageView.h"
#include "imagekit/view/PageTarn.h"

#include "../tests/imagekit_core/MemoryImage.h"
#include "Median.h"
#include "Noise.h"

namespace {

std::unique_ptr<MemImage> Filled(int32_t w, int32_t h) {
  auto img = std::make_unique<MemImage>(w, h);
  auto src = Noise(size_t(w) * h);
  img->WriteRectangle(0, 0, w - 1, h - 1, src.data(), -1, 0);
  return img;
}

void BM_FilterLine(benchmark::State& st) {
  FilterKernel k[kFilterKernelCount];
  int32_t n;
  GetFilterKernels(k, n);
  const FilterKernel& kernel = k[st.range(0)];
  FilterTables t;
  BuildFilterTables(kernel.c, kernel.taps, t);
  auto line = Noise(72);
  std::vector<uint8_t> out(line.size());
  for (auto _ : st) {
    FilterLine(line.data(), 72, 4, t, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * 72);
}
BENCHMARK(BM_FilterLine)->Arg(3)->Arg(16);

void BM_SharpenTile(benchmark::State& st) {
  ToolkitInit();
  gToolkitContext->SetTileMemory(16384);  // 64-pixel tiles
  {
    auto img = Filled(192, 192);
    PImageView view(img.get());
    view.SetFilteringValue(float(st.range(0)));
    PTile* centre = img->Level(0)->TileAt(4);
    for (int i = 0; i < 9; ++i) img->Level(0)->TileAt(i)->Load();
    std::vector<uint8_t> keep(centre->pixels, centre->pixels + 64 * 64 * 4);
    for (auto _ : st) {
      std::memcpy(centre->pixels, keep.data(), keep.size());
      benchmark::DoNotOptimize(FilterTile(*centre, 0, nullptr));
    }
  }
  ToolkitTerminate();
}
BENCHMARK(BM_SharpenTile)->Arg(10)->Arg(-10);

// libvips' view of the same pixels (four bands in memory): a 1024 x 768 crop at 100 %, the image
// resized to half fitted; the view written to memory. Whether it was made.
bool VipsPage(const std::vector<uint8_t>& px, int32_t w, int32_t h, bool fitted, int32_t left) {
  VipsImage* in = vips_image_new_from_memory(px.data(), px.size(), w, h, 4, VIPS_FORMAT_UCHAR);
  if (!in) return false;
  VipsImage* out = nullptr;
  const int r = fitted ? vips_resize(in, &out, 1024.0 / double(w), nullptr)
                       : vips_crop(in, &out, left, 0, 1024, 768, nullptr);
  bool ok = r == 0;
  if (ok) {
    size_t n = 0;
    void* mem = vips_image_write_to_memory(out, &n);
    ok = mem != nullptr;
    g_free(mem);
  }
  if (out) g_object_unref(out);
  g_object_unref(in);
  return ok;
}

// Page of 1024 x 768 over a 2048 x 1536 image: range 0 at 100 %, 1 fitted to the page.
void BM_PageRender(benchmark::State& st) {
  using Clock = std::chrono::steady_clock;
  static const bool started = vips_init("bench_imagekit_view") == 0;
  vips_cache_set_max(0);
  vips_concurrency_set(1);
  ToolkitInit();
  gToolkitContext->SetTileMemory(16384);
  {
    constexpr int32_t kW = 2048, kH = 1536;
    const std::vector<uint8_t> px = Noise(size_t(kW) * kH);
    const bool fitted = st.range(0) != 0;
    // The image and its page; fitted, made again in every iteration inside ours' time.
    std::unique_ptr<MemImage> img;
    std::unique_ptr<PageTarn> page;
    const auto make = [&] {
      page.reset();
      img.reset();
      img = std::make_unique<MemImage>(kW, kH);
      img->WriteRectangle(0, 0, kW - 1, kH - 1, px.data(), -1, 0);
      PageDescription d;
      d.image = img.get();
      d.width = 1024;
      d.height = 768;
      d.scale = fitted ? 1024.0f / (kW / img->resolution) : img->resolution;
      d.xOrigin = fitted ? 0 : 40.0f;
      page = std::make_unique<PageTarn>(d);
    };
    if (!fitted) make();
    std::vector<uint8_t> out(1024 * 768 * 4);
    std::vector<double> ours, vips, ratios;
    const auto seconds = [](Clock::time_point from) {
      return std::chrono::duration<double>(Clock::now() - from).count();
    };
    for (auto _ : st) {
      const bool vipsFirst = ratios.size() % 2 == 1;
      double o = 0, v = 0;
      for (int side = 0; side < 2; ++side) {
        if ((side == 0) == vipsFirst) {
          const auto t0 = Clock::now();
          if (!started || !VipsPage(px, kW, kH, fitted, 40)) {
            st.SkipWithError("libvips view failed");
            return;
          }
          v = seconds(t0);
        } else {
          if (fitted) {  // the last iteration's image goes outside the time
            page.reset();
            img.reset();
          }
          const auto t0 = Clock::now();
          if (fitted) make();
          benchmark::DoNotOptimize(page->ReadPage(out.data()));
          o = seconds(t0);
        }
      }
      ours.push_back(o), vips.push_back(v), ratios.push_back(v / o);
      st.SetIterationTime(o);
    }
    page.reset();
    img.reset();
    st.SetItemsProcessed(int64_t(st.iterations()) * 1024 * 768);
    st.counters["ours_ms"] = 1000 * Median(ours);
    st.counters["vips_ms"] = 1000 * Median(vips);
    st.counters["vips_over_ours"] = Median(ratios);
  }
  ToolkitTerminate();
}
BENCHMARK(BM_PageRender)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(101);
BENCHMARK(BM_PageRender)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);


}  // namespace

BENCHMARK_MAIN();
