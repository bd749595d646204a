// links: projectwin document app
// Alignment of many objects in a project window: the action's Do (through the application's queue)
// and its Undo (through the history), each with the window's redraw it causes, for 125 to 8000
// photos on one page, each size twice the one before; the goal is time growing linearly with the
// object count. Two modes: left and top edges (no ordering), and centres spread in both directions
// (the rectangles are ordered by their centres; the photos are placed in shuffled order).
// Select All (the selection group made of every object), building the page (the photos added to
// the page and its content chain, then its first paint) and closing it likewise. At the end, the
// growth of each step's action and redraw per doubling of the objects (goal: at most 2.2), from the
// medians of the iterations, over every size measured. Beside
// each redraw, in the same run, the full render of the whole work area each paint made before the
// page tile cache (full_ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../tests/document/RenderServices.h"
#include "../tests/projectwin/ProgramDesktop.h"
#include "BenchWorkArea.h"
#include "BenchPhotos.h"
#include "BenchSession.h"
#include "Median.h"
#include "app/AlignRects.h"
#include "app/XApplication.h"
#include "framework/core/CGlobalClassLib.h"
#include "document/model/ProjectModel.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "power/CUnits.h"
#include "projectwin/PageActions.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Session : bench_session::Session {
  Session() : bench_session::Session("tessaly-bench-align") {
    InstallAlignRects();
    bench_photos::WritePhoto(dir + "/photo.fpx", 64, 48);
  }
};

Session* gSession = nullptr;

Session& TheSession() {
  if (!gSession) gSession = new Session();
  return *gSession;
}

// Milliseconds of the action and the redraw by step name and object count: the medians of the
// iterations.
struct Figures {
  double action = 0, redraw = 0, full = 0;
};
std::map<std::string, std::map<int, Figures>>& Table() {
  static std::map<std::string, std::map<int, Figures>> t;
  return t;
}

double gBuildMs = 0, gFirstPaintMs = 0;

// A new project window whose page holds count small photos on a grid, in shuffled page order.
TVarnekDoc* PageOf(Session& s, int count) {
  auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(s.app));
  QTimer::singleShot(0, [] {
    if (TCanvasSetupDialog* d = TVarnekDoc::RunningCanvasDialog()) xvt_test::Click(d->Control(TCanvasSetupDialog::kOk));
  });
  if (!doc || !projectwin::NewProject(doc, 1)) return nullptr;
  std::vector<int> cells(size_t(count), 0);
  for (int i = 0; i < count; ++i) cells[size_t(i)] = i;
  std::shuffle(cells.begin(), cells.end(), std::mt19937(7));
  GraphicObjectRef root = doc->GetModel()->GetObjectStorage();
  const Clock::time_point built = Clock::now();
  for (int cell : cells) {
    const double x = 5 + (cell % 40) * 5.0, y = 5 + (cell / 40) * 5.5;
    GraphicObjectRef o(2);
    o->SetFrame(RealRect(x, y, x + 4, y + 3), RealTransform());
    if (TImagePicture* p = s.service->OpenImage(project_render::FileRef(s.dir + "/photo.fpx", "FPix"), nullptr,
                                                nullptr, nullptr, false, false))
      static_cast<LayeredImageObject*>(o.Get())->SetPicture(p, nullptr, false);
    root->AddChild(o);
  }
  doc->GetModel()->RebuildContentChain();
  doc->GetProjectWindow()->GetWorkArea()->ZoomToFit();
  gBuildMs = std::chrono::duration<double, std::milli>(Clock::now() - built).count();
  const Clock::time_point painted = Clock::now();
  xvt_dwin_update(doc->GetProjectWindow()->GetOwnXVTWindow());
  gFirstPaintMs = std::chrono::duration<double, std::milli>(Clock::now() - painted).count();
  return doc;
}

// The window paints what the step invalidated, then the idle loop's turns render every tile the
// step left waiting (bounded: a tile that finds no pixmap stays queued).
void Redraw(TVarnekDoc* doc) {
  xvt_dwin_update(doc->GetProjectWindow()->GetOwnXVTWindow());
  bench_workarea::RenderWaitingTiles(doc->GetProjectWindow()->GetWorkArea());
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Arg 0: objects; arg 1: 0 edges, 1 spread. step 0 times Do, 1 times Undo.
void Align(benchmark::State& state, int step) {
  Session& s = TheSession();
  const int count = int(state.range(0));
  const uint16_t mode = state.range(1) ? uint16_t(4 | 1024) : uint16_t(1 | 256);
  TVarnekDoc* doc = PageOf(s, count);
  if (!doc) {
    state.SkipWithError("no project");
    return;
  }
  doc->SelectAll();
  std::vector<double> action, redraw, full;
  for (auto _ : state) {
    new AlignAction(doc, mode, AlignAction::kNameId);
    Clock::time_point start = Clock::now();
    s.app->ProcessQueuedMessages();
    const double done = Seconds(start);
    start = Clock::now();
    Redraw(doc);
    const double doneDrawn = Seconds(start);
    start = Clock::now();
    doc->Undo();
    const double undone = Seconds(start);
    start = Clock::now();
    Redraw(doc);
    const double undoneDrawn = Seconds(start);
    start = Clock::now();
    bench_workarea::FullRender(doc);
    full.push_back(Seconds(start) * 1000);
    state.SetIterationTime(step == 0 ? done + doneDrawn : undone + undoneDrawn);
    action.push_back((step == 0 ? done : undone) * 1000);
    redraw.push_back((step == 0 ? doneDrawn : undoneDrawn) * 1000);
  }
  // The step alone and the window's repaint of what it invalidated, in milliseconds (medians).
  const Figures f{Median(action), Median(redraw), Median(full)};
  state.counters["action_ms"] = f.action;
  state.counters["redraw_ms"] = f.redraw;
  state.counters["full_ms"] = f.full;
  Table()[std::string(step == 0 ? "align" : "align undo") + (state.range(1) ? " (distribute)" : " (edges)")][count] = f;
  if (!doc->CanRedo()) state.SkipWithError("the alignment was not recorded");
  state.counters["objects"] = count;
  state.SetComplexityN(count);
  doc->SetModified(0);
  delete doc;
}

void BM_AlignDo(benchmark::State& state) { Align(state, 0); }
void BM_AlignUndo(benchmark::State& state) { Align(state, 1); }

void Sizes(benchmark::internal::Benchmark* b) {
  for (int spread : {0, 1})
    for (int n : {125, 250, 500, 1000, 2000, 4000, 8000}) b->Args({n, spread});
  b->ArgNames({"objects", "spread"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}
BENCHMARK(BM_AlignDo)->Apply(Sizes);
BENCHMARK(BM_AlignUndo)->Apply(Sizes);

// Select All on a page of count photos, and the redraw of the selection; then the page built.
void BM_SelectAll(benchmark::State& state) {
  Session& s = TheSession();
  const int count = int(state.range(0));
  std::vector<double> action, redraw;
  double build = 0, paint = 0;
  TVarnekDoc* doc = PageOf(s, count);
  if (!doc) {
    state.SkipWithError("no project");
    return;
  }
  build += gBuildMs;
  paint += gFirstPaintMs;
  for (auto _ : state) {
    doc->DeselectAll();
    Redraw(doc);
    Clock::time_point start = Clock::now();
    doc->SelectAll();
    const double done = Seconds(start);
    start = Clock::now();
    Redraw(doc);
    const double drawn = Seconds(start);
    state.SetIterationTime(done + drawn);
    action.push_back(done * 1000);
    redraw.push_back(drawn * 1000);
  }
  if (doc->SelectionCount() != count) state.SkipWithError("not every object was selected");
  doc->SetModified(0);
  const Clock::time_point closing = Clock::now();
  delete doc;
  const double closed = Seconds(closing) * 1000;
  Table()["select all"][count] = Figures{Median(action), Median(redraw)};
  Table()["build page"][count] = Figures{build, paint};
  Table()["close page"][count] = Figures{closed, 0};
  state.counters["action_ms"] = Median(action);
  state.counters["redraw_ms"] = Median(redraw);
  state.counters["build_ms"] = build;
  state.counters["first_paint_ms"] = paint;
  state.counters["close_ms"] = closed;
  state.counters["objects"] = count;
}
BENCHMARK(BM_SelectAll)
    ->ArgName("objects")
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Growth of each step per doubling of the objects, from each size to the next one measured (the
// ratio taken to the power of one over the doublings between them): the action's and the redraw's.
double PerDoubling(double from, double to, int n, int m) {
  if (from <= 0 || to <= 0) return 0;
  return std::pow(to / from, 1.0 / std::log2(double(m) / double(n)));
}

void PrintGrowth() {
  std::printf("\nGrowth per doubling of the objects (goal <= 2.2): action / redraw [/ full render]\n");
  for (const auto& [name, sizes] : Table()) {
    std::printf("  %-26s", name.c_str());
    for (auto it = sizes.begin(); it != sizes.end(); ++it) {
      const auto next = std::next(it);
      if (next == sizes.end()) break;
      const int n = it->first, m = next->first;
      const Figures &f = it->second, &g = next->second;
      std::printf("  %d->%d: %.2f / %.2f", n, m, PerDoubling(f.action, g.action, n, m),
                  PerDoubling(f.redraw, g.redraw, n, m));
      if (f.full > 0) std::printf(" / %.2f", PerDoubling(f.full, g.full, n, m));
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintGrowth();
  benchmark::Shutdown();
  if (gSession) std::filesystem::remove_all(gSession->dir);
  return 0;
}
