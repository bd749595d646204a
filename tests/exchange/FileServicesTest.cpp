// pkg-config: GraphicsMagick++ libtiff-4
// The file services with real photo files made here by GraphicsMagick: identification by the
// handler list, refusals with their own messages, the FlashPix working copy made once through the
// image cache, copies saved in the common formats and their estimated sizes.
#include <gtest/gtest.h>

#include "exchange/FileServicesFixture.h"

namespace {

using namespace fileservicestest;

TEST_F(FileServicesTest, FilesAreIdentifiedByTheirExtensionInHandlerOrder) {
  const struct {
    const char* name;
    uint32_t code;
  } table[] = {
      {"photo.jpg", TypeCode("JPEG")},     {"photo.JPG", TypeCode("JPEG")}, {"photo.JPEG", kUnknownTypeCode},
      {"scan.TIF", TypeCode("TIFF")},      {"scan.tif", TypeCode("TIFF")},  {"a.png", TypeCode("PNGf")},
      {"a.bmp", TypeCode("BMP ")},         {"a.gif", TypeCode("GIFf")},     {"a.fpx", TypeCode("FPix")},
      {"noextension", kUnknownTypeCode},   {"photo.", kUnknownTypeCode},    {"a.tga", TypeCode("TPIC")},
  };
  for (const auto& row : table) EXPECT_EQ(Identify(row.name), row.code) << row.name;
  // The type test of a name uses the save code: a .jpg file is of the e-mail kind too.
  EXPECT_TRUE(Name("photo.jpg")->IsOfType(FileTypePtr::ConstructFromCode(TypeCode("MLVI"))));
}

TEST_F(FileServicesTest, EachFileThatIsNoPhotoGetsItsOwnMessage) {
  MakePhoto(Path("real.jpg"), 40, 30, "JPEG");
  MakePhoto(Path("jpeg.jpg"), 40, 30, "JPEG");
  rename(Path("jpeg.jpg").c_str(), Path("jpeg.png").c_str());  // content that is not what the name says
  std::ofstream(Path("empty.jpg")).close();
  std::ofstream(Path("words.bmp")) << "not a bitmap, only words in a file that is named as one";
  mkdir(Path("folder.jpg").c_str(), 0755);
  std::ofstream(Path("archive.trc")) << "x";
  std::ofstream(Path("unknown.xyz")) << "x";
  EXPECT_EQ(OpenCode("real.jpg"), 0);
  EXPECT_EQ(OpenCode("missing.jpg"), 13000);  // "Unable to find the file"
  EXPECT_EQ(OpenCode("folder.jpg"), 13033);   // "is a folder, not a file"
  EXPECT_EQ(OpenCode("empty.jpg"), 13032);    // "not a valid JPEG file"
  EXPECT_EQ(OpenCode("words.bmp"), 13032);
  EXPECT_EQ(OpenCode("jpeg.png"), 0);         // read as the format it is
  {
    TLeadImageObject named(Name("jpeg.png"), TypeCode("PNGf"));
    ASSERT_EQ(named.OpenAsSource(), 0);
    EXPECT_EQ(named.GetFileTypeCode(), TypeCode("JPEG"));
    EXPECT_EQ(named.GetWidth(), 40u);
  }
  EXPECT_EQ(OpenCode("unknown.xyz"), 13030);  // "of an unknown type"
  EXPECT_FALSE(services->CanOpenImage(Name("archive.trc"), FileTypePtr::ConstructFromCode(TypeCode("TARC")), nullptr));
  // Each of them has a message of its own.
  const long ids[] = {ErrorMessageId(13000), ErrorMessageId(13033), ErrorMessageId(13034), ErrorMessageId(13032),
                      ErrorMessageId(13030)};
  for (size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_NE(ids[i], 0);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }
  if (getuid() != 0) {
    MakePhoto(Path("locked.jpg"), 40, 30, "JPEG");
    chmod(Path("locked.jpg").c_str(), 0);
    EXPECT_EQ(OpenCode("locked.jpg"), 13034);  // "cannot be read. You may not have permission"
  }
}

TEST_F(FileServicesTest, APhotoIsConvertedOnceIntoAFlashPixWorkingCopyWithEveryLevel) {
  MakePhoto(Path("photo.jpg"), 300, 200, "JPEG", 240);
  const FicNom photo(Name("photo.jpg"), services->IdentifyFile(Name("photo.jpg")));
  const FileTypePtr fpix = FileTypePtr::ConstructFromCode(TypeCode("FPix"));
  Sink sink;
  FicNom copy;
  ASSERT_EQ(services->GetWorkingCopy(copy, fpix, photo, nullptr, &sink), 0);
  EXPECT_EQ(services->photoObjects, 1);
  TFlashPixImageObject opened(copy);
  ASSERT_EQ(opened.OpenAsSource(), 0);
  EXPECT_EQ(opened.GetWidth(), 300u);
  EXPECT_EQ(opened.GetHeight(), 200u);
  EXPECT_NEAR(opened.GetResolution(), 240.0f, 0.01f);
  TImageFileService pictures(services.get(), nullptr, nullptr, &sink);
  EXPECT_EQ(pictures.NeedsConversion(fpix, copy), 0);  // every resolution level is there
  // The next request finds the copy: no second conversion.
  FicNom again;
  ASSERT_EQ(services->GetWorkingCopy(again, fpix, photo, nullptr, &sink), 0);
  EXPECT_TRUE(again.Equals(copy));
  EXPECT_EQ(services->photoObjects, 1);
  EXPECT_EQ(services->EntryCount(), 1u);
  // Past its limit the cache lets go of a copy nobody uses any more.
  services->ReleaseEntry(copy);
  services->ReleaseEntry(again);
  services->SetSizeLimit(1);
  services->Trim();
  EXPECT_EQ(services->EntryCount(), 0u);
  EXPECT_FALSE(copy->Exists());
  EXPECT_TRUE(sink.codes.empty());
}

TEST_F(FileServicesTest, SavedCopiesReadBackWithSizeResolutionAndPixels) {
  // The photo goes into a TARN image (streamed rows), and from there out in each format.
  MakePhoto(Path("photo.png"), 64, 48, "PNG", 150);
  auto* source = services->OpenImageObject(Name("photo.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf")));
  ASSERT_NE(source, nullptr);
  std::unique_ptr<TImageObject> png(source);
  TTarnImageObject tarn(Name("work.trn"));
  int32_t err = 0;
  Sink sink;
  ASSERT_TRUE(png->CopyTo(&tarn, err, nullptr, &sink, 0, nullptr, 0)) << err;
  const struct {
    const char* file;
    uint32_t code;
    const char* magick;
    double tolerance;
  } table[] = {
      {"out.jpg", TypeCode("JPEG"), "JPEG", 6.0},
      {"out.png", TypeCode("PNGf"), "PNG", 0.0},
      {"out.tif", TypeCode("TIFF"), "TIFF", 0.0},
      {"out.bmp", TypeCode("BMP "), "BMP", 0.0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.file);
    TTarnImageObject from(Name("work.trn"));
    std::unique_ptr<TImageObject> out(services->OpenImageObject(Name(row.file), FileTypePtr::ConstructFromCode(row.code)));
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(from.CopyTo(out.get(), err, nullptr, &sink, 0, nullptr, 0)) << err;
    Magick::Image back(Path(row.file));
    EXPECT_EQ(back.magick(), row.magick);
    ASSERT_EQ(back.columns(), 64u);
    ASSERT_EQ(back.rows(), 48u);
    double xr = back.xResolution();
    if (back.resolutionUnits() == Magick::PixelsPerCentimeterResolution) xr *= 2.54;
    EXPECT_NEAR(xr, 150.0, 0.5);
    std::vector<uint8_t> rgb(64 * 48 * 3);
    back.write(0, 0, 64, 48, "RGB", Magick::CharPixel, rgb.data());
    double sum = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const uint8_t* p = rgb.data() + (size_t(y) * 64 + x) * 3;
        const Rgb c = Pattern(x, y);
        sum += std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b);
      }
    EXPECT_LE(sum / (64 * 48 * 3), row.tolerance + 0.01);
  }
  // libtiff reads the TIFF copy with its size and resolution.
  TIFF* t = TIFFOpen(Path("out.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint32_t w = 0, h = 0;
  float xres = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
  TIFFClose(t);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 48u);
  EXPECT_NEAR(xres, 150.0f, 0.5f);
  // A FlashPix copy of the same image.
  TTarnImageObject from(Name("work.trn"));
  std::unique_ptr<TImageObject> fpx(services->OpenImageObject(Name("out.fpx"), FileTypePtr::ConstructFromCode(TypeCode("FPix"))));
  ASSERT_TRUE(from.CopyTo(fpx.get(), err, nullptr, &sink, 0, nullptr, 0)) << err;
  TFlashPixImageObject reopened(Name("out.fpx"));
  ASSERT_EQ(reopened.OpenAsSource(), 0);
  EXPECT_EQ(reopened.GetWidth(), 64u);
  EXPECT_EQ(reopened.GetHeight(), 48u);
  EXPECT_TRUE(sink.codes.empty());
}

TEST_F(FileServicesTest, ExportKindsFitTheirResolutionOrBox) {
  MakePhoto(Path("wide.png"), 1000, 500, "PNG", 100);
  MakePhoto(Path("small.png"), 300, 200, "PNG", 100);
  MakePhoto(Path("fine.png"), 400, 200, "PNG", 400);
  const struct {
    const char* source;
    uint32_t kind;
    unsigned w, h;
    double dpi;
  } table[] = {
      {"wide.png", TypeCode("MLSE"), 400, 200, 40.0},   // the box, at the photo's dpi x 0.4
      {"small.png", TypeCode("MLSE"), 300, 200, 100.0}, // fits the box as it is
      {"small.png", TypeCode("WSHR"), 300, 200, 100.0}, // below 270 dpi the photo's own resolution stays
      {"fine.png", TypeCode("WSHR"), 270, 135, 270.0},  // above it, scaled by 270/400
  };
  int n = 0;
  for (const auto& row : table) {
    SCOPED_TRACE(std::string(row.source) + " " + std::to_string(row.w));
    const std::string out = "export" + std::to_string(n++) + ".jpg";
    std::unique_ptr<TImageObject> src(services->OpenImageObject(Name(row.source), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
    std::unique_ptr<TImageObject> dst(services->OpenImageObject(Name(out), FileTypePtr::ConstructFromCode(row.kind)));
    int32_t err = 0;
    Sink sink;
    ASSERT_TRUE(src->CopyTo(dst.get(), err, nullptr, &sink, 0, nullptr, 0)) << err;
    Magick::Image back(Path(out));
    EXPECT_EQ(back.magick(), "JPEG");
    EXPECT_EQ(back.columns(), row.w);
    EXPECT_EQ(back.rows(), row.h);
    EXPECT_NEAR(back.xResolution(), row.dpi, 0.6);
  }
}

// The size a Save As shows for an uncompressed photo type is the size of the file then written,
// within a header's bytes.
TEST_F(FileServicesTest, TheEstimatedSizeOfAnUncompressedTypeIsTheSizeWritten) {
  MakePhoto(Path("photo.png"), 300, 200, "PNG", 96);
  std::unique_ptr<TImageObject> png(
      services->OpenImageObject(Name("photo.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
  ASSERT_NE(png, nullptr);
  TTarnImageObject tarn(Name("work.trn"));
  int32_t err = 0;
  Sink sink;
  ASSERT_TRUE(png->CopyTo(&tarn, err, nullptr, &sink, 0, nullptr, 0)) << err;
  const struct {
    const char* file;
    uint32_t code;
  } table[] = {{"out.tif", TypeCode("TIFF")}, {"out.tga", TypeCode("TPIC")}, {"out.ras", TypeCode("RASf")},
               {"out.bmp", TypeCode("BMP ")}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.file);
    TTarnImageObject from(Name("work.trn"));
    std::unique_ptr<TImageObject> out(
        services->OpenImageObject(Name(row.file), FileTypePtr::ConstructFromCode(row.code)));
    ASSERT_NE(out, nullptr);
    out->SetWidth(300);
    out->SetHeight(200);
    const uint64_t estimate = out->EstimateSize();
    ASSERT_TRUE(from.CopyTo(out.get(), err, nullptr, &sink, 0, nullptr, 0)) << err;
    const uint64_t written = std::filesystem::file_size(Path(row.file));
    EXPECT_NEAR(double(estimate), double(written), 1024.0) << "estimated " << estimate << ", written " << written;
  }
}

// The size shown for a compressed type is measured on the photo about to be written: near the
// file then written, smaller than the photo, at its size and enlarged, from the photo's FlashPix
// working copy and from the JPEG file itself (a source that streams its rows in a copy of its own).
TEST_F(FileServicesTest, TheEstimatedSizeOfACompressedTypeIsMeasuredOnThePhoto) {
  MakePhoto(Path("photo.jpg"), 900, 600, "JPEG", 100);
  const FicNom photo(Name("photo.jpg"), services->IdentifyFile(Name("photo.jpg")));
  Sink sink;
  FicNom copy;
  ASSERT_EQ(services->GetWorkingCopy(copy, FileTypePtr::ConstructFromCode(TypeCode("FPix")), photo, nullptr, &sink), 0);
  const struct {
    uint32_t code;
    const char* extension;
  } types[] = {{TypeCode("PNGf"), "png"}, {TypeCode("JPEG"), "jpg"}, {TypeCode("GIFf"), "gif"}, {TypeCode("PCXf"), "pcx"}};
  int n = 0;
  for (const bool fromJpeg : {false, true})
    for (const auto& type : types)
      for (const double scale : {0.5, 1.0, 2.0}) {
        // The JPEG file streams its rows only into a destination of its own size.
        if (fromJpeg && type.code == TypeCode("GIFf")) continue;
        const std::string file = "out" + std::to_string(n++) + "." + type.extension;
        SCOPED_TRACE(file + (fromJpeg ? " from the JPEG file at " : " from the working copy at ") + std::to_string(scale));
        std::unique_ptr<TImageObject> source(
            fromJpeg ? services->OpenImageObject(Name("photo.jpg"), FileTypePtr::ConstructFromCode(TypeCode("JPEG")))
                     : static_cast<TImageObject*>(new TFlashPixImageObject(copy)));
        ASSERT_EQ(source->OpenAsSource(), 0);
        std::unique_ptr<TImageObject> out(
            services->OpenImageObject(Name(file.c_str()), FileTypePtr::ConstructFromCode(type.code)));
        ASSERT_NE(out, nullptr);
        out->SetWidth(uint32_t(900 * scale));
        out->SetHeight(uint32_t(600 * scale));
        out->SetResolution(float(100 * scale), 0);
        uint64_t estimate = 0;
        {
          const EstimateSourceScope measuring(out.get(), source.get());
          estimate = out->EstimateSize();
        }
        int32_t err = 0;
        ASSERT_TRUE(source->CopyTo(out.get(), err, nullptr, &sink, 0, nullptr, 0)) << err;
        out.reset();
        const double written = double(std::filesystem::file_size(Path(file.c_str())));
        EXPECT_GT(double(estimate), written * 0.8) << "estimated " << estimate << ", written " << written;
        EXPECT_LT(double(estimate), written * 1.25) << "estimated " << estimate << ", written " << written;
        Magick::Image back(Path(file.c_str()));
        EXPECT_EQ(back.columns(), unsigned(900 * scale));
        EXPECT_EQ(back.rows(), unsigned(600 * scale));
      }
}

TEST(LeadImageObjectTable, LibraryResultsMapToTheProgramsCodes) {
  const struct {
    int32_t result, code;
  } table[] = {{1, 0}, {2, 999999}, {-100, 12040}, {-10, 13000}, {-9, 13032}, {-5, 13020},
               {-4, 13010}, {-1, 12000}, {-140, 999999}, {-138, 999999}, {-146, 999999}, {-147, 999999}, {-30, 12032}, {-12, 13032},
               {raster::kTooManyPixels, 13037}, {raster::kModuleMissing, 13038}};
  for (const auto& row : table) EXPECT_EQ(TLeadImageObject::MapLibraryResult(row.result), row.code) << row.result;
  TLeadImageObject jpeg(NFSName("/tmp/x.jpg"), TypeCode("JPEG"), 1000u, 1000u, 72.0f);
  const uint64_t at127 = jpeg.GetFileSizeEstimate();
  jpeg.SetQuality(50);
  EXPECT_LT(at127, jpeg.GetFileSizeEstimate());
  TLeadImageObject tiff(NFSName("/tmp/x.tif"), TypeCode("TIFF"), 100u, 100u, 72.0f);
  EXPECT_EQ(tiff.GetFileSizeEstimate(), 204u + 30000u);
}

}  // namespace
