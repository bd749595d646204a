// TARN image objects on real files: write, read back, bands, scaled reads, failures, the detour.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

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
