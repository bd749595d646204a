// pkg-config: libtiff-4
// TIFF image objects on real files: copies both ways, resolutions, scaled reads, failures.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageFixtures.h"
#include "engine/images/TiffImageObject.h"
#include "support/FileSizeLimit.h"

namespace {

class TiffObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tiff_object_XXXXXX";
    const int fd = mkstemp(tmpl);
    close(fd);
    // mkstemp is used for a unique name only. The empty file goes at once, so a test can tell by
    // access() whether a copy left a file behind.
    std::remove(tmpl);
    path = tmpl;
  }
  void TearDown() override { std::remove(path.c_str()); }
  NFSName Name() const { return NFSName(path.c_str()); }

  // An 8 x 6 RGB file by libtiff with the given resolution tags (none when xres is 0).
  void LibtiffFile(float xres, float yres, uint16_t unit) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 6);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (xres > 0) {
      TIFFSetField(t, TIFFTAG_XRESOLUTION, xres);
      TIFFSetField(t, TIFFTAG_YRESOLUTION, yres);
      TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, unit);
    }
    // The pixels are all zero, as the tests that use this file look at its tags or its bytes as a
    // whole.
    uint8_t row[24] = {};
    for (uint32_t y = 0; y < 6; ++y) TIFFWriteScanline(t, row, y, 0);
    TIFFClose(t);
  }

  std::string path;
};

TEST_F(TiffObjectTest, CopiesWriteAndReadEveryPixel) {
  // 200 dpi differs from the 72 dpi given to the destination below, so the final resolution check
  // cannot pass by a shared default.
  MemImage s(61, 17, 200.0f);
  s.anyRect = 1;
  {
    // The block ends the writing object before tiffinfo and the second object open the file.
    TTiffImageObject d(Name());
    int32_t err = 0;
    ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  }
  const std::string cmd = "tiffinfo " + path + " > /dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  TTiffImageObject back(Name());
  MemImage d(61, 17, 72.0f, false);
  d.anyRect = 1;
  int32_t err = 0;
  ASSERT_TRUE(back.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  // The high byte is masked off in what was read, so only the three colour bytes count.
  for (size_t i = 0; i < d.pixels.size(); ++i) ASSERT_EQ(d.pixels[i] & 0xFFFFFF, s.pixels[i]) << i;
  EXPECT_NEAR(back.GetResolution(), 200.0f, 0.01f);
}

TEST_F(TiffObjectTest, ResolutionFromTheFile) {
  struct Case {
    float x, y;
    uint16_t unit;
    // Per centimetre, 118.11 x 2.54 = 299.9994, within the tolerance of 300. Without tags 72 is
    // expected, and 300 by 150 has to give 150.
    float dpi;
  } cases[] = {{118.11f, 118.11f, RESUNIT_CENTIMETER, 300.0f}, {0, 0, RESUNIT_INCH, 72.0f},
               {300, 150, RESUNIT_INCH, 150.0f}};
  for (const Case& c : cases) {
    LibtiffFile(c.x, c.y, c.unit);
    TTiffImageObject t(Name());
    ASSERT_EQ(t.OpenAsSource(), 0);
    EXPECT_NEAR(t.GetResolution(), c.dpi, 0.01f) << c.x;
    EXPECT_EQ(t.GetWidth(), 8u);
  }
}

TEST_F(TiffObjectTest, ScaledReadsIncludingOnePixelBuffers) {
  MemImage s(9, 7);
  s.anyRect = 1;
  {
    TTiffImageObject d(Name());
    int32_t err = 0;
    ASSERT_TRUE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0));
  }
  struct Case {
    int32_t w, h;
  } cases[] = {{5, 4}, {1, 4}, {5, 1}, {1, 1}};
  for (const Case& c : cases) {
    TTiffImageObject t(Name());
    std::vector<uint32_t> out(size_t(c.w * c.h));
    PixelBuffer b{out.data(), c.w, c.h, c.w};
    int32_t err = 0;
    // The rectangle has the size of the output, not of the 9 x 7 file; the scaled read runs
    // between this call and EndAsSource.
    ASSERT_TRUE(t.BeginAsSource(err, IntRect(0, 0, c.w, c.h)));
    ASSERT_TRUE(t.ReadScaledInto(b, err, nullptr)) << err;
    for (int32_t i = 0; i < c.h; ++i)
      for (int32_t j = 0; j < c.w; ++j) {
        // The first and last output pixels fall on the first and last source pixels. Four rows
        // take source rows 0, 2, 4, 6 and five columns take 0, 2, 4, 6, 8. A single row or column
        // has no span to divide by and takes the middle one, 3 or 4.
        const int32_t sy = c.h > 1 ? int32_t(std::lround(i * 6.0 / (c.h - 1))) : 3;
        const int32_t sx = c.w > 1 ? int32_t(std::lround(j * 8.0 / (c.w - 1))) : 4;
        EXPECT_EQ(out[size_t(i * c.w + j)] & 0xFFFFFF, s.At(sx, sy)) << c.w << "x" << c.h << " " << j << "," << i;
      }
    t.EndAsSource(err);
  }
}

TEST_F(TiffObjectTest, DamagedFileIsAFormatErrorAndAFailedWriteLeavesNoFile) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // The header is valid: little-endian order, the number 42 and a directory at offset 8. The
  // directory then claims 65535 entries with a few bytes behind it, so the error has to come from
  // reading the directory, not from the signature.
  const char junk[] = "II*\0\x08\0\0\0\xff\xff garbage";
  std::fwrite(junk, 1, sizeof junk, f);
  std::fclose(f);
  TTiffImageObject t(Name());
  EXPECT_EQ(t.OpenAsSource(), kErrBadFile);

  std::remove(path.c_str());
  MemImage s(10, 10);
  s.anyRect = 1;
  s.failRead = true;
  TTiffImageObject d(Name());
  int32_t err = 0;
  EXPECT_FALSE(s.CopyTo(&d, err, nullptr, nullptr, 0, nullptr, 0));
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// Over an existing file: a copy stopped from the monitor, one whose read fails and one whose
// last blocks cannot be written leave the old file as it was and no ".new" beside it.
TEST_F(TiffObjectTest, StoppedOrFailedExportKeepsTheOldFile) {
  LibtiffFile(300, 300, RESUNIT_INCH);
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> old{std::istreambuf_iterator<char>(in), {}};
  enum Way { kStop, kFailedRead, kFullFile };
  for (Way way : {kStop, kFailedRead, kFullFile}) {
    SCOPED_TRACE(way);
    MemImage s(400, 300);
    s.rowBands = 16;
    s.failRead = way == kFailedRead;
    TTiffImageObject d(Name());
    // The huge count keeps the monitor from ending the other two ways, which must fail with their
    // own errors.
    StoppingMonitor monitor(way == kStop ? 3 : 1 << 30);
    int32_t err = 0;
    int16_t ok;
    {
      // 400 x 300 RGB pixels take 360000 bytes uncompressed, so 300000 cuts the write off before
      // its end. The limit is confined to this block, so the checks below run without it.
      FileSizeLimit limit(way == kFullFile ? 300000 : RLIM_INFINITY);
      ok = s.CopyTo(&d, err, &monitor, nullptr, 0, nullptr, 0);
    }
    EXPECT_FALSE(ok);
    // Indexed by way, so the order must follow the enum.
    const int32_t expected[] = {kErrCancelled, 13010, kErrWrite};
    EXPECT_EQ(err, expected[way]);
    std::ifstream again(path, std::ios::binary);
    EXPECT_TRUE(std::vector<char>(std::istreambuf_iterator<char>(again), {}) == old);
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0);
  }
}

}  // namespace
