// pkg-config: GraphicsMagick++ libjpeg libtiff-4 libpng
// Saves by the raster-format library, read back by GraphicsMagick: sizes, resolution, pixels and
// options, the file's mode and links, what a failed or killed save leaves, and special files.
#include <gtest/gtest.h>

#include "platform_imaging/RasterFixture.h"
#include "support/StopShim.h"

namespace {

using namespace rastertest;

struct SaveCase {
  const char* name;
  const char* file;
  int32_t format;
  int32_t bits;
  bool lossy;
  const char* magick;
};

int32_t FillPattern(void*, int32_t first, int32_t count, uint8_t* rows) {
  const size_t line = (size_t(kW) * 24 + 31) / 32 * 4;
  for (int32_t r = 0; r < count; ++r)
    for (int x = 0; x < kW; ++x) {
      const Rgb c = Pattern(x, first + r);
      uint8_t* p = rows + size_t(r) * line + size_t(x) * 3;
      p[0] = uint8_t(c.b), p[1] = uint8_t(c.g), p[2] = uint8_t(c.r);
    }
  return 1;
}

TEST_F(RasterLibraryTest, SavedFilesReadBackWithSizeResolutionAndPixels) {
  const std::vector<SaveCase> cases = {
      {"JPEG", "s.jpg", raster::kFormatJpeg, 24, true, "JPEG"},
      {"PNG", "s.png", raster::kFormatPng, 24, false, "PNG"},
      {"TIFF", "s.tif", raster::kFormatTiff, 24, false, "TIFF"},
      {"BMP", "s.bmp", raster::kFormatBmp, 24, false, "BMP"},
      {"PCX", "s.pcx", raster::kFormatPcx, 24, false, "PCX"},
      {"Targa", "s.tga", raster::kFormatTarga, 24, false, "TGA"},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    raster::Options o;
    o.xdpi = o.ydpi = 150;
    o.fifth = 0;
    raster::SetOptions(o);
    raster::Bitmap b;
    b.width = kW;
    b.height = kH;
    ASSERT_EQ(raster::SaveWithRows(Path(c.file).c_str(), &b, c.format, c.bits, 50, FillPattern, nullptr),
              raster::kSuccess);
    Magick::Image back;
    back.read(Path(c.file));
    EXPECT_EQ(back.magick(), c.magick);
    EXPECT_EQ(back.columns(), unsigned(kW));
    EXPECT_EQ(back.rows(), unsigned(kH));
    if (c.format != raster::kFormatPcx && c.format != raster::kFormatTarga) {
      double xr = back.xResolution();
      if (back.resolutionUnits() == Magick::PixelsPerCentimeterResolution) xr *= 2.54;
      EXPECT_NEAR(xr, 150.0, 0.5);
    }
    raster::SetOptions(raster::Options{});
    EXPECT_LT(MeanFromPattern(Path(c.file), false), c.lossy ? 6.0 : 0.01);
  }
}

TEST_F(RasterLibraryTest, ProgressiveJpegAndQualityFollowTheOptions) {
  raster::Options o;
  o.passes = -1;
  raster::SetOptions(o);
  raster::Bitmap b;
  b.width = kW;
  b.height = kH;
  ASSERT_EQ(raster::SaveWithRows(Path("p.jpg").c_str(), &b, raster::kFormatJpeg, 24, 2, FillPattern, nullptr),
            raster::kSuccess);
  raster::SetOptions(raster::Options{});
  ASSERT_EQ(raster::SaveWithRows(Path("q.jpg").c_str(), &b, raster::kFormatJpeg, 24, 200, FillPattern, nullptr),
            raster::kSuccess);
  Magick::Image p(Path("p.jpg")), q(Path("q.jpg"));
  EXPECT_NE(p.interlaceType(), Magick::NoInterlace);
  EXPECT_EQ(q.interlaceType(), Magick::NoInterlace);
  struct stat sp {}, sq {};
  stat(Path("p.jpg").c_str(), &sp);
  stat(Path("q.jpg").c_str(), &sq);
  EXPECT_GT(sp.st_size, sq.st_size);  // the better factor keeps more
  EXPECT_EQ(raster::QualityPercent(127), 50);
  EXPECT_EQ(raster::QualityPercent(50), 80);
}

TEST_F(RasterLibraryTest, AFailedWriteLeavesNoFile) {
  raster::Bitmap b;
  b.width = kW;
  b.height = kH;
  EXPECT_EQ(raster::SaveWithRows((dir + "/no/such/folder/x.png").c_str(), &b, raster::kFormatPng, 24, 0,
                                 FillPattern, nullptr),
            raster::kWriteFailed);
  EXPECT_EQ(raster::SaveWithRows(Path("x.wmf").c_str(), &b, raster::kFormatWmf, 24, 0, FillPattern, nullptr),
            raster::kNotSupported);
  EXPECT_NE(access(Path("x.wmf").c_str(), F_OK), 0);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names in the folder that a save left beside its file.
std::vector<std::string> SideFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find(".tessaly-") != std::string::npos) found.push_back(e.path().filename());
  return found;
}

// A photo saved over a file keeps that file's mode; a "NAME.part" beside it, even a link to another
// file, is neither followed nor removed; a target that is a link is written where it leads.
TEST_F(RasterLibraryTest, SavesKeepTheModeFollowNoSideLinkAndWriteThroughALink) {
  raster::Bitmap b;
  b.width = kW;
  b.height = kH;
  WriteBytes(Path("photo.png"), "old");
  ASSERT_EQ(chmod(Path("photo.png").c_str(), 0640), 0);
  WriteBytes(Path("other"), "another file");
  ASSERT_EQ(symlink(Path("other").c_str(), Path("photo.png.part").c_str()), 0);
  ASSERT_EQ(raster::SaveWithRows(Path("photo.png").c_str(), &b, raster::kFormatPng, 24, 0, FillPattern, nullptr),
            raster::kSuccess);
  struct stat st {};
  ASSERT_EQ(stat(Path("photo.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(Path("other")), "another file");
  struct stat link {};
  EXPECT_EQ(lstat(Path("photo.png.part").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_LT(MeanFromPattern(Path("photo.png"), false), 0.01);
  EXPECT_TRUE(SideFiles(dir).empty());

  // Through a link: the link stays a link and the file it leads to holds the photo.
  std::filesystem::create_directory(Path("real"));
  WriteBytes(Path("real/photo.png"), "old");
  ASSERT_EQ(chmod(Path("real/photo.png").c_str(), 0604), 0);
  ASSERT_EQ(symlink(Path("real/photo.png").c_str(), Path("linked.png").c_str()), 0);
  ASSERT_EQ(raster::SaveWithRows(Path("linked.png").c_str(), &b, raster::kFormatPng, 24, 0, FillPattern, nullptr),
            raster::kSuccess);
  ASSERT_EQ(lstat(Path("linked.png").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  ASSERT_EQ(stat(Path("real/photo.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_LT(MeanFromPattern(Path("real/photo.png"), false), 0.01);
  EXPECT_TRUE(SideFiles(Path("real")).empty());
  // A link that leads nowhere is refused; nothing is made.
  ASSERT_EQ(symlink(Path("real/none/x.png").c_str(), Path("dangling.png").c_str()), 0);
  EXPECT_EQ(raster::SaveWithRows(Path("dangling.png").c_str(), &b, raster::kFormatPng, 24, 0, FillPattern, nullptr),
            raster::kWriteFailed);
}

// A save stopped at any file-changing call (as by a kill) leaves the old photo or the new one,
// perhaps with its side file beside it; the next save of that photo removes the side file, but
// neither a user's file of a similar name nor the side file of a save still running.
TEST_F(RasterLibraryTest, TheNextSaveRemovesWhatAKilledSaveLeft) {
  const auto save = [this] {
    raster::Bitmap b;
    b.width = kW;
    b.height = kH;
    return raster::SaveWithRows(Path("photo.png").c_str(), &b, raster::kFormatPng, 24, 0, FillPattern, nullptr);
  };
  const std::string old = "the old photo";
  WriteBytes(Path("photo.png"), old);
  const long calls = stopshim::RunStopped([&] { save(); }, 0, false);
  ASSERT_GT(calls, 0);
  int leftBehind = 0;
  for (long n = 1; n <= calls; ++n)
    for (bool half : {false, true}) {
      SCOPED_TRACE(std::to_string(n) + (half ? " half" : ""));
      WriteBytes(Path("photo.png"), old);
      stopshim::RunStopped([&] { save(); }, n, half);
      if (ReadBytes(Path("photo.png")) != old) {
        EXPECT_LT(MeanFromPattern(Path("photo.png"), false), 0.01);
      }
      if (!SideFiles(dir).empty()) ++leftBehind;
      ASSERT_EQ(save(), raster::kSuccess);
      EXPECT_TRUE(SideFiles(dir).empty());
    }
  EXPECT_GT(leftBehind, 0);
  const std::string running = Path(".photo.png." + std::to_string(getppid()) + ".tessaly-part");
  WriteBytes(running, "a save still running");
  WriteBytes(Path("photo.png.part"), "the user's own file");
  WriteBytes(Path(".photo.png.tessaly-part"), "another own file");
  ASSERT_EQ(save(), raster::kSuccess);
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_EQ(ReadBytes(Path("photo.png.part")), "the user's own file");
  EXPECT_EQ(ReadBytes(Path(".photo.png.tessaly-part")), "another own file");
}

// A FIFO without a writer and a character device are refused at once, not waited on.
TEST_F(RasterLibraryTest, APipeOrADeviceIsNotWaitedOn) {
  ASSERT_EQ(mkfifo(Path("pipe.jpg").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero.jpg").c_str()), 0);
  raster::FileInfo info;
  EXPECT_EQ(raster::GetFileInfo(Path("pipe.jpg").c_str(), &info), raster::kReadFailed);
  EXPECT_EQ(raster::GetFileInfo(Path("zero.jpg").c_str(), &info), raster::kReadFailed);
  raster::Bitmap whole;
  EXPECT_EQ(raster::LoadWhole(Path("pipe.jpg").c_str(), &whole, 24, 1), raster::kReadFailed);
}

}  // namespace
