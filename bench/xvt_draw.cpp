// links: platform_xvt
// Drawing into a window's backing image: the cost of one call as the number of calls before the
// window is painted grows (small rectangles), XOR ovals in a large window, and a rubber band
// dragged over a window (each move draws the XOR frame twice).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>

#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

WINDOW MakeWindow(int width, int height)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    xvt_test::EnsureApp();
    RCT r{0, 0, static_cast<short>(height), static_cast<short>(width)};
    WINDOW w = xvt_win_create(W_DOC, &r, "bench", 0, NULL_WIN, 0, EM_ALL, [](WINDOW, EVENT*) -> long { return 0; }, 0);
    xvt_test::Pump(20);
    return w;
}

void SetMode(WINDOW w, DRAW_MODE mode)
{
    DRAW_CTOOLS t{};
    xvt_dwin_get_draw_ctools(w, &t);
    t.mode = mode;
    t.brush.pat = PAT_HOLLOW;
    t.pen.pat = PAT_SOLID;
    t.pen.width = 1;
    t.pen.color = COLOR_BLACK;
    xvt_dwin_set_draw_ctools(w, &t);
}

// Calls per painted frame: range(0). The figure is the time of one call.
void SmallRectangles(benchmark::State& state)
{
    WINDOW w = MakeWindow(1024, 768);
    SetMode(w, M_COPY);
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            short x = static_cast<short>((i * 37) % 1000), y = static_cast<short>((i * 53) % 740);
            RCT r{y, x, static_cast<short>(y + 8), static_cast<short>(x + 8)};
            xvt_dwin_draw_rect(w, &r);
        }
        state.PauseTiming();
        xvt_test::Pump(1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    xvt_test::Reset();
}
BENCHMARK(SmallRectangles)->Arg(250)->Arg(4000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 20 x 15 XOR ovals in a window of range(0) x range(1).
void XorOvals(benchmark::State& state)
{
    WINDOW w = MakeWindow(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    SetMode(w, M_XOR);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            short x = static_cast<short>((i * 37) % (state.range(0) - 25)),
                  y = static_cast<short>((i * 53) % (state.range(1) - 20));
            RCT r{y, x, static_cast<short>(y + 15), static_cast<short>(x + 20)};
            xvt_dwin_draw_oval(w, &r);
        }
        state.PauseTiming();
        xvt_test::Pump(1);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    xvt_test::Reset();
}
BENCHMARK(XorOvals)->Args({200, 150})->Args({1024, 768})->Unit(benchmark::kMicrosecond);

// A rubber band over a 1024 x 768 window: each move erases the old XOR frame and draws the new one,
// and the window is painted once per move.
void RubberBand(benchmark::State& state)
{
    WINDOW w = MakeWindow(1024, 768);
    SetMode(w, M_XOR);
    RCT band{100, 100, 110, 110};
    xvt_dwin_draw_rect(w, &band);
    int step = 0;
    for (auto _ : state) {
        xvt_dwin_draw_rect(w, &band);
        step = (step + 1) % 500;
        band.bottom = static_cast<short>(110 + step);
        band.right = static_cast<short>(110 + step);
        xvt_dwin_draw_rect(w, &band);
        QCoreApplication::processEvents();
    }
    xvt_test::Reset();
}
BENCHMARK(RubberBand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
