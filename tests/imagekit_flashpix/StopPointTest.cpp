// FlashPix writers stopped at every file-changing call (before it, or after half of its bytes):
// a fresh reader finds the old pixels, the new ones, or an error; never half of each.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/FicNom.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "support/StopShim.h"

namespace {

// Overwrites a small FlashPix photo through writers that are cut off part way, and sorts what a
// fresh reader then finds into error, old, new or mixed. SetUp stores the photo's bytes and
// decoded pixels; Mixed runs a writer to the end once to learn its call count and result, then
// sweeps the stopping points. Restore must put the stored bytes back before each run, or one run's
// damage would count against the next.
constexpr int32_t kW = 192, kH = 128;

FicNom Name(const std::string& path) { return FicNom(NFSName(path.c_str()), FileTypePtr()); }

std::vector<uint8_t> Pixels(int seed) {
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  // Byte 0 of each pixel is 0 because ReadPixels clears that byte too. With seed 3, byte 5 is 5 *
  // 3 / 4 + 93 = 96.
  for (size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 0 ? 0 : uint8_t(i * seed / 4 + seed * 31);
  return px;
}

// Level 0's pixels, or empty when the file does not open or read without error.
std::vector<uint8_t> ReadPixels(const std::string& path) {
  FPXImageView v(Name(path), nullptr, nullptr);
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  // The file list is tested before it is released below; a non-null list counts as a failed read
  // even if ReadRectangle returned 0.
  if (v.errorNumber != 0 || !v.Image() || v.Image()->ReadRectangle(0, 0, kW - 1, kH - 1, px.data(), 0) != 0 ||
      ToolkitGetFileList() != nullptr)
    px.clear();
  ToolkitReleaseFileList();
  v.Close();
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 0;
  return px;
}

void Write(const std::string& path, int seed) {
  FPXImageView v(Name(path), kW, kH, 11.811024f, 0, 0xFFFFFF00u, 0, 0, 0);
  auto px = Pixels(seed);
  if (v.Image()) v.Image()->WriteRectangle(0, 0, kW - 1, kH - 1, px.data(), -1, 0);
  v.Close();
}

class FlashPixStopPoint : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolkitInit();
    char tmpl[] = "/tmp/fpxstopXXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/photo.fpx";
    Write(path, 3);
    std::ifstream in(path, std::ios::binary);
    old = std::vector<char>(std::istreambuf_iterator<char>(in), {});
    oldPixels = ReadPixels(path);
    ASSERT_FALSE(oldPixels.empty());
  }
  void TearDown() override {
    ToolkitTerminate();
    std::filesystem::remove_all(dir);
  }
  void Restore() {
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // anything reads them.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(old.data(), std::streamsize(old.size()));
    std::filesystem::remove(path + ".new");
  }
  int Mixed(const std::function<void()>& writer) {
    Restore();
    const long calls = stopshim::RunStopped(writer, 0, false);
    EXPECT_GT(calls, 0);
    const auto fresh = ReadPixels(path);
    EXPECT_FALSE(fresh.empty());
    // If both images were equal, a finished write would be classed as old and a mix could not be
    // told apart.
    EXPECT_NE(fresh, oldPixels);
    // Sampled: each point is a fresh process.
    return stopshim::Sweep(writer, calls, 24, [&] { Restore(); }, [&] {
             const auto got = ReadPixels(path);
             // The empty result is tested first, so a refused file counts as an error and not as a
             // mix.
             return got.empty() ? stopshim::kError
                    : got == oldPixels ? stopshim::kOld
                    : got == fresh     ? stopshim::kNew
                                       : stopshim::kMixed;
           }).mixed;
  }

  std::string dir, path;
  std::vector<char> old;
  std::vector<uint8_t> oldPixels;
};

TEST_F(FlashPixStopPoint, CreateOverAnExistingPhoto) {
  EXPECT_EQ(Mixed([&] { Write(path, 5); }), 0);
}

TEST_F(FlashPixStopPoint, ModifyInPlace) {
  EXPECT_EQ(Mixed([&] {
              // Opens the existing file instead of creating one; seed 7 differs from SetUp's 3, so
              // the old and new pixels differ.
              FPXImageView v(Name(path), nullptr, 2, nullptr);
              auto px = Pixels(7);
              if (v.Image()) v.Image()->WriteRectangle(0, 0, kW - 1, kH - 1, px.data(), -1, 0);
              v.Close();
            }),
            0);
}

}  // namespace
