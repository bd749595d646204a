// FlashPix photos: opening a 4000 x 3000 (and a 16000 x 12000) photo of noisy photo-like content
// and rendering a 1024 x 768 view of it at fit-to-window zoom and at 100 % panned; writing the
// photo (both sizes) with JPEG tiles. Counters show the tiles and file bytes each render reads,
// so that a screen-sized view can be seen to read what the view needs, not the photo.
// Where libvips is installed (Debian's libvips-dev), the same views are also taken from a
// pyramidal tiled JPEG TIFF of the same pixels (64 x 64 tiles) on one thread, both sides cold
// (opened afresh, nothing cached) in the same iteration; vips_ms and vips_over_ours report it.
// ours_cpu_ms is the processor time of our side alone (the machine may be shared).
// links: imagekit_flashpix
// pkg-config-optional: vips
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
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

int32_t WritePhoto(const std::string& path, int32_t w, int32_t h) {
  FPXImageView v(Name(path), w, h, 11.811024f, 0, 0xFFFFFF00u, 2, 0, 0);
  if (v.errorNumber) return int32_t(v.errorNumber);
  std::vector<uint8_t> rows(size_t(w) * 64 * 4);
  for (int32_t y0 = 0; y0 < h; y0 += 64) {
    const int32_t n = std::min(64, h - y0);
    const auto band = PhotoLikeBand(w, y0, n, 3, 24);
    for (size_t i = 0; i < size_t(w) * n; ++i) {
      rows[i * 4] = 0;
      std::memcpy(&rows[i * 4 + 1], &band[i * 3], 3);
    }
    v.Image()->WriteRectangle(0, y0, w - 1, y0 + n - 1, rows.data(), -1, 0);
  }
  return v.Close();
}

#ifdef TESSALY_HAVE_VIPS
// The same pixels as a pyramidal TIFF with 64 x 64 JPEG tiles (through a PPM written a band at
// a time, so the photo is never held whole).
bool WriteTiff(const std::string& path, int32_t w, int32_t h) {
  const std::string ppm = path + ".ppm";
  {
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (int32_t y0 = 0; y0 < h; y0 += 64) {
      const auto band = PhotoLikeBand(w, y0, std::min(64, h - y0), 3, 24);
      out.write(reinterpret_cast<const char*>(band.data()), std::streamsize(band.size()));
    }
  }
  VipsImage* in = vips_image_new_from_file(ppm.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  bool ok = in && vips_tiffsave(in, path.c_str(), "tile", TRUE, "tile_width", 64, "tile_height", 64,
                                "pyramid", TRUE, "compression", VIPS_FOREIGN_TIFF_COMPRESSION_JPEG,
                                "Q", 75, nullptr) == 0;
  if (in) g_object_unref(in);
  std::remove(ppm.c_str());
  return ok;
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

// One photo per size, written once per run and removed at its end.
struct Photos {
  ~Photos() {
    for (auto& [size, path] : files) std::remove(path.c_str());
  }
  std::map<std::pair<int32_t, int32_t>, std::string> files;
};

Photos& AllPhotos() {
  static Photos photos;
  return photos;
}

const std::string& Photo(int32_t w, int32_t h) {
  auto& p = AllPhotos().files[{w, h}];
  if (p.empty()) {
    p = TempName();
    WritePhoto(p, w, h);
  }
  return p;
}

#ifdef TESSALY_HAVE_VIPS
const std::string& Tiff(int32_t w, int32_t h) {
  static const bool started = vips_init("bench_flashpix") == 0;
  (void)started;
  auto& p = AllPhotos().files[{-w, -h}];
  if (p.empty()) {
    p = TempName() + ".tif";
    WriteTiff(p, w, h);
  }
  return p;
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
// otherwise page pixels per photo pixel, panned to the photo's centre.
// Opens the photo and renders width x height page pixels; zoom 0 fits the photo to the page,
// otherwise page pixels per photo pixel, panned to the photo's centre. The iteration time is
// ours alone; with libvips the same view of the TIFF is timed in the same iteration.
void Render(benchmark::State& st, int32_t photoW, int32_t photoH, int32_t width, int32_t height, float zoom) {
  using Clock = std::chrono::steady_clock;
  ToolkitInit();
  gToolkitContext->SetFillOutside(0);
  const std::string& path = Photo(photoW, photoH);
#ifdef TESSALY_HAVE_VIPS
  const std::string& tiff = Tiff(photoW, photoH);
  vips_cache_set_max(0);
  vips_concurrency_set(1);
  double vipsSeconds = 0;
#endif
  double ourSeconds = 0, ourCpuSeconds = 0;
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
  if (st.iterations() > 0 && ourSeconds > 0) {
    st.counters["vips_ms"] = 1000 * vipsSeconds / double(st.iterations());
    st.counters["vips_over_ours"] = vipsSeconds / ourSeconds;
  }
#endif
  PTile::PurgeTiles(nullptr, true);
  ToolkitTerminate();
}

void BM_FlashPixFitToWindow(benchmark::State& st) {
  const int32_t pw = int32_t(st.range(0)), vw = int32_t(st.range(1));
  Render(st, pw, pw * 3 / 4, vw, vw * 3 / 4, 0);
}
BENCHMARK(BM_FlashPixFitToWindow)
    ->Args({4000, 1024})
    ->Args({4000, 512})
    ->Args({2000, 1024})
    ->Args({2000, 512})
    ->Args({16000, 1024})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FlashPix100PercentPanned(benchmark::State& st) {
  const int32_t pw = int32_t(st.range(0)), vw = int32_t(st.range(1));
  Render(st, pw, pw * 3 / 4, vw, vw * 3 / 4, 1.0f);
}
BENCHMARK(BM_FlashPix100PercentPanned)
    ->Args({4000, 1024})
    ->Args({4000, 512})
    ->Args({2000, 1024})
    ->Args({16000, 1024})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Writes a w x 3/4 w photo with JPEG tiles.
void BM_FlashPixWriteJpeg(benchmark::State& st) {
  ToolkitInit();
  const int32_t w = int32_t(st.range(0)), h = w * 3 / 4;
  const std::string path = TempName();
  for (auto _ : st) {
    if (WritePhoto(path, w, h) != 0) st.SkipWithError("write failed");
    PTile::PurgeTiles(nullptr, true);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * w * h * 3);
  st.counters["file_MB"] = double(std::ifstream(path, std::ios::ate | std::ios::binary).tellg()) / 1e6;
  st.counters["peak_rss_MB"] = PeakMegabytes();
  std::remove(path.c_str());
  ToolkitTerminate();
}
BENCHMARK(BM_FlashPixWriteJpeg)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FlashPixWriteJpeg)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
