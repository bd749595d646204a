// Layout tables. Register: reading the five unit tables and registering every description with a fresh
// factory, as start-up does (goal: under 5 ms). BuildWindow: building the largest window of the tables
// in a preview window offscreen, with the pool memory the built window holds.
// Run the release build: build/release/bench/bench_layouts.
// links: app
#include <benchmark/benchmark.h>

#include <cstdint>

#include "framework/core/CApplication.h"
#include "framework/core/CDocument.h"
#include "foundation/MemoryPool.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutPreview.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "xvt/xvt_test.h"

namespace {

void Register(benchmark::State& state)
{
    for (auto _ : state) {
        LayoutCatalogue::Get().Reset();
        PAFactory factory;
        RegisterApplicationLayouts(&factory);
        benchmark::DoNotOptimize(factory.FindRecord(1009, 1146));
        ForgetLayoutRegistrations(&factory);
    }
    LayoutCatalogue::Get().Reset();
}
BENCHMARK(Register)->Unit(benchmark::kMillisecond);

struct Doc : CDocument {
    explicit Doc(CApplication* a) : CDocument(a, 1) {}
    short BuildWindow() override { return 1; }
};

// The window of the tables with the most views built from them.
void BuildWindow(benchmark::State& state)
{
    xvt_test::EnsureApp();
    CUnits::SetCurrent(nullptr);
    auto* app = new CApplication;
    app->StartUp();
    ResetViewFactoryForTests();
    AppViewFactory* factory = EnsureViewFactory();
    RegisterApplicationLayouts(factory);
    factory->SetDefaultLayer(1146);
    factory->SelectLayer(1146);
    SetLayoutReport([](const std::string&) {});
    auto* doc = new Doc(app);
    const long id = state.range(0);
    int64_t held = 0;
    for (auto _ : state) {
        int32_t largest = 0, freeBefore = 0, freeAfter = 0;
        GetPoolFreeSpace(largest, freeBefore);
        LayoutPreviewWindow* w = LayoutPreviewWindow::Open(doc, id);
        GetPoolFreeSpace(largest, freeAfter);
        held = int64_t{freeBefore} - freeAfter;
        state.PauseTiming();
        if (w)
            w->Close();
        state.ResumeTiming();
    }
    state.counters["pool_bytes_held"] = static_cast<double>(held);
    SetLayoutReport(nullptr);
    ResetViewFactoryForTests();
    app->ShutDown();
    delete app;
    xvt_test::Reset();
}
// The billing window (26 views) and the Gallery window (its tabs, bars and scrollers).
BENCHMARK(BuildWindow)->Arg(2574)->Arg(1100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
