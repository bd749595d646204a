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

namespace {

constexpr int kPhotoW = 4000, kPhotoH = 3000, kPhotos = 10;
constexpr int kWindowW = 1024, kWindowH = 768;
constexpr float kPageW = 210, kPageH = 297;

FicNom Ref(const std::string& path, const char* type) {
  return FicNom(NFSName(path.c_str()),
                FileTypePtr::ConstructFromCode(uint32_t(uint8_t(type[0])) << 24 | uint32_t(uint8_t(type[1])) << 16 |
                                               uint32_t(uint8_t(type[2])) << 8 | uint8_t(type[3])));
}

void WritePhoto(const std::string& path) {
  auto* v = new FPXImageView(Ref(path, "FPix"), kPhotoW, kPhotoH, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
  std::vector<uint8_t> band(size_t(kPhotoW) * 256 * 4);
  for (int y0 = 0; y0 < kPhotoH; y0 += 256) {
    const int rows = std::min(256, kPhotoH - y0);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < kPhotoW; ++x) {
        uint8_t* p = &band[(size_t(y) * kPhotoW + x) * 4];
        p[0] = 0;
        p[1] = uint8_t(x * 255 / kPhotoW);
        p[2] = uint8_t((y0 + y) * 255 / kPhotoH);
        p[3] = uint8_t(128 + 100 * std::sin(x / 9.0) * std::cos((y0 + y) / 7.0));
      }
    v->Image()->WriteRectangle(0, y0, kPhotoW - 1, y0 + rows - 1, band.data(), -1, 0);
  }
  v->Close();
  delete v;
}

long PeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Page {
  TSharedObjectTable table;
  std::unique_ptr<TImageFileService> service;
  std::string dir;
  ProjectModel model;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWindowW) * kWindowH);
  float scale = 0;

  Page() {
    xvt_test::EnsureApp();
    TSharedObjectTable::SetGlobal(&table);
    service = std::make_unique<TImageFileService>(nullptr, nullptr, nullptr, nullptr);
    TImageFileService::SetGlobal(service.get());
    InstallLayeredImageObjects();
    AllocateGridScratch();
    char tmpl[] = "/tmp/tessaly-bench-page-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    WritePhoto(dir + "/photo0.fpx");
    for (int i = 1; i < kPhotos; ++i)
      std::filesystem::copy_file(dir + "/photo0.fpx", dir + "/photo" + std::to_string(i) + ".fpx");
    model.Settings().SetWidth(kPageW, LengthUnit::Millimetre);
    model.Settings().SetHeight(kPageH, LengthUnit::Millimetre);
    GraphicObjectRef root = model.GetObjectStorage();
    for (int i = 0; i < kPhotos; ++i) {
      const double x = 10 + (i % 2) * 97, y = 16 + (i / 2) * 51;
      GraphicObjectRef o(2);
      o->SetFrame(RealRect(x, y, x + 93, y + 50), RealTransform());
      TImagePicture* p = service->OpenImage(Ref(dir + "/photo" + std::to_string(i) + ".fpx", "FPix"), nullptr,
                                            nullptr, nullptr, false, false);
      if (p) static_cast<LayeredImageObject*>(o.Get())->SetPicture(p, nullptr, false);
      root->AddChild(o);
    }
    root->AddChild(page_scene::Ellipse(RealRect(40, 272, 90, 292), 13.75, 5.5, 3, 3));
    root->AddChild(page_scene::TextLine("Ten photos on one page", 10, RealTransform::Affine(0.5, 0, 0, 0.5, 100, 276), nullptr));
    model.RebuildContentChain();
    scale = std::min(kWindowW / kPageW, kWindowH / kPageH);
  }
  ~Page() {
    model.GetObjectStorage()->RemoveChildren(model.GetObjectStorage()->Children());
    TImageFileService::SetGlobal(nullptr);
    service.reset();
    TSharedObjectTable::SetGlobal(nullptr);
    PTile::FreeCacheTables();
    FreeGridScratch();
    std::filesystem::remove_all(dir);
  }
  bool Render() {
    PixelBuffer target{pixels.data(), kWindowW, kWindowH, kWindowW};
    return model.RenderToPixels(target, 0, 0, scale);
  }
};

Page& ThePage() {
  static Page* page = new Page();
  return *page;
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

BENCHMARK_MAIN();
