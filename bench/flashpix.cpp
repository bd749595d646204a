// FlashPix photos: opening a 4000 x 3000 (16000 x 12000, 32000 x 24000) photo of noisy photo-like
// content and rendering a 1024 x 768 view of it at fit-to-window zoom and at 100 % panned; writing
// the photo with JPEG tiles and all its levels. Counters show the tiles and file bytes each render
// reads, so that a screen-sized view can be seen to read what the view needs, not the photo.
// Where libvips is installed (Debian's libvips-dev), the same views are also taken from a
// pyramidal tiled JPEG TIFF of the same pixels (64 x 64 tiles) on one thread, both sides cold
// (opened afresh, nothing cached) in the same iteration; vips_ms and vips_over_ours report it.
// ours_cpu_ms is the processor time of our side alone (the machine may be shared). The photos are
// written in other processes, so peak_rss_MB is the views' own (run one size per process to compare).
// The views' photos and TIFFs are made once per run from the PPMs and kept beside them.
// Writing: both sides save the same pixels, read a band at a time from one PPM file (made once per
// run in /tmp/tessaly_bench_flashpix, which the run removes at its end unless TESSALY_BENCH_KEEP is set): ours as a FlashPix photo with JPEG tiles and all its
// levels, libvips (the `vips` program with VIPS_CONCURRENCY=1) as a pyramidal JPEG-tiled TIFF
// (`tiffsave` with `tile`, `pyramid`, `compression=jpeg`). vips_cpu_over_ours is the ratio of the
// processor times; peak_rss_MB is our process's peak, vips_peak_MB libvips'.
// links: imagekit_flashpix
// pkg-config-optional: vips
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/FicNom.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "imagekit/flashpix/PTileFlashPix.h"
#include "imagekit/view/PageTarn.h"

#include "../tests/support/BytesRead.h"
#include "Noise.h"

#ifdef TESSALY_HAVE_VIPS
#include <vips/vips.h>
#endif

extern char** environ;

namespace {

FicNom Name(const std::string& path) { return FicNom(NFSName(path.c_str()), FileTypePtr()); }

std::string TempName() {
  char tmpl[] = "/tmp/bench_fpx_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) ::close(fd);
  return tmpl;
}


// Processor time of this process so far.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// TESSALY_BENCH_DIR names another folder (two runs at once must not share one).
const std::string kWriteDir = std::getenv("TESSALY_BENCH_DIR") ? std::getenv("TESSALY_BENCH_DIR")
                                                                : "/tmp/tessaly_bench_flashpix";

// The photo-like pixels of a w x h photo as a PPM file, made once (a band at a time).
std::string Ppm(int32_t w, int32_t h) {
  const std::string path = kWriteDir + "/photo" + std::to_string(w) + "x" + std::to_string(h) + ".ppm";
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return path;
  mkdir(kWriteDir.c_str(), 0755);
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (int32_t y0 = 0; y0 < h; y0 += 64) {
      const auto band = PhotoLikeBand(w, y0, std::min(64, h - y0), 3, 24);
      out.write(reinterpret_cast<const char*>(band.data()), std::streamsize(band.size()));
    }
    if (!out) return "";
  }
  return std::rename(part.c_str(), path.c_str()) == 0 ? path : "";
}

// Reads the PPM a band of 64 rows at a time and writes it as a FlashPix photo with JPEG tiles.
// quality: the JPEG quality byte of the tiles (0 best, 255 worst); -1 the program's default.
int32_t WriteFromPpm(const std::string& ppm, const std::string& path, int32_t w, int32_t h, int32_t quality = -1) {
  std::FILE* in = std::fopen(ppm.c_str(), "rb");
  if (!in) return -1;
  int32_t fw = 0, fh = 0, maxval = 0;
  if (std::fscanf(in, "P6 %d %d %d", &fw, &fh, &maxval) != 3 || fw != w || fh != h || std::fgetc(in) == EOF) {
    std::fclose(in);
    return -1;
  }
  FPXImageView v(Name(path), w, h, 11.811024f, 0, 0xFFFFFF00u, 2, 0, 0);
  if (v.errorNumber) {
    std::fclose(in);
    return int32_t(v.errorNumber);
  }
  if (quality >= 0) v.FpxImage()->SetJpegQuality(quality);
  std::vector<uint8_t> band(size_t(w) * 64 * 3), rows(size_t(w) * 64 * 4);
  for (int32_t y0 = 0; y0 < h; y0 += 64) {
    const int32_t n = std::min(64, h - y0);
    if (std::fread(band.data(), 1, size_t(w) * n * 3, in) != size_t(w) * n * 3) break;
    const uint8_t* b = band.data();
    uint8_t* r = rows.data();
    for (size_t i = 0; i < size_t(w) * n; ++i, b += 3, r += 4) r[0] = 0, r[1] = b[0], r[2] = b[1], r[3] = b[2];
    v.Image()->WriteRectangle(0, y0, w - 1, y0 + n - 1, rows.data(), -1, 0);
  }
  std::fclose(in);
  return v.Close();
}

// libvips saving the PPM as a pyramidal JPEG-tiled TIFF on one thread, in a process of its own:
// false when it could not run. cpu and peak receive its processor seconds and peak memory (MB).
bool VipsTiffSave(const std::string& ppm, const std::string& tif, double& cpu, double& peak,
                  const std::vector<std::string>& more = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("VIPS_CONCURRENCY=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {"vips", "tiffsave", ppm, tif, "--tile", "--pyramid", "--compression", "jpeg"};
  args.insert(args.end(), more.begin(), more.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "vips", nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  // The child's own peak is read from /proc while it runs: its rusage peak would start from ours.
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  int code = 0;
  rusage u{};
  while (wait4(pid, &code, WNOHANG, &u) == 0) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, std::atof(line.c_str() + 6) / 1024.0);
    usleep(10000);
  }
  cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
  return WIFEXITED(code) && WEXITSTATUS(code) == 0;
}

// The photo for the views, written in a child process, so that the views' process holds none of
// the writing's memory.
int32_t WritePhoto(const std::string& path, int32_t w, int32_t h, int32_t quality = -1) {
  const std::string ppm = Ppm(w, h);
  if (ppm.empty()) return -1;
  const pid_t child = fork();
  if (child == 0) _exit(WriteFromPpm(ppm, path, w, h, quality) == 0 ? 0 : 1);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

#ifdef TESSALY_HAVE_VIPS
// The same pixels as a pyramidal TIFF with 64 x 64 JPEG tiles (from the PPM, read a band at a
// time, so the photo is never held whole).
bool WriteTiff(const std::string& path, int32_t w, int32_t h) {
  const std::string ppm = Ppm(w, h);
  double cpu = 0, peak = 0;
  return !ppm.empty() && VipsTiffSave(ppm, path, cpu, peak, {"--tile-width", "64", "--tile-height", "64", "--Q", "75"});
}

// Opens the TIFF and makes the view: zoom 0 fits the photo to width x height, otherwise the
// width x height pixels at the photo's centre at 100 %.
bool VipsView(const std::string& path, int32_t photoW, int32_t photoH, int32_t width, int32_t height,
              float zoom) {
  VipsImage* out = nullptr;
  if (zoom == 0) {
    if (vips_thumbnail(path.c_str(), &out, width, "height", height, nullptr)) return false;
  } else {
    VipsImage* in = vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_RANDOM, nullptr);
    if (!in) return false;
    const int r = vips_extract_area(in, &out, (photoW - width) / 2, (photoH - height) / 2, width, height,
                                    nullptr);
    g_object_unref(in);
    if (r) return false;
  }
  size_t size = 0;
  void* mem = vips_image_write_to_memory(out, &size);
  g_object_unref(out);
  g_free(mem);
  return mem != nullptr;
}
#endif

// One photo (and TIFF) per size, made once beside its PPM and kept for the rest of the run.
template <typename Make>
std::string Kept(int32_t w, int32_t h, const std::string& ext, Make make) {
  const std::string path = kWriteDir + "/photo" + std::to_string(w) + "x" + std::to_string(h) + ext;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return path;
  const std::string part = path + ".part";
  if (!make(part, w, h) || std::rename(part.c_str(), path.c_str()) != 0) return "";
  return path;
}

std::string Photo(int32_t w, int32_t h, int32_t quality = -1) {
  return Kept(w, h, quality < 0 ? ".fpx" : ".q" + std::to_string(quality) + ".fpx",
              [quality](const std::string& p, int32_t pw, int32_t ph) { return WritePhoto(p, pw, ph, quality) == 0; });
}

int64_t FileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

#ifdef TESSALY_HAVE_VIPS
std::string Tiff(int32_t w, int32_t h) {
  static const bool started = vips_init("bench_flashpix") == 0;
  (void)started;
  return Kept(w, h, ".tif", WriteTiff);
}

// The quality byte at which our 4000 x 3000 photo has about the bytes of libvips' TIFF of it
// (found once per run by halving the range; the same content at every size).
int32_t MatchedQuality() {
  static const int32_t q = [] {
    const int64_t target = FileBytes(Tiff(4000, 3000));
    int32_t lo = 0, hi = 255;  // bytes fall as the byte rises
    while (hi - lo > 1) {
      const int32_t mid = (lo + hi) / 2;
      const std::string p = Photo(4000, 3000, mid);
      const int64_t bytes = FileBytes(p);
      if (bytes < 0) return -1;
      (bytes > target ? lo : hi) = mid;
    }
    const int64_t dl = std::abs(FileBytes(Photo(4000, 3000, lo)) - target);
    const int64_t dh = std::abs(FileBytes(Photo(4000, 3000, hi)) - target);
    return dl <= dh ? lo : hi;
  }();
  return q;
}
#endif

struct ReadCount {
  int64_t tiles = 0;
  int64_t codedBytes = 0;
};

ReadCount TilesInMemory() {
  ReadCount c;
  for (PTile* t = PTile::CacheHead(); t; t = t->Next()) {
    ++c.tiles;
    c.codedBytes += static_cast<PTileFlashPix*>(t)->subValue;
  }
  return c;
}

// Opens the photo and renders width x height page pixels; zoom 0 fits the photo to the page,
// otherwise page pixels per photo pixel, panned to the photo's centre. The iteration time is
// ours alone; with libvips the same view of the TIFF is timed in the same iteration. matched:
// our photo's tiles at the quality that gives about the TIFF's bytes.
void Render(benchmark::State& st, int32_t photoW, int32_t photoH, int32_t width, int32_t height, float zoom,
            bool matched) {
  using Clock = std::chrono::steady_clock;
  ToolkitInit();
  gToolkitContext->SetFillOutside(0);
#ifdef TESSALY_HAVE_VIPS
  const std::string tiff = Tiff(photoW, photoH);
  const int32_t quality = matched ? MatchedQuality() : -1;
  if (matched && quality < 0) {
    st.SkipWithError("could not match the TIFF's bytes");
    ToolkitTerminate();
    return;
  }
  const std::string path = Photo(photoW, photoH, quality);
  st.counters["vips_file_MB"] = double(FileBytes(tiff)) / 1e6;
  vips_cache_set_max(0);
  vips_concurrency_set(1);
  double vipsSeconds = 0;
#else
  if (matched) {
    st.SkipWithError("matched bytes need libvips");
    ToolkitTerminate();
    return;
  }
  const std::string path = Photo(photoW, photoH);
#endif
  st.counters["file_MB"] = double(FileBytes(path)) / 1e6;
  double ourSeconds = 0, ourCpuSeconds = 0;
  // TESSALY_BENCH_OURS_ONLY=1 leaves libvips out (for profiling our side).
  [[maybe_unused]] const bool oursOnly = std::getenv("TESSALY_BENCH_OURS_ONLY") != nullptr;
  std::vector<uint8_t> page(size_t(width) * height * 4);
  ReadCount last;
  int64_t bytes = 0;
  for (auto _ : st) {
    PTile::PurgeTiles(nullptr, true);
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    const int64_t before = BytesReadSoFar();
    FPXImageView view(Name(path), nullptr, nullptr);
    if (view.errorNumber) {
      st.SkipWithError("open failed");
      break;
    }
    if (zoom == 0) {
      PageTarn p(&view, width, height, 0);
      benchmark::DoNotOptimize(p.ReadPage(page.data()));
    } else {
      // Output units of a FlashPix view are photo heights.
      PageDescription d;
      d.image = view.Image();
      d.width = width;
      d.height = height;
      d.scale = zoom * float(photoH);
      d.xOrigin = (float(photoW) / 2 - float(width) / (2 * zoom)) / float(photoH);
      d.yOrigin = (float(photoH) / 2 - float(height) / (2 * zoom)) / float(photoH);
      PageTarn p(d);
      benchmark::DoNotOptimize(p.ReadPage(page.data()));
    }
    last = TilesInMemory();
    bytes = BytesReadSoFar() - before;
    view.Close();
    const double ours = std::chrono::duration<double>(Clock::now() - start).count();
    ourSeconds += ours;
    ourCpuSeconds += CpuSeconds() - cpuStart;
    st.SetIterationTime(ours);
#ifdef TESSALY_HAVE_VIPS
    if (oursOnly) continue;
    const auto vipsStart = Clock::now();
    if (!VipsView(tiff, photoW, photoH, width, height, zoom)) {
      st.SkipWithError("libvips view failed");
      break;
    }
    vipsSeconds += std::chrono::duration<double>(Clock::now() - vipsStart).count();
#endif
  }
  st.counters["tiles_read"] = double(last.tiles);
  st.counters["tile_bytes_read"] = double(last.codedBytes);
  st.counters["file_bytes_read"] = double(bytes);
  st.counters["peak_rss_MB"] = PeakMegabytes();
  if (st.iterations() > 0) st.counters["ours_cpu_ms"] = 1000 * ourCpuSeconds / double(st.iterations());
#ifdef TESSALY_HAVE_VIPS
  if (st.iterations() > 0 && ourSeconds > 0 && !oursOnly) {
    st.counters["vips_ms"] = 1000 * vipsSeconds / double(st.iterations());
    st.counters["vips_over_ours"] = vipsSeconds / ourSeconds;
  }
#endif
  PTile::PurgeTiles(nullptr, true);
  ToolkitTerminate();
}

// Arguments: photo width, view width, and 1 for our photo at about the TIFF's bytes (0: at the
// program's default quality, several times the TIFF's bytes).
void BM_FlashPixFitToWindow(benchmark::State& st) {
  const int32_t pw = int32_t(st.range(0)), vw = int32_t(st.range(1));
  Render(st, pw, pw * 3 / 4, vw, vw * 3 / 4, 0, st.range(2) != 0);
}
BENCHMARK(BM_FlashPixFitToWindow)
    ->Args({4000, 1024, 0})
    ->Args({4000, 512, 0})
    ->Args({2000, 1024, 0})
    ->Args({2000, 512, 0})
    ->Args({16000, 1024, 0})
    ->Args({32000, 1024, 0})
    ->Args({4000, 1024, 1})
    ->Args({16000, 1024, 1})
    ->Args({32000, 1024, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FlashPix100PercentPanned(benchmark::State& st) {
  const int32_t pw = int32_t(st.range(0)), vw = int32_t(st.range(1));
  Render(st, pw, pw * 3 / 4, vw, vw * 3 / 4, 1.0f, st.range(2) != 0);
}
BENCHMARK(BM_FlashPix100PercentPanned)
    ->Args({4000, 1024, 0})
    ->Args({4000, 512, 0})
    ->Args({2000, 1024, 0})
    ->Args({16000, 1024, 0})
    ->Args({32000, 1024, 0})
    ->Args({4000, 1024, 1})
    ->Args({16000, 1024, 1})
    ->Args({32000, 1024, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Writes a w x 3/4 w photo with JPEG tiles and all its levels from the PPM; libvips saves the same
// PPM in the same iteration.
void BM_FlashPixWriteJpeg(benchmark::State& st) {
  using Clock = std::chrono::steady_clock;
  ToolkitInit();
  const int32_t w = int32_t(st.range(0)), h = w * 3 / 4;
  const std::string ppm = Ppm(w, h);
  if (ppm.empty()) {
    st.SkipWithError("could not make the PPM");
    ToolkitTerminate();
    return;
  }
  const std::string path = TempName(), tif = path + ".tif";
  double ourCpu = 0, vipsCpu = 0, vipsPeak = 0, vipsWall = 0;
  bool vips = true;
  for (auto _ : st) {
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    if (WriteFromPpm(ppm, path, w, h) != 0) st.SkipWithError("write failed");
    PTile::PurgeTiles(nullptr, true);
    ourCpu += CpuSeconds() - cpuStart;
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    double cpu = 0;
    const auto vipsStart = Clock::now();
    if (vips && !VipsTiffSave(ppm, tif, cpu, vipsPeak)) vips = false;
    vipsWall += std::chrono::duration<double>(Clock::now() - vipsStart).count();
    vipsCpu += cpu;
  }
  const double n = double(st.iterations());
  st.SetBytesProcessed(int64_t(st.iterations()) * w * h * 3);
  st.counters["file_MB"] = double(std::ifstream(path, std::ios::ate | std::ios::binary).tellg()) / 1e6;
  st.counters["peak_rss_MB"] = PeakMegabytes();
  st.counters["ours_cpu_ms"] = 1000 * ourCpu / n;
  if (vips && n > 0) {
    st.counters["vips_cpu_ms"] = 1000 * vipsCpu / n;
    st.counters["vips_ms"] = 1000 * vipsWall / n;
    st.counters["vips_cpu_over_ours"] = vipsCpu / ourCpu;
    st.counters["vips_peak_MB"] = vipsPeak;
    st.counters["vips_file_MB"] = double(std::ifstream(tif, std::ios::ate | std::ios::binary).tellg()) / 1e6;
  }
  std::remove(path.c_str());
  std::remove(tif.c_str());
  ToolkitTerminate();
}
BENCHMARK(BM_FlashPixWriteJpeg)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FlashPixWriteJpeg)->Arg(16000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FlashPixWriteJpeg)->Arg(32000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The PPMs, photos and TIFFs of this run; TESSALY_BENCH_KEEP=1 keeps them for the next run.
  if (!std::getenv("TESSALY_BENCH_KEEP")) std::filesystem::remove_all(kWriteDir);
  return 0;
}
