// pkg-config: GraphicsMagick++ libtiff-4
// Copies saved from FlashPix and Tarn photos that GraphicsMagick and libtiff read back: their
// pixels, thumbnails and every row, the save band, resampling, progress and stops, and icons.
#include <gtest/gtest.h>

#include "exchange/FileServicesFixture.h"

using namespace fileservicestest;

namespace {

TEST_F(FileServicesTest, FlashPixPhotoCopiesOutWithItsPixels) {
  MakePhoto(Path("photo.png"), 96, 80, "PNG", 200);
  std::unique_ptr<TImageObject> png(services->OpenImageObject(Name("photo.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
  std::unique_ptr<TImageObject> fpx(services->OpenImageObject(Name("photo.fpx"), FileTypePtr::ConstructFromCode(TypeCode("FPix"))));
  int32_t err = 0;
  Sink sink;
  ASSERT_TRUE(png->CopyTo(fpx.get(), err, nullptr, &sink, 0, nullptr, 0)) << err;
  // FlashPix to PNG and to TIFF: same size, resolution and pixels.
  for (const char* out : {"back.png", "back.tif"}) {
    SCOPED_TRACE(out);
    std::unique_ptr<TImageObject> from(services->OpenImageObject(Name("photo.fpx"), FileTypePtr::ConstructFromCode(TypeCode("FPix"))));
    std::unique_ptr<TImageObject> to(services->OpenImageObject(Name(out), services->IdentifyFile(Name(out))));
    ASSERT_NE(to, nullptr);
    ASSERT_TRUE(from->CopyTo(to.get(), err, nullptr, &sink, 0, nullptr, 0)) << err;
    Magick::Image back(Path(out));
    ASSERT_EQ(back.columns(), 96u);
    ASSERT_EQ(back.rows(), 80u);
    std::vector<uint8_t> rgb(96 * 80 * 3);
    back.write(0, 0, 96, 80, "RGB", Magick::CharPixel, rgb.data());
    int worst = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 96; ++x) {
        const uint8_t* p = rgb.data() + (size_t(y) * 96 + x) * 3;
        const Rgb c = Pattern(x, y);
        worst = std::max({worst, std::abs(p[0] - c.r), std::abs(p[1] - c.g), std::abs(p[2] - c.b)});
      }
    EXPECT_LE(worst, 1);
  }
  EXPECT_TRUE(sink.codes.empty());
  // A half-size page reads at half scale.
  TFlashPixImageObject half(Name("photo.fpx"));
  ASSERT_EQ(half.OpenAsSource(), 0);
  ASSERT_TRUE(half.BeginAsSource(err, IntRect(0, 0, 48, 40))) << err;
  EXPECT_FLOAT_EQ(half.ReadScale(), 0.5f);
  std::vector<uint32_t> px(48 * 40);
  ASSERT_TRUE(half.GetRows(IntRect(0, 0, 96, 80), PixelBuffer{px.data(), 48, 40, 48}, err)) << err;
  EXPECT_TRUE(half.EndAsSource(err));
}

}  // namespace

namespace {

TEST_F(FileServicesTest, FlashPixPreviewComesFromItsStoredThumbnail) {
  Magick::Image red{Magick::Geometry(200, 100), Magick::Color("red")};
  red.magick("PNG");
  red.write(Path("red.png"));
  std::unique_ptr<TImageObject> png(services->OpenImageObject(Name("red.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
  TFlashPixImageObject written(Name("red.fpx"));
  int32_t err = 0;
  ASSERT_TRUE(png->CopyTo(&written, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  // The thumbnail is 96 x 48: centred in a larger buffer, shrunk into a smaller one.
  const struct {
    int32_t w, h, redW, redH;
  } table[] = {{120, 120, 96, 48}, {48, 48, 48, 24}};
  for (const auto& row : table) {
    std::vector<uint32_t> px(size_t(row.w) * size_t(row.h), 0x123456u);
    const PixelBuffer buffer{px.data(), row.w, row.h, row.w};
    TFlashPixImageObject fpx(Name("red.fpx"));
    ASSERT_TRUE(fpx.FillFromThumbnail(buffer, err)) << err;
    int reds = 0, untouched = 0;
    for (uint32_t p : px) {
      if (p == 0x123456u) ++untouched;
      else if (((p >> 16) & 255) > 200 && ((p >> 8) & 255) < 40) ++reds;
    }
    EXPECT_EQ(reds, row.redW * row.redH) << row.w;
    EXPECT_EQ(untouched, row.w * row.h - row.redW * row.redH) << row.w;
    EXPECT_NE(px[size_t(row.h / 2) * size_t(row.w) + size_t(row.w / 2)], 0x123456u);
  }
  // No file: no thumbnail, and the preview falls back to the general path, which reports.
  std::vector<uint32_t> px(64 * 64, 0);
  TFlashPixImageObject missing(Name("none.fpx"));
  EXPECT_FALSE(missing.FillFromThumbnail(PixelBuffer{px.data(), 64, 64, 64}, err));
}

}  // namespace

namespace {

// The thumbnail a JPEG file carries in its Exif block, or an empty blob.
Magick::Blob ExifThumbnail(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t at = 2; at + 4 < f.size() && f[at] == 0xFF;) {
    const size_t length = size_t(f[at + 2]) << 8 | f[at + 3];
    if (f[at + 1] == 0xE1 && at + 10 < f.size() && std::memcmp(&f[at + 4], "Exif", 4) == 0) {
      const uint8_t* tiff = &f[at + 10];
      auto u16 = [&](size_t o) { return uint32_t(tiff[o] | tiff[o + 1] << 8); };
      auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
      const uint32_t ifd0 = u32(4);
      const uint32_t ifd1 = u32(ifd0 + 2 + 12 * u16(ifd0));
      uint32_t offset = 0, size = 0;
      for (uint32_t i = 0; i < u16(ifd1); ++i) {
        const size_t e = ifd1 + 2 + 12 * i;
        if (u16(e) == 0x0201) offset = u32(e + 8);
        if (u16(e) == 0x0202) size = u32(e + 8);
      }
      if (size && at + 10 + offset + size <= f.size()) return Magick::Blob(tiff + offset, size);
    }
    at += 2 + length;
  }
  return Magick::Blob();
}

TEST_F(FileServicesTest, JpegSavedWithAStampCarriesAThumbnailOfItsAspect) {
  // Rows streamed from a TARN image into the JPEG writer (a library-to-library copy converts the
  // file directly and writes no stamp).
  MakePhoto(Path("wide.png"), 400, 200, "PNG", 72);
  {
    std::unique_ptr<TImageObject> png(services->OpenImageObject(Name("wide.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
    TTarnImageObject tarn(Name("wide.trn"));
    int32_t err = 0;
    ASSERT_TRUE(png->CopyTo(&tarn, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  }
  for (const bool stamp : {true, false}) {
    auto png = std::make_unique<TTarnImageObject>(Name("wide.trn"));
    std::unique_ptr<TImageObject> out(services->OpenImageObject(Name("out.jpg"), FileTypePtr::ConstructFromCode(TypeCode("JPEG"))));
    auto* jpeg = dynamic_cast<TLeadImageObject*>(out.get());
    ASSERT_NE(jpeg, nullptr);
    jpeg->SetStamp(stamp);
    int32_t err = 0;
    ASSERT_TRUE(png->CopyTo(out.get(), err, nullptr, nullptr, 0, nullptr, 0)) << err;
    const Magick::Blob thumbnail = ExifThumbnail(Path("out.jpg"));
    if (!stamp) {
      EXPECT_EQ(thumbnail.length(), 0u);
      continue;
    }
    ASSERT_GT(thumbnail.length(), 0u);
    Magick::Image small(thumbnail);
    EXPECT_EQ(small.columns(), 80u);
    EXPECT_EQ(small.rows(), 40u);
    // The photo itself still reads with its size.
    Magick::Image back(Path("out.jpg"));
    EXPECT_EQ(back.columns(), 400u);
    EXPECT_EQ(back.rows(), 200u);
  }
}

// Counts what a copy tells its monitor, and stops it once stopAt units are done (0: never); notes
// whether the watched file existed at any step.
class StoppingMonitor : public TProgressMonitor {
 public:
  explicit StoppingMonitor(uint32_t at = 0, std::string watched = {}) : stopAt(at), watch(std::move(watched)) {}
  void Begin(uint32_t t) override {
    TProgressMonitor::Begin(t);
    if (firstTotal == 0) firstTotal = t;
  }
  int32_t Advance(uint32_t amount, int32_t absolute) override {
    TProgressMonitor::Advance(amount, absolute);
    struct stat st {};
    if (!watch.empty() && ::stat(watch.c_str(), &st) == 0) sawWatched = true;
    most = std::max(most, done);
    return stopAt && done >= stopAt ? 0 : 1;
  }
  uint32_t stopAt;
  std::string watch;
  uint32_t firstTotal = 0;
  uint32_t most = 0;
  bool sawWatched = false;
};

// The pattern's mean difference per channel from the file's pixels (of the given size).
double PatternDifference(const std::string& path, unsigned w, unsigned h) {
  Magick::Image back(path);
  EXPECT_EQ(back.columns(), w);
  EXPECT_EQ(back.rows(), h);
  if (back.columns() != w || back.rows() != h) return 1e9;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  back.write(0, 0, w, h, "RGB", Magick::CharPixel, rgb.data());
  double sum = 0;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      const uint8_t* p = rgb.data() + (size_t(y) * w + x) * 3;
      const Rgb c = Pattern(int(x), int(y));
      sum += std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b);
    }
  return sum / (double(w) * h * 3);
}

TEST_F(FileServicesTest, LargeFlashPixAndTarnPhotosSaveThroughTheBandWithEveryRow) {
  // 700 rows: more than one band of either source, asked top-down (PNG) and bottom-up (BMP).
  MakePhoto(Path("tall.png"), 300, 700, "PNG", 150);
  const struct {
    const char* work;
    uint32_t workType;
  } sources[] = {{"tall.trn", TypeCode("TARN")}, {"tall.fpx", TypeCode("FPix")}};
  for (const auto& source : sources) {
    std::unique_ptr<TImageObject> png(services->OpenImageObject(Name("tall.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
    std::unique_ptr<TImageObject> work(services->OpenImageObject(Name(source.work), FileTypePtr::ConstructFromCode(source.workType)));
    int32_t err = 0;
    ASSERT_TRUE(png->CopyTo(work.get(), err, nullptr, nullptr, 0, nullptr, 0)) << err;
    EXPECT_GT(TLeadImageObject::BandRows(source.workType, 300, 24, uint64_t(1) << 30, uint64_t(1) << 30), 1);
    EXPECT_LT(TLeadImageObject::BandRows(source.workType, 300, 24, uint64_t(1) << 30, uint64_t(1) << 30), 700);
    for (const auto& [file, code] : {std::pair{"tall-out.png", TypeCode("PNGf")}, std::pair{"tall-out.bmp", TypeCode("BMP ")}}) {
      SCOPED_TRACE(std::string(source.work) + " to " + file);
      std::unique_ptr<TImageObject> from(services->OpenImageObject(Name(source.work), FileTypePtr::ConstructFromCode(source.workType)));
      std::unique_ptr<TImageObject> out(services->OpenImageObject(Name(file), FileTypePtr::ConstructFromCode(code)));
      ASSERT_TRUE(from->CopyTo(out.get(), err, nullptr, nullptr, 0, nullptr, 0)) << err;
      EXPECT_LE(PatternDifference(Path(file), 300, 700), 0.01);
    }
  }
}

// The rows a save keeps from a project, FlashPix or TARN source: half of what the pool's largest
// free block holds and, below 24 bits, half of what free memory holds; a project's in fours.
TEST(SaveBandTest, TheBandFollowsThePoolsLargestBlockAndForFewBitsFreeMemory) {
  const uint64_t plenty = uint64_t(1) << 30, line = 1000 * 4;
  const struct {
    const char* name;
    uint32_t type;
    int32_t bits;
    uint64_t pool, free;
    int32_t rows;
  } cases[] = {
      {"project", TypeCode("VOX2"), 24, plenty, plenty, 64},
      {"flashpix", TypeCode("FPix"), 24, plenty, plenty, 64},
      {"tarn", TypeCode("TARN"), 24, plenty, plenty, 256},
      {"other", TypeCode("JPEG"), 24, plenty, plenty, 0},
      {"tarn in a small pool", TypeCode("TARN"), 24, line * 2 * 10 + 5, plenty, 10},
      {"project in a small pool", TypeCode("VOX2"), 24, line * 2 * 10, plenty, 8},
      {"pool too small", TypeCode("TARN"), 24, line * 3, plenty, 0},
      {"24 bits, little free", TypeCode("TARN"), 24, plenty, line * 2 * 5, 256},
      {"8 bits, little free", TypeCode("TARN"), 8, plenty, line * 2 * 20, 20},
      {"1 bit, none free", TypeCode("FPix"), 1, plenty, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TLeadImageObject::BandRows(c.type, 1000, c.bits, c.pool, c.free), c.rows) << c.name;
}

// A copy fitted to the source's resolution from a source that has none goes through the
// destination's options instead: the resolution the destination holds is imposed on a source of
// free resolution, and one below 1 dpi fails the copy.
TEST_F(FileServicesTest, AFitResolutionCopyFromASourceWithoutResolutionAsksTheOptions) {
  class Recording : public TLeadImageObject {
   public:
    using TLeadImageObject::TLeadImageObject;
    void ChooseSaveOptions(int32_t kinds) override { asked.push_back(kinds); }
    std::vector<int32_t> asked;
  };
  const struct {
    const char* out;
    float sourceDpi, destinationDpi;
    std::vector<int32_t> asked;
    bool copied;
    uint32_t width, height;
  } cases[] = {
      {"no-resolution.png", 0.0f, 200.0f, {2}, true, 40, 30},
      {"too-low.png", 0.0f, 0.5f, {2}, false, 0, 0},
      {"resolution.png", 100.0f, 200.0f, {}, true, 80, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    MemImage source(40, 30, c.sourceDpi);
    source.resolutionFree = 1;
    Recording to(Name(c.out), TypeCode("PNGf"), c.destinationDpi, 0, true);
    Sink sink;
    int32_t err = 0;
    EXPECT_EQ(to.CopyFrom(&source, err, nullptr, &sink, 3, nullptr, 0) != 0, c.copied) << err;
    EXPECT_EQ(to.asked, c.asked);
    if (c.copied) {
      const Magick::Image back(Path(c.out));
      EXPECT_EQ(back.columns(), c.width);
      EXPECT_EQ(back.rows(), c.height);
      EXPECT_EQ(source.GetResolution(), c.destinationDpi);
    } else {
      EXPECT_EQ(err, 13023);
      struct stat st {};
      EXPECT_NE(::stat(Path(c.out).c_str(), &st), 0) << "a refused copy left its file";
    }
  }
}

TEST_F(FileServicesTest, GreyAndFaxSavesReadBackAsTheirDepthsInGraphicsMagick) {
  MakePhoto(Path("photo.png"), 120, 80, "PNG", 100);
  {
    std::unique_ptr<TImageObject> png(services->OpenImageObject(Name("photo.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
    TTarnImageObject tarn(Name("photo.trn"));
    int32_t err = 0;
    ASSERT_TRUE(png->CopyTo(&tarn, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  }
  const struct {
    const char* file;
    uint32_t code;
    const char* format;      // for gm identify
    const char* identified;
  } table[] = {
      // Two colours of one bit; the PostScript page rendered in grey levels.
      {"grey.tif", TypeCode("FAXf"), "%m %wx%h %q %k", "TIFF 120x80 1 2"},
      {"grey.eps", TypeCode("EPSf"), "%m %q %r", "PS 8 Grayscale"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.file);
    TTarnImageObject from(Name("photo.trn"));
    std::unique_ptr<TImageObject> out(services->OpenImageObject(Name(row.file), FileTypePtr::ConstructFromCode(row.code)));
    StoppingMonitor monitor;
    int32_t err = 0;
    ASSERT_TRUE(from.CopyTo(out.get(), err, &monitor, nullptr, 0, nullptr, 0)) << err;
    // The whole image is gathered row by row before the file is written.
    EXPECT_EQ(monitor.firstTotal, 160u);
    const std::string id =
        CommandOutput("gm identify -format '" + std::string(row.format) + "' '" + Path(row.file) + "' 2>/dev/null");
    EXPECT_EQ(id.rfind(row.identified, 0), 0u) << id;
  }
}

// A photo whose rows each differ: green climbs by `slope` a row and wraps, blue climbs once over
// the height, red follows the column.
void MakeRowRamp(const std::string& path, int w, int h, int slope, double dpi) {
  std::vector<uint8_t> px(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px.data() + (size_t(y) * w + x) * 3;
      p[0] = uint8_t(x), p[1] = uint8_t((y * slope) & 255), p[2] = uint8_t(y * 255 / (h - 1));
    }
  Magick::Image img(unsigned(w), unsigned(h), "RGB", Magick::CharPixel, px.data());
  img.magick("PNG");
  img.resolutionUnits(Magick::PixelsPerInchResolution);
  img.density(Magick::Geometry(unsigned(dpi), unsigned(dpi)));
  img.write(path);
}

// The rows of a w x h copy of a MakeRowRamp photo of sourceHeight rows that are not where they
// belong: each row's green (the middle half of its columns) against the photo's at the row's
// centre, within half a row of the copy and three quarters of a row of the photo (the copies take
// the nearest row); rows next to a wrap of the green are left out.
std::vector<int> MisplacedRows(const std::string& path, unsigned w, unsigned h, int sourceHeight, int slope) {
  Magick::Image back(path);
  EXPECT_EQ(back.columns(), w);
  EXPECT_EQ(back.rows(), h);
  if (back.columns() != w || back.rows() != h) return {-1};
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  back.write(0, 0, w, h, "RGB", Magick::CharPixel, rgb.data());
  const double k = double(sourceHeight) / h;
  std::vector<int> wrong;
  for (int y = 0; y < int(h); ++y) {
    const double sy = (y + 0.5) * k - 0.5;
    const double lo = (sy - 2 * k - 1) * slope, hi = (sy + 2 * k + 1) * slope;
    if (lo < 0 || int(lo) / 256 != int(hi) / 256) continue;
    const double expected = std::fmod(sy * slope, 256.0);
    double sum = 0;
    for (unsigned x = w / 4; x < w * 3 / 4; ++x) sum += rgb[(size_t(y) * w + x) * 3 + 1];
    const double green = sum / (w * 3 / 4 - w / 4);
    const double blue = rgb[(size_t(y) * w + w / 2) * 3 + 2];
    if (std::abs(green - expected) > slope * std::max(0.75, k / 2) || std::abs(blue - sy * 255 / (sourceHeight - 1)) > 4)
      wrong.push_back(y);
  }
  return wrong;
}

TEST_F(FileServicesTest, BoxesFittedFromFlashPixAndTarnPhotosHaveEveryRowInPlace) {
  MakeRowRamp(Path("ramp.png"), 240, 900, 3, 300);
  const struct {
    const char* work;
    uint32_t type;
  } sources[] = {{"ramp.fpx", TypeCode("FPix")}, {"ramp.trn", TypeCode("TARN")}};
  for (const auto& source : sources) {
    SCOPED_TRACE(source.work);
    {
      std::unique_ptr<TImageObject> png(services->OpenImageObject(Name("ramp.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
      std::unique_ptr<TImageObject> work(services->OpenImageObject(Name(source.work), FileTypePtr::ConstructFromCode(source.type)));
      int32_t err = 0;
      ASSERT_TRUE(png->CopyTo(work.get(), err, nullptr, nullptr, 0, nullptr, 0)) << err;
    }
    // A box of 500 x 300: the square of 300, a third of the photo's size.
    std::unique_ptr<TImageObject> from(services->OpenImageObject(Name(source.work), FileTypePtr::ConstructFromCode(source.type)));
    TLeadImageObject box(Name("box.png"), TypeCode("PNGf"), 500u, 300u, 0, true);
    StoppingMonitor monitor;
    int32_t err = 0;
    ASSERT_TRUE(from->CopyTo(&box, err, &monitor, nullptr, 0, nullptr, 0)) << err;
    // The whole box read at once: the source's work and the box's in one.
    EXPECT_EQ(monitor.firstTotal, uint32_t(from->GetSourceWork()) + 80u * 300u);
    EXPECT_EQ(MisplacedRows(Path("box.png"), 80, 300, 900, 3), std::vector<int>{});
  }
}

TEST_F(FileServicesTest, ResampledCopiesGoThroughATemporaryFileThatIsGoneAfterwards) {
  MakeRowRamp(Path("fine.png"), 310, 450, 5, 400);
  ASSERT_FALSE(PrivateTempPath().empty());
  const struct {
    const char* work;
    uint32_t type;
    const char* temporary;
  } table[] = {{"fine.fpx", TypeCode("FPix"), "OtherTemporaryFPX.fpx"}, {"fine.trn", TypeCode("TARN"), "OtherTemporaryTARN.trn"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.work);
    {
      std::unique_ptr<TImageObject> png(services->OpenImageObject(Name("fine.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
      std::unique_ptr<TImageObject> work(services->OpenImageObject(Name(row.work), FileTypePtr::ConstructFromCode(row.type)));
      int32_t err = 0;
      ASSERT_TRUE(png->CopyTo(work.get(), err, nullptr, nullptr, 0, nullptr, 0)) << err;
    }
    const std::string temporary = PrivateTempPath() + row.temporary;
    // Written, not writable, stopped while the temporary copy is made, and stopped after it.
    const struct {
      const char* out;
      uint32_t stopAt;
      int32_t err;
    } cases[] = {{"shared.png", 0, 0}, {"missing/shared.png", 0, -1}, {"stopped.png", 1, 12040}, {"late.png", UINT32_MAX, 12040}};
    uint32_t full = 0;  // the units of the whole copy, the first case's
    for (const auto& c : cases) {
      SCOPED_TRACE(c.out);
      std::unique_ptr<TImageObject> from(services->OpenImageObject(Name(row.work), FileTypePtr::ConstructFromCode(row.type)));
      // 400 dpi brought to 270: 209 x 304 pixels.
      TLeadImageObject to(Name(c.out), TypeCode("PNGf"), 270.0f, 0, true);
      // The late stop comes in the saving of the resampled copy, after the temporary file is whole.
      StoppingMonitor monitor(c.stopAt == UINT32_MAX ? full - 209 * 304 / 2 : c.stopAt, temporary);
      int32_t err = 0;
      Sink sink;
      EXPECT_EQ(from->CopyTo(&to, err, &monitor, &sink, 0, nullptr, 0) != 0, c.err == 0) << err;
      if (c.err > 0) { EXPECT_EQ(err, c.err); }
      EXPECT_TRUE(monitor.sawWatched);
      struct stat st {};
      EXPECT_NE(::stat(temporary.c_str(), &st), 0) << "left: " << temporary;
      if (c.err == 0) {
        full = monitor.most;
        EXPECT_EQ(MisplacedRows(Path(c.out), 209, 304, 450, 5), std::vector<int>{});
        const Magick::Image back(Path(c.out));
        const double perCm = back.resolutionUnits() == Magick::PixelsPerCentimeterResolution ? 2.54 : 1.0;
        EXPECT_NEAR(back.xResolution() * perCm, 270.0, 0.6);
      } else {
        EXPECT_NE(::stat(Path(c.out).c_str(), &st), 0) << "a failed copy left its file";
      }
    }
  }
}

TEST_F(FileServicesTest, AConversionTellsItsProgressAndAStopLeavesNoFile) {
  MakePhoto(Path("big.png"), 1600, 1200, "PNG", 72);
  // Stopped at once, in the decoding, in the encoding, and not at all.
  for (const uint32_t stopAt : {1u, 20u, 80u, 0u}) {
    SCOPED_TRACE(stopAt);
    ::unlink(Path("big.jpg").c_str());
    std::unique_ptr<TImageObject> png(services->OpenImageObject(Name("big.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
    std::unique_ptr<TImageObject> jpeg(services->OpenImageObject(Name("big.jpg"), FileTypePtr::ConstructFromCode(TypeCode("JPEG"))));
    StoppingMonitor monitor(stopAt);
    int32_t err = 0;
    Sink sink;
    const bool ok = png->CopyTo(jpeg.get(), err, &monitor, &sink, 0, nullptr, 0) != 0;
    EXPECT_EQ(monitor.firstTotal, 100u);
    struct stat st {};
    if (stopAt == 0) {
      EXPECT_TRUE(ok) << err;
      EXPECT_GE(monitor.most, 99u);
      EXPECT_EQ(::stat(Path("big.jpg").c_str(), &st), 0);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(err, 12040);
      EXPECT_LE(monitor.most, stopAt + 30);
      EXPECT_NE(::stat(Path("big.jpg").c_str(), &st), 0) << "a stopped conversion left its file";
    }
  }
}

// A 16 x 16 icon of 32-bit pixels: red left half, blue right half.
void MakeIcon(const std::string& path) {
  std::vector<uint8_t> b;
  auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const uint32_t pixels = 16 * 16 * 4, mask = 16 * 4;
  u16(0), u16(1), u16(1);
  b.push_back(16), b.push_back(16), b.push_back(0), b.push_back(0);
  u16(1), u16(32), u32(40 + pixels + mask), u32(22);
  u32(40), u32(16), u32(32), u16(1), u16(32), u32(0), u32(pixels + mask), u32(0), u32(0), u32(0), u32(0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) x < 8 ? u32(0xFFFF0000u) : u32(0xFF0000FFu);
  b.insert(b.end(), mask, 0);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST_F(FileServicesTest, AnIconBecomesItsWorkingCopyByOneConversion) {
  MakeIcon(Path("mark.ico"));
  const FileTypePtr type = services->IdentifyFile(Name("mark.ico"));
  ASSERT_EQ(type->GetTypeCode(), TypeCode("ICOf"));
  FicNom copy;
  StoppingMonitor monitor;
  Sink sink;
  ASSERT_EQ(services->GetWorkingCopy(copy, FileTypePtr::ConstructFromCode(TypeCode("FPix")), FicNom(Name("mark.ico"), type), &monitor, &sink), 0);
  // Told in percent, as the library converts the whole file.
  EXPECT_EQ(monitor.firstTotal, 100u);
  TFlashPixImageObject opened(copy);
  ASSERT_EQ(opened.OpenAsSource(), 0);
  EXPECT_EQ(opened.GetWidth(), 16u);
  EXPECT_EQ(opened.GetHeight(), 16u);
  std::vector<uint32_t> px(16 * 16);
  PixelBuffer b{px.data(), 16, 16, 16};
  int32_t err = 0;
  ASSERT_TRUE(opened.BeginAsSource(err, opened.FullRect()));
  ASSERT_TRUE(opened.GetRows(opened.FullRect(), b, err)) << err;
  opened.EndAsSource(err);
  EXPECT_EQ(px[16 * 8 + 2] & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(px[16 * 8 + 13] & 0xFFFFFFu, 0x0000FFu);
  EXPECT_TRUE(sink.codes.empty());
}

}  // namespace
