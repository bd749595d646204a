// The cutout tools' per-event costs on a 12-megapixel photo shown at 1:1:
// - TraceSegment: the edge tracer following a disc's edge between two anchors 500 pixels apart (it
//   runs on every pointer move of the edge-following tool; the goal is under 16 ms);
// - HighlighterStroke: a closed highlighter stroke of 2000 points laid over the disc's edge, from
//   the first click to the outline (points added, the band snapped to the edge and fitted).
// links: tools_edit
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/edit/CutoutEditor.h"

namespace {

constexpr int32_t kW = 4000, kH = 3000;
constexpr double kCx = 2000, kCy = 1500, kR = 1200, kPi = 3.14159265358979;

uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// A skin-toned disc with a soft edge on a striped, grainy ground.
uint8_t Grey(double x, double y) {
  const double d = std::hypot(x - kCx, y - kCy);
  const double inside = std::clamp(kR + 0.75 - d, 0.0, 1.5) / 1.5;
  const double ground = 100 + 12 * std::sin(x * 0.21 + y * 0.07);
  const int noise = int(Hash(uint32_t(x) * 73856093U ^ uint32_t(y) * 19349663U) % 9) - 4;
  return uint8_t(std::clamp(int(inside * 190 + (1 - inside) * ground) + noise, 0, 255));
}

class PhotoHost : public CutoutHost, public BandImageSource {
 public:
  PhotoHost() : px_(size_t(kW) * kH) {
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint32_t g = Grey(x + 0.5, y + 0.5);
        px_[size_t(y) * kW + size_t(x)] = g << 16 | g << 8 | g;
      }
  }
  uint32_t PixelAt(int32_t x, int32_t y) override {
    return x < 0 || y < 0 || x >= kW || y >= kH ? 0 : px_[size_t(y) * kW + size_t(x)];
  }
  RealPoint DocToView(const RealPoint& p) const override { return p; }
  RealPoint ViewToDoc(const RealPoint& p) const override { return p; }
  GraphicObjectRef CutoutObject() override { return GraphicObjectRef(); }
  void PostSetCutout(const ShapeRef&, const RealTransform&, long) override {}
  void PostClearCutout(const RealTransform&, long) override {}
  void ObjectChanged(const RealRect&, const RealRect&) override {}
  void InvalidateOutlineArea(const RealRect&) override {}
  double PixelSize() const override { return 1.0; }
  DrawingPort* FeedbackDrawer() override { return nullptr; }
  BandImageSource* BandImage() override { return this; }
  bool ConfirmRemoveCutouts() override { return true; }
  RealPoint DocToImage(const RealPoint& p) const override { return p; }
  bool ReadBlock(const int32_t c[8], uint8_t out[64]) override {
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const double u = i / 4.0, v = j / 4.0;
        const double x = ((1 - u) * (1 - v) * c[0] + u * (1 - v) * c[2] + (1 - u) * v * c[4] + u * v * c[6]) / 4096.0;
        const double y = ((1 - u) * (1 - v) * c[1] + u * (1 - v) * c[3] + (1 - u) * v * c[5] + u * v * c[7]) / 4096.0;
        const uint32_t p = PixelAt(int32_t(x), int32_t(y));
        uint8_t* o = out + (j * 4 + i) * 4;
        o[0] = 0;
        o[1] = uint8_t(p >> 16);
        o[2] = uint8_t(p >> 8);
        o[3] = uint8_t(p);
      }
    return true;
  }

 private:
  std::vector<uint32_t> px_;
};

PhotoHost& Host() {
  static PhotoHost host;
  return host;
}

RealPoint OnEdge(double angle) { return RealPoint(kCx + kR * std::cos(angle), kCy + kR * std::sin(angle)); }

void TraceSegment(benchmark::State& state) {
  PhotoHost& host = Host();
  TraceBuffer buffer;
  EdgeTracer tracer(&host, &buffer);
  const double step = 2 * std::asin(250.0 / kR);  // a chord of 500 pixels
  const RealPoint from = OnEdge(0.3), to = OnEdge(0.3 + step);
  int32_t points = 0;
  for (auto _ : state) {
    tracer.ClearStart();
    benchmark::DoNotOptimize(tracer.Trace(from, to, 5));
    points = buffer.count;
  }
  state.counters["points"] = points;
  state.counters["chord_px"] = (to - from).Length();
}
BENCHMARK(TraceSegment)->Unit(benchmark::kMillisecond);

void HighlighterStroke(benchmark::State& state) {
  PhotoHost& host = Host();
  CutoutEditor editor(&host);
  editor.SetMode(kCutoutHighlight);
  const int n = 2000;
  std::vector<RealPoint> ring;
  for (int i = 0; i < n; ++i) ring.push_back(OnEdge(2 * kPi * i / n + 0.001 * (i % 7)));
  int32_t segments = 0;
  for (auto _ : state) {
    editor.BeginStroke(ring[0], 6);
    for (int i = 1; i < n; ++i) editor.AddStrokePoint(ring[size_t(i)], 6);
    editor.AddStrokePoint(ring[0], 6);  // closes the ring
    state.PauseTiming();
    segments = editor.Outline() ? editor.Outline()->Count() : 0;
    editor.Cancel();
    editor.SetMode(kCutoutHighlight);
    state.ResumeTiming();
  }
  state.counters["segments"] = segments;
}
BENCHMARK(HighlighterStroke)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
