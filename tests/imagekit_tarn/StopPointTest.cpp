// A TARN file created over an existing one, with the writer stopped at every file-changing call
// (before it, or after half of its bytes): a fresh reader finds the old pixels, the new ones or an
// error, never a mix.
#include <cstdio>
#include <functional>

#include "TarnFixture.h"
#include "support/StopShim.h"
#include "win/SideFiles.h"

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
    sidefile::RemoveLeftovers(path_);
  };
  auto writer = [&] { WriteTarn(Name(), 0x00FF00FFu); };
  restore();
  const long calls = stopshim::RunStopped(writer, 0, false);
  ASSERT_GT(calls, 0);
  const Bytes fresh = ReadTarn(Name());
  ASSERT_FALSE(fresh.empty());
  ASSERT_NE(fresh, oldPixels);
  const stopshim::Tally t = stopshim::Sweep(writer, calls, 60, restore, [&] {
    const Bytes got = ReadTarn(Name());
    return got.empty() ? stopshim::kError
           : got == oldPixels ? stopshim::kOld
           : got == fresh     ? stopshim::kNew
                              : stopshim::kMixed;
  });
  // The side file the last stopped writer left (the next save of the file would remove it).
  sidefile::RemoveLeftovers(path_);
  EXPECT_EQ(t.mixed, 0);
  EXPECT_EQ(t.errors, 0);
}

}  // namespace
