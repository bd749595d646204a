// links: projectwin document print tools_edit
// The Selection tool's handle drag on a page of ten 12-megapixel photos: the feedback of one mouse
// move (goal: under 8 ms, what a 120 Hz pointer needs), and the render of the page after the drop.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QTimer>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "../tests/projectwin/ProgramDesktop.h"
#include "BenchPhotos.h"
#include "BenchSession.h"
#include "app/XApplication.h"
#include "framework/core/CGlobalClassLib.h"
#include "document/model/ProjectModel.h"
#include "engine/images/ImageFileService.h"
#include "foundation/ChunkStream.h"
#include "imagekit/core/PTile.h"
#include "layouts/app/LayoutCatalogue.h"
#include "power/CUnits.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "tools/edit/EditingTools.h"
#include "tools/edit/HandleTrackers.h"
#include "tools/edit/ObjectTools.h"
#include "tools/edit/PositioningTool.h"
#include "ui/VarnekTopBar.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPhotoW = 4000, kPhotoH = 3000, kPhotos = 10;

// A started application with the editing tools and an open project of ten photos, the first
// photo selected.
struct Session : bench_session::Session {
  TVarnekDoc* doc = nullptr;

  Session() : bench_session::Session("tessaly-bench-handles") {
    RegisterLayoutClass("VarnekTopBar", [](const ViewDescription& d, CObjectRWC* enclosure) -> CObjectRWC* {
      return new VarnekTopBar(dynamic_cast<CSubview*>(enclosure), CRect(d.place[0], d.place[1], d.place[2], d.place[3]));
    });
    InstallEditingTools();
    const std::string project = SaveProjectOfPhotos("ten.voxa", kPhotos, kPhotoW, kPhotoH);
    doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app));
    if (!projectwin::OpenProject(doc, "ten.voxa", -1, project)) doc = nullptr;
    if (doc) Paint();
  }
  WINDOW Win() const { return doc->GetProjectWindow()->GetOwnXVTWindow(); }
  ProjectWorkArea* Area() const { return doc->GetProjectWindow()->GetWorkArea(); }
  TPositioningTool* Positioning() const { return dynamic_cast<TPositioningTool*>(Area()->GetCompanion()); }
  // The window point of a view point.
  void At(const RealPoint& v, int* x, int* y) const {
    const CRect f = Area()->GetGlobalFrame();
    *x = int(std::lround(f.left + v.x));
    *y = int(std::lround(f.top + v.y));
  }
  void Paint() const { xvt_dwin_update(Win()); }
  // Selects the first photo with a click.
  bool SelectFirst() {
    const CPoint c = Area()->DocToViewPoint(CPoint(56, 41));
    int x, y;
    At(RealPoint(c.x, c.y), &x, &y);
    xvt_test::MouseDown(Win(), x, y);
    xvt_test::MouseUp(Win(), x, y);
    xvt_test::Pump(5);
    app->ProcessQueuedMessages();
    Paint();
    return doc->SelectionCount() == 1;
  }
};

Session* gSession = nullptr;

Session& TheSession() {
  if (!gSession) gSession = new Session();
  return *gSession;
}

// One mouse move of a corner drag: the tracker's constraint, the transform and the outline drawn
// again (the old one erased), as the toolkit delivers the event.
void BM_HandleDragFeedbackPerMove(benchmark::State& state) {
  Session& s = TheSession();
  if (!s.doc || !s.SelectFirst()) {
    state.SkipWithError("no project or selection");
    return;
  }
  int x, y;
  s.At(s.Positioning()->HandlePoint(5), &x, &y);
  xvt_test::MouseDown(s.Win(), x, y);
  int step = 0;
  for (auto _ : state) {
    ++step;
    xvt_test::MouseMove(s.Win(), x + 10 + step % 40, y + 5 + step % 30);
  }
  // The moves reached the scaling drag.
  auto* tool = dynamic_cast<TObjectTool*>(s.Area()->GetToolHandler());
  if (!tool || !tool->GetHandleTracker() || tool->working.m00 == 1.0) state.SkipWithError("the drag did not follow");
  xvt_test::MouseUp(s.Win(), x, y);  // back where it started: no step
  xvt_test::Pump(5);
  s.app->ProcessQueuedMessages();
  if (s.doc->CanUndo()) state.SkipWithError("a drag back to its start made a step");
}
BENCHMARK(BM_HandleDragFeedbackPerMove)->Unit(benchmark::kMillisecond)->Iterations(200);

// The drop: the scaling committed as one step and the page painted again.
void BM_RenderAfterDrop(benchmark::State& state) {
  Session& s = TheSession();
  if (!s.doc || !s.SelectFirst()) {
    state.SkipWithError("no project or selection");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    int x, y;
    s.At(s.Positioning()->HandlePoint(5), &x, &y);
    const int d = (i++ % 2) ? -12 : 12;
    xvt_test::MouseDown(s.Win(), x, y);
    xvt_test::MouseMove(s.Win(), x + d, y + d);
    xvt_test::MouseUp(s.Win(), x + d, y + d);
    xvt_test::Pump(1);
    s.app->ProcessQueuedMessages();
    s.Paint();
  }
  if (!s.doc->CanUndo()) state.SkipWithError("no scaling step");
}
BENCHMARK(BM_RenderAfterDrop)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gSession) std::filesystem::remove_all(gSession->dir);
  return 0;
}
