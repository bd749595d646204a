// pkg-config: GraphicsMagick++ libjpeg libtiff-4 libpng
// The raster-format library on real files that GraphicsMagick makes here: every kind of photo a
// user brings is read upright, in RGB, alpha over white, and compared pixel for pixel with what
// GraphicsMagick itself reads.
#include <gtest/gtest.h>

#include "platform_imaging/RasterFixture.h"

namespace {

using namespace rastertest;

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

}  // namespace

// A PNG or TIFF followed by zeros up to 1.9 or 2.6 GB (a sparse file, as a copy or a tool that pads
// leaves it) reads as the small photo it is: the zeros past its end are never read into memory.
TEST_F(RasterLibraryTest, APhotoFollowedByZerosReadsAsItselfWithoutTheZeros) {
  struct Padded {
    const char* name;
    std::function<void(Magick::Image&)> prepare;
    uintmax_t bytes;
  };
  const std::vector<Padded> cases = {
      {"p.png", [](Magick::Image& i) { i.magick("PNG"); }, uintmax_t(1900) << 20},
      {"big.png", [](Magick::Image& i) { i.magick("PNG"); }, uintmax_t(2600) << 20},
      {"p.tif", [](Magick::Image& i) { i.magick("TIFF"); }, uintmax_t(1900) << 20},
      {"strips.tif",
       [](Magick::Image& i) {
         i.magick("TIFF");
         i.compressType(Magick::LZWCompression);
         i.defineValue("TIFF", "rows-per-strip", "4");
       },
       uintmax_t(1900) << 20},
  };
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (const Padded& c : cases) {
    SCOPED_TRACE(c.name);
    Magick::Image img = MakePattern(false);
    c.prepare(img);
    img.write(Path(c.name));
    int w = 0, h = 0;
    const std::vector<uint8_t> ref = Reference(Path(c.name), &w, &h);
    std::filesystem::resize_file(Path(c.name), c.bytes);
    Loaded l;
    ASSERT_EQ(LoadRows(Path(c.name), &l), raster::kSuccess);
    ASSERT_EQ(l.bitmap.width, w);
    ASSERT_EQ(l.bitmap.height, h);
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = l.bitmap.Row(y) + x * 4;
        const uint8_t* q = ref.data() + (size_t(y) * w + x) * 3;
        worst = std::max({worst, std::abs(p[2] - q[0]), std::abs(p[1] - q[1]), std::abs(p[0] - q[2])});
      }
    EXPECT_EQ(worst, 0);
    std::filesystem::remove(Path(c.name));
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512L * 1024) << "the zeros were read into memory (KB)";
}
