// TARN image objects on real files: write, read back, bands, scaled reads, failures, the detour.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ImageFixtures.h"
#include "engine/images/FileImageObject.h"
#include "foundation/PrivateTemp.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/tarn/PTarnImage.h"
#include "support/FileSizeLimit.h"

namespace {

class TarnObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolkitInit();
    char tmpl[] = "/tmp/tarn_object_XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::remove(tmpl);
    path = tmpl;
  }
  void TearDown() override {
    ToolkitReleaseFileList();
    PTile::PurgeTiles(nullptr, true);
    ToolkitTerminate();
    PTile::FreeCacheTables();
    std::remove(path.c_str());
  }
  NFSName Name() const { return NFSName(path.c_str()); }
  bool Exists() const { return access(path.c_str(), F_OK) == 0; }

  // Writes the test pattern of w x h at dpi into the file.
  void Write(uint32_t w, uint32_t h, float dpi) {
    MemImage s(w, h, dpi);
    s.anyRect = 1;
    TTarnImageObject d(Name());
    int32_t err = 0;
    ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  }

  // Spoils the stored height of one tile record of the level (-1: of every level that has the
  // tile), as a damaged disk would.
  void DamageTile(int32_t level, int32_t tile) {
    std::vector<int32_t> at;
    {
      FicNom name(Name(), FileTypePtr());
      PTarnImage img(name, nullptr);
      ASSERT_EQ(img.OpenImage(), 0);
      ASSERT_LT(level, img.levelCount);
      for (int32_t n = 0; n < img.levelCount; ++n)
        if ((level < 0 && tile < img.Level(n)->TileCount()) || n == level) at.push_back(img.Level(n)->TileAt(tile)->filePosition);
    }
    ToolkitReleaseFileList();
    PTile::PurgeTiles(nullptr, true);
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    for (int32_t a : at) {
      ASSERT_GT(a, 0);
      std::fseek(f, a + 4, SEEK_SET);
      std::fputc(0x7F, f);
    }
    std::fclose(f);
  }

  std::string path;
};

TEST_F(TarnObjectTest, WrittenFileReadsBackPixelForPixel) {
  Write(300, 200, 300.0f);
  TTarnImageObject s(Name());
  ASSERT_EQ(s.OpenAsSource(), 0);
  EXPECT_EQ(s.GetWidth(), 300u);
  EXPECT_EQ(s.GetHeight(), 200u);
  EXPECT_NEAR(s.GetResolution(), 300.0f, 0.01f);
  MemImage d(300, 200, 72.0f, false);
  int32_t err = 0;
  ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  MemImage expected(300, 200);
  for (size_t i = 0; i < d.pixels.size(); ++i) ASSERT_EQ(d.pixels[i] & 0xFFFFFF, expected.pixels[i]) << i;
  EXPECT_FALSE(s.IsOpen());
}

// A damaged tile is an error of the copy, full size and scaled, never a striped picture that reads as good.
TEST_F(TarnObjectTest, DamagedTileFailsTheCopy) {
  Write(600, 400, 72.0f);
  DamageTile(0, 1);
  {
    TTarnImageObject s(Name());
    MemImage d(600, 400, 72.0f, false);
    int32_t err = 0;
    EXPECT_FALSE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0));
    EXPECT_EQ(err, kErrBadFile);
    EXPECT_FALSE(s.IsOpen());
  }
  ToolkitReleaseFileList();
  // Scaled: whichever level the read takes.
  Write(1200, 800, 72.0f);
  DamageTile(-1, 1);
  {
    TTarnImageObject s(Name());
    MemImage d(600, 400, 72.0f, false);
    int32_t err = 0;
    EXPECT_FALSE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0));
    EXPECT_EQ(err, kErrBadFile);
  }
  ToolkitReleaseFileList();
  {
    TTarnImageObject s(Name());
    std::vector<uint32_t> px(300 * 200);
    PixelBuffer b{px.data(), 300, 200, 300};
    int32_t err = 0;
    EXPECT_FALSE(s.DrawFittedInto(b, err, nullptr, nullptr));
    EXPECT_EQ(err, kErrBadFile);
  }
}

// White 24 x 24 squares on black, one in the middle of every 64 x 64 cell.
constexpr int32_t kCell = 64, kMark = 24;
uint32_t MarkerPixel(int32_t x, int32_t y) {
  const auto in = [](int32_t v) { return v % kCell >= (kCell - kMark) / 2 && v % kCell < (kCell + kMark) / 2; };
  return in(x) && in(y) ? 0xFFFFFFu : 0u;
}

struct Shift {
  double mean = 0, worst = 0;  // in source pixels, over every marker
};

// Where each marker landed in a w x h read of a W x H picture (the centroid of its brightness
// around the place it belongs), against where it belongs.
Shift MarkerShift(const std::vector<uint32_t>& px, int32_t w, int32_t h, int32_t W, int32_t H) {
  const double fx = double(w) / W, fy = double(h) / H;
  Shift out;
  int32_t n = 0;
  for (int32_t my = 0; my < H / kCell; ++my)
    for (int32_t mx = 0; mx < W / kCell; ++mx) {
      const double ex = (mx * kCell + kCell / 2) * fx - 0.5, ey = (my * kCell + kCell / 2) * fy - 0.5;
      const double rx = kCell / 2 * fx, ry = kCell / 2 * fy;
      double sum = 0, sx = 0, sy = 0;
      for (int32_t y = std::max(0, int32_t(std::ceil(ey - ry))); y <= std::min(h - 1, int32_t(ey + ry)); ++y)
        for (int32_t x = std::max(0, int32_t(std::ceil(ex - rx))); x <= std::min(w - 1, int32_t(ex + rx)); ++x) {
          const double v = px[size_t(y) * w + x] & 0xFF;
          sum += v;
          sx += v * x;
          sy += v * y;
        }
      if (sum <= 0) return {1e9, 1e9};  // a marker lost
      const double dx = (sx / sum - ex) / fx, dy = (sy / sum - ey) / fy;
      out.mean += dx + dy;
      out.worst = std::max({out.worst, std::fabs(dx), std::fabs(dy)});
      n += 2;
    }
  out.mean /= n;
  return out;
}

// Scaled copies and fitted reads take each pixel from under its centre at every level: no marker
// moves by more than half a destination pixel and a source pixel, and on the whole they stay put.
TEST_F(TarnObjectTest, ScaledReadsKeepPositionsAtEveryLevel) {
  constexpr int32_t W = 2048, H = 1536;
  MemImage s(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) s.pixels[size_t(y) * W + x] = MarkerPixel(x, y);
  s.anyRect = 1;
  {
    TTarnImageObject d(Name());
    int32_t err = 0;
    ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  }
  for (int32_t divisor : {1, 2, 3, 4, 8, 10, 16}) {
    const int32_t w = W / divisor, h = H / divisor;
    const double allowed = double(W) / w / 2 + 1;
    Shift copy, fitted;
    {
      TTarnImageObject t(Name());
      MemImage d(w, h, 72.0f, false);
      int32_t err = 0;
      ASSERT_TRUE(t.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0)) << err;
      copy = MarkerShift(std::vector<uint32_t>(d.pixels.begin(), d.pixels.end()), w, h, W, H);
    }
    {
      TTarnImageObject t(Name());
      std::vector<uint32_t> px(size_t(w) * h);
      PixelBuffer b{px.data(), w, h, w};
      int32_t err = 0;
      ASSERT_TRUE(t.DrawFittedInto(b, err, nullptr, nullptr)) << err;
      fitted = MarkerShift(px, w, h, W, H);
    }
    EXPECT_LE(copy.worst, allowed) << "copy at 1/" << divisor;
    EXPECT_LE(std::fabs(copy.mean), divisor <= 8 ? 1.0 : 4.0) << "copy at 1/" << divisor;
    EXPECT_LE(fitted.worst, allowed) << "fitted at 1/" << divisor;
    // Below the smallest level (1/8 here) a level pixel is more than a destination pixel: the
    // markers may then sit half a level pixel either way.
    EXPECT_LE(std::fabs(fitted.mean), divisor <= 8 ? 1.0 : 4.0) << "fitted at 1/" << divisor;
  }
}

TEST_F(TarnObjectTest, BandsFollowTheTiles) {
  Write(300, 300, 72.0f);
  TTarnImageObject s(Name());
  int32_t err = 0;
  ASSERT_EQ(s.OpenAsSource(), 0);
  ASSERT_TRUE(s.BeginAsSource(err, IntRect()));
  std::vector<IntRect> bands{s.GetTransferBand()};
  IntRect b = bands[0];
  while (s.NextTransferBand(b, b) == 0) bands.push_back(b);
  EXPECT_EQ(bands, (std::vector<IntRect>{{0, 0, 256, 256}, {256, 0, 300, 256}, {0, 256, 256, 300}, {256, 256, 300, 300}}));
  s.AbortSource();

  Write(100, 600, 72.0f);
  TTarnImageObject narrow(Name());
  ASSERT_EQ(narrow.OpenAsSource(), 0);
  ASSERT_TRUE(narrow.BeginAsSource(err, IntRect()));
  b = narrow.GetTransferBand();
  EXPECT_EQ(b, IntRect(0, 0, 100, 256));
  ASSERT_EQ(narrow.NextTransferBand(b, b), 0);
  EXPECT_EQ(b, IntRect(0, 256, 100, 512));
  narrow.AbortSource();
}

TEST_F(TarnObjectTest, ScaledCopyRendersAtTheDestinationSize) {
  // Left half one colour, right half another.
  MemImage s(200, 100);
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 200; ++x) s.pixels[y * 200 + x] = x < 100 ? 0xC01020u : 0x2040E0u;
  s.anyRect = 1;
  {
    TTarnImageObject d(Name());
    int32_t err = 0;
    ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0));
  }
  TTarnImageObject t(Name());
  MemImage half(100, 50, 72.0f, false);
  int32_t err = 0;
  ASSERT_TRUE(t.CopyTo(&half, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  for (int32_t y = 2; y < 48; ++y) {
    EXPECT_EQ(half.At(10, y) & 0xFFFFFF, 0xC01020u) << y;
    EXPECT_EQ(half.At(90, y) & 0xFFFFFF, 0x2040E0u) << y;
  }
}

TEST_F(TarnObjectTest, ScaledReadThatCannotGetItsMemoryIsOutOfMemoryNotDiskFull) {
  Write(64, 64, 72.0f);
  TTarnImageObject t(Name());
  int32_t err = 0;
  ASSERT_TRUE(t.BeginAsSource(err, IntRect(0, 0, 64, 64)));
  std::vector<uint32_t> small(16);
  // A buffer whose bordered copy the toolkit cannot address: no pixel of it is touched.
  PixelBuffer huge{small.data(), 40000, 40000, 40000};
  EXPECT_FALSE(t.ReadScaledInto(huge, err, nullptr));
  EXPECT_EQ(err, kErrNoMemory);
  PixelBuffer fits{small.data(), 4, 4, 4};
  EXPECT_TRUE(t.ReadScaledInto(fits, err, nullptr)) << err;
  t.AbortSource();
}

TEST_F(TarnObjectTest, FailedWriteLeavesNoFile) {
  MemImage s(64, 64);
  s.anyRect = 1;
  s.failRead = true;
  TTarnImageObject d(Name());
  int32_t err = 0;
  EXPECT_FALSE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0));
  EXPECT_FALSE(Exists());
}

// The last blocks of a write that cannot reach the disk (the file may not grow to its final size,
// by a few bytes up to 64 KB): the copy fails with the write's error and leaves no file.
TEST_F(TarnObjectTest, WriteWhoseLastBlocksFailIsAFailure) {
  MemImage s(700, 500);
  s.anyRect = 1;
  Write(700, 500, 72.0f);
  const uintmax_t full = std::filesystem::file_size(path);
  ASSERT_GT(full, 200000u);
  for (uintmax_t shortBy : {4u, 100u, 4096u, 65536u}) {
    SCOPED_TRACE(shortBy);
    std::remove(path.c_str());
    TTarnImageObject d(Name());
    RecordingReporter reporter;
    int32_t err = 0;
    int16_t ok;
    {
      FileSizeLimit limit(full - shortBy);
      ok = s.CopyTo(&d, err, nullptr, &reporter, 0, nullptr, 0);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(reporter.codes, std::vector<int32_t>{kErrWrite});
    EXPECT_FALSE(Exists());
  }
}

// Over an existing file: a copy stopped from the monitor, and one whose last blocks fail, leave
// the old file as it was and no ".new" beside it.
TEST_F(TarnObjectTest, StoppedOrFailedExportKeepsTheOldFile) {
  Write(300, 200, 72.0f);
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> old{std::istreambuf_iterator<char>(in), {}};
  MemImage s(700, 500);
  s.rowBands = 64;
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop);
    TTarnImageObject d(Name());
    StoppingMonitor monitor(stop ? 3 : 1 << 30);
    int32_t err = 0;
    int16_t ok;
    {
      FileSizeLimit limit(stop ? RLIM_INFINITY : 200000);
      ok = s.CopyTo(&d, err, &monitor, nullptr, 0, nullptr, 0);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, stop ? int32_t(kErrCancelled) : int32_t(kErrWrite));
    std::ifstream again(path, std::ios::binary);
    EXPECT_TRUE(std::vector<char>(std::istreambuf_iterator<char>(again), {}) == old);
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0);
  }
}

TEST_F(TarnObjectTest, SizeEstimateIsSixtyFourBitAndChecksTheDisk) {
  TTarnImageObject d(Name(), 1u << 20, 1u << 20, 72.0f);
  EXPECT_EQ(d.GetFileSizeEstimate(), (uint64_t(1) << 42) + 1000);
  int32_t err = 0;
  EXPECT_FALSE(d.BeginAsDest(err, IntRect(0, 0, 1, 1)));
  EXPECT_EQ(err, kErrDiskFull);
  EXPECT_FALSE(Exists());
}

TEST_F(TarnObjectTest, DetourBeginsEachSequentialSideOnceAndCleansUp) {
  MemImage s(90, 70), d(90, 70, 72.0f, false);
  s.rowBands = 1;
  d.rowBands = 1;
  int32_t err = 0;
  StoppingMonitor monitor(1 << 30);
  ASSERT_TRUE(s.CopyTo(&d, err, &monitor, nullptr, 0, nullptr, 0)) << err;
  EXPECT_EQ(d.pixels, s.pixels);
  EXPECT_EQ(s.log, (std::vector<std::string>{"BeginAsSource", "EndAsSource"}));
  EXPECT_EQ(d.log, (std::vector<std::string>{"BeginAsDest", "EndAsDest"}));
  EXPECT_EQ(monitor.Done(), monitor.Total());
  EXPECT_NE(access((PrivateTempPath() + "TemporaryTARN.trn").c_str(), F_OK), 0);
}

}  // namespace
