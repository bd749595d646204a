// links: exchange
// pkg-config: libjpeg
// Opening a large JPEG into the program: decoding and the FlashPix working copy with every
// resolution level, made through the image cache as an insertion makes it. Against libvips making a
// pyramidal JPEG-tiled TIFF of the same file (`vips tiffsave` with tile, pyramid, compression=jpeg)
// with one and with two threads, in the same iterations; 24 and 100 megapixels. Goal: at most
// libvips' time (vips_over_ours >= 1) with at most 1.5 x its peak memory. Peaks: ours is the
// process's, so run one size per process for it (--benchmark_filter=/24/ or /100/); libvips' its own
// process's.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/images/ReportSink.h"
#include "exchange/services/FileServices.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "BenchScratch.h"

extern char** environ;

namespace {

const std::string kDir = bench_scratch::Path("photo_open");

// A photo-like JPEG of about the given megapixels at 3:2 (smooth gradients with fine noise,
// quality 90), made once, written row by row so that making it holds one row.
std::string Photo(int megapixels) {
  const int h = int(std::sqrt(megapixels * 1e6 / 1.5)) / 8 * 8, w = h * 3 / 2;
  const std::string p = kDir + "/photo" + std::to_string(megapixels) + ".jpg";
  struct stat st {};
  if (stat(p.c_str(), &st) == 0) return p;
  mkdir(kDir.c_str(), 0755);
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return p;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = int(seed >> 28) - 8;
      uint8_t* q = row.data() + size_t(x) * 3;
      q[0] = uint8_t(std::clamp(x * 255 / w + n, 0, 255));
      q[1] = uint8_t(std::clamp(y * 255 / h + n, 0, 255));
      q[2] = uint8_t(std::clamp(((x + y) / 40 % 2) * 120 + 60 + n, 0, 255));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return p;
}

class Quiet : public ReportSink {
 public:
  int32_t Report(int32_t code, int32_t) override { return last = code, 0; }
  int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t code, int32_t) override { return last = code, 0; }
  int32_t last = 0;
};

double CpuSeconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// libvips' pyramidal JPEG-tiled TIFF of the photo with `threads` worker threads, in a process of
// its own: false when it could not run or failed; its processor time and peak are added up.
bool RunVips(const std::string& photo, int threads, double& cpu, long& peak) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VIPS_CONCURRENCY=", 17) != 0) env.emplace_back(*e);
  env.push_back("VIPS_CONCURRENCY=" + std::to_string(threads));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out = kDir + "/vips.tif", rss = kDir + "/vips.rss";
  // Its peak through GNU time, which forks it: a process spawned straight from this one would
  // carry this process's peak in its own.
  const bool timed = access("/usr/bin/time", X_OK) == 0;
  std::vector<std::string> args = {"vips", "tiffsave", photo, out, "--tile", "--pyramid", "--compression", "jpeg"};
  if (timed) args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", rss});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  int status = 0;
  rusage u {};
  wait4(pid, &status, 0, &u);
  cpu += CpuSeconds(u);
  long kb = timed ? 0 : u.ru_maxrss;
  if (std::FILE* f = timed ? std::fopen(rss.c_str(), "r") : nullptr) {
    if (std::fscanf(f, "%ld", &kb) != 1) kb = 0;
    std::fclose(f);
  }
  peak = std::max(peak, kb);
  std::remove(out.c_str());
  std::remove(rss.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each iteration makes libvips' pyramid (range(1) threads) and then our working copy of the same
// JPEG; the time ratio vips_over_ours (> 1: ours faster) is of the summed times of the run, and
// cpu_vips_over_ours of the processor times (the fairer figure on a shared machine). Pin the run
// (taskset -c N for one thread, -c N,M with range(1) 2 for two cores).
void BM_WorkingCopyAgainstVips(benchmark::State& state) {
  const std::string photo = Photo(int(state.range(0)));
  const int threads = int(state.range(1));
  ToolkitInit();
  double vipsWall = 0, vipsCpu = 0, oursWall = 0, oursCpu = 0;
  long vipsPeak = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!RunVips(photo, threads, vipsCpu, vipsPeak)) {
      state.SkipWithError("vips failed or is not installed (scripts/deps.sh bench)");
      break;
    }
    vipsWall += Seconds(start);
    std::system(("rm -rf '" + kDir + "/cache'").c_str());
    rusage before {}, after {};
    getrusage(RUSAGE_SELF, &before);
    start = std::chrono::steady_clock::now();
    {
      TFileServices services(NFSName((kDir + "/cache").c_str()), 1u << 31);
      services.RegisterHandlers();
      const NFSName name(photo.c_str());
      FicNom copy;
      Quiet quiet;
      const int32_t err = services.GetWorkingCopy(copy, FileTypePtr::ConstructFromCode(TypeCode("FPix")),
                                                  FicNom(name, services.IdentifyFile(name)), nullptr, &quiet);
      if (err != 0) state.SkipWithError("the conversion failed");
      services.ReleaseEntry(copy);
      ToolkitReleaseFileList();
      PTile::PurgeTiles(nullptr, true);
    }
    oursWall += Seconds(start);
    getrusage(RUSAGE_SELF, &after);
    oursCpu += CpuSeconds(after) - CpuSeconds(before);
  }
  const double n = double(std::max<int64_t>(1, state.iterations()));
  rusage u {};
  getrusage(RUSAGE_SELF, &u);
  state.counters["ours_ms"] = 1000 * oursWall / n;
  state.counters["vips_ms"] = 1000 * vipsWall / n;
  state.counters["vips_over_ours"] = oursWall > 0 ? vipsWall / oursWall : 0;
  state.counters["cpu_vips_over_ours"] = oursCpu > 0 ? vipsCpu / oursCpu : 0;
  state.counters["ours_peak_MB"] = double(u.ru_maxrss) / 1024.0;
  state.counters["vips_peak_MB"] = double(vipsPeak) / 1024.0;
}

BENCHMARK(BM_WorkingCopyAgainstVips)
    ->Args({24, 1})
    ->Args({24, 2})
    ->Args({100, 1})
    ->Args({100, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kDir);  // the photo, its cache and the TIFF
  return 0;
}
