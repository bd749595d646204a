// Toolkit core kernels: 2:1 reductions, pixel conversions, 16-sample reads and level building.
// links: imagekit_core
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/PixelTypes.h"
#include "imagekit/core/ToolkitContext.h"

#include "Noise.h"

namespace {

void BM_ReduceBox(benchmark::State& st) {
  auto src = Noise(256 * 256);
  // The half-size result takes four bytes a pixel, with rows of 128 pixels.
  std::vector<uint8_t> dst(128 * 128 * 4);
  for (auto _ : st) {
    ReduceBox2x2(src.data(), 256, 256, dst.data(), 128);
    benchmark::DoNotOptimize(dst.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_ReduceBox);

void BM_Reduce4x4(benchmark::State& st) {
  auto src = Noise(256 * 256);
  std::vector<uint8_t> dst(128 * 128 * 4);
  for (auto _ : st) {
    Reduce4x4(src.data(), 256, 256, dst.data(), 128);
    benchmark::DoNotOptimize(dst.data());
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Reduce4x4);

void BM_ConvertRgbToYcc(benchmark::State& st) {
  auto src = Noise(64 * 64);
  for (auto _ : st) {
    // The conversion overwrites its buffer, so each pass needs a fresh copy; without it, later
    // passes would convert already converted pixels. The copy is part of the measured time.
    auto work = src;
    ConvertPixels(work.data(), 64 * 64, 0, 3);
    benchmark::DoNotOptimize(work.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * 64 * 64);
}
BENCHMARK(BM_ConvertRgbToYcc);

class BenchTile : public PTile {
 public:
  // Pixels already held are kept; otherwise success depends on the allocation returning 0. Nothing
  // is read from storage.
  bool Load() override { return pixels || AllocatePixels() == 0; }
  bool Write() override {
    // Adding 1 gives even tile 0 a nonzero position, though no pixels are stored anywhere.
    filePosition = 1 + index;
    return false;
  }
};

class BenchLevel : public PResolutionLevel {
 public:
  using PResolutionLevel::PResolutionLevel;
  void AllocateTiles() override {
    tiles = static_cast<PTile**>(ToolkitNew(sizeof(PTile*) * size_t(TileCount())));
    for (int32_t i = 0; i < TileCount(); ++i) tiles[i] = new BenchTile;
  }
};

class BenchImage : public PHierarchicalImage {
 public:
  BenchImage(int32_t w, int32_t h) : PHierarchicalImage(0, w, h, 11.811024f) {
    CreateLevels();
    BuildLevelArray();
  }
  // Builds the linked list from full size downwards. Halving rounds up (5, 3, 2, 1) and 1 stays 1,
  // so a size never reaches zero and only a level's nonzero status ends the loop.
  int32_t CreateLevels() override {
    int32_t counter = 0, w = width, h = height;
    PResolutionLevel** link = &firstLevel;
    for (;;) {
      auto* l = new BenchLevel(this, w, h, &counter);
      l->InitTiles();
      *link = l;
      link = &l->next;
      // Tested after linking, so the level that ends the loop stays in the list.
      if (l->status != 0) break;
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    levelCount = counter;
    return 0;
  }
};

// Writing a 1024 x 1024 image builds every lower level as tiles complete.
void BM_WriteAndBuildLevels(benchmark::State& st) {
  ToolkitInit();
  auto src = Noise(1024 * 1024);
  for (auto _ : st) {
    // Made anew in each pass, so the time includes creating and destroying the levels.
    BenchImage img(1024, 1024);
    img.WriteRectangle(0, 0, 1023, 1023, src.data(), -1, 0);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(src.size()));
  ToolkitTerminate();
}
BENCHMARK(BM_WriteAndBuildLevels)->Unit(benchmark::kMillisecond);

void BM_ReadSamples(benchmark::State& st) {
  ToolkitInit();
  ToolkitInterpolate = uint8_t(st.range(0));
  auto src = Noise(512 * 512);
  BenchImage img(512, 512);
  img.WriteRectangle(0, 0, 511, 511, src.data(), -1, 0);
  uint8_t px[64];
  int32_t x = 0;
  for (auto _ : st) {
    // The low 8 bits of x pick the column and the next 8 the row: x = 260 gives column 4, row 1.
    // Corners reach at most 259, inside the 512 x 512 image.
    const int32_t X = (x & 255) << 12, Y = ((x >> 8) & 255) << 12;
    // Corner pairs in the order top left, top right, bottom left, bottom right.
    const int32_t c[8] = {X, Y, X + (4 << 12), Y, X, Y + (4 << 12), X + (4 << 12), Y + (4 << 12)};
    benchmark::DoNotOptimize(img.ReadSamples(c, px, 0));
    x += 5;
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * 16);
  // The setting is global, so it is put back to 0 for whatever runs next.
  ToolkitInterpolate = 0;
  ToolkitTerminate();
}
BENCHMARK(BM_ReadSamples)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
