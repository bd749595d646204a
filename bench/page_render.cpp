// links: document print
// Rendering an A4 project page into a 1024 x 768 window: ten 12-megapixel FlashPix photos (JPEG
// tiles) in two columns of five, an ellipse with a soft shadow and a line of text, the whole page
// fitted into the window. Cold: the tile cache is emptied before every render (only the resolution
// levels the zoom needs may be read); warm: the tiles of the previous render are kept.
// Counters: tiles in the cache after the render (the tiles read, for cold renders), the tiles the
// full-resolution level of the photos holds (what a render reading full resolution would touch),
// and the peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/PageScene.h"
#include "BenchPhotos.h"
#include "document/model/ProjectModel.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/FillCalque.h"
#include "engine/render/MaskGrid.h"
#include "engine/render/PixelKernels.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/LayeredImageObject.h"
#include "graphics/render/TextRasterizer.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "engine/render/GridCodecs.h"
#include "engine/geometry/FontDescription.h"
#include "xvt/xvt_test.h"
#include "BenchScratch.h"

namespace {

constexpr int kPhotoW = 4000, kPhotoH = 3000, kPhotos = 10;
constexpr int kWindowW = 1024, kWindowH = 768;
constexpr float kPageW = 210, kPageH = 297;

long PeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Page : project_render::RenderServices {
  std::string dir;
  ProjectModel model;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWindowW) * kWindowH);
  float scale = 0;

  Page() {
    InstallRenderServices();
    dir = bench_scratch::MakeFolder("page");
    bench_photos::PlacePhotos(model, *service, dir, kPhotos, kPhotoW, kPhotoH);
    GraphicObjectRef root = model.GetObjectStorage();
    root->AddChild(page_scene::Ellipse(RealRect(40, 272, 90, 292), 13.75, 5.5, 3, 3));
    root->AddChild(page_scene::TextLine("Ten photos on one page", 10, RealTransform::Affine(0.5, 0, 0, 0.5, 100, 276), nullptr));
    model.RebuildContentChain();
    scale = std::min(kWindowW / kPageW, kWindowH / kPageH);
  }
  ~Page() {
    model.GetObjectStorage()->RemoveChildren(model.GetObjectStorage()->Children());
    RemoveRenderServices();
    std::filesystem::remove_all(dir);
  }
  bool Render() {
    PixelBuffer target{pixels.data(), kWindowW, kWindowH, kWindowW};
    return model.RenderToPixels(target, 0, 0, scale);
  }
};

// Made on first use; main deletes it, with its folder of photos.
Page* gPage = nullptr;

Page& ThePage() {
  if (!gPage) gPage = new Page();
  return *gPage;
}

void Report(benchmark::State& state) {
  state.counters["tiles_cached"] = double(PTile::CachedTileCount());
  state.counters["full_res_tiles"] = double(kPhotos) * ((kPhotoW + 63) / 64) * ((kPhotoH + 63) / 64);
  state.counters["peak_MB"] = double(PeakKilobytes()) / 1024;
}

void BM_PageRenderCold(benchmark::State& state) {
  Page& page = ThePage();
  for (auto _ : state) {
    state.PauseTiming();
    PTile::PurgeTiles(nullptr, true);
    state.ResumeTiming();
    if (!page.Render()) state.SkipWithError("render failed");
  }
  // At this zoom a photo covers about 440 x 240 window pixels: its coarse levels serve, and a cold
  // render that read anywhere near the full-resolution tiles would be reading levels it does not need.
  if (PTile::CachedTileCount() * 20 > kPhotos * ((kPhotoW + 63) / 64) * ((kPhotoH + 63) / 64))
    state.SkipWithError("the cold render read more tiles than its zoom needs");
  Report(state);
}
BENCHMARK(BM_PageRenderCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageRenderWarm(benchmark::State& state) {
  Page& page = ThePage();
  page.Render();
  for (auto _ : state)
    if (!page.Render()) state.SkipWithError("render failed");
  Report(state);
}
BENCHMARK(BM_PageRenderWarm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete gPage;
  return 0;
}
