// links: projectwin document print
// The project window's first paint: from a new project's canvas chosen (the set-up dialog's OK) to
// the window's first complete paint (goal: under 150 ms), and from opening a saved project of ten
// 12-megapixel FlashPix photos to its first complete paint (goal: under 400 ms). Beside them the
// page render alone into the same work area (fitted A4, the photos' project, warm and cold).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/projectwin/ProgramDesktop.h"
#include "BenchPhotos.h"
#include "BenchSession.h"
#include "BenchWorkArea.h"
#include "framework/views/WindowPlacer.h"
#include "app/XApplication.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "document/model/ProjectModel.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Picture.h"
#include "engine/images/SharedObjects.h"
#include "engine/render/GridCodecs.h"
#include "foundation/ChunkStream.h"
#include "graphics/objects/LayeredImageObject.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPhotoW = 4000, kPhotoH = 3000, kPhotos = 10;

// A started application with the program's desktop, the image services and a saved project of
// ten photos.
struct Session : bench_session::Session {
  std::string project;

  Session() : bench_session::Session("tessaly-bench-window") {
    project = SaveProjectOfPhotos("ten.voxa", kPhotos, kPhotoW, kPhotoH);
  }
};

Session* gSession = nullptr;

Session& TheSession() {
  if (!gSession) gSession = new Session();
  return *gSession;
}

// Paints what the window has invalidated, at once, then renders every tile the paint left waiting
// (the complete paint).
void FirstPaint(TVarnekDoc* doc) {
  TVarnekWin* w = doc->GetProjectWindow();
  if (!w) return;
  xvt_dwin_update(w->GetOwnXVTWindow());
  bench_workarea::RenderWaitingTiles(w->GetWorkArea());
}

void BM_NewProjectToFirstPaint(benchmark::State& state) {
  Session& s = TheSession();
  for (auto _ : state) {
    auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(s.app));
    Clock::time_point chosen;
    QTimer::singleShot(0, [&chosen] {
      if (TCanvasSetupDialog* d = TVarnekDoc::RunningCanvasDialog()) {
        chosen = Clock::now();
        xvt_test::Click(d->Control(TCanvasSetupDialog::kOk));
      }
    });
    if (!projectwin::NewProject(doc, 1)) state.SkipWithError("no new project");
    FirstPaint(doc);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - chosen).count());
    doc->SetModified(0);
    delete doc;
  }
}
BENCHMARK(BM_NewProjectToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_OpenTenPhotosToFirstPaint(benchmark::State& state) {
  Session& s = TheSession();
  for (auto _ : state) {
    state.PauseTiming();
    PTile::PurgeTiles(nullptr, true);
    state.ResumeTiming();
    auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(s.app));
    if (!projectwin::OpenProject(doc, "ten.voxa", -1, s.project)) state.SkipWithError("open failed");
    FirstPaint(doc);
    state.PauseTiming();
    if (doc->GetModel()->GetObjectStorage()->ChildCount() != kPhotos) state.SkipWithError("photos missing");
    delete doc;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenTenPhotosToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// The page render alone, into the work area of the opened project: every page tile marked dirty,
// the quick paint and the idle refresh until no tile waits (cold: no image tiles cached either).
void BM_PageRenderInWorkArea(benchmark::State& state) {
  Session& s = TheSession();
  auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(s.app));
  if (!projectwin::OpenProject(doc, "ten.voxa", -1, s.project)) state.SkipWithError("open failed");
  ProjectWorkArea* area = doc->GetProjectWindow()->GetWorkArea();
  const CRect f = area->GetGlobalFrame();
  const bool cold = state.range(0) != 0;
  PageTileCache* tiles = area->GetPageTiles();
  const auto& settings = doc->GetModel()->Settings();
  const CRect page(0, 0, float(settings.Width(LengthUnit::Millimetre)), float(settings.Height(LengthUnit::Millimetre)));
  for (auto _ : state) {
    state.PauseTiming();
    if (cold) PTile::PurgeTiles(nullptr, true);
    if (tiles) tiles->Invalidate(page);
    state.ResumeTiming();
    area->DrawPage(f);
    bench_workarea::RenderWaitingTiles(area);
  }
  // The first photo shows (not the white of an empty page).
  const CPoint centre = area->DocToViewPoint(CPoint(56, 41));
  const QRgb shown = xvt_test::BackingImage(doc->GetProjectWindow()->GetOwnXVTWindow())
                         .pixel(int(f.left + centre.x), int(f.top + centre.y));
  if ((shown & 0xFFFFFF) == 0xFFFFFF) state.SkipWithError("the photos did not render");
  state.counters["width"] = f.Width();
  state.counters["height"] = f.Height();
  delete doc;
}
BENCHMARK(BM_PageRenderInWorkArea)->Arg(1)->Arg(0)->ArgNames({"cold"})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The photos and the project are large: never left behind.
  if (gSession) std::filesystem::remove_all(gSession->dir);
  return 0;
}
