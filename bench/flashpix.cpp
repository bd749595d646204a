// FlashPix photos: opening a 4000 x 3000 photo and rendering a 1024 x 768 view of it at
// fit-to-window zoom and at 100 % panned; writing the photo with JPEG tiles. Counters show the
// tiles and file bytes each render reads, so that a screen-sized view can be seen to read what
// the view needs, not the photo.
// links: imagekit_flashpix
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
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

namespace {

FicNom Name(const std::string& path) { return FicNom(NFSName(path.c_str()), FileTypePtr()); }

std::string TempName() {
  char tmpl[] = "/tmp/bench_fpx_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) ::close(fd);
  return tmpl;
}

// Bytes this process has read from files so far.
int64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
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
    for (int32_t y = 0; y < n; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = &rows[(size_t(y) * w + x) * 4];
        p[0] = 0;
        p[1] = uint8_t(x * 255 / w);
        p[2] = uint8_t((y0 + y) * 255 / h);
        p[3] = uint8_t(((x >> 4) ^ ((y0 + y) >> 4)) & 1 ? 200 : 60);
      }
    v.Image()->WriteRectangle(0, y0, w - 1, y0 + n - 1, rows.data(), -1, 0);
  }
  return v.Close();
}

// One photo per size, written once per run and removed at its end.
struct Photos {
  ~Photos() {
    for (auto& [size, path] : files) std::remove(path.c_str());
  }
  std::map<std::pair<int32_t, int32_t>, std::string> files;
};

const std::string& Photo(int32_t w, int32_t h) {
  static Photos photos;
  auto& p = photos.files[{w, h}];
  if (p.empty()) {
    p = TempName();
    WritePhoto(p, w, h);
  }
  return p;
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
// otherwise page pixels per photo pixel, panned to the photo's centre.
void Render(benchmark::State& st, int32_t photoW, int32_t photoH, int32_t width, int32_t height, float zoom) {
  ToolkitInit();
  gToolkitContext->SetFillOutside(0);
  const std::string& path = Photo(photoW, photoH);
  std::vector<uint8_t> page(size_t(width) * height * 4);
  ReadCount last;
  int64_t bytes = 0;
  for (auto _ : st) {
    PTile::PurgeTiles(nullptr, true);
    const int64_t before = BytesRead();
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
    bytes = BytesRead() - before;
    view.Close();
  }
  st.counters["tiles_read"] = double(last.tiles);
  st.counters["tile_bytes_read"] = double(last.codedBytes);
  st.counters["file_bytes_read"] = double(bytes);
  st.counters["peak_rss_MB"] = PeakMegabytes();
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
    ->Unit(benchmark::kMillisecond);

void BM_FlashPix100PercentPanned(benchmark::State& st) {
  const int32_t pw = int32_t(st.range(0)), vw = int32_t(st.range(1));
  Render(st, pw, pw * 3 / 4, vw, vw * 3 / 4, 1.0f);
}
BENCHMARK(BM_FlashPix100PercentPanned)
    ->Args({4000, 1024})
    ->Args({4000, 512})
    ->Args({2000, 1024})
    ->Unit(benchmark::kMillisecond);

void BM_FlashPixWriteJpeg(benchmark::State& st) {
  ToolkitInit();
  const std::string path = TempName();
  for (auto _ : st) {
    if (WritePhoto(path, 4000, 3000) != 0) st.SkipWithError("write failed");
    PTile::PurgeTiles(nullptr, true);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * 4000 * 3000 * 3);
  st.counters["file_MB"] = double(std::ifstream(path, std::ios::ate | std::ios::binary).tellg()) / 1e6;
  st.counters["peak_rss_MB"] = PeakMegabytes();
  std::remove(path.c_str());
  ToolkitTerminate();
}
BENCHMARK(BM_FlashPixWriteJpeg)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
