// links: exchange
// pkg-config: libjpeg
// Opening a large JPEG into the program: decoding and the FlashPix working copy with every
// resolution level, made through the image cache as an insertion makes it. Against libvips making a
// pyramidal JPEG-tiled TIFF of the same file with one thread, in the same run; 24 and 100
// megapixels. Goal: at most libvips' time. Peak memory of each is reported (ours: the process, which
// runs one size per process for its figure: --benchmark_filter=/24 or /100; libvips: its own process).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/images/ReportSink.h"
#include "exchange/services/FileServices.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"

extern char** environ;

namespace {

const std::string kDir = "/tmp/tessaly_bench_photo_open";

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

void BM_OpenJpegIntoFlashPixWorkingCopy(benchmark::State& state) {
  const std::string photo = Photo(int(state.range(0)));
  ToolkitInit();
  for (auto _ : state) {
    std::system(("rm -rf '" + kDir + "/cache'").c_str());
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
  rusage u {};
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_MB"] = double(u.ru_maxrss) / 1024.0;
}

void BM_VipsPyramidalTiffOneThread(benchmark::State& state) {
  const std::string photo = Photo(int(state.range(0)));
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("VIPS_CONCURRENCY=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out = kDir + "/vips.tif";
  std::vector<std::string> args = {"vips", "tiffsave", photo, out, "--tile", "--pyramid", "--compression", "jpeg"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  long peak = 0;
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "vips", nullptr, nullptr, argv.data(), envp.data()) != 0) {
      state.SkipWithError("vips is not installed (scripts/deps.sh bench)");
      break;
    }
    int status = 0;
    rusage u {};
    wait4(pid, &status, 0, &u);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("vips failed");
    peak = std::max(peak, u.ru_maxrss);
  }
  state.counters["peak_MB"] = double(peak) / 1024.0;
}

BENCHMARK(BM_VipsPyramidalTiffOneThread)->Arg(24)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenJpegIntoFlashPixWorkingCopy)->Arg(24)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kDir);  // the photo, its cache and the TIFF
  return 0;
}
