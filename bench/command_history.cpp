// The command queue and the undo history link commands through their own next field: posting,
// running, recording, undoing and redoing cost no allocation of their own. Measured per command
// with a history limit, so that each recording also drops the oldest step.
// links: app projectwin tools_photo
#include <benchmark/benchmark.h>

#include "framework/base/BusyCursor.h"
#include "app/XApplication.h"
#include "framework/views/TCommand.h"
#include "framework/views/TUndoDoc.h"
#include "xvt/xvt_test.h"

namespace {

struct BenchDoc : TUndoDoc {
    using TUndoDoc::TUndoDoc;
    short BuildWindow() override { return 1; }
};

struct Step : TAction {
    explicit Step(TUndoDoc* doc, short post) : TAction(doc, RWCString(), 0, post) {}
    short Do() override { return 1; }
};

struct Task : TCommand {
    explicit Task(XApplication* app) : TCommand(app, 0, 1) {}
    short Do() override { return 1; }
};

struct App : XApplication {};

void BM_QueueTasks(benchmark::State& state)
{
    xvt_test::EnsureApp();
    App app;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            new Task(&app);
        app.ProcessQueuedMessages();
    }
    CancelBusyCursor();
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_QueueTasks);

void BM_RecordUndoRedo(benchmark::State& state)
{
    xvt_test::EnsureApp();
    BenchDoc doc(nullptr, 1);
    doc.SetUndoLimit(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        doc.DoAction(new Step(&doc, 0));
        doc.Undo();
        doc.Redo();
    }
    CancelBusyCursor();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordUndoRedo)->Arg(1)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
