// The plug-in host's overhead: the invert and box blur modules run through the host over a
// 24-megapixel FlashPix photo into a new FlashPix file, against the same operations done directly on
// the photo's pixels (read, compute, write the same file), and GraphicsMagick's blur of the same
// radius over the same pixels in memory. The last case reports the ratios of the cases' best
// times: host_over_direct_* is the host's overhead (goal: under 1.10), blur_over_gm compares the
// module's blur with the library's.
// TESSALY_BENCH_MPX sets another size in megapixels. The photo is read once before any case and
// each case makes one untimed run first, so that none pays for a cold cache or a first start.
// links: plugins
// pkg-config: GraphicsMagick++
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/FicNom.h"
#include "foundation/FileType.h"
#include "foundation/NFSName.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "plugins/host/FilterHost.h"
#include "plugins/host/FilterIsolation.h"
#include "xvt/xvt_test.h"

#include "../tests/document/RenderServices.h"
#include "BenchScratch.h"

namespace {

namespace fs = std::filesystem;

int Width() {
  const char* m = std::getenv("TESSALY_BENCH_MPX");
  const double mpx = m ? std::max(0.1, std::atof(m)) : 24.0;
  return int(std::sqrt(mpx * 1e6 * 3 / 2));
}
int Height() { return Width() * 2 / 3; }

const fs::path& Dir() {
  static const fs::path d = [] {
    fs::path p = bench_scratch::Path("plugins");
    fs::create_directories(p);
    return p;
  }();
  return d;
}

FicNom Ref(const fs::path& p) {
  return FicNom(NFSName(p.c_str()), FileTypePtr::ConstructFromCode(0x46506978u));
}

// The photo: smooth gradients with noise, written once, then open for reading.
struct Photo {
  Photo() {
    const fs::path file = Dir() / ("photo-" + std::to_string(Width()) + ".fpx");
    if (!fs::exists(file)) {
      FPXImageView v(Ref(file), Width(), Height(), 300.0f / 25.4f, 0, 0xFFFFFF00u, 0, 0, 0);
      std::mt19937 rng(7);
      std::vector<uint8_t> band(std::size_t(Width()) * 64 * 4);
      for (int y = 0; y < Height(); y += 64) {
        const int h = std::min(64, Height() - y);
        for (int r = 0; r < h; ++r)
          for (int x = 0; x < Width(); ++x) {
            uint8_t* p = &band[(std::size_t(r) * Width() + x) * 4];
            const int n = int(rng() % 24);
            p[0] = 0, p[1] = uint8_t((x * 200 / Width() + n) & 255), p[2] = uint8_t(((y + r) * 180 / Height() + n) & 255),
            p[3] = uint8_t((90 + n) & 255);
          }
        v.Image()->WriteRectangle(0, y, Width() - 1, y + h - 1, band.data(), -1, 0);
      }
      v.Close();
    }
    view = new FPXImageView(Ref(file), nullptr, nullptr);
    image = view->Image();
  }
  FPXImageView* view = nullptr;
  PHierarchicalImage* image = nullptr;
};

Photo& Source() {
  // The image toolkit as the program has it (its tile cache, the image file service).
  static project_render::RenderServices services;
  static bool installed = (services.InstallRenderServices(), true);
  (void)installed;
  static Photo p;
  static const bool read = [] {
    std::vector<uint8_t> band(std::size_t(Width()) * 64 * 4);
    for (int y = 0; y < Height(); y += 64)
      p.image->ReadRectangle(0, y, Width() - 1, std::min(Height(), y + 64) - 1, band.data(), 0);
    return true;
  }();
  (void)read;
  return p;
}

std::map<std::string, double>& Times() {
  static std::map<std::string, double> t;
  return t;
}

class BenchImage : public TSFilterImage {
 public:
  explicit BenchImage(fs::path out) : out_(std::move(out)) {}
  int Apply() override {
    if (source) return 0;
    source = std::make_unique<TSPluginHierarchicalImage>(Source().image, "photo");
    destination = std::make_unique<TSPluginImageFPX>(Ref(out_), Width(), Height(), 300.0f / 25.4f, false);
    return destination->ErrorClass() ? 1 : 0;
  }
  int Finish(bool failed, bool nothingWritten) override {
    if (!destination) return 0;
    if (!failed && !nothingWritten) return destination->Close() ? 1 : 0;
    destination->Discard();
    return 0;
  }

 private:
  fs::path out_;
};

// Keeps a case's best time (the run least disturbed by whatever else the machine does).
void Record(const std::string& name, double seconds) {
  double& best = Times()[name];
  if (best == 0 || seconds < best) best = seconds;
}

void HostRun(benchmark::State& state, const std::string& moduleName) {
  xvt_test::EnsureApp();
  // The module runs in its own process, as in the program.
  SetFilterProcessProgram(TESSALY_FILTER_PROCESS);
  TSPluginHost host;
  host.ScanFolder(TESSALY_PLUGIN_DIR, nullptr);
  GenPlugin* module = nullptr;
  for (std::size_t i = 0; i < host.Count(); ++i)
    if (host.At(i)->Name() == moduleName) module = host.At(i);
  if (!module) {
    state.SkipWithError("module not built");
    return;
  }
  module->SetCommandId(1);
  Source();
  const auto run = [&] {
    BenchImage image(Dir() / "host.fpx");
    PluginErrorRecord record;
    if (host.RunModule(1, &image, nullptr, &record) != 0) {
      fprintf(stderr, "record %d %d %d\n", record.errorClass, record.values[0], record.values[1]);
      state.SkipWithError("the run failed");
    }
  };
  run();
  fs::remove(Dir() / "host.fpx");
  const std::string name = "host_" + moduleName;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    Record(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    fs::remove(Dir() / "host.fpx");
  }
}

// The same operation straight on the pixels: strips (invert) or tiles with two pixels of edge
// around them (blur) read from the photo, computed, written to a new file.
void DirectOnce(PHierarchicalImage* src, int w, int h, bool blur) {
  FPXImageView out(Ref(Dir() / "direct.fpx"), w, h, 300.0f / 25.4f, 0, 0xFFFFFF00u, 0, 0, 0);
  std::vector<uint8_t> in, res;
  const int step = 64;
  for (int y = 0; y < h; y += step)
    for (int x = 0; x < w; x += blur ? step : w) {
      const int x1 = std::min(w, x + (blur ? step : w)), y1 = std::min(h, y + step);
      if (!blur) {
        in.resize(std::size_t(x1 - x) * (y1 - y) * 4);
        src->ReadRectangle(x, y, x1 - 1, y1 - 1, in.data(), 0);
        for (std::size_t i = 0; i < in.size(); i += 4)
          in[i + 1] = uint8_t(255 - in[i + 1]), in[i + 2] = uint8_t(255 - in[i + 2]), in[i + 3] = uint8_t(255 - in[i + 3]);
        out.Image()->WriteRectangle(x, y, x1 - 1, y1 - 1, in.data(), -1, 0);
        continue;
      }
      // The padded area, clamped to the photo, then its edges repeated.
      const int px0 = std::max(0, x - 2), py0 = std::max(0, y - 2), px1 = std::min(w, x1 + 2), py1 = std::min(h, y1 + 2);
      const int pw = px1 - px0;
      in.resize(std::size_t(pw) * (py1 - py0) * 4);
      src->ReadRectangle(px0, py0, px1 - 1, py1 - 1, in.data(), 0);
      auto at = [&](int sx, int sy) {
        sx = std::clamp(sx, px0, px1 - 1), sy = std::clamp(sy, py0, py1 - 1);
        return &in[(std::size_t(sy - py0) * pw + (sx - px0)) * 4];
      };
      res.resize(std::size_t(x1 - x) * (y1 - y) * 4);
      for (int yy = y; yy < y1; ++yy)
        for (int xx = x; xx < x1; ++xx) {
          uint8_t* d = &res[(std::size_t(yy - y) * (x1 - x) + (xx - x)) * 4];
          d[0] = 0;
          for (int c = 1; c <= 3; ++c) {
            int sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
              for (int dx = -2; dx <= 2; ++dx) sum += at(xx + dx, yy + dy)[c];
            d[c] = uint8_t((sum + 12) / 25);
          }
        }
      out.Image()->WriteRectangle(x, y, x1 - 1, y1 - 1, res.data(), -1, 0);
    }
  out.Close();
}

void DirectRun(benchmark::State& state, bool blur) {
  PHierarchicalImage* src = Source().image;
  const int w = Width(), h = Height();
  DirectOnce(src, w, h, blur);
  fs::remove(Dir() / "direct.fpx");
  const std::string name = blur ? "direct_blur" : "direct_invert";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    DirectOnce(src, w, h, blur);
    Record(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    fs::remove(Dir() / "direct.fpx");
  }
}

void BM_HostInvert(benchmark::State& state) { HostRun(state, "Invert"); }
void BM_DirectInvert(benchmark::State& state) { DirectRun(state, false); }
void BM_HostBlur(benchmark::State& state) { HostRun(state, "Box Blur"); }
void BM_DirectBlur(benchmark::State& state) { DirectRun(state, true); }

void BM_GraphicsMagickBlur(benchmark::State& state) {
  Magick::InitializeMagick(nullptr);
  const int w = Width(), h = Height();
  std::vector<uint8_t> argb(std::size_t(w) * h * 4), rgb(std::size_t(w) * h * 3);
  Source().image->ReadRectangle(0, 0, w - 1, h - 1, argb.data(), 0);
  for (std::size_t i = 0, j = 0; i < argb.size(); i += 4, j += 3)
    rgb[j] = argb[i + 1], rgb[j + 1] = argb[i + 2], rgb[j + 2] = argb[i + 3];
  const Magick::Image original(unsigned(w), unsigned(h), "RGB", Magick::CharPixel, rgb.data());
  const std::string name = "gm_blur";
  for (auto _ : state) {
    Magick::Image img = original;
    const auto t0 = std::chrono::steady_clock::now();
    img.blur(2.0, 1.0);
    Record(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

void BM_Ratios(benchmark::State& state) {
  for (auto _ : state) {
  }
  auto& t = Times();
  if (t.count("host_Invert") && t.count("direct_invert"))
    state.counters["host_over_direct_invert"] = t["host_Invert"] / t["direct_invert"];
  if (t.count("host_Box Blur") && t.count("direct_blur"))
    state.counters["host_over_direct_blur"] = t["host_Box Blur"] / t["direct_blur"];
  if (t.count("host_Box Blur") && t.count("gm_blur")) state.counters["blur_over_gm"] = t["host_Box Blur"] / t["gm_blur"];
}

BENCHMARK(BM_HostInvert)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DirectInvert)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_HostBlur)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DirectBlur)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GraphicsMagickBlur)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Ratios)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
