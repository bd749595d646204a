// Rendering a 1024 x 768 area of a page: a full-page image content (a FlashPix photo of the page's
// size) under a soft multi-resolution mask and a shape-style content over it, single thread,
// through the render grid, its resolve pass and the conversion of the output cells to 32-bit
// pixels. Compared with a plain copy of the same output size in the same run; the phase
// benchmarks show where the time goes. BM_RenderPhoto draws the photo alone (every cell uniform)
// at its own size and at half its size, the output covering the photo.
// links: engine tools_photo imagekit_flashpix
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/engine/MemoryGridTable.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/render/ImageCalque.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/RenderGrid.h"
#include "engine/render/ShapeStyleCalque.h"
#include "engine/render/GridCodecs.h"
#include "BenchScratch.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// A grid of cells built from level-4 samples of a smooth field f(x, y) in 0..4096 over page
// units, one cell per 256 x 256 units.
TCellGrid* BuildGrid(int cols, int rows, double (*f)(double, double)) {
  auto* g = new TCellGrid(rows, cols);
  const int n = 9, bw = n + 2;
  std::vector<int16_t> s(size_t(bw) * bw);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      for (int j = 0; j < bw; ++j)
        for (int i = 0; i < bw; ++i) {
          const double x = (c + (i - 1) / 8.0) * 256, y = (r + (j - 1) / 8.0) * 256;
          s[size_t(j) * bw + i] = int16_t(std::lround(f(x, y)));
        }
      g->CreateCell(c, r, 4, s.data(), nullptr);
    }
  return g;
}

double SoftMask(double x, double y) { return 2048 + 2047 * std::sin(x / 190.0) * std::cos(y / 150.0); }
double Disc(double x, double y) {
  const double d = std::hypot(x - 512, y - 384);
  return std::fmin(4096, std::fmax(0, (330 - d) * 64));
}

// A FlashPix photo of the output's size: smooth gradients with some detail.
void WritePhoto(const FicNom& ref) {
  auto* v = new FPXImageView(ref, kWidth, kHeight, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
  std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &px[(size_t(y) * kWidth + x) * 4];
      p[0] = 0;
      p[1] = uint8_t(x / 4);
      p[2] = uint8_t(y / 3);
      p[3] = uint8_t(128 + 100 * std::sin(x / 9.0) * std::cos(y / 7.0));
    }
  v->Image()->WriteRectangle(0, 0, kWidth - 1, kHeight - 1, px.data(), -1, 0);
  v->Close();
  delete v;
}

// A warp map without displacement covering page [0, 2048) x [0, 2048).
TDisplacementStage* FullWarp() {
  auto* field = new DisplacementField();
  field->Init(1, 1, false);
  field->SetFullTile(0);
  auto* s = new TDisplacementStage();
  s->matrix = new PerspectiveMatrix(1.0f / 2048, 0, 0, 1.0f / 2048, 0, 0, 0, 0);
  s->AttachGrid(field);
  return s;
}

struct Scene {
  MemoryGridTable table;
  std::string dir;
  TImageFileService* service = nullptr;
  TImageCalque image;
  TImageCalque plain;
  TShapeStyleCalque style;
  Scene() {
    AllocateGridScratch();
    dir = bench_scratch::MakeFolder("render");
    service = new TImageFileService(nullptr, nullptr, nullptr, nullptr);
    TImageFileService::SetGlobal(service);
    const FicNom ref(NFSName((dir + "/photo.fpx").c_str()), FileTypePtr::ConstructFromCode(TypeCode("FPix")));
    WritePhoto(ref);
    image.SetPicture(service->OpenImage(ref, nullptr, nullptr, nullptr, false, false));
    image.SetSource(FullWarp());
    image.SetTransform(PerspectiveMatrix());
    plain.SetPicture(service->OpenImage(ref, nullptr, nullptr, nullptr, false, false));
    plain.SetSource(FullWarp());
    plain.SetTransform(PerspectiveMatrix());
    const PerspectiveMatrix toCells(1.0f / 256, 0, 0, 1.0f / 256, 0, 0, 0, 0);
    image.SetMask(new TPyramidFilter(BuildGrid(4, 3, SoftMask), toCells));
    style.style = 4;
    ColorValue c;
    c.Set(30, 60, 200);
    style.SetColour(c);
    style.SetSource(new TPyramidFilter(BuildGrid(4, 3, Disc), toCells));
  }
  ~Scene() {
    image.SetPicture(nullptr);
    plain.SetPicture(nullptr);
    TImageFileService::SetGlobal(nullptr);
    delete service;
    PTile::FreeCacheTables();
    std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) std::perror("rm");
    FreeGridScratch();
  }
};

// Phase 0: nodes only; 1: nodes and resolve; 2: everything, pixels included.
void RenderOnce(Scene& scene, std::vector<uint32_t>& out, int phases) {
  const int rows = kHeight / 4 + 1, cols = kWidth / 4 + 1;
  RenderGrid grid(rows, cols, 0, 0, 4);
  grid.background.Set(255, 255, 255);
  scene.image.Render(grid, 1);
  scene.style.Render(grid, 2);
  if (phases == 0) return;
  std::unique_ptr<OutputCells> cells(grid.Resolve());
  if (phases == 1 || !cells) return;
  Pixel4 px[16];
  for (int j = 0; j + 1 < rows; ++j)
    for (int i = 0; i + 1 < cols; ++i) {
      cells->At(j * cols + i).Resolve(px);
      uint32_t* row = &out[size_t(j) * 4 * kWidth + size_t(i) * 4];
      for (int k = 0; k < 16; ++k) {
        auto lane = [&](int l) { return uint32_t(px[k].lane[l] < 0 ? 0 : (px[k].lane[l] > 4095 ? 255 : px[k].lane[l] >> 4)); };
        row[size_t(k / 4) * kWidth + k % 4] = (lane(1) << 16) | (lane(2) << 8) | lane(3);
      }
    }
}

// This thread's CPU seconds: the machine may be shared, so wall time would count others' work.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

void BM_RenderPage(benchmark::State& st) {
  Scene scene;
  std::vector<uint32_t> out(size_t(kWidth) * kHeight), copy(out.size());
  double renderSeconds = 0, copySeconds = 0;
  for (auto _ : st) {
    const double t0 = CpuSeconds();
    RenderOnce(scene, out, 2);
    const double t1 = CpuSeconds();
    for (int k = 0; k < 16; ++k) {  // one copy is too short for the CPU clock alone
      std::memcpy(copy.data(), out.data(), out.size() * 4);
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    }
    const double t2 = CpuSeconds();
    renderSeconds += t1 - t0;
    copySeconds += (t2 - t1) / 16;
  }
  const double n = double(st.iterations());
  st.counters["Mpix_per_s"] = n * kWidth * kHeight / renderSeconds / 1e6;
  st.counters["memcpy_Mpix_per_s"] = n * kWidth * kHeight / copySeconds / 1e6;
  st.counters["times_memcpy"] = renderSeconds / copySeconds;
}
BENCHMARK(BM_RenderPage)->Unit(benchmark::kMillisecond);

void BM_RenderPhases(benchmark::State& st) {
  Scene scene;
  std::vector<uint32_t> out(size_t(kWidth) * kHeight);
  for (auto _ : st) RenderOnce(scene, out, int(st.range(0)));
  st.SetItemsProcessed(int64_t(st.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_RenderPhases)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The photo alone, 1 output pixel for `shrink` x `shrink` photo pixels, the output covering it.
void RenderPhoto(Scene& scene, std::vector<uint32_t>& out, int shrink) {
  const int w = kWidth / shrink, h = kHeight / shrink;
  const int rows = h / 4 + 1, cols = w / 4 + 1;
  RenderGrid grid(rows, cols, 0, 0, float(4 * shrink));
  grid.background.Set(255, 255, 255);
  scene.plain.Render(grid, 1);
  std::unique_ptr<OutputCells> cells(grid.Resolve());
  if (!cells) return;
  Pixel4 px[16];
  for (int j = 0; j + 1 < rows; ++j)
    for (int i = 0; i + 1 < cols; ++i) {
      cells->At(j * cols + i).Resolve(px);
      uint32_t* row = &out[size_t(j) * 4 * w + size_t(i) * 4];
      for (int k = 0; k < 16; ++k) {
        auto lane = [&](int l) { return uint32_t(px[k].lane[l] < 0 ? 0 : (px[k].lane[l] > 4095 ? 255 : px[k].lane[l] >> 4)); };
        row[size_t(k / 4) * w + k % 4] = (lane(1) << 16) | (lane(2) << 8) | lane(3);
      }
    }
}

void BM_RenderPhoto(benchmark::State& st) {
  Scene scene;
  const int shrink = int(st.range(0));
  std::vector<uint32_t> out(size_t(kWidth / shrink) * (kHeight / shrink));
  double seconds = 0;
  for (auto _ : st) {
    const double t0 = CpuSeconds();
    RenderPhoto(scene, out, shrink);
    seconds += CpuSeconds() - t0;
  }
  st.counters["Mpix_per_s"] = double(st.iterations()) * double(out.size()) / seconds / 1e6;
}
BENCHMARK(BM_RenderPhoto)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CopyOutput(benchmark::State& st) {
  std::vector<uint32_t> a(size_t(kWidth) * kHeight, 7), b(a.size());
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_CopyOutput)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
