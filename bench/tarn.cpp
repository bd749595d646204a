// TARN files: writing a 4000 x 3000 photo (all levels) and reading it back tile by tile.
// links: imagekit_tarn
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/FicNom.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/tarn/PTarnImage.h"
#include "BenchScratch.h"

namespace {

// Measures PTarnImage in both directions, each with and without alpha. WritePhoto produces the
// file for both benchmarks: it is the timed work in one and the preparation in the other. Each
// benchmark brackets its work with ToolkitInit and ToolkitTerminate, and purges the tiles before
// terminating.
constexpr int32_t kWidth = 4000, kHeight = 3000;

std::string TempName() { return bench_scratch::TempFile("tarn"); }

FicNom Name(const std::string& path) { return FicNom(NFSName(path.c_str()), FileTypePtr()); }

void WritePhoto(const std::string& path, bool alpha) {
  PTarnImage img(Name(path), kWidth, kHeight, 11.811024f);
  if (alpha) img.SetUseAlpha(1);
  if (img.OpenImage() != 0) return;
  std::vector<uint32_t> row(static_cast<size_t>(kWidth));
  for (int32_t y = 0; y < kHeight; ++y) {
    // Multiplying by 0x01010101 repeats a value below 256 in all four bytes: x = 1, y = 1 gives
    // 48, so 0x30303030. Larger values carry between bytes: 300 gives 0x2D2D2D2C.
    for (int32_t x = 0; x < kWidth; ++x) row[size_t(x)] = uint32_t(x * 31 + y * 17) * 0x01010101u;
    // Both corners are inclusive, so passing y twice writes exactly one row.
    img.WriteRectangle(0, y, kWidth - 1, y, reinterpret_cast<uint8_t*>(row.data()), -1, 0);
  }
}

void BM_TarnWrite(benchmark::State& st) {
  ToolkitInit();
  const std::string path = TempName();
  for (auto _ : st) WritePhoto(path, st.range(0) != 0);
  st.SetBytesProcessed(int64_t(st.iterations()) * kWidth * kHeight * 4);
  std::remove(path.c_str());
  PTile::PurgeTiles(nullptr, true);
  ToolkitTerminate();
}
BENCHMARK(BM_TarnWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TarnReadAllTiles(benchmark::State& st) {
  ToolkitInit();
  const std::string path = TempName();
  WritePhoto(path, st.range(0) != 0);
  for (auto _ : st) {
    PTarnImage img(Name(path), nullptr);
    if (img.OpenImage() != 0) {
      st.SkipWithError("open failed");
      // SkipWithError doesn't leave a range-based loop by itself, so the break is needed.
      break;
    }
    for (int32_t n = 0; n < img.levelCount; ++n) {
      PResolutionLevel* l = img.Level(n);
      for (int32_t i = 0; i < l->TileCount(); ++i) {
        PTile* t = l->TileAt(i);
        benchmark::DoNotOptimize(t->Load());
        // Each tile is released right after loading, before the next one is fetched.
        t->TryRelease(true, 0);
      }
    }
  }
  // Counts the full-size level only, 48,000,000 bytes; loading the other levels adds time but no
  // bytes.
  st.SetBytesProcessed(int64_t(st.iterations()) * kWidth * kHeight * 4);
  std::remove(path.c_str());
  PTile::PurgeTiles(nullptr, true);
  ToolkitTerminate();
}
BENCHMARK(BM_TarnReadAllTiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
