// Image views: the line filter, sharpening one tile with its margins, and pages rendering a
// 1024 x 768 view of a memory-held image at 100 % and at fit-to-window zoom.
// links: imagekit_view
#include <benchmark/benchmark.h>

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

// Page of 1024 x 768 over a 2048 x 1536 image: range 0 at 100 %, 1 fitted to the page.
void BM_PageRender(benchmark::State& st) {
  ToolkitInit();
  gToolkitContext->SetTileMemory(16384);
  {
    auto img = Filled(2048, 1536);
    PageDescription d;
    d.image = img.get();
    d.width = 1024;
    d.height = 768;
    d.scale = st.range(0) ? 1024.0f / (2048 / img->resolution) : img->resolution;
    d.xOrigin = st.range(0) ? 0 : 40.0f;
    PageTarn page(d);
    std::vector<uint8_t> out(1024 * 768 * 4);
    for (auto _ : st) benchmark::DoNotOptimize(page.ReadPage(out.data()));
    st.SetItemsProcessed(int64_t(st.iterations()) * 1024 * 768);
  }
  ToolkitTerminate();
}
BENCHMARK(BM_PageRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
