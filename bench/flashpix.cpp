// FlashPix photos: opening a 4000 x 3000 (16000 x 12000, 32000 x 24000) photo of noisy photo-like
// content and rendering a 1024 x 768 view of it at fit-to-window zoom and at 100 % panned; writing
// the photo with JPEG tiles and all its levels. Counters show the tiles and file bytes each render
// reads, so that a screen-sized view can be seen to read what the view needs, not the photo.
// Where libvips is installed (Debian's libvips-dev), the same views are also taken from a
// pyramidal tiled JPEG TIFF of the same pixels (64 x 64 tiles) on one thread, both sides cold
// (opened afresh, nothing cached) in the same iteration; vips_ms and vips_over_ours report it
// (vips_over_ours_median: the median of the iterations' ratios).
// ours_cpu_ms is the processor time of our side alone (the machine may be shared). The photos are
// written in other processes, so peak_rss_MB is the views' own (run one size per process to compare).
// The views' photos and TIFFs are made once per run from the PPMs and kept beside them.
// Writing: both sides save the same pixels, read a band at a time from one PPM file (made once per
// run in the run's own folder, removed at its end): ours as a FlashPix photo with JPEG tiles and
// all its levels, at the toolkit's own quality
// factor (10) and at the one Save As FlashPix gives by default (128); libvips (the `vips` program with VIPS_CONCURRENCY=1) as a
// pyramidal JPEG-tiled TIFF (`tiffsave` with `tile`, `pyramid`, `compression=jpeg`) three times:
// at its default Q 75 (vips_*), at the Q whose file is about as large as ours (bytes_*) and at the
// Q whose fidelity is about ours (fidelity_*: PSNR in dB against the source pixels, *_psnr). The
// matched Qs are bisected on a strip of the photo (its first eighth of rows); the whole photo is
// then saved at each, and *_file_MB shows how close the sizes came. libvips writes Q 90 and above
// as RGB without chroma sub-sampling, below 90 as YCbCr 4:2:0 as ours. *_cpu_over_ours are ratios
// of processor times (libvips' over ours); peak_rss_MB is our process's peak while writing (from
// the size it had before; memory kept from earlier cases counts, so run one case per process to
// compare), *_peak_MB libvips'. syncs_per_save counts the fsync and fdatasync calls of one of our saves.
// links: imagekit_flashpix
// pkg-config: vips
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#include <vips/vips.h>
#include "BenchScratch.h"

extern char** environ;

// Our saves' syncs, counted on their way to the C library.
static long gSyncs = 0;
extern "C" int fdatasync(int fd) {
  ++gSyncs;
  static auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  return next(fd);
}
extern "C" int fsync(int fd) {
  ++gSyncs;
  static auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return next(fd);
}

namespace {

FicNom Name(const std::string& path) { return FicNom(NFSName(path.c_str()), FileTypePtr()); }

std::string TempName() { return bench_scratch::TempFile("fpx"); }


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

// Starts the process's peak afresh from its present size (Linux), so that a case's peak is its own.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The process's peak since the last reset (MB).
double PeakSinceReset() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return PeakMegabytes();
}

// TESSALY_BENCH_DIR names another folder (two runs at once must not share one).
const std::string kWriteDir = std::getenv("TESSALY_BENCH_DIR") ? std::getenv("TESSALY_BENCH_DIR")
                                                                : bench_scratch::Path("flashpix");

// The toolkit's own JPEG quality factor for new tiles, and the one that Save As FlashPix gives at
// its default quality of 50 % (255 - 50 x 2.55).
constexpr int32_t kToolkitQuality = 10;
constexpr int32_t kSaveAsQuality = 128;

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

// Three-byte pixels into the writer's four (a pad byte first). Reads up to 4 bytes past the last
// pixel.
#if defined(__x86_64__)
__attribute__((target("ssse3"))) void PadRgb(const uint8_t* b, uint8_t* r, size_t n) {
  const __m128i spread = _mm_setr_epi8(-128, 0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11);
  size_t i = 0;
  for (; i + 4 <= n; i += 4, b += 12, r += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), spread));
  for (; i < n; ++i, b += 3, r += 4) r[0] = 0, r[1] = b[0], r[2] = b[1], r[3] = b[2];
}
#else
void PadRgb(const uint8_t* b, uint8_t* r, size_t n) {
  for (size_t i = 0; i < n; ++i, b += 3, r += 4) r[0] = 0, r[1] = b[0], r[2] = b[1], r[3] = b[2];
}
#endif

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
  std::vector<uint8_t> band(size_t(w) * 64 * 3 + 4), rows(size_t(w) * 64 * 4);
  for (int32_t y0 = 0; y0 < h; y0 += 64) {
    const int32_t n = std::min(64, h - y0);
    if (std::fread(band.data(), 1, size_t(w) * n * 3, in) != size_t(w) * n * 3) break;
    PadRgb(band.data(), rows.data(), size_t(w) * n);
    v.Image()->WriteRectangle(0, y0, w - 1, y0 + n - 1, rows.data(), -1, 0);
  }
  std::fclose(in);
  return v.Close();
}

// The `vips` program on one thread, in a process of its own: false when it could not run or failed.
// cpu and peak receive its processor seconds and peak memory (MB). VipsTiffSave saves the PPM as a
// pyramidal JPEG-tiled TIFF.
bool RunVips(std::vector<std::string> args, double& cpu, double& peak) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("VIPS_CONCURRENCY=1");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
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

bool VipsTiffSave(const std::string& ppm, const std::string& tif, double& cpu, double& peak,
                  const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"vips", "tiffsave", ppm, tif, "--tile", "--pyramid", "--compression", "jpeg"};
  args.insert(args.end(), more.begin(), more.end());
  return RunVips(args, cpu, peak);
}

int64_t FileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// The first rows of the PPM as a PPM of their own (made once per run).
std::string PpmStrip(const std::string& ppm, int32_t w, int32_t h, int32_t rows) {
  const std::string path = kWriteDir + "/strip" + std::to_string(w) + "x" + std::to_string(rows) + ".ppm";
  if (FileBytes(path) > 0) return path;
  std::FILE* in = std::fopen(ppm.c_str(), "rb");
  if (!in) return "";
  int32_t fw = 0, fh = 0, maxval = 0;
  const bool ok = std::fscanf(in, "P6 %d %d %d", &fw, &fh, &maxval) == 3 && fw == w && fh == h &&
                  std::fgetc(in) != EOF;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << rows << "\n255\n";
  std::vector<uint8_t> band(size_t(w) * 64 * 3);
  bool read = ok;
  for (int32_t y0 = 0; read && y0 < rows; y0 += 64) {
    const size_t bytes = size_t(w) * std::min(64, rows - y0) * 3;
    read = std::fread(band.data(), 1, bytes, in) == bytes;
    out.write(reinterpret_cast<const char*>(band.data()), std::streamsize(bytes));
  }
  std::fclose(in);
  return read && out ? path : "";
}

// A PPM file read a band of rows at a time.
struct PpmReader {
  std::FILE* in = nullptr;
  int32_t w = 0, h = 0;
  explicit PpmReader(const std::string& path) : in(std::fopen(path.c_str(), "rb")) {
    int32_t maxval = 0;
    if (!in || std::fgetc(in) != 'P' || std::fgetc(in) != '6' || !Number(w) || !Number(h) || !Number(maxval) ||
        std::fgetc(in) == EOF)
      w = h = 0;
  }
  // The next number of the header, past white space and comments.
  bool Number(int32_t& v) {
    int c = std::fgetc(in);
    while (c == '#' || std::isspace(c)) {
      if (c == '#')
        while (c != '\n' && c != EOF) c = std::fgetc(in);
      c = std::fgetc(in);
    }
    if (c == EOF) return false;
    std::ungetc(c, in);
    return std::fscanf(in, "%d", &v) == 1;
  }
  ~PpmReader() {
    if (in) std::fclose(in);
  }
  bool Read(uint8_t* px, int32_t rows) { return in && std::fread(px, 1, size_t(w) * rows * 3, in) == size_t(w) * rows * 3; }
};

// Peak signal-to-noise ratio (dB, red, green and blue together) of the pixels that next(band, rows)
// gives, a band of 64 rows of 3-byte pixels at a time, against the PPM's; 0 when either fails.
template <typename Next>
double Psnr(const std::string& ppm, Next next) {
  PpmReader ref(ppm);
  if (ref.w <= 0) return 0;
  std::vector<uint8_t> a(size_t(ref.w) * 64 * 3), b(a.size());
  double sum = 0;
  for (int32_t y0 = 0; y0 < ref.h; y0 += 64) {
    const int32_t n = std::min(64, ref.h - y0);
    if (!ref.Read(a.data(), n) || !next(b.data(), y0, n)) return 0;
    int64_t band = 0;
    for (size_t i = 0; i < size_t(ref.w) * n * 3; ++i) band += (a[i] - b[i]) * (a[i] - b[i]);
    sum += double(band);
  }
  const double mse = sum / (double(ref.w) * ref.h * 3);
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// Ours: the strip written as a FlashPix photo and read back at full resolution.
double OurPsnr(const std::string& strip, int32_t w, int32_t rows, int32_t quality) {
  const std::string fpx = strip + ".fpx";
  if (WriteFromPpm(strip, fpx, w, rows, quality) != 0) return 0;
  double psnr = 0;
  {
    FPXImageView v(Name(fpx), nullptr, nullptr);
    std::vector<uint8_t> px(size_t(w) * 64 * 4);
    if (v.errorNumber == 0 && v.Image())
      psnr = Psnr(strip, [&](uint8_t* out, int32_t y0, int32_t n) {
        if (v.Image()->ReadRectangle(0, y0, w - 1, y0 + n - 1, px.data(), 0) != 0) return false;
        for (size_t i = 0; i < size_t(w) * n; ++i) std::memcpy(out + i * 3, &px[i * 4 + 1], 3);
        return true;
      });
    v.Close();
  }
  PTile::PurgeTiles(nullptr, true);
  std::remove(fpx.c_str());
  return psnr;
}

// libvips: the strip saved at quality q and decoded by libvips into a PPM.
double VipsPsnr(const std::string& strip, int32_t q) {
  const std::string tif = strip + ".q.tif", back = strip + ".back.ppm";
  double cpu = 0, peak = 0, psnr = -1;
  if (VipsTiffSave(strip, tif, cpu, peak, {"--Q", std::to_string(q)}) &&
      RunVips({"vips", "copy", tif, back}, cpu, peak)) {
    PpmReader r(back);
    psnr = Psnr(strip, [&](uint8_t* out, int32_t, int32_t n) { return r.Read(out, n); });
    if (psnr == 0) psnr = -1;
  }
  std::remove(tif.c_str());
  std::remove(back.c_str());
  return psnr;
}

// libvips' Q (1..100) whose measure(Q) is closest to target; the measure grows with Q (file size,
// fidelity), so it is bisected. 0 when a measure fails (negative).
template <typename Measure>
int32_t MatchedVipsQuality(double target, Measure measure) {
  std::map<int32_t, double> seen;
  auto at = [&](int32_t q) {
    if (!seen.count(q)) seen[q] = measure(q);
    return seen[q];
  };
  int32_t lo = 1, hi = 100;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    const double v = at(mid);
    if (v < 0) return 0;
    if (v < target) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 1 && target - at(lo - 1) < at(lo) - target) --lo;
  return lo;
}

// File bytes per pixel of libvips' pyramidal TIFF of the strip at Q; -1 when it fails.
double VipsBytesPerPixel(const std::string& strip, int64_t pixels, int32_t q) {
  const std::string tif = strip + ".tif";
  double cpu = 0, peak = 0;
  const double b = VipsTiffSave(strip, tif, cpu, peak, {"--Q", std::to_string(q)}) ? double(FileBytes(tif)) / double(pixels) : -1;
  std::remove(tif.c_str());
  return b;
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
// ours alone; with libvips the same view of the TIFF is timed in the same iteration, the two sides
// taking turns to go first. matched:
// our photo's tiles at the quality that gives about the TIFF's bytes.
void Render(benchmark::State& st, int32_t photoW, int32_t photoH, int32_t width, int32_t height, float zoom,
            bool matched) {
  using Clock = std::chrono::steady_clock;
  ToolkitInit();
  gToolkitContext->SetFillOutside(0);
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
  st.counters["file_MB"] = double(FileBytes(path)) / 1e6;
  double ourSeconds = 0, ourCpuSeconds = 0;
  // TESSALY_BENCH_OURS_ONLY=1 leaves libvips out (for profiling our side).
  [[maybe_unused]] const bool oursOnly = std::getenv("TESSALY_BENCH_OURS_ONLY") != nullptr;
  std::vector<uint8_t> page(size_t(width) * height * 4);
  ReadCount last;
  int64_t bytes = 0;
  std::vector<double> ratios;
  // Ours: opened afresh (no tile kept), the view rendered into the page; its wall seconds, or -1.
  const auto ours = [&]() -> double {
    PTile::PurgeTiles(nullptr, true);
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    const int64_t before = BytesReadSoFar();
    FPXImageView view(Name(path), nullptr, nullptr);
    if (view.errorNumber) return -1;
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
    ourCpuSeconds += CpuSeconds() - cpuStart;
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto vips = [&]() -> double {
    const auto start = Clock::now();
    if (!VipsView(tiff, photoW, photoH, width, height, zoom)) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  // The two sides alternate: each iteration's first side is the other of the one before.
  for (auto _ : st) {
    const bool vipsFirst = !oursOnly && ratios.size() % 2 == 1;
    double v = 0;
    if (vipsFirst && (v = vips()) < 0) {
      st.SkipWithError("libvips view failed");
      break;
    }
    const double o = ours();
    if (o < 0) {
      st.SkipWithError("open failed");
      break;
    }
    ourSeconds += o;
    st.SetIterationTime(o);
    if (oursOnly) continue;
    if (!vipsFirst && (v = vips()) < 0) {
      st.SkipWithError("libvips view failed");
      break;
    }
    vipsSeconds += v;
    ratios.push_back(v / o);
  }
  st.counters["tiles_read"] = double(last.tiles);
  st.counters["tile_bytes_read"] = double(last.codedBytes);
  st.counters["file_bytes_read"] = double(bytes);
  st.counters["peak_rss_MB"] = PeakMegabytes();
  if (st.iterations() > 0) st.counters["ours_cpu_ms"] = 1000 * ourCpuSeconds / double(st.iterations());
  if (st.iterations() > 0 && ourSeconds > 0 && !oursOnly) {
    st.counters["vips_ms"] = 1000 * vipsSeconds / double(st.iterations());
    st.counters["vips_over_ours"] = vipsSeconds / ourSeconds;
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) st.counters["vips_over_ours_median"] = ratios[ratios.size() / 2];
  }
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

// One libvips side of the write comparison: its Q and, per iteration, processor time, peak memory
// and file size.
struct VipsSide {
  int32_t q = 0;
  double cpu = 0, peak = 0, psnr = 0;
  int64_t bytes = 0;
  bool Save(const std::string& ppm, const std::string& tif) {
    double c = 0;
    if (q <= 0 || !VipsTiffSave(ppm, tif, c, peak, {"--Q", std::to_string(q)})) return false;
    cpu += c;
    bytes = FileBytes(tif);
    return true;
  }
  void Report(benchmark::State& st, const std::string& name, double ourCpu, double n) const {
    if (q <= 0 || n <= 0) return;
    st.counters[name + "_Q"] = q;
    st.counters[name + "_cpu_ms"] = 1000 * cpu / n;
    st.counters[name + "_cpu_over_ours"] = cpu / ourCpu;
    st.counters[name + "_peak_MB"] = peak;
    st.counters[name + "_file_MB"] = double(bytes) / 1e6;
    st.counters[name + "_psnr"] = psnr;
  }
};

// Writes a w x 3/4 w photo with JPEG tiles (quality factor range(1)) and all its levels from the
// PPM; libvips saves the same PPM in the same iteration at its default Q (vips_*), at the Q of
// about our file size (bytes_*) and at the Q of about our fidelity (fidelity_*).
void BM_FlashPixWriteJpeg(benchmark::State& st) {
  using Clock = std::chrono::steady_clock;
  ToolkitInit();
  const int32_t w = int32_t(st.range(0)), h = w * 3 / 4, quality = int32_t(st.range(1));
  const std::string ppm = Ppm(w, h);
  if (ppm.empty()) {
    st.SkipWithError("could not make the PPM");
    ToolkitTerminate();
    return;
  }
  const std::string path = TempName(), tif = path + ".tif";
  double ourCpu = 0, ourPeak = 0, ourPsnr = 0;
  int64_t ourBytes = 0;
  VipsSide byDefault, byBytes, byFidelity;
  byDefault.q = 75;
  bool matched = false;
  long syncs = 0;
  int64_t turn = 0;
  for (auto _ : st) {
    // libvips' save at its default Q and ours take turns to go first.
    const bool vipsFirst = turn++ % 2 == 1;
    if (vipsFirst && !byDefault.Save(ppm, tif)) byDefault.q = 0;
    ResetPeak();
    gSyncs = 0;
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    if (WriteFromPpm(ppm, path, w, h, quality) != 0) st.SkipWithError("write failed");
    PTile::PurgeTiles(nullptr, true);
    ourCpu += CpuSeconds() - cpuStart;
    syncs = gSyncs;
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    ourBytes = FileBytes(path);
    ourPeak = std::max(ourPeak, PeakSinceReset());
    std::remove(path.c_str());
    if (!vipsFirst && !byDefault.Save(ppm, tif)) byDefault.q = 0;
    if (byDefault.q > 0 && !matched) {
      matched = true;
      const int32_t rows = std::max(64, h / 8 / 64 * 64);
      const std::string strip = PpmStrip(ppm, w, h, rows);
      if (!strip.empty()) {
        const int64_t pixels = int64_t(w) * rows;
        byBytes.q = MatchedVipsQuality(double(ourBytes) / (double(w) * h),
                                       [&](int32_t q) { return VipsBytesPerPixel(strip, pixels, q); });
        ourPsnr = OurPsnr(strip, w, rows, quality);
        byFidelity.q = MatchedVipsQuality(ourPsnr, [&](int32_t q) { return VipsPsnr(strip, q); });
        for (VipsSide* v : {&byDefault, &byBytes, &byFidelity})
          if (v->q > 0) v->psnr = VipsPsnr(strip, v->q);
        std::remove(strip.c_str());
      }
    }
    for (VipsSide* v : {&byBytes, &byFidelity})
      if (v->q > 0 && !v->Save(ppm, tif)) v->q = 0;
    std::remove(tif.c_str());
  }
  const double n = double(st.iterations());
  st.SetBytesProcessed(int64_t(st.iterations()) * w * h * 3);
  st.counters["file_MB"] = double(ourBytes) / 1e6;
  st.counters["peak_rss_MB"] = ourPeak;
  st.counters["ours_cpu_ms"] = 1000 * ourCpu / n;
  st.counters["ours_psnr"] = ourPsnr;
  st.counters["syncs_per_save"] = double(syncs);
  byDefault.Report(st, "vips", ourCpu, n);
  byBytes.Report(st, "bytes", ourCpu, n);
  byFidelity.Report(st, "fidelity", ourCpu, n);
  ToolkitTerminate();
}
BENCHMARK(BM_FlashPixWriteJpeg)
    ->Args({4000, kToolkitQuality})
    ->Args({4000, kSaveAsQuality})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_FlashPixWriteJpeg)
    ->Args({16000, kToolkitQuality})
    ->Args({16000, kSaveAsQuality})
    ->Args({32000, kToolkitQuality})
    ->Args({32000, kSaveAsQuality})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
