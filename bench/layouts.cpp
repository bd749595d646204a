// Layout tables. Register: reading the five unit tables and registering every description with a fresh
// factory, as start-up does (goal: under 5 ms). BuildWindow: building the largest window of the tables
// in a preview window offscreen, with the allocations it makes per build.
// Run the release build: build/release/bench/bench_layouts.
// links: app
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "XVTPatch/CApplication.h"
#include "XVTPatch/CDocument.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "layouts/app/LayoutPreview.h"
#include "power/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "xvt/xvt_test.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
    long allocations = 0;
    for (auto _ : state) {
        const long before = gAllocations.load();
        LayoutPreviewWindow* w = LayoutPreviewWindow::Open(doc, id);
        allocations = gAllocations.load() - before;
        state.PauseTiming();
        if (w)
            w->Close();
        state.ResumeTiming();
    }
    state.counters["allocations"] = static_cast<double>(allocations);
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
