// links: projectwin document print
// Paste of project objects through the project window's Edit menu: Do (the copies go on the page,
// selected) and Undo (they leave it), each with the redraw of the window it causes, for 25 to 400
// photos copied at once (goal: linear in the count).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "../tests/projectwin/ProgramDesktop.h"
#include "BenchPhotos.h"
#include "BenchSession.h"
#include "framework/views/WindowPlacer.h"
#include "app/XApplication.h"
#include "framework/core/CGlobalClassLib.h"
#include "document/model/ProjectModel.h"
#include "foundation/ClipboardRegistry.h"
#include "graphics/canvas/CanvasSetupDialog.h"
#include "graphics/objects/LayeredImageObject.h"
#include "power/CUnits.h"
#include "projectwin/ProjectClipboard.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

// The base session is built first, so app and dir already exist when the constructor body makes
// the registry and writes the one photo file that every pasted object shows.
struct Session : bench_session::Session {
  std::unique_ptr<ClipboardRegistry> registry;

  Session() : bench_session::Session("tessaly-bench-paste") {
    registry = std::make_unique<ClipboardRegistry>(app, nullptr);
    RegisterProjectObjectsHolder(registry.get());
    bench_photos::WritePhoto(dir + "/photo.fpx", 256, 192);
  }
};

// Made by the first case that runs and shared by the later ones. It is never deleted; main only
// removes its folder.
Session* gSession = nullptr;
Session& TheSession() {
  if (!gSession) gSession = new Session();
  return *gSession;
}

// Queued messages run first, so that the update also paints whatever they invalidate. With redraw
// false the messages still run, but no paint is forced.
void Settle(Session& s, TVarnekDoc* doc, bool redraw = true) {
  s.app->ProcessQueuedMessages();
  if (redraw) xvt_dwin_update(doc->GetProjectWindow()->GetOwnXVTWindow());
}

// A new A4 project with count small photos in a grid, all of them copied.
TVarnekDoc* ProjectWithCopiedPhotos(Session& s, int count) {
  auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(s.app));
  // Queued before NewProject, which runs the canvas dialog: the timer fires while the dialog is up
  // and clicks its OK, so no user is needed.
  QTimer::singleShot(0, [] {
    if (TCanvasSetupDialog* d = TVarnekDoc::RunningCanvasDialog()) xvt_test::Click(d->Control(TCanvasSetupDialog::kOk));
  });
  if (!projectwin::NewProject(doc, 1)) return nullptr;
  GraphicObjectRef root = doc->GetModel()->GetObjectStorage();
  // Twenty to a row, 10 mm apart: photo 45 lands at x = 5 + 5 * 10 = 55, y = 5 + 2 * 10 = 25.
  for (int i = 0; i < count; ++i) {
    const double x = 5 + (i % 20) * 10, y = 5 + (i / 20) * 10;
    GraphicObjectRef o(2);
    o->SetFrame(RealRect(x, y, x + 8, y + 6), RealTransform());
    TImagePicture* p = s.service->OpenImage(project_render::FileRef(s.dir + "/photo.fpx", "FPix"), nullptr, nullptr,
                                            nullptr, false, false);
    // An object whose photo did not open is still added, so the child count stays equal to count.
    if (p) static_cast<LayeredImageObject*>(o.Get())->SetPicture(p, nullptr, false);
    root->AddChild(o);
  }
  doc->GetModel()->RebuildContentChain();
  doc->SelectAll();
  doc->GetProjectWindow()->DoMenuCommand(32028, 0, 0);
  Settle(s, doc);
  return doc;
}

// Arg 0: the count; arg 1: 0 times Do, 1 times Undo; arg 2: 0 leaves the redraw out (the action
// alone, for comparison).
void BM_Paste(benchmark::State& state) {
  Session& s = TheSession();
  const int count = int(state.range(0));
  const bool undo = state.range(1) != 0;
  const bool redraw = state.range(2) != 0;
  TVarnekDoc* doc = ProjectWithCopiedPhotos(s, count);
  if (!doc || !ProjectObjectsOnClipboard()) {
    state.SkipWithError("no copied objects");
    return;
  }
  TVarnekWin* window = doc->GetProjectWindow();
  for (auto _ : state) {
    if (undo) state.PauseTiming();
    window->DoMenuCommand(32029, 0, 0);
    // The untimed half is redrawn even when redraw is 0, so the timed half starts from a painted
    // window. With undo 0 and redraw 0, this call skips the paint and the one after Undo makes it.
    Settle(s, doc, redraw || undo);
    // The clock changes over between the two commands: it starts here for Undo, and stops here
    // once Do has been timed.
    if (undo) state.ResumeTiming(); else state.PauseTiming();
    doc->DoMenuCommand(32026, 0, 0);
    Settle(s, doc, redraw || !undo);
    // The clock has to be running again when the iteration ends; in the Undo case it already is.
    if (!undo) state.ResumeTiming();
  }
  // Each Undo must bring the page back to count objects, or later iterations would work on a
  // growing page.
  if (doc->GetModel()->GetObjectStorage()->ChildCount() != count) state.SkipWithError("paste not undone");
  state.SetComplexityN(count);
  // Inverted rate, so seconds per object, printed with an SI prefix: 100 objects in 2 ms give 20u.
  state.counters["per_object_us"] =
      benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
  doc->SetModified(0);
  delete doc;
}
BENCHMARK(BM_Paste)
    ->ArgsProduct({{25, 50, 100, 200, 400}, {0}, {1}})
    ->ArgNames({"objects", "undo", "redraw"})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paste)
    ->ArgsProduct({{25, 50, 100, 200, 400}, {1}, {1}})
    ->ArgNames({"objects", "undo", "redraw"})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
// No complexity fit here, since Do and Undo share this registration and one curve would mix them.
BENCHMARK(BM_Paste)
    ->ArgsProduct({{25, 50, 100, 200, 400}, {0, 1}, {0}})
    ->ArgNames({"objects", "undo", "redraw"})
    ->Unit(benchmark::kMillisecond);
// The curve from 100 to 10,000 photos, Do with its redraw.
BENCHMARK(BM_Paste)
    ->ArgsProduct({{100, 1000, 3000, 10000}, {0}, {1}})
    ->ArgNames({"objects", "undo", "redraw"})
    ->Complexity(benchmark::oN)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Null when no case ran, for example when a filter matched nothing.
  if (gSession) std::filesystem::remove_all(gSession->dir);
  return 0;
}
