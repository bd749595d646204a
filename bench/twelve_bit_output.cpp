// Twelve-bit to eight-bit output on 10 megapixels: the dithered row conversion and a fixed-point
// cell expression (a closed stage scaled by 0.75) against a plain shift of the same data; the
// ratios to the shift are printed after the run.
// links: ui
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/render/DitherTables.h"
#include "engine/render/FixedPointStages.h"

#include "Noise.h"

namespace {

constexpr int64_t kPixels = 10'000'000;
constexpr int32_t kRow = 4000;  // pixels per call, as a renderer hands over rows

// 12-bit pixels with a little overshoot on both sides.
const std::vector<int16_t>& Source() {
  static std::vector<int16_t> src = [] {
    auto bytes = Noise(size_t(kPixels));
    std::vector<int16_t> v(size_t(kPixels) * 4);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(int(bytes[i]) * 17 - 64);
    return v;
  }();
  return src;
}

void Finish(benchmark::State& st) {
  st.SetItemsProcessed(int64_t(st.iterations()) * kPixels);
  st.counters["MP/s"] =
      benchmark::Counter(double(kPixels) / 1e6 * double(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_ConvertTo8Bits(benchmark::State& st) {
  MakeDitherTables();
  const auto& src = Source();
  std::vector<uint8_t> dst(size_t(kPixels) * 4);
  for (auto _ : st) {
    for (int64_t p = 0; p < kPixels; p += kRow)
      ConvertTo8Bits(src.data() + p * 4, dst.data() + p * 4, int32_t(std::min<int64_t>(kRow, kPixels - p)));
    benchmark::DoNotOptimize(dst.data());
  }
  Finish(st);
}
BENCHMARK(BM_ConvertTo8Bits)->Unit(benchmark::kMillisecond);

// The plain form: clamp to 0..4095 and shift right by 4.
void BM_PlainShift(benchmark::State& st) {
  const auto& src = Source();
  std::vector<uint8_t> dst(size_t(kPixels) * 4);
  for (auto _ : st) {
    const int16_t* s = src.data();
    uint8_t* d = dst.data();
    for (int64_t p = 0; p < kPixels; ++p, s += 4, d += 4)
      for (int c = 1; c < 4; ++c) {
        const int v = s[c] < 0 ? 0 : (s[c] > 4095 ? 4095 : s[c]);
        d[c] = uint8_t(v >> 4);
      }
    benchmark::DoNotOptimize(dst.data());
  }
  Finish(st);
}
BENCHMARK(BM_PlainShift)->Unit(benchmark::kMillisecond);

// Each pixel goes through a cell whose one stage is closed by a vector operator with scale 0.75,
// then out by the plain shift.
void BM_FixedPointScaler(benchmark::State& st) {
  const auto& src = Source();
  std::vector<uint8_t> dst(size_t(kPixels) * 4);
  FixedPointScaler cell;
  const int16_t zero[4] = {0, 0, 0, 0};
  cell.Start(zero);
  auto* op = new VectorOperator;
  op->scale = 0x0C00;
  cell.Close(op);
  for (auto _ : st) {
    const int16_t* s = src.data();
    uint8_t* d = dst.data();
    for (int64_t p = 0; p < kPixels; ++p, s += 4, d += 4) {
      int16_t acc[4] = {s[0], s[1], s[2], s[3]};
      cell.Evaluate(acc);
      for (int c = 1; c < 4; ++c) {
        const int v = acc[c] < 0 ? 0 : (acc[c] > 4095 ? 4095 : acc[c]);
        d[c] = uint8_t(v >> 4);
      }
    }
    benchmark::DoNotOptimize(dst.data());
  }
  Finish(st);
}
BENCHMARK(BM_FixedPointScaler)->Unit(benchmark::kMillisecond);

// Remembers each benchmark's time per iteration so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.iterations > 0) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.times;
  auto shift = t.find("BM_PlainShift");
  if (shift != t.end())
    for (const auto& [name, time] : t)
      if (name != shift->first)
        std::printf("%s / plain shift: %.2f times the CPU time\n", name.c_str(), time / shift->second);
  benchmark::Shutdown();
  return 0;
}
