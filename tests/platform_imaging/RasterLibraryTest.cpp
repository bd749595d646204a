// pkg-config: GraphicsMagick++ libjpeg libtiff-4 libpng
// The raster-format library on real files that GraphicsMagick makes here: every kind of photo a
// user brings is read upright, in RGB, alpha over white, and compared pixel for pixel with what
// GraphicsMagick itself reads; saves are read back by GraphicsMagick.
#include <gtest/gtest.h>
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
#include "support/StopShim.h"

namespace {

constexpr int kW = 37;
constexpr int kH = 23;

struct Rgb {
  int r, g, b;
};

Rgb Pattern(int x, int y) { return {(x * 7) & 255, (y * 11) & 255, ((x + y) * 5) & 255}; }

Magick::Image MakePattern(bool alpha) {
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = px.data() + (size_t(y) * kW + x) * 4;
      const Rgb c = Pattern(x, y);
      p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b);
      p[3] = uint8_t(alpha ? (x * 255 / (kW - 1)) : 255);
    }
  Magick::Image img(kW, kH, "RGBA", Magick::CharPixel, px.data());
  img.matte(alpha);
  return img;
}

// What GraphicsMagick reads: upright, RGB, composed over white.
std::vector<uint8_t> Reference(const std::string& path, int* w, int* h) {
  Magick::Image img;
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
  const raster::Bitmap* loading = nullptr;
};

int32_t Collect(void* user, int32_t first, int32_t count, uint8_t* rows) {
  auto* l = static_cast<Loaded*>(user);
  // Rows of another size than the header said stop the load.
  if (l->loading && (l->loading->width != l->bitmap.width || first + count > l->bitmap.height)) return 0;
  l->firsts.push_back(first);
  const size_t line = l->bitmap.BytesPerLine();
  std::copy(rows, rows + line * size_t(count), l->bitmap.pixels.begin() + ptrdiff_t(line * size_t(first)));
  return 1;
}

// Loads through the row callback into one bitmap of 32-bit words 0x00RRGGBB.
int32_t LoadRows(const std::string& path, Loaded* l) {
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
    if (l.bitmap.width != rw || l.bitmap.height != rh) return 999;
    int worst = 0;
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x) {
        const uint8_t* p = l.bitmap.Row(y) + x * 4;
        const uint8_t* q = ref.data() + (size_t(y) * rw + x) * 3;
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

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A JPEG of the pattern with an EXIF orientation segment after its start marker.
// A JPEG whose Exif segment gives the orientation; padding bytes of other segments come before it.
std::string JpegWithOrientation(int orientation, size_t padding = 0) {
  Magick::Image img = MakePattern(false);
  img.magick("JPEG");
  img.quality(95);
  Magick::Blob blob;
  img.write(&blob);
  std::string j(static_cast<const char*>(blob.data()), blob.length());
  std::string tiff("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19);
  tiff += char(orientation);
  tiff += std::string("\0\0\0\0\0\0", 6);
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  std::string app1 = "\xFF\xE1";
  app1 += char((body.size() + 2) >> 8);
  app1 += char((body.size() + 2) & 255);
  app1 += body;
  std::string pad;
  for (size_t left = padding; left > 0;) {
    const size_t n = std::min<size_t>(left, 65533);
    pad += "\xFF\xE2";
    pad += char((n + 2) >> 8);
    pad += char((n + 2) & 255);
    pad += std::string(n, 'p');
    left -= n;
  }
  return j.substr(0, 2) + pad + app1 + j.substr(2);
}

struct Case {
  const char* name;
  const char* file;
  int32_t format;
  bool lossy;
  bool alpha;
  std::function<void(Magick::Image&)> prepare;
};

TEST_F(RasterLibraryTest, EveryKindOfPhotoReadsAsGraphicsMagickReadsIt) {
  const std::vector<Case> cases = {
      {"baseline JPEG", "a.jpg", raster::kFormatJpeg, true, false, [](Magick::Image& i) { i.quality(92); }},
      {"progressive JPEG", "b.jpg", raster::kFormatJpeg, true, false,
       [](Magick::Image& i) { i.quality(92); i.interlaceType(Magick::LineInterlace); }},
      {"grey JPEG", "cg.jpg", raster::kFormatJpeg, true, false,
       [](Magick::Image& i) { i.quality(92); i.type(Magick::GrayscaleType); }},
      {"CMYK JPEG", "c.jpg", raster::kFormatJpeg, false, false,
       [](Magick::Image& i) { i.quality(95); i.colorSpace(Magick::CMYKColorspace); }},
      {"8-bit PNG with alpha", "d.png", raster::kFormatPng, false, true, [](Magick::Image&) {}},
      {"16-bit PNG with alpha", "e.png", raster::kFormatPng, false, true, [](Magick::Image& i) { i.depth(16); }},
      {"grey PNG", "f.png", raster::kFormatPng, false, false, [](Magick::Image& i) { i.type(Magick::GrayscaleType); }},
      {"palette PNG", "g.png", raster::kFormatPng, false, false,
       [](Magick::Image& i) { i.quantizeColors(16); i.quantize(); i.magick("PNG8"); }},
      {"TIFF", "h.tif", raster::kFormatTiff, false, false, [](Magick::Image&) {}},
      {"16-bit TIFF", "i.tif", raster::kFormatTiff, false, false, [](Magick::Image& i) { i.depth(16); }},
      {"24-bit BMP", "j.bmp", raster::kFormatBmp, false, false, [](Magick::Image& i) { i.magick("BMP3"); }},
      {"32-bit BMP", "k.bmp", raster::kFormatBmp, false, true, [](Magick::Image&) {}},
      {"8-bit BMP", "l.bmp", raster::kFormatBmp, false, false,
       [](Magick::Image& i) { i.quantizeColors(200); i.quantize(); i.type(Magick::PaletteType); i.magick("BMP3"); }},
      {"4-bit BMP", "m.bmp", raster::kFormatBmp, false, false,
       [](Magick::Image& i) { i.quantizeColors(12); i.quantize(); i.type(Magick::PaletteType); i.magick("BMP3"); }},
      {"1-bit BMP", "n.bmp", raster::kFormatBmp, false, false,
       [](Magick::Image& i) { i.type(Magick::BilevelType); i.magick("BMP3"); }},
      {"GIF", "o.gif", raster::kFormatGif, false, false, [](Magick::Image&) {}},
      {"PCX", "p.pcx", raster::kFormatPcx, false, false, [](Magick::Image&) {}},
      {"Targa", "q.tga", raster::kFormatTarga, false, false, [](Magick::Image&) {}},
      {"Sun raster", "r.ras", raster::kFormatSun, false, false, [](Magick::Image&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Magick::Image img = MakePattern(c.alpha);
    std::string path = Path(c.file);
    if (path.substr(path.rfind('.') + 1) == "jpg") img.magick("JPEG");
    c.prepare(img);
    img.write(path);
    raster::FileInfo info;
    ASSERT_EQ(raster::GetFileInfo(path.c_str(), &info), raster::kSuccess);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, kW);
    EXPECT_EQ(info.height, kH);
    EXPECT_LE(CompareWithReference(path), 1);
    // Lossless files keep the pattern (quantised ones come near it); JPEG within its error.
    const double mean = MeanFromPattern(path, c.alpha);
    const bool exact = !c.lossy && std::string(c.name).find("palette") == std::string::npos &&
                       std::string(c.name).find("bit BMP") == std::string::npos &&
                       std::string(c.name) != "grey PNG" && std::string(c.name) != "GIF" &&
                       std::string(c.name) != "grey JPEG" &&
                       std::string(c.name) != "CMYK JPEG";
    if (exact) {
      EXPECT_LT(mean, 0.6);
    } else if (c.lossy && std::string(c.name) != "grey JPEG") {
      EXPECT_LT(mean, 6.0);
    }
  }
}

// A JPEG's size, bits and density come from its header as GraphicsMagick reports them (24 bits for
// a grey one too).
TEST_F(RasterLibraryTest, JpegHeaderSaysWhatGraphicsMagickSays) {
  struct Density {
    const char* name;
    bool grey, cmyk;
    double dpi;
    Magick::ResolutionType units;
  } cases[] = {{"colour, 300 per inch", false, false, 300, Magick::PixelsPerInchResolution},
               {"grey, 118 per cm", true, false, 118, Magick::PixelsPerCentimeterResolution},
               {"colour, no unit", false, false, 2, Magick::UndefinedResolution},
               {"CMYK, 72 per inch", false, true, 72, Magick::PixelsPerInchResolution}};
  for (const Density& c : cases) {
    SCOPED_TRACE(c.name);
    Magick::Image img = MakePattern(false);
    img.magick("JPEG");
    if (c.grey) img.type(Magick::GrayscaleType);
    if (c.cmyk) img.colorSpace(Magick::CMYKColorspace);
    img.resolutionUnits(c.units);
    img.density(Magick::Geometry(unsigned(c.dpi), unsigned(c.dpi)));
    const std::string path = Path("h.jpg");
    img.write(path);
    Magick::Image ping;
    ping.ping(path);
    double dpi = ping.xResolution();
    if (ping.resolutionUnits() == Magick::PixelsPerCentimeterResolution) dpi *= 2.54;
    if (ping.resolutionUnits() == Magick::UndefinedResolution) dpi = 0;
    raster::FileInfo info;
    ASSERT_EQ(raster::GetFileInfo(path.c_str(), &info), raster::kSuccess);
    EXPECT_EQ(info.format, raster::kFormatJpeg);
    EXPECT_EQ(info.width, int32_t(ping.columns()));
    EXPECT_EQ(info.height, int32_t(ping.rows()));
    EXPECT_EQ(info.bitsPerPixel, ping.type() == Magick::GrayscaleType ? 8 : 24);
    EXPECT_EQ(info.xdpi, int32_t(dpi + 0.5));
    EXPECT_EQ(info.ydpi, int32_t(dpi + 0.5));
    EXPECT_EQ(info.sizeInMemory, uint64_t(info.width) * uint64_t(info.height) * 3);
  }
}

// A 16-bit bitmap (five bits a channel), which GraphicsMagick reads but does not write.
TEST_F(RasterLibraryTest, SixteenBitBmpReadsAsGraphicsMagickReadsIt) {
  const int w = 5, h = 3;
  const int stride = (w * 16 + 31) / 32 * 4;
  std::string b = "BM";
  auto le32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += char(v >> (8 * i)); };
  auto le16 = [&](uint16_t v) { b += char(v), b += char(v >> 8); };
  le32(uint32_t(14 + 40 + stride * h));
  le32(0);
  le32(14 + 40);
  le32(40);
  le32(w);
  le32(h);
  le16(1);
  le16(16);
  le32(0);
  le32(uint32_t(stride * h));
  le32(2835);
  le32(2835);
  le32(0);
  le32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) le16(uint16_t((x * 7 & 31) << 10 | (y * 9 & 31) << 5 | ((x + y) * 3 & 31)));
    for (int p = w * 2; p < stride; ++p) b += char(0);
  }
  WriteBytes(Path("sixteen.bmp"), b);
  raster::FileInfo info;
  ASSERT_EQ(raster::GetFileInfo(Path("sixteen.bmp").c_str(), &info), raster::kSuccess);
  EXPECT_EQ(info.format, raster::kFormatBmp);
  EXPECT_EQ(info.width, w);
  EXPECT_EQ(info.height, h);
  EXPECT_LE(CompareWithReference(Path("sixteen.bmp")), 1);
  // The bottom-up rows land upright: the top row's second pixel has red 7 of 31.
  Loaded l;
  ASSERT_EQ(LoadRows(Path("sixteen.bmp"), &l), raster::kSuccess);
  EXPECT_NEAR(l.bitmap.Row(0)[4 + 2], 7 * 255 / 31, 5);
  EXPECT_NEAR(l.bitmap.Row(2)[1], 18 * 255 / 31, 5);
}

TEST_F(RasterLibraryTest, OnlyTheFirstFrameOfAnAnimatedGifIsRead) {
  std::vector<Magick::Image> frames;
  frames.push_back(Magick::Image(Magick::Geometry(8, 6), Magick::Color("red")));
  frames.push_back(Magick::Image(Magick::Geometry(8, 6), Magick::Color("blue")));
  Magick::writeImages(frames.begin(), frames.end(), Path("anim.gif"));
  Loaded l;
  ASSERT_EQ(LoadRows(Path("anim.gif"), &l), raster::kSuccess);
  EXPECT_EQ(l.bitmap.Row(3)[2], 255);  // red
  EXPECT_EQ(l.bitmap.Row(3)[0], 0);
}

TEST_F(RasterLibraryTest, ExifOrientationIsShownUpright) {
  // The orientation also when segments of over 64 KB come before it.
  for (const auto& [orientation, padding] : std::vector<std::pair<int, size_t>>{{3, 0}, {6, 0}, {8, 0}, {6, 200000}}) {
    SCOPED_TRACE(std::to_string(orientation) + " after " + std::to_string(padding) + " bytes");
    const std::string path = Path("o" + std::to_string(orientation) + ".jpg");
    WriteBytes(path, JpegWithOrientation(orientation, padding));
    raster::FileInfo info;
    ASSERT_EQ(raster::GetFileInfo(path.c_str(), &info), raster::kSuccess);
    const bool quarter = orientation != 3;
    EXPECT_EQ(info.width, quarter ? kH : kW);
    EXPECT_EQ(info.height, quarter ? kW : kH);
    EXPECT_LE(CompareWithReference(path), 1);
    // The stored top-left pixel is where the turn puts it: 6 (turn right) moves it top-right.
    Loaded l;
    ASSERT_EQ(LoadRows(path, &l), raster::kSuccess);
    const int x = orientation == 6 ? info.width - 1 : orientation == 3 ? info.width - 1 : 0;
    const int y = orientation == 8 ? info.height - 1 : orientation == 3 ? info.height - 1 : 0;
    const uint8_t* p = l.bitmap.Row(y) + x * 4;
    EXPECT_LT(std::abs(p[2] - Pattern(0, 0).r) + std::abs(p[1] - Pattern(0, 0).g), 16);
  }
}

// A TIFF written by libtiff: the pattern (8 bits, or each level times 257 plus `low` at 16),
// with the Orientation tag when it is not 0.
void WriteTiff(const std::string& path, int orientation, int bits = 8, int low = 0) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kH);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kH);
  if (orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
  std::vector<uint16_t> wide(size_t(kW) * 3);
  std::vector<uint8_t> narrow(size_t(kW) * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const Rgb c = Pattern(x, y);
      const int v[3] = {c.r, c.g, c.b};
      for (int i = 0; i < 3; ++i) {
        narrow[size_t(x) * 3 + i] = uint8_t(v[i]);
        wide[size_t(x) * 3 + i] = uint16_t(std::min(65535, v[i] * 257 + low));
      }
    }
    ASSERT_EQ(TIFFWriteScanline(t, bits == 16 ? static_cast<void*>(wide.data()) : narrow.data(), uint32_t(y), 0), 1);
  }
  TIFFClose(t);
}

// A 16-bit RGB PNG written by libpng: each level of the pattern times 257 plus `low`.
void WritePng16(const std::string& path, int low) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, kW, kH, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(kW) * 6);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const Rgb c = Pattern(x, y);
      const int v[3] = {c.r, c.g, c.b};
      for (int i = 0; i < 3; ++i) {
        const int s = std::min(65535, v[i] * 257 + low);
        row[size_t(x) * 6 + size_t(i) * 2] = png_byte(s >> 8);  // big-endian samples
        row[size_t(x) * 6 + size_t(i) * 2 + 1] = png_byte(s & 255);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// A TIFF another program wrote turned by a quarter (Orientation 6 or 8) or a half (3): its size is
// that of the upright picture, and its rows are read upright.
TEST_F(RasterLibraryTest, TiffOrientationIsShownUpright) {
  for (int orientation : {3, 6, 8}) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const std::string path = Path("o" + std::to_string(orientation) + ".tif");
    WriteTiff(path, orientation);
    raster::FileInfo info;
    ASSERT_EQ(raster::GetFileInfo(path.c_str(), &info), raster::kSuccess);
    EXPECT_EQ(info.format, raster::kFormatTiff);
    const bool quarter = orientation != 3;
    EXPECT_EQ(info.width, quarter ? kH : kW);
    EXPECT_EQ(info.height, quarter ? kW : kH);
    Loaded l;
    ASSERT_EQ(LoadRows(path, &l), raster::kSuccess);
    ASSERT_EQ(l.bitmap.width, info.width);
    // The stored first pixel of the first row is where the turn puts it.
    const int x = orientation == 8 ? 0 : info.width - 1;
    const int y = orientation == 6 ? 0 : info.height - 1;
    const uint8_t* p = l.bitmap.Row(y) + x * 4;
    EXPECT_EQ(p[2], Pattern(0, 0).r);
    EXPECT_EQ(p[1], Pattern(0, 0).g);
    // And the stored last pixel of the first row.
    const int lx = orientation == 6 ? info.width - 1 : orientation == 3 ? 0 : 0;
    const int ly = orientation == 6 ? info.height - 1 : orientation == 3 ? info.height - 1 : 0;
    const uint8_t* q = l.bitmap.Row(ly) + lx * 4;
    EXPECT_EQ(q[2], Pattern(kW - 1, 0).r);
    EXPECT_EQ(q[1], Pattern(kW - 1, 0).g);
  }
}

// Files of 16 bits a sample other programs wrote are rounded to the nearest 8-bit level: a sample
// just over half a level above a level reads as the next one up, one below half as the level.
TEST_F(RasterLibraryTest, SixteenBitSamplesAreRoundedToEightBits) {
  const struct {
    const char* name;
    const char* file;
    int low;
    int up;  // levels above the pattern's
  } cases[] = {
      {"PNG, 200 over", "up.png", 200, 1}, {"PNG, 100 over", "down.png", 100, 0},
      {"TIFF, 200 over", "up.tif", 200, 1}, {"TIFF, 100 over", "down.tif", 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.file);
    if (path.substr(path.size() - 3) == "png")
      WritePng16(path, c.low);
    else
      WriteTiff(path, 0, 16, c.low);
    Loaded l;
    ASSERT_EQ(LoadRows(path, &l), raster::kSuccess);
    ASSERT_EQ(l.bitmap.width, kW);
    ASSERT_EQ(l.bitmap.height, kH);
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Rgb e = Pattern(x, y);
        const uint8_t* p = l.bitmap.Row(y) + x * 4;
        const int want[3] = {std::min(255, e.r + c.up), std::min(255, e.g + c.up), std::min(255, e.b + c.up)};
        wrong += p[2] != want[0] || p[1] != want[1] || p[0] != want[2];
      }
    EXPECT_EQ(wrong, 0) << "pixels not at the nearest level";
  }
}

TEST_F(RasterLibraryTest, FilesThatAreNoPhotoAnswerTheirOwnResult) {
  raster::FileInfo info;
  EXPECT_EQ(raster::GetFileInfo(Path("missing.jpg").c_str(), &info), raster::kNotFound);
  mkdir(Path("folder.jpg").c_str(), 0755);
  EXPECT_EQ(raster::GetFileInfo(Path("folder.jpg").c_str(), &info), raster::kReadFailed);
  WriteBytes(Path("empty.jpg"), "");
  EXPECT_EQ(raster::GetFileInfo(Path("empty.jpg").c_str(), &info), raster::kBadFormat);
  // Formats known by their name only: content that is another format is not handed on to it.
  WriteBytes(Path("form.tga"), std::string("FORM\0\0\0\x40ILBMBMHD", 16) + std::string(64, '\0'));
  EXPECT_EQ(raster::GetFileInfo(Path("form.tga").c_str(), &info), raster::kBadFormat);
  WriteBytes(Path("form.pct"), std::string("FORM\0\0\0\x40ILBMBMHD", 16) + std::string(600, '\0'));
  EXPECT_EQ(raster::GetFileInfo(Path("form.pct").c_str(), &info), raster::kBadFormat);
  WriteBytes(Path("text.jpg"), "this is no picture at all, only some words in a file");
  EXPECT_EQ(raster::GetFileInfo(Path("text.jpg").c_str(), &info), raster::kBadFormat);
  // A JPEG cut short after its header: identified, but its rows cannot all be decoded.
  Magick::Image img = MakePattern(false);
  img.magick("JPEG");
  Magick::Blob blob;
  img.write(&blob);
  WriteBytes(Path("cut.jpg"), std::string(static_cast<const char*>(blob.data()), 200));
  Loaded l;
  const int32_t r = LoadRows(Path("cut.jpg"), &l);
  EXPECT_TRUE(r == raster::kSuccess || r == raster::kBadFormat);
  if (getuid() != 0) {
    WriteBytes(Path("locked.png"), "x");
    chmod(Path("locked.png").c_str(), 0);
    EXPECT_EQ(raster::GetFileInfo(Path("locked.png").c_str(), &info), raster::kReadFailed);
  }
}

TEST_F(RasterLibraryTest, AStoppingCallbackStopsTheLoad) {
  MakePattern(false).write(Path("a.png"));
  raster::Bitmap b;
  auto stop = [](void*, int32_t, int32_t, uint8_t*) -> int32_t { return raster::kStopped; };
  EXPECT_EQ(raster::LoadWithRows(Path("a.png").c_str(), &b, 32, 1, 8, stop, nullptr), raster::kStopped);
}

// A JPEG of width x height written by rows through libjpeg (4:2:0): a few bands of colour.
void WriteLargeJpeg(const std::string& path, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 50, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  while (c.next_scanline < c.image_height) {
    const int y = int(c.next_scanline);
    for (int x = 0; x < width; ++x) {
      row[size_t(x) * 3] = uint8_t(x * 4 / width * 60);
      row[size_t(x) * 3 + 1] = uint8_t(y * 4 / height * 60);
      row[size_t(x) * 3 + 2] = 128;
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

// A photo past what a whole decoded image may take (GraphicsMagick's 1 GB) but within the pixel
// ceiling decodes by rows: every row arrives once, in order, with its colours; past the ceiling,
// no memory is asked for. A callback's stop ends a JPEG's rows at once; data broken mid-scan fails after
// the rows before it.
TEST_F(RasterLibraryTest, LargeJpegDecodesByRowsUpToThePixelCeiling) {
  const int w = 12000, h = 10000;  // 120 megapixels
  WriteLargeJpeg(Path("large.jpg"), w, h);
  raster::FileInfo info;
  ASSERT_EQ(raster::GetFileInfo(Path("large.jpg").c_str(), &info), raster::kSuccess);
  EXPECT_EQ(info.width, w);
  EXPECT_EQ(info.height, h);
  struct Seen {
    int32_t next = 0;
    bool inOrder = true;
    int worst = 0;
    int w = 0, h = 0;
  } seen;
  seen.w = w, seen.h = h;
  auto take = [](void* user, int32_t first, int32_t count, uint8_t* rows) -> int32_t {
    auto* s = static_cast<Seen*>(user);
    s->inOrder = s->inOrder && first == s->next;
    s->next = first + count;
    const size_t line = size_t(s->w) * 4;
    for (int32_t r = 0; r < count; r += 7) {
      const int y = first + r;
      if (y % (s->h / 4) < 16 || y % (s->h / 4) > s->h / 4 - 16) continue;  // band edges
      for (int x = 5 * s->w / 8; x < 5 * s->w / 8 + 64; ++x) {
        const uint8_t* p = rows + size_t(r) * line + size_t(x) * 4;
        const int want[3] = {128, y * 4 / s->h * 60, x * 4 / s->w * 60};  // blue, green, red
        for (int ch = 0; ch < 3; ++ch) s->worst = std::max(s->worst, std::abs(p[ch] - want[ch]));
      }
    }
    return 1;
  };
  raster::Bitmap b;
  ASSERT_EQ(raster::LoadWithRows(Path("large.jpg").c_str(), &b, 32, 1, 8, take, &seen), raster::kSuccess);
  EXPECT_TRUE(seen.inOrder);
  EXPECT_EQ(seen.next, h);
  EXPECT_EQ(b.width, w);
  EXPECT_EQ(b.height, h);
  EXPECT_LE(seen.worst, 3);
  EXPECT_TRUE(b.pixels.empty());

  int stops = 0;
  auto stop = [](void* user, int32_t, int32_t, uint8_t*) -> int32_t {
    ++*static_cast<int*>(user);
    return -100;
  };
  EXPECT_EQ(raster::LoadWithRows(Path("large.jpg").c_str(), &b, 32, 1, 8, stop, &stops), -100);
  EXPECT_EQ(stops, 1);  // no block after the stop

  // Data that breaks off mid-scan into a bad segment: the rows before it in order, then the failure.
  WriteLargeJpeg(Path("broken.jpg"), 640, 960);
  std::string broken;
  {
    std::ifstream in(Path("broken.jpg"), std::ios::binary);
    broken.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const size_t scan = broken.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  broken.insert(scan + (broken.size() - scan) / 2, std::string("\xFF\xC0\x00\x03", 4));  // a second frame header
  WriteBytes(Path("broken.jpg"), broken);
  Seen partial;
  partial.w = 640, partial.h = 960;
  EXPECT_EQ(raster::LoadWithRows(Path("broken.jpg").c_str(), &b, 32, 1, 8, take, &partial), raster::kBadFormat);
  EXPECT_TRUE(partial.inOrder);

  // 17000 x 16000 is past 2^28 pixels: refused from the header.
  WriteLargeJpeg(Path("past.jpg"), 17000, 16);
  std::string bytes;
  {
    std::ifstream in(Path("past.jpg"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The height in the frame header (SOF0: FF C0, length, precision, height, width).
  const size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  bytes[sof + 5] = char(16000 >> 8);
  bytes[sof + 6] = char(16000 & 255);
  WriteBytes(Path("past.jpg"), bytes);
  int calls = 0;
  auto count = [](void* user, int32_t, int32_t, uint8_t*) -> int32_t {
    ++*static_cast<int*>(user);
    return 1;
  };
  EXPECT_EQ(raster::LoadWithRows(Path("past.jpg").c_str(), &b, 32, 1, 8, count, &calls), raster::kTooManyPixels);
  EXPECT_EQ(calls, 0);
}

// A progressive JPEG of width x height whose last scan is repeated `extra` times: each repeat
// passes over the whole image again (a "scan bomb" when there are thousands).
std::string ProgressiveWithScans(const std::string& path, int width, int height, int extra) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; ++x) row[size_t(x) * 3] = uint8_t(x), row[size_t(x) * 3 + 1] = uint8_t(c.next_scanline);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t last = bytes.rfind("\xFF\xDA");
  if (last == std::string::npos || bytes.size() < last + 2) return {};
  const std::string scan = bytes.substr(last, bytes.size() - 2 - last);
  std::string more;
  for (int i = 0; i < extra; ++i) more += scan;
  bytes.insert(bytes.size() - 2, more);
  WriteBytes(path, bytes);
  return bytes;
}

struct ScanRows {
  int32_t rows = 0;     // rows handed over
  int32_t waits = 0;    // calls with no rows
  bool stopWaiting = false;
};

int32_t TakeScanRows(void* user, int32_t, int32_t count, uint8_t*) {
  auto* s = static_cast<ScanRows*>(user);
  s->rows += count;
  if (count == 0) ++s->waits;
  return count == 0 && s->stopWaiting ? raster::kStopped : raster::kSuccess;
}

// A progressive JPEG of a few repeated scans opens; one past the scan limit is refused before any
// row, however small the file; while the scans are read no row comes, but the caller is asked
// whether to go on, and its stop ends the reading at once.
TEST_F(RasterLibraryTest, AJpegOfTooManyScansIsRefusedAndItsScansCanBeStopped) {
  raster::Bitmap b;
  ASSERT_FALSE(ProgressiveWithScans(Path("some.jpg"), 64, 48, 10).empty());
  ScanRows some;
  EXPECT_EQ(raster::LoadWithRows(Path("some.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &some), raster::kSuccess);
  EXPECT_EQ(some.rows, 48);

  ASSERT_FALSE(ProgressiveWithScans(Path("bomb.jpg"), 64, 48, 2000).empty());
  ScanRows refused;
  EXPECT_EQ(raster::LoadWithRows(Path("bomb.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &refused), raster::kBadFormat);
  EXPECT_EQ(refused.rows, 0);

  // Within the limit but slow: 450 passes over four million pixels take far longer than the
  // wait between two questions.
  ASSERT_FALSE(ProgressiveWithScans(Path("slow.jpg"), 2000, 2000, 450).empty());
  ScanRows stopped;
  stopped.stopWaiting = true;
  EXPECT_EQ(raster::LoadWithRows(Path("slow.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &stopped), raster::kStopped);
  EXPECT_EQ(stopped.rows, 0);
  EXPECT_EQ(stopped.waits, 1);
}

// A JPEG cut short, sequential or progressive, is refused rather than read with its missing rows
// grey: cut right after its scan header or within its data; one that lacks only its end marker reads.
TEST_F(RasterLibraryTest, AJpegCutShortIsRefusedButOneWithoutItsEndMarkerReads) {
  WriteLargeJpeg(Path("plain.jpg"), 640, 960);
  std::ifstream in(Path("plain.jpg"), std::ios::binary);
  const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string progressive = ProgressiveWithScans(Path("progressive.jpg"), 640, 960, 0);
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(progressive.empty());
  const auto scanData = [](const std::string& bytes) {
    const size_t sos = bytes.find("\xFF\xDA");
    return sos == std::string::npos ? bytes.size() : sos + 2 + (size_t(uint8_t(bytes[sos + 2])) << 8 | uint8_t(bytes[sos + 3]));
  };
  struct Case {
    const char* name;
    std::string bytes;
    int32_t result;
  };
  const Case cases[] = {
      {"header only", plain.substr(0, scanData(plain)), raster::kBadFormat},
      {"cut in its data", plain.substr(0, scanData(plain) + (plain.size() - scanData(plain)) / 2), raster::kBadFormat},
      {"no end marker", plain.substr(0, plain.size() - 2), raster::kSuccess},
      {"progressive, header only", progressive.substr(0, scanData(progressive)), raster::kBadFormat},
      {"progressive, cut in its first scan", progressive.substr(0, scanData(progressive) + 100), raster::kBadFormat},
      {"progressive, no end marker", progressive.substr(0, progressive.size() - 2), raster::kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("cut.jpg"), c.bytes);
    raster::Bitmap b;
    ScanRows rows;
    EXPECT_EQ(raster::LoadWithRows(Path("cut.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &rows), c.result);
    if (c.result == raster::kSuccess) {
      EXPECT_EQ(rows.rows, 960);
    }
  }
}

// A progressive JPEG of the largest frame the library opens whose 2,000 scans are empty (a file
// of a few kilobytes): refused before its first scan is read, without taking the memory the frame's
// coefficients would need. The file also carries, in a segment before the frame, the markers of
// more scans than the limit, which are not scans of the file: with them a few scans still open.
TEST_F(RasterLibraryTest, AFileOfThousandsOfEmptyScansIsRefusedBeforeItsCoefficientsAreHeld) {
  const auto segment = [](uint8_t marker, const std::string& body) {
    const size_t n = body.size() + 2;
    return std::string("\xFF") + char(marker) + char(n >> 8) + char(n & 255) + body;
  };
  const auto progressive = [&](int side, const std::string& scanData, int scans) {
    std::string f = "\xFF\xD8";
    // An application segment holding start-of-scan markers of its own.
    std::string inert;
    for (int i = 0; i < 600; ++i) inert += "\xFF\xDA";
    f += segment(0xE1, inert);
    f += segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    f += segment(0xC2, std::string("\x08", 1) + char(side >> 8) + char(side & 255) + char(side >> 8) +
                           char(side & 255) + std::string("\x01\x01\x11\x00", 4));
    // One DC code, one bit long: a difference of 0.
    f += segment(0xC4, std::string("\x00\x01", 2) + std::string(15, '\0') + std::string(1, '\0'));
    for (int i = 0; i < scans; ++i) f += segment(0xDA, std::string("\x01\x01\x00\x00\x00\x00", 6)) + scanData;
    return f + "\xFF\xD9";
  };
  raster::Bitmap b;
  // A few whole scans of a small frame open.
  WriteBytes(Path("few.jpg"), progressive(64, std::string(8, '\0'), 3));
  ScanRows few;
  EXPECT_EQ(raster::LoadWithRows(Path("few.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &few), raster::kSuccess);
  EXPECT_EQ(few.rows, 64);

  WriteBytes(Path("empty.jpg"), progressive(16384, "", 2000));
  long before = 0, after = 0;
  const auto peak = [] {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0L;
  };
  before = peak();
  ScanRows refused;
  EXPECT_EQ(raster::LoadWithRows(Path("empty.jpg").c_str(), &b, 32, 1, 8, TakeScanRows, &refused), raster::kBadFormat);
  after = peak();
  EXPECT_EQ(refused.rows, 0);
  // The coefficients of 16384 x 16384 pixels take 512 MB.
  EXPECT_LT(after - before, 64 * 1024) << "peak memory rose by " << (after - before) << " kB";
}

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
