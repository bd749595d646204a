// The photo tools' painting and detection: a clone stroke of 200 dabs on a 12-megapixel photo
// (4000 x 3000, shown at 1/4: a 1000 x 750 view), time per dab with the preview rendered as the
// brush does (every 40 ms and at the stroke's end) and the group committed; goal under 4 ms a dab
// so strokes keep up with the pointer. And the red-eye tool's region search and mask in a
// 300 x 300 region around a red pupil.
// links: engine tools_photo imagekit_flashpix document graphics
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchPhotos.h"
#include "engine/images/MaskClone.h"
#include "tools/photo/CloneStrokePainter.h"
#include "tools/photo/RedEyeRegion.h"
#include "BenchScratch.h"

namespace {

struct PhotoFixture {
  project_render::RenderServices services;
  std::string dir;
  TImagePicture* picture = nullptr;
  PhotoFixture() {
    dir = bench_scratch::MakeFolder("photo-tools");
    services.InstallRenderServices();
    bench_photos::WritePhoto(dir + "/big.fpx", 4000, 3000);
    picture = services.service->OpenImage(project_render::FileRef(dir + "/big.fpx", "FPix"), nullptr, nullptr,
                                          nullptr, false, false);
  }
  ~PhotoFixture() {
    if (picture) services.service->ClosePicture(picture);
    services.RemoveRenderServices();
    std::filesystem::remove_all(dir);
  }
};

void BM_CloneStroke200Dabs(benchmark::State& state) {
  PhotoFixture f;
  if (!f.picture) {
    state.SkipWithError("no photo");
    return;
  }
  const int dabs = 200;
  for (auto _ : state) {
    f.picture->cloningOverlay = PSmartPtr();
    CloneStrokePainter painter;
    MemoryPreviewTarget preview;
    // 1000 x 750 view pixels of 4 photo pixels each; source 300 px left of the anchor.
    painter.Setup(f.picture, 0, 0, 4.0f, 1000, 750, 1000, 1500, 2200, 1500, 1.0f, &preview);
    painter.SetBrush(int32_t(state.range(0)));
    for (int i = 0; i < dabs; ++i) {
      int x = 450 + int(120 * std::sin(i * 0.05)), y = 300 + i;
      painter.StrokeTo(x, y, 70);
    }
    painter.Flush();
    painter.Commit();
  }
  // Seconds per dab (the goal: below 0.004).
  state.counters["s_per_dab"] = benchmark::Counter(double(state.iterations()) * dabs,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CloneStroke200Dabs)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

class FaceRaster : public RedEyeRaster {
 public:
  int32_t Width() const override { return 300; }
  int32_t Height() const override { return 300; }
  uint32_t Pixel(int32_t x, int32_t y) override {
    if (x < 0 || y < 0 || x >= 300 || y >= 300) return 0;
    const double d = std::hypot(x - 150.0, y - 150.0);
    const int n = int((uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u) % 13u) - 6;
    if (d < 40) return uint32_t(220 + n) << 16 | uint32_t(45 + n) << 8 | uint32_t(40 + n);
    return uint32_t(214 + n) << 16 | uint32_t(160 + n) << 8 | uint32_t(128 + n);
  }
};

void BM_RedEyeRegion300(benchmark::State& state) {
  FaceRaster raster;
  for (auto _ : state) {
    RedEyeRegion region(raster);
    benchmark::DoNotOptimize(region.ComputeMask(150, 150, 50));
    benchmark::DoNotOptimize(region.mask.data());
  }
}
BENCHMARK(BM_RedEyeRegion300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
