// links: projectwin document app
// Alignment of many objects in a project window: the action's Do (through the application's queue)
// and its Undo (through the history), each with the window's redraw it causes, for 250 to 2000
// photos on one page; the goal is time growing linearly with the object count. Two modes: left and
// top edges (no ordering), and centres spread in both directions (the rectangles are ordered by
// their centres; the photos are placed in shuffled order). From 100 to 10,000 photos for the curve.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../tests/document/RenderServices.h"
#include "../tests/projectwin/ProgramDesktop.h"
#include "BenchPhotos.h"
#include "BenchSession.h"
#include "app/AlignRects.h"
#include "app/XApplication.h"
#include "classlib/CGlobalClassLib.h"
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
  xvt_dwin_update(doc->GetProjectWindow()->GetOwnXVTWindow());
  return doc;
}

// The window paints what the step invalidated.
void Redraw(TVarnekDoc* doc) { xvt_dwin_update(doc->GetProjectWindow()->GetOwnXVTWindow()); }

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
  double action = 0, redraw = 0;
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
    state.SetIterationTime(step == 0 ? done + doneDrawn : undone + undoneDrawn);
    action += (step == 0 ? done : undone) * 1000;
    redraw += (step == 0 ? doneDrawn : undoneDrawn) * 1000;
  }
  // The step alone and the window's repaint of what it invalidated, in milliseconds.
  state.counters["action_ms"] = benchmark::Counter(action, benchmark::Counter::kAvgIterations);
  state.counters["redraw_ms"] = benchmark::Counter(redraw, benchmark::Counter::kAvgIterations);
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
    for (int n : {100, 250, 500, 1000, 2000, 5000, 10000}) b->Args({n, spread});
  b->ArgNames({"objects", "spread"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}
BENCHMARK(BM_AlignDo)->Apply(Sizes);
BENCHMARK(BM_AlignUndo)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gSession) std::filesystem::remove_all(gSession->dir);
  return 0;
}
