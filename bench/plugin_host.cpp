// The plug-in host's overhead: the invert and box blur modules run through the host over a
// 24-megapixel FlashPix photo into a new FlashPix file, as the program runs them (in the module
// process started ahead, which waits for its module: between two runs the bench waits until the
// next one is ready, as a user's pause would), against the same modules' code called directly in
// this process on the photo's pixels (read, compute, write the same file), the two alternated
// within each iteration. host_over_direct is the median of the iterations' ratios (goal: under
// 1.10), host_ms and direct_ms the sides' medians; start_ahead_ms, once per case, the start of the
// process that waits for the next module (from its start until it is ready), which no run waits
// for, and ready_after_ms the median wait after a run until the next run's process is ready (which
// the program's user spends on the result); BM_GraphicsMagickBlur alternates the module's
// direct blur with GraphicsMagick's blur of the same radius over the same pixels in memory
// (blur_over_gm, median ratio).
// TESSALY_BENCH_MPX sets another size in megapixels; TESSALY_BENCH_FILTER_PROCESS another build's
// module process (two builds compared). The photo is read once before any case and
// each case makes one untimed run of each side first, so that none pays for a cold cache or a
// first start.
// links: plugins
// pkg-config: GraphicsMagick++
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "plugins/host/FilterProcesses.h"
#include "plugins/host/TessalyPlugin.h"
#include "xvt/xvt_test.h"

#include "../tests/document/RenderServices.h"
#include "BenchScratch.h"
#include "Median.h"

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

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The module run through the program's host, in its module process.
class HostSide {
 public:
  explicit HostSide(const std::string& moduleName) {
    xvt_test::EnsureApp();
    const char* program = std::getenv("TESSALY_BENCH_FILTER_PROCESS");
    SetFilterProcessProgram(program && *program ? program : TESSALY_FILTER_PROCESS);
    host_.ScanFolder(TESSALY_PLUGIN_DIR, nullptr);
    for (std::size_t i = 0; i < host_.Count(); ++i)
      if (host_.At(i)->Name() == moduleName) module_ = host_.At(i);
    if (module_) module_->SetCommandId(1);
  }
  ~HostSide() { EndSpareFilterProcess(); }
  bool Found() const { return module_ != nullptr; }
  // The start of the process that waits for the next module, until it is ready.
  double StartAhead() {
    EndSpareFilterProcess();
    const auto t0 = Clock::now();
    StartSpare(FilterProcessProgram());
    if (!AwaitSpareFilterProcess(60000)) ok_ = false;
    return Since(t0);
  }
  // One run, timed; then, untimed, the wait for the next run's process to be ready.
  double Run() {
    const auto t0 = Clock::now();
    BenchImage image(Dir() / "host.fpx");
    PluginErrorRecord record;
    ok_ = host_.RunModule(1, &image, nullptr, &record) == 0;
    const double t = Since(t0);
    if (!ok_) fprintf(stderr, "record %d %d %d\n", record.errorClass, record.values[0], record.values[1]);
    fs::remove(Dir() / "host.fpx");
    const auto ready = Clock::now();
    if (!AwaitSpareFilterProcess(60000)) ok_ = false;
    readyAfter.push_back(Since(ready));
    return t;
  }
  // Each run's wait, after it returned, for the next run's process to be ready (its start, and
  // the blocks it is given mapped), which no run waits for.
  std::vector<double> readyAfter;
  bool Ok() const { return ok_; }

 private:
  TSPluginHost host_;
  GenPlugin* module_ = nullptr;
  bool ok_ = true;
};

// The module's own code called in this process, without the host: the areas it asks for are read
// straight from the photo (RGB, edges repeated where it asks past them) and its results written
// straight to a new FlashPix file.
class DirectSide {
 public:
  DirectSide(const char* file, const char* entry) {
    handle_ = dlopen((std::string(TESSALY_PLUGIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) entry_ = reinterpret_cast<TqFilterEntry>(dlsym(handle_, entry));
  }
  ~DirectSide() {
    if (handle_) dlclose(handle_);
  }
  bool Found() const { return entry_ != nullptr; }

  double Run() {
    const auto t0 = Clock::now();
    PHierarchicalImage* src = Source().image;
    const int w = Width(), h = Height();
    FPXImageView out(Ref(Dir() / "direct.fpx"), w, h, 300.0f / 25.4f, 0, 0xFFFFFF00u, 0, 0, 0);
    src_ = src, out_ = &out;
    r_ = TqFilterRecord{};
    r_.image_size = TqPoint16{int16_t(h), int16_t(w)};
    r_.planes = 3;
    r_.filter_rect = TqRect16{0, 0, int16_t(h), int16_t(w)};
    r_.image_mode = TQ_MODE_RGB;
    r_.in_tile_width = r_.in_tile_height = r_.out_tile_width = r_.out_tile_height = int16_t(src->tileSide);
    r_.advance_state = &DirectSide::Advance;
    current_ = this;
    intptr_t data = 0;
    int16_t result = 0;
    ok_ = true;
    entry_(TQ_SELECT_PREPARE, &r_, &data, &result);
    if (result == 0) entry_(TQ_SELECT_START, &r_, &data, &result);
    Flush();
    while (result == 0 && !Empty(r_.out_rect)) {
      Fill();
      entry_(TQ_SELECT_CONTINUE, &r_, &data, &result);
      Flush();
    }
    if (result == 0) entry_(TQ_SELECT_FINISH, &r_, &data, &result);
    if (result != 0) ok_ = false;
    out.Close();
    current_ = nullptr;
    const double t = Since(t0);
    fs::remove(Dir() / "direct.fpx");
    return t;
  }
  bool Ok() const { return ok_; }

 private:
  static bool Empty(const TqRect16& r) { return r.right <= r.left || r.bottom <= r.top; }
  // The module asks for its next areas: the last result goes out, the next input comes in.
  static int16_t Advance() {
    current_->Flush();
    current_->Fill();
    return 0;
  }
  void Fill() {
    const TqRect16 in = r_.in_rect, o = r_.out_rect;
    const int w = Width(), h = Height();
    const int iw = in.right - in.left, ih = in.bottom - in.top;
    const int x0 = std::max<int>(0, in.left), y0 = std::max<int>(0, in.top);
    const int x1 = std::min<int>(w, in.right), y1 = std::min<int>(h, in.bottom);
    argb_.resize(std::size_t(x1 - x0) * (y1 - y0) * 4);
    if (src_->ReadRectangle(x0, y0, x1 - 1, y1 - 1, argb_.data(), 0) != 0) ok_ = false;
    in_.resize(std::size_t(iw) * ih * 3);
    const int lead = x0 - in.left, inside = x1 - x0;  // columns repeated on the left, read ones
    for (int y = 0; y < ih; ++y) {
      const int sy = std::clamp(in.top + y, y0, y1 - 1) - y0;
      const uint8_t* s = &argb_[std::size_t(sy) * inside * 4];
      uint8_t* d = &in_[std::size_t(y) * iw * 3];
      for (int x = 0; x < lead; ++x) std::memcpy(d + x * 3, s + 1, 3);
      uint8_t* o = d + lead * 3;
      for (int x = 0; x < inside; ++x, o += 3) o[0] = s[x * 4 + 1], o[1] = s[x * 4 + 2], o[2] = s[x * 4 + 3];
      for (int x = lead + inside; x < iw; ++x) std::memcpy(d + x * 3, s + (inside - 1) * 4 + 1, 3);
    }
    r_.in_data = in_.data();
    r_.in_row_bytes = iw * 3;
    out_buf_.resize(std::size_t(o.right - o.left) * (o.bottom - o.top) * 3);
    r_.out_data = out_buf_.data();
    r_.out_row_bytes = (o.right - o.left) * 3;
    pending_ = o;
  }
  void Flush() {
    const TqRect16 o = pending_;
    pending_ = TqRect16{};
    if (Empty(o)) return;
    const int ow = o.right - o.left, oh = o.bottom - o.top;
    argb_.resize(std::size_t(ow) * oh * 4);
    for (std::size_t i = 0, j = 0; j < std::size_t(ow) * oh * 3; i += 4, j += 3)
      argb_[i] = 0, argb_[i + 1] = out_buf_[j], argb_[i + 2] = out_buf_[j + 1], argb_[i + 3] = out_buf_[j + 2];
    if (out_->Image()->WriteRectangle(o.left, o.top, o.right - 1, o.bottom - 1, argb_.data(), -1, 0) != 0) ok_ = false;
  }

  static inline DirectSide* current_ = nullptr;
  void* handle_ = nullptr;
  TqFilterEntry entry_ = nullptr;
  TqFilterRecord r_{};
  TqRect16 pending_{};
  PHierarchicalImage* src_ = nullptr;
  FPXImageView* out_ = nullptr;
  std::vector<uint8_t> argb_, in_, out_buf_;
  bool ok_ = true;
};

// Ours through the host against the module called directly, alternated (each iteration's first
// side swaps), after one untimed run of each.
void HostOverDirect(benchmark::State& state, const std::string& moduleName, const char* file, const char* entry) {
  Source();
  HostSide host(moduleName);
  DirectSide direct(file, entry);
  if (!host.Found() || !direct.Found()) {
    state.SkipWithError("module not built");
    return;
  }
  host.Run();
  direct.Run();
  const double startAhead = host.StartAhead();
  std::vector<double> hosts, directs, ratios;
  for (auto _ : state) {
    double th = 0, td = 0;
    if (hosts.size() % 2 == 0) {
      th = host.Run();
      td = direct.Run();
    } else {
      td = direct.Run();
      th = host.Run();
    }
    if (!host.Ok() || !direct.Ok()) {
      state.SkipWithError("a run failed");
      break;
    }
    hosts.push_back(th), directs.push_back(td), ratios.push_back(th / td);
    state.SetIterationTime(th);
  }
  state.counters["host_ms"] = 1000 * Median(hosts);
  state.counters["direct_ms"] = 1000 * Median(directs);
  state.counters["host_over_direct"] = Median(ratios);
  state.counters["start_ahead_ms"] = 1000 * startAhead;
  state.counters["ready_after_ms"] = 1000 * Median(host.readyAfter);
}

void BM_Invert(benchmark::State& state) { HostOverDirect(state, "Invert", "Invert.8bf", "PluginMain"); }
void BM_BoxBlur(benchmark::State& state) { HostOverDirect(state, "Box Blur", "Blur.8bf", "BlurEntr"); }

// The module's blur (called directly) against GraphicsMagick's of the same radius, alternated.
void BM_GraphicsMagickBlur(benchmark::State& state) {
  Magick::InitializeMagick(nullptr);
  const int w = Width(), h = Height();
  std::vector<uint8_t> argb(std::size_t(w) * h * 4), rgb(std::size_t(w) * h * 3);
  Source().image->ReadRectangle(0, 0, w - 1, h - 1, argb.data(), 0);
  for (std::size_t i = 0, j = 0; i < argb.size(); i += 4, j += 3)
    rgb[j] = argb[i + 1], rgb[j + 1] = argb[i + 2], rgb[j + 2] = argb[i + 3];
  const Magick::Image original(unsigned(w), unsigned(h), "RGB", Magick::CharPixel, rgb.data());
  DirectSide direct("Blur.8bf", "BlurEntr");
  if (!direct.Found()) {
    state.SkipWithError("module not built");
    return;
  }
  const auto gm = [&] {
    Magick::Image img = original;
    const auto t0 = Clock::now();
    img.blur(2.0, 1.0);
    return Since(t0);
  };
  std::vector<double> ratios, gms;
  for (auto _ : state) {
    double tg = 0, td = 0;
    if (gms.size() % 2 == 0) {
      tg = gm();
      td = direct.Run();
    } else {
      td = direct.Run();
      tg = gm();
    }
    gms.push_back(tg), ratios.push_back(td / tg);
    state.SetIterationTime(tg);
  }
  state.counters["gm_ms"] = 1000 * Median(gms);
  state.counters["blur_over_gm"] = Median(ratios);
}

BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK(BM_BoxBlur)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK(BM_GraphicsMagickBlur)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
