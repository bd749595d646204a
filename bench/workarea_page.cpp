// links: projectwin document print
// The project window's work area through its page tile cache, against the full render of the same
// area that each paint used to make (the page rendered into a new buffer and drawn), in one run.
// Two projects: a page of ten 12-megapixel photos and a new two-fold card; three zooms: fitted,
// 100 % and 400 % (range(1): 0, 100, 400; range(0): 0 photos, 1 card).
// - Expose: the whole work area drawn again after another window covered it (warm tiles copied),
//   alternated with the full render; counters: the medians of both and of their ratio.
// - FirstPaint: a new zoom's first paint (quick tiles) and its idle refresh until no tile waits.
// - ScrollBack: a scroll three views away and back, the refresh included; timed: the way back;
//   counters: its paint before the refresh and the tiles it left waiting.
// - Edit: a move by 1 mm of one object (its undo between turns) on the photos' page, with the
//   window's repaint and the refresh; range(0): 0 a small 4 x 3 mm photo, 1 a 93 x 50 mm photo;
//   counter: the tiles the change queued (only the object's, not the view's).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchWorkArea.h"
#include "BenchSession.h"
#include "Median.h"
#include "document/model/ProjectModel.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "graphics/render/OffscreenPool.h"
#include "graphics/render/OffscreenTile.h"
#include "graphics/render/PageTileCache.h"
#include "graphics/objects/LayeredImageObject.h"
#include "projectwin/PageActions.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPhotoW = 4000, kPhotoH = 3000, kPhotos = 10;
constexpr float kHundredPercent = 72.0f / 25.4f;

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Session : bench_session::Session {
  TVarnekDoc* photos = nullptr;
  TVarnekDoc* card = nullptr;
  // The photos' page with one small photo more, below them.
  TVarnekDoc* edited = nullptr;

  Session() : bench_session::Session("tessaly-bench-workarea-page") {
    const std::string project = SaveProjectOfPhotos("ten.voxa", kPhotos, kPhotoW, kPhotoH);
    photos = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app));
    if (!projectwin::OpenProject(photos, "ten.voxa", -1, project)) photos = nullptr;
    edited = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app));
    std::filesystem::copy_file(project, dir + "/eleven.voxa");
    if (projectwin::OpenProject(edited, "eleven.voxa", -1, dir + "/eleven.voxa")) {
      bench_photos::WritePhoto(dir + "/small.fpx", 64, 48);
      GraphicObjectRef o(2);
      o->SetFrame(RealRect(100, 275, 104, 278), RealTransform());
      if (TImagePicture* p = service->OpenImage(project_render::FileRef(dir + "/small.fpx", "FPix"), nullptr, nullptr,
                                                nullptr, false, false))
        static_cast<LayeredImageObject*>(o.Get())->SetPicture(p, nullptr, false);
      edited->GetModel()->GetObjectStorage()->AddChild(o);
      edited->GetModel()->RebuildContentChain();
    } else {
      edited = nullptr;
    }
    card = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app));
    // The canvas dialog as the user answers it: Cards, "Two Fold Vertical", OK.
    QTimer::singleShot(0, [] {
      if (TCanvasSetupDialog* d = TVarnekDoc::RunningCanvasDialog()) {
        xvt_test::Click(d->Control(TCanvasSetupDialog::kTwoFoldVertical));
        xvt_test::Click(d->Control(TCanvasSetupDialog::kOk));
      }
    });
    if (!projectwin::NewProject(card, 1)) card = nullptr;
  }
};

Session* gSession = nullptr;

Session& TheSession() {
  if (!gSession) gSession = new Session();
  return *gSession;
}

ProjectWorkArea* AreaOf(TVarnekDoc* doc) {
  TVarnekWin* w = doc ? doc->GetProjectWindow() : nullptr;
  return w ? w->GetWorkArea() : nullptr;
}

// range(1): 0 fitted, else the zoom in percent.
void ZoomTo(ProjectWorkArea* area, int64_t percent) {
  if (percent == 0) {
    area->ZoomToFit();
    return;
  }
  area->ZoomAboutCentre(kHundredPercent * float(percent) / 100.0f);
}

struct Case {
  TVarnekDoc* doc = nullptr;
  ProjectWorkArea* area = nullptr;
};

Case Prepare(benchmark::State& state) {
  Session& s = TheSession();
  Case c;
  c.doc = state.range(0) == 0 ? s.photos : s.card;
  c.area = AreaOf(c.doc);
  if (!c.area || (c.doc == s.photos && c.doc->GetModel()->GetObjectStorage()->ChildCount() != kPhotos)) {
    state.SkipWithError("no project window with its page");
    c.area = nullptr;
    return c;
  }
  ZoomTo(c.area, state.range(1));
  c.area->DrawPage(c.area->GetGlobalFrame());
  bench_workarea::RenderWaitingTiles(c.area);
  return c;
}

void Report(benchmark::State& state, const Case& c, uint32_t peakBytes) {
  const CRect f = c.area->GetGlobalFrame();
  state.counters["view_px"] = f.Width() * f.Height();
  state.counters["pool_peak_MB"] = double(peakBytes) / (1 << 20);
  state.counters["budget_MB"] = double(OffscreenPool::Instance().Budget()) / (1 << 20);
}

uint32_t Peak(uint32_t peak) { return std::max(peak, OffscreenPool::Instance().BytesInUse()); }

void BM_Expose(benchmark::State& state) {
  Case c = Prepare(state);
  if (!c.area) return;
  const CRect f = c.area->GetGlobalFrame();
  std::vector<double> cached, full, ratio;
  uint32_t peak = 0;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    c.area->DrawPage(f);
    const double copy = Since(t);
    t = Clock::now();
    bench_workarea::FullRender(c.doc, c.area, f);
    const double render = Since(t);
    // The window shows the tiles again for the next turn.
    c.area->DrawPage(f);
    peak = Peak(peak);
    cached.push_back(copy);
    full.push_back(render);
    ratio.push_back(render / std::max(copy, 1e-9));
    state.SetIterationTime(copy);
  }
  // The copied tiles show the first photo (not the white of an empty page).
  if (c.doc == TheSession().photos && state.range(1) == 0) {
    const CPoint at = c.area->DocToViewPoint(CPoint(56, 41));
    const QRgb shown = xvt_test::BackingImage(c.doc->GetProjectWindow()->GetOwnXVTWindow())
                           .pixel(int(f.left + at.x), int(f.top + at.y));
    if ((shown & 0xFFFFFF) == 0xFFFFFF) state.SkipWithError("the photos did not show");
  }
  state.counters["cached_ms"] = Median(cached) * 1e3;
  state.counters["full_ms"] = Median(full) * 1e3;
  state.counters["full_over_cached"] = Median(ratio);
  Report(state, c, peak);
}

void BM_FirstPaint(benchmark::State& state) {
  Case c = Prepare(state);
  if (!c.area) return;
  const CRect f = c.area->GetGlobalFrame();
  std::vector<double> quick, full;
  uint32_t peak = 0;
  for (auto _ : state) {
    // Another zoom first, so that the grid is built anew.
    ZoomTo(c.area, state.range(1) == 400 ? 100 : 400);
    c.area->DrawPage(f);
    bench_workarea::RenderWaitingTiles(c.area);
    Clock::time_point t = Clock::now();
    ZoomTo(c.area, state.range(1));
    c.area->DrawPage(f);
    const double first = Since(t);
    bench_workarea::RenderWaitingTiles(c.area);
    const double done = Since(t);
    peak = Peak(peak);
    t = Clock::now();
    bench_workarea::FullRender(c.doc, c.area, f);
    full.push_back(Since(t));
    quick.push_back(first);
    state.SetIterationTime(done);
  }
  state.counters["first_paint_ms"] = Median(quick) * 1e3;
  state.counters["full_ms"] = Median(full) * 1e3;
  Report(state, c, peak);
}

void BM_ScrollBack(benchmark::State& state) {
  Case c = Prepare(state);
  if (!c.area) return;
  const CRect f = c.area->GetGlobalFrame();
  std::vector<double> back, full, ratio, drawn, waiting;
  uint32_t peak = 0;
  for (auto _ : state) {
    const CPoint home = c.area->GetPageOrigin();
    c.area->ScrollTo(CPoint(home.x - 3 * f.Width(), home.y - 3 * f.Height()), 1);
    c.area->DrawPage(f);
    bench_workarea::RenderWaitingTiles(c.area);
    const CPoint away = c.area->GetPageOrigin();
    Clock::time_point t = Clock::now();
    c.area->ScrollTo(home, 1);
    c.area->DrawPage(f);
    drawn.push_back(Since(t));
    waiting.push_back(double(c.area->GetPageTiles()->Group()->Queue().size()));
    bench_workarea::RenderWaitingTiles(c.area);
    const double b = Since(t);
    peak = Peak(peak);
    t = Clock::now();
    bench_workarea::FullRender(c.doc, c.area, f);
    const double r = Since(t);
    back.push_back(b);
    full.push_back(r);
    ratio.push_back(r / std::max(b, 1e-9));
    state.SetIterationTime(b);
    if (away.x == home.x && away.y == home.y) state.counters["no_scroll"] = 1;
  }
  state.counters["back_ms"] = Median(back) * 1e3;
  state.counters["full_ms"] = Median(full) * 1e3;
  state.counters["full_over_back"] = Median(ratio);
  // The way back's paint before the idle refresh, and the tiles it left to render again.
  state.counters["back_paint_ms"] = Median(drawn) * 1e3;
  state.counters["tiles_waiting"] = Median(waiting);
  Report(state, c, peak);
}

// The window paints what the change invalidated; answers the tiles then waiting for their
// rendering, which the idle loop's turns then render.
size_t Repaint(TVarnekDoc* doc, ProjectWorkArea* area) {
  xvt_dwin_update(doc->GetProjectWindow()->GetOwnXVTWindow());
  return bench_workarea::RenderWaitingTiles(area);
}

void BM_Edit(benchmark::State& state) {
  Session& s = TheSession();
  ProjectWorkArea* area = AreaOf(s.edited);
  if (!area) {
    state.SkipWithError("no project window");
    return;
  }
  const RealPoint centre = state.range(0) == 0 ? RealPoint(102, 276.5) : RealPoint(56.5, 41);
  if (state.range(1) == 0)
    area->ZoomToFit();
  else
    area->SetZoom(CPoint(float(centre.x), float(centre.y)), kHundredPercent * float(state.range(1)) / 100.0f, 1);
  s.edited->DeselectAll();
  s.edited->ClickSelect(centre, false);
  if (s.edited->SelectionCount() != 1) {
    state.SkipWithError("the object was not selected");
    return;
  }
  Repaint(s.edited, area);
  const CRect f = area->GetGlobalFrame();
  std::vector<double> edit, full;
  std::vector<double> tiles;
  for (auto _ : state) {
    Clock::time_point t = Clock::now();
    new PlacementAction(s.edited, RealTransform::Translation(1, 1), false, 17002);
    s.app->ProcessQueuedMessages();
    tiles.push_back(double(Repaint(s.edited, area)));
    edit.push_back(Since(t));
    state.SetIterationTime(edit.back());
    s.edited->Undo();
    Repaint(s.edited, area);
    t = Clock::now();
    bench_workarea::FullRender(s.edited, area, f);
    full.push_back(Since(t));
  }
  state.counters["edit_ms"] = Median(edit) * 1e3;
  state.counters["full_ms"] = Median(full) * 1e3;
  state.counters["tiles_rendered"] = Median(tiles);
  const PageTileCache* cache = area->GetPageTiles();
  state.counters["tiles_in_grid"] = cache ? double(cache->Columns()) * cache->Rows() : 0;
  s.edited->DeselectAll();
}

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"card", "zoom"});
  for (int doc : {0, 1})
    for (int zoom : {0, 100, 400}) b->Args({doc, zoom});
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Expose)->Apply(Cases)->Iterations(15);
BENCHMARK(BM_FirstPaint)->Apply(Cases)->Iterations(5);
BENCHMARK(BM_ScrollBack)->Apply(Cases)->Iterations(5);
BENCHMARK(BM_Edit)->Apply([](benchmark::internal::Benchmark* b) {
  Cases(b);
  b->ArgNames({"photo", "zoom"});
})->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The photos and the project are large: never left behind.
  if (gSession) {
    for (TVarnekDoc* d : {gSession->photos, gSession->card, gSession->edited})
      if (d) {
        d->SetModified(0);
        delete d;
      }
    std::filesystem::remove_all(gSession->dir);
  }
  return 0;
}
