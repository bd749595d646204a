// links: exchange
// pkg-config: GraphicsMagick++
// Opening a 24-megapixel JPEG into the program: decoding and the FlashPix working copy with every
// resolution level, made through the image cache as an insertion makes it. Against libvips making a
// pyramidal JPEG-tiled TIFF of the same file with one thread, in the same run. Goal: at most libvips'
// time. Peak memory of each is reported (ours: the process; libvips: its own process).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Magick++.h>

#include <algorithm>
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

// A photo-like 6000 x 4000 JPEG (smooth gradients with fine noise), made once.
const std::string& Photo() {
  static const std::string path = [] {
    const std::string p = kDir + "/photo24.jpg";
    struct stat st {};
    if (stat(p.c_str(), &st) == 0) return p;
    mkdir(kDir.c_str(), 0755);
    // Made in a child process, so that this process's peak memory is the conversion's own.
    const pid_t child = fork();
    if (child > 0) {
      int status = 0;
      waitpid(child, &status, 0);
      return p;
    }
    Magick::InitializeMagick(nullptr);
    const int w = 6000, h = 4000;
    std::vector<uint8_t> px(size_t(w) * h * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int n = int(seed >> 28) - 8;
        uint8_t* q = px.data() + (size_t(y) * w + x) * 3;
        q[0] = uint8_t(std::clamp(x * 255 / w + n, 0, 255));
        q[1] = uint8_t(std::clamp(y * 255 / h + n, 0, 255));
        q[2] = uint8_t(std::clamp(((x + y) / 40 % 2) * 120 + 60 + n, 0, 255));
      }
    Magick::Image img(unsigned(w), unsigned(h), "RGB", Magick::CharPixel, px.data());
    img.magick("JPEG");
    img.quality(90);
    img.write(p);
    _exit(0);
  }();
  return path;
}

class Quiet : public ReportSink {
 public:
  int32_t Report(int32_t code, int32_t) override { return last = code, 0; }
  int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t code, int32_t) override { return last = code, 0; }
  int32_t last = 0;
};

void BM_OpenJpegIntoFlashPixWorkingCopy(benchmark::State& state) {
  const std::string photo = Photo();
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
  const std::string photo = Photo();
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

BENCHMARK(BM_VipsPyramidalTiffOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenJpegIntoFlashPixWorkingCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kDir);  // the photo, its cache and the TIFF
  return 0;
}
