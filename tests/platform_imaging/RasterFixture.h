/*
 * Builds a synthetic picture, has a file of it read by two independent decoders, and measures how
 * far their pixels differ. Reference takes the GraphicsMagick route to packed RGB; LoadRows takes
 * the library route, where Collect copies each block of rows into a Loaded. The test class gives
 * each test its own temporary directory and offers two measures: against GraphicsMagick's reading,
 * or against the computed pattern, which catches errors both decoders share.
 */
#pragma once
// Photo files that GraphicsMagick makes and reads for the raster-format library's tests, and the
// rows the library loads from them.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
// libjpeg needs FILE first.
#include <jpeglib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/RasterLibrary.h"

namespace rastertest {

// Must stay above 1: the alpha ramp divides by kW - 1.
constexpr int kW = 37;
constexpr int kH = 23;

struct Rgb {
  int r, g, b;
};

// Within kW x kH only blue wraps: at (36, 22) red is 252 and green 242, but blue is 58 * 5 = 290,
// masked to 34.
inline Rgb Pattern(int x, int y) { return {(x * 7) & 255, (y * 11) & 255, ((x + y) * 5) & 255}; }

inline Magick::Image MakePattern(bool alpha) {
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = px.data() + (size_t(y) * kW + x) * 4;
      const Rgb c = Pattern(x, y);
      p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b);
      // Opacity climbs from left to right: 0 at x = 0, 127 at x = 18, 255 at x = 36.
      p[3] = uint8_t(alpha ? (x * 255 / (kW - 1)) : 255);
    }
  Magick::Image img(kW, kH, "RGBA", Magick::CharPixel, px.data());
  img.matte(alpha);
  return img;
}

// What GraphicsMagick reads: upright, RGB, composed over white.
inline std::vector<uint8_t> Reference(const std::string& path, int* w, int* h) {
  Magick::Image img;
  // Both limits have to be set before read, so that only the first frame of a multi-frame file is
  // taken.
  img.subImage(0);
  img.subRange(1);
  img.read(path);
  img.autoOrient();
  if (img.colorSpace() != Magick::RGBColorspace) img.colorSpace(Magick::RGBColorspace);
  if (img.matte()) {
    Magick::Image white(Magick::Geometry(img.columns(), img.rows()), Magick::Color("white"));
    white.composite(img, 0, 0, Magick::OverCompositeOp);
    img = white;
  }
  *w = int(img.columns());
  *h = int(img.rows());
  std::vector<uint8_t> rgb(size_t(*w) * *h * 3);
  img.write(0, 0, unsigned(*w), unsigned(*h), "RGB", Magick::CharPixel, rgb.data());
  return rgb;
}

struct Loaded {
  raster::Bitmap bitmap;
  std::vector<int32_t> firsts;
  // Points at a local of LoadRows, so it is valid only while that call runs; null skips the size
  // check in Collect.
  const raster::Bitmap* loading = nullptr;
};

inline int32_t Collect(void* user, int32_t first, int32_t count, uint8_t* rows) {
  auto* l = static_cast<Loaded*>(user);
  // Rows of another size than the header said stop the load.
  if (l->loading && (l->loading->width != l->bitmap.width || first + count > l->bitmap.height)) return 0;
  l->firsts.push_back(first);
  const size_t line = l->bitmap.BytesPerLine();
  // Placed by row number, so blocks may arrive in any order; rows must be packed at the bitmap's
  // own line length.
  std::copy(rows, rows + line * size_t(count), l->bitmap.pixels.begin() + ptrdiff_t(line * size_t(first)));
  return 1;
}

// Loads through the row callback into one bitmap of 32-bit words 0x00RRGGBB.
inline int32_t LoadRows(const std::string& path, Loaded* l) {
  // The header is read first because the destination must have its size and memory before the
  // first callback.
  raster::FileInfo info;
  int32_t r = raster::GetFileInfo(path.c_str(), &info);
  if (r != raster::kSuccess) return r;
  l->bitmap.width = info.width;
  l->bitmap.height = info.height;
  l->bitmap.bitsPerPixel = 32;
  if (!l->bitmap.Allocate()) return raster::kNoMemory;
  raster::Bitmap b;
  l->loading = &b;
  return raster::LoadWithRows(path.c_str(), &b, 32, 1, 8, Collect, l);
}

class RasterLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    char tmpl[] = "/tmp/raster_XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    raster::SetOptions(raster::Options{});
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string Path(const std::string& n) const { return dir + "/" + n; }

  // Largest channel difference between the library's rows and GraphicsMagick's own reading.
  int CompareWithReference(const std::string& path, int* w = nullptr, int* h = nullptr) {
    Loaded l;
    EXPECT_EQ(LoadRows(path, &l), raster::kSuccess) << path;
    int rw = 0, rh = 0;
    const std::vector<uint8_t> ref = Reference(path, &rw, &rh);
    EXPECT_EQ(l.bitmap.width, rw);
    EXPECT_EQ(l.bitmap.height, rh);
    if (w) *w = rw;
    if (h) *h = rh;
    // Beyond any real channel difference (255 at most), so every tolerance fails, and the loop
    // never indexes with mismatched sizes.
    if (l.bitmap.width != rw || l.bitmap.height != rh) return 999;
    int worst = 0;
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x) {
        const uint8_t* p = l.bitmap.Row(y) + x * 4;
        const uint8_t* q = ref.data() + (size_t(y) * rw + x) * 3;
        // The library's bytes run blue, green, red, the reference's red, green, blue.
        worst = std::max({worst, std::abs(p[2] - q[0]), std::abs(p[1] - q[1]), std::abs(p[0] - q[2])});
        if (p[3] != 0) return 998;
      }
    return worst;
  }
  // Mean channel difference from the pattern the file was made of.
  double MeanFromPattern(const std::string& path, bool alpha) {
    Loaded l;
    EXPECT_EQ(LoadRows(path, &l), raster::kSuccess);
    if (l.bitmap.width != kW || l.bitmap.height != kH) return 999;
    double sum = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint8_t* p = l.bitmap.Row(y) + x * 4;
        Rgb c = Pattern(x, y);
        if (alpha) {
          // Same ramp as MakePattern, blended over white; +127 rounds to nearest. At x = 18, y = 0
          // red is 126 and a is 127: (16002 + 32640 + 127) / 255 = 191.
          const int a = x * 255 / (kW - 1);
          c = {(c.r * a + 255 * (255 - a) + 127) / 255, (c.g * a + 255 * (255 - a) + 127) / 255,
               (c.b * a + 255 * (255 - a) + 127) / 255};
        }
        sum += std::abs(p[2] - c.r) + std::abs(p[1] - c.g) + std::abs(p[0] - c.b);
      }
    return sum / (3.0 * kW * kH);
  }
  std::string dir;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace rastertest
