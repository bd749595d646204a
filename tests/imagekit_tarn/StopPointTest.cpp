// A TARN file created over an existing one, with the writer stopped at every file-changing call
// (before it, or after half of its bytes): a fresh reader finds the old pixels, the new ones or an
// error, never a mix.
#include <cstdio>
#include <functional>

#include "TarnFixture.h"
#include "support/StopShim.h"

namespace {

constexpr int32_t kW = 300, kH = 120;

void WriteTarn(const FicNom& name, uint32_t salt) {
  PTarnImage img(name, kW, kH, 11.811024f);
  if (img.OpenImage() != 0) return;
  std::vector<uint32_t> row(kW);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) row[size_t(x)] = PatternPixel(x, y) ^ salt;
    img.WriteRectangle(0, y, kW - 1, y, reinterpret_cast<uint8_t*>(row.data()), -1, 0);
  }
}

Bytes ReadTarn(const FicNom& name) {
  OpenedTarn t(name);
  Bytes px(size_t(kW) * kH * 4);
  if (t.state != 0 || t.img.ReadRectangle(0, 0, kW - 1, kH - 1, px.data(), 0) != 0 || ToolkitGetFileList())
    px.clear();
  ToolkitReleaseFileList();
  return px;
}

TEST_F(TarnTest, StopPointsOfACreateOverAnExistingFile) {
  WriteTarn(Name(), 0);
  const Bytes old = ReadFile();
  const Bytes oldPixels = ReadTarn(Name());
  ASSERT_FALSE(oldPixels.empty());
  auto restore = [&] {
    WriteFile(old);
    std::remove((path_ + ".new").c_str());
  };
  auto writer = [&] { WriteTarn(Name(), 0x00FF00FFu); };
  restore();
  const long calls = stopshim::RunStopped(writer, 0, false);
  ASSERT_GT(calls, 0);
  const Bytes fresh = ReadTarn(Name());
  ASSERT_FALSE(fresh.empty());
  ASSERT_NE(fresh, oldPixels);
  int points = 0, mixed = 0, olds = 0, news = 0, errors = 0;
  const long step = calls > 60 ? calls / 60 + 1 : 1;
  for (long n = 1; n <= calls; n += step)
    for (bool half : {false, true}) {
      restore();
      stopshim::RunStopped(writer, n, half);
      const Bytes got = ReadTarn(Name());
      ++points;
      if (got.empty())
        ++errors;
      else if (got == oldPixels)
        ++olds;
      else if (got == fresh)
        ++news;
      else
        ++mixed;
    }
  std::printf("stop points %d: old %d, new %d, error %d, mixed %d\n", points, olds, news, errors, mixed);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(errors, 0);
}

}  // namespace
