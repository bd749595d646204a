// links: exchange
// pkg-config: libjpeg vips
// Opening a large JPEG into the program: decoding and the FlashPix working copy with every
// resolution level, made through the image cache as an insertion makes it. Against libvips making a
// pyramidal JPEG-tiled TIFF of the same file (tiffsave with tile, pyramid, compression=jpeg) with
// one and with two threads; 24 and 100 megapixels. Both are timed the same two ways, in turn within
// each iteration (the order turned each time): as whole processes (ours: this program started again
// to make one copy; libvips: `vips tiffsave`), and in a warm process (ours: here; libvips: its library
// here, started once). Goal: at most libvips' time (vips_over_ours >= 1, the median of the
// iterations' ratios) with at most 1.5 x its peak memory. Peaks are the whole processes'.
// What the user waits for to see the photo (a window-sized picture) is timed by bench_photo_on_screen.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>
#include <vips/vips.h>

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

// A program run to its end with the environment's VIPS_CONCURRENCY set to `threads`: false when it
// could not run or failed; its processor time and peak (GNU time's, which forks it: a process
// spawned straight from this one would carry this process's peak in its own) are added up.
bool RunProcess(std::vector<std::string> args, int threads, double& cpu, long& peak) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VIPS_CONCURRENCY=", 17) != 0) env.emplace_back(*e);
  env.push_back("VIPS_CONCURRENCY=" + std::to_string(threads));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string rss = kDir + "/run.rss";
  const bool timed = access("/usr/bin/time", X_OK) == 0;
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
  std::remove(rss.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// libvips' pyramid as a process of its own.
bool RunVips(const std::string& photo, int threads, double& cpu, long& peak) {
  const std::string out = kDir + "/vips.tif";
  const bool ok = RunProcess({"vips", "tiffsave", photo, out, "--tile", "--pyramid", "--compression", "jpeg"}, threads,
                             cpu, peak);
  std::remove(out.c_str());
  return ok;
}

// libvips' pyramid in this process (its library started once, before), the photo opened for
// sequential access as the `vips` program and libvips' own pipelines open a file they stream
// (random access would decode the whole photo into memory first).
bool VipsHere(const std::string& photo, int threads) {
  vips_concurrency_set(threads);
  const std::string out = kDir + "/vips.tif";
  VipsImage* in = vips_image_new_from_file(photo.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  const bool ok = in && vips_tiffsave(in, out.c_str(), "tile", TRUE, "pyramid", TRUE, "compression",
                                      VIPS_FOREIGN_TIFF_COMPRESSION_JPEG, nullptr) == 0;
  if (in) g_object_unref(in);
  std::remove(out.c_str());
  return ok;
}

// Our working copy of the photo in this process, its image cache in kDir/cache (emptied first).
bool OursHere(const std::string& photo) {
  std::filesystem::remove_all(kDir + "/cache");
  TFileServices services(NFSName((kDir + "/cache").c_str()), 1u << 31);
  services.RegisterHandlers();
  const NFSName name(photo.c_str());
  FicNom copy;
  Quiet quiet;
  const int32_t err = services.GetWorkingCopy(copy, FileTypePtr::ConstructFromCode(TypeCode("FPix")),
                                              FicNom(name, services.IdentifyFile(name)), nullptr, &quiet);
  services.ReleaseEntry(copy);
  ToolkitReleaseFileList();
  PTile::PurgeTiles(nullptr, true);
  return err == 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Each iteration times the four (ours and libvips', each as a process and in this one) in an order
// turned at each iteration; the ratios vips_over_ours (> 1: ours faster) are the medians of the
// iterations', and cpu_vips_over_ours of the processes' summed processor times (the fairer figure on
// a shared machine). Pin the run (taskset -c N for one thread, -c N,M with range(1) 2 for two cores).
void BM_WorkingCopyAgainstVips(benchmark::State& state) {
  const std::string photo = Photo(int(state.range(0)));
  const int threads = int(state.range(1));
  ToolkitInit();
  std::vector<double> oursProcess, vipsProcess, oursHere, vipsHere, overProcess, overHere;
  double vipsCpu = 0, oursCpu = 0;
  long vipsPeak = 0, oursPeak = 0;
  int turn = 0;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (auto _ : state) {
    double t[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const int side = (k + turn) % 4;
      const auto start = std::chrono::steady_clock::now();
      bool ok = false;
      if (side == 0)
        ok = RunProcess({self, "--one-copy", photo}, threads, oursCpu, oursPeak);
      else if (side == 1)
        ok = RunVips(photo, threads, vipsCpu, vipsPeak);
      else if (side == 2)
        ok = OursHere(photo);
      else
        ok = VipsHere(photo, threads);
      t[side] = Seconds(start);
      if (!ok) {
        state.SkipWithError(side % 2 ? "vips failed or is not installed (scripts/deps.sh bench)"
                                     : "the conversion failed");
        return;
      }
    }
    ++turn;
    oursProcess.push_back(t[0]);
    vipsProcess.push_back(t[1]);
    oursHere.push_back(t[2]);
    vipsHere.push_back(t[3]);
    overProcess.push_back(t[1] / t[0]);
    overHere.push_back(t[3] / t[2]);
  }
  state.counters["ours_process_ms"] = 1000 * Median(oursProcess);
  state.counters["vips_process_ms"] = 1000 * Median(vipsProcess);
  state.counters["ours_warm_ms"] = 1000 * Median(oursHere);
  state.counters["vips_warm_ms"] = 1000 * Median(vipsHere);
  state.counters["vips_over_ours"] = Median(overProcess);
  state.counters["warm_vips_over_ours"] = Median(overHere);
  state.counters["cpu_vips_over_ours"] = oursCpu > 0 ? vipsCpu / oursCpu : 0;
  state.counters["ours_peak_MB"] = double(oursPeak) / 1024.0;
  state.counters["vips_peak_MB"] = double(vipsPeak) / 1024.0;
}

BENCHMARK(BM_WorkingCopyAgainstVips)
    ->Args({24, 1})
    ->Args({24, 2})
    ->Args({100, 1})
    ->Args({100, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // One working copy, the run's own process (see RunProcess).
  if (argc == 3 && std::strcmp(argv[1], "--one-copy") == 0) {
    ToolkitInit();
    return OursHere(argv[2]) ? 0 : 1;
  }
  if (VIPS_INIT(argv[0]) != 0) return 1;
  vips_cache_set_max(0);  // each run decodes the file again, as a process of its own does
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kDir);  // the photo, its cache and the TIFF
  return 0;
}
