// links: document graphics
// Outline masks of long Bezier paths and hit testing on crowded pages: times and how they grow
// with the number of points and of objects.
#include <benchmark/benchmark.h>

#include <cmath>

#include "graphics/geometry/OutlineMask.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/objects/GraphicObject.h"

namespace {

// A grid that counts what it is given and keeps nothing.
struct CountingGrid {
  int64_t cells = 0;
};
int64_t gCells = 0;
MaskGridHooks CountingHooks() {
  MaskGridHooks h;
  h.makeGrid = [](int32_t, int32_t) { return reinterpret_cast<TCellGrid*>(new CountingGrid); };
  h.makeFull16 = []() { return reinterpret_cast<TCellGrid*>(new CountingGrid); };
  h.markFull = [](TCellGrid* g, int32_t, int32_t) { ++reinterpret_cast<CountingGrid*>(g)->cells; };
  h.createCell = [](TCellGrid* g, int32_t, int32_t, int32_t, const uint16_t*) { ++reinterpret_cast<CountingGrid*>(g)->cells; };
  h.setOutline = [](TCellGrid*, OutlineSegment* o) { FreeOutline(o); };
  h.makeFilter = [](TCellGrid* g, const PerspectiveMatrix&) {
    gCells = reinterpret_cast<CountingGrid*>(g)->cells;
    delete reinterpret_cast<CountingGrid*>(g);
    return reinterpret_cast<TPyramidFilter*>(1);
  };
  h.destroyGrid = [](TCellGrid* g) { delete reinterpret_cast<CountingGrid*>(g); };
  return h;
}

// A closed wavy ring of n curved segments filling a 2000 x 2000 square.
BezierPath Ring(int n) {
  BezierPath p;
  auto at = [n](int i) {
    const double a = 2 * M_PI * i / n, r = 900 + 80 * std::sin(17 * a);
    return RealPoint(1000 + r * std::cos(a), 1000 + r * std::sin(a));
  };
  for (int i = 0; i < n; ++i) {
    const RealPoint s = at(i), e = at(i + 1), d = (e - s).Scaled(0.3);
    const RealPoint c1 = s + RealPoint(-d.y, d.x), c2 = e + RealPoint(-d.y, d.x);
    if (i == 0)
      p.MoveTo(s, c1, c2, e);
    else
      p.CurveTo(c1, c2, e);
  }
  return p;
}

// Flattens and fills the mask of an n-point path; the raster is about 2000 x 2000 mask pixels
// (a feather of 5.4 units gives one pixel per unit at level 0).
void BM_OutlineMask2000(benchmark::State& state) {
  SetMaskGridHooks(CountingHooks());
  const BezierPath path = Ring(int(state.range(0)));
  int32_t side = 0;
  for (auto _ : state) {
    OutlineSegment* outline = path.ToOutline();
    OutlineMaskBuilder b;
    benchmark::DoNotOptimize(b.Build(outline, 5.4f, 0));
    side = b.RasterWidth() / 4;
  }
  state.counters["mask_px_side"] = side;
  state.counters["cells"] = double(gCells);
  state.SetComplexityN(state.range(0));
  SetMaskGridHooks(MaskGridHooks());
}
BENCHMARK(BM_OutlineMask2000)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

struct Plain : GraphicObject {
  GraphicObjectRef Clone() const override { return {}; }
};

// Hit testing on a page of n objects laid out in a grid with overlaps.
void BM_FindChildAt(benchmark::State& state) {
  const int n = int(state.range(0));
  RootObjectRef page;
  const int across = int(std::ceil(std::sqrt(double(n))));
  for (int i = 0; i < n; ++i) {
    GraphicObjectRef o(new Plain);
    const double x = (i % across) * 20.0, y = (i / across) * 20.0;
    o->SetFrame(RealRect(0, 0, 30, 30), RealTransform::Translation(x, y));
    page->AddChild(o);
  }
  int hits = 0;
  int k = 0;
  for (auto _ : state) {
    const RealPoint p((k * 37) % (across * 20), (k * 53) % (across * 20));
    ++k;
    hits += page->FindChildAt(p, true).IsSet();
  }
  benchmark::DoNotOptimize(hits);
  state.SetComplexityN(n);
}
BENCHMARK(BM_FindChildAt)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
