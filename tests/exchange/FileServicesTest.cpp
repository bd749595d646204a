// pkg-config: GraphicsMagick++ libtiff-4
// The file services with real photo files made here by GraphicsMagick: identification by the
// handler list, refusals with their own messages, the FlashPix working copy made once through the
// image cache, and copies saved in the common formats that GraphicsMagick and libtiff read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <Magick++.h>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/images/FileImageObject.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/ReportSink.h"
#include "engine/images/Picture.h"
#include "exchange/dialogs/FileDialog.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "exchange/formats/LeadImageObject.h"
#include "imaging/RasterLibrary.h"
#include "exchange/services/FileServices.h"
#include "engine/images/Progress.h"
#include "foundation/ErrorReporter.h"
#include "foundation/PrivateTemp.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "x11/CommandOutput.h"
#include "engine/ImageFixtures.h"
#include "xvt/xvt_test.h"

namespace {

struct Rgb {
  int r, g, b;
};
Rgb Pattern(int x, int y) { return {(x * 3) & 255, (y * 5) & 255, ((x + 2 * y) * 2) & 255}; }

void MakePhoto(const std::string& path, int w, int h, const char* magick, double dpi = 0) {
  std::vector<uint8_t> px(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = Pattern(x, y);
      uint8_t* p = px.data() + (size_t(y) * w + x) * 3;
      p[0] = uint8_t(c.r), p[1] = uint8_t(c.g), p[2] = uint8_t(c.b);
    }
  Magick::Image img(unsigned(w), unsigned(h), "RGB", Magick::CharPixel, px.data());
  img.magick(magick);
  img.quality(95);
  if (dpi > 0) {
    img.resolutionUnits(Magick::PixelsPerInchResolution);
    img.density(Magick::Geometry(unsigned(dpi), unsigned(dpi)));
  }
  img.write(path);
}

struct Reported {
  int32_t code;
  std::string file;
};

class Sink : public ReportSink {
 public:
  int32_t Report(int32_t code, int32_t) override {
    codes.push_back({code, ""});
    return 0;
  }
  int32_t ReportFile(const NFSName& name, const FileTypePtr&, int32_t code, int32_t) override {
    MBString p;
    if (!name.IsNull()) name->GetNativePath(p);
    codes.push_back({code, p.CStr()});
    return 0;
  }
  std::vector<Reported> codes;
};

// Counts the image objects made for photos (each conversion makes one).
class CountingServices : public TFileServices {
 public:
  using TFileServices::TFileServices;
  TImageObject* OpenImageObject(const NFSName& file, const FileTypePtr& type) override {
    if (type.Get() && type->GetTypeCode() != TypeCode("FPix")) ++photoObjects;
    return TFileServices::OpenImageObject(file, type);
  }
  int photoObjects = 0;
};

class FileServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    ToolkitInit();
    char tmpl[] = "/tmp/file_services_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    services = std::make_unique<CountingServices>(NFSName((dir + "/cache").c_str()), 1u << 30);
    services->RegisterHandlers();
  }
  void TearDown() override {
    services.reset();
    ToolkitReleaseFileList();
    PTile::PurgeTiles(nullptr, true);
    ToolkitTerminate();
    PTile::FreeCacheTables();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  std::string Path(const std::string& n) const { return dir + "/" + n; }
  NFSName Name(const std::string& n) const { return NFSName(Path(n).c_str()); }
  uint32_t Identify(const std::string& n) { return services->IdentifyFile(Name(n))->GetTypeCode(); }
  // The code reported when the file is test-opened, 0 when it opens.
  int32_t OpenCode(const std::string& n) {
    Sink sink;
    const FileTypePtr type = services->IdentifyFile(Name(n));
    const bool ok = services->CanOpenImage(Name(n), type, &sink);
    EXPECT_EQ(ok, sink.codes.empty()) << n;
    return sink.codes.empty() ? 0 : sink.codes.front().code;
  }
  std::string dir;
  std::unique_ptr<CountingServices> services;
};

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

namespace {

// The save side: the types offered, the destinations refused while in use, saving a temporary
// image under a chosen name, and the question when the temporary disk runs short.
class SaveServices : public CountingServices {
 public:
  using CountingServices::CountingServices;
  std::vector<uint32_t> SaveTypes(uint32_t given, int32_t options) {
    TFileDialog dialog;
    OfferSaveTypes(dialog, FileTypePtr::ConstructFromCode(given), options, 1);
    std::vector<uint32_t> codes;
    for (const FileTypePtr& t : dialog.Types()) codes.push_back(t->GetTypeCode());
    return codes;
  }
};

uint32_t Code(const char* c) { return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]); }

uint64_t gFreeKB = 0;
uint64_t FakeFree(const NFSName&) { return gFreeKB; }

class FileSaveTest : public FileServicesTest {
 protected:
  void SetUp() override {
    xvt_test::EnsureApp();
    xvt_test::ClearShownDialogs();
    FileServicesTest::SetUp();
    save = std::make_unique<SaveServices>(NFSName((dir + "/cache2").c_str()), 1u << 30);
    save->RegisterHandlers();
  }
  void TearDown() override {
    save.reset();
    TFileServices::SetTempSpaceProbe(nullptr);
    FileServicesTest::TearDown();
    xvt_test::Reset();
  }
  static void Answer(const std::string& path, bool ok = true) {
    xvt_test::Answer a;
    a.ok = ok;
    a.text = path;
    xvt_test::PushAnswer(a);
  }
  static int Count(const std::string& kind) {
    int n = 0;
    for (const auto& s : xvt_test::ShownDialogs()) n += s.kind == kind;
    return n;
  }
  static bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
  }
  std::unique_ptr<SaveServices> save;
};

TEST_F(FileSaveTest, SaveDialogOffersExportOnlyTypesOnlyWhenAsked) {
  const auto plain = save->SaveTypes(TypeCode("JPEG"), 0);
  const auto exports = save->SaveTypes(TypeCode("JPEG"), 2);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.front(), TypeCode("JPEG"));
  EXPECT_EQ(std::count(plain.begin(), plain.end(), TypeCode("JPEG")), 1);
  for (const char* code : {"MLSE", "WSHR", "MLVI", "MLPI", "PCDI"})
    EXPECT_EQ(std::count(plain.begin(), plain.end(), Code(code)), 0) << code;
  // GIF files are written by the program's own codec, fax files by the raster library; WMF, PSD
  // and the other read-only types are not offered.
  for (const char* code : {"GIFf", "FAXf"})
    EXPECT_EQ(std::count(plain.begin(), plain.end(), Code(code)), 1) << code;
  for (const char* code : {"WMFf", "PSDf", "ICOf", "CURf", "WPGf", "DCXf"})
    EXPECT_EQ(std::count(plain.begin(), plain.end(), Code(code)), 0) << code;
  EXPECT_EQ(exports.size(), plain.size() + 2);
  for (const char* code : {"MLVI", "MLPI"})
    EXPECT_EQ(std::count(exports.begin(), exports.end(), Code(code)), 1) << code;
  for (const char* code : {"MLSE", "WSHR"})
    EXPECT_EQ(std::count(exports.begin(), exports.end(), Code(code)), 0) << code;
}

TEST_F(FileSaveTest, DestinationInUseAsksAgain) {
  // A FlashPix file open as a picture of the document.
  MakePhoto(Path("photo.png"), 64, 48, "PNG", 72);
  std::unique_ptr<TImageObject> png(save->OpenImageObject(Name("photo.png"), FileTypePtr::ConstructFromCode(TypeCode("PNGf"))));
  TFlashPixImageObject fpx(Name("open.fpx"));
  int32_t err = 0;
  ASSERT_TRUE(png->CopyTo(&fpx, err, nullptr, nullptr, 0, nullptr, 0)) << err;
  TImageFileService pictures(save.get(), nullptr, nullptr, nullptr);
  TImageFileService::SetGlobal(&pictures);
  TImagePicture* picture = pictures.OpenImage(FicNom(Name("open.fpx"), FileTypePtr::ConstructFromCode(TypeCode("FPix"))),
                                              nullptr, nullptr, nullptr, false, false);
  ASSERT_NE(picture, nullptr);

  FileTypePtr type = FileTypePtr::ConstructFromCode(TypeCode("FPix"));
  NFSName chosen;
  Answer(Path("open.fpx"));
  xvt_test::PushButton(0);  // the message
  Answer(Path("other.fpx"));
  EXPECT_EQ(save->AskFileToSave("Save", type, chosen, "", 0, 1, NFSName(), 0), 0);
  MBString p;
  chosen->GetNativePath(p);
  EXPECT_EQ(std::string(p.CStr()), Path("other.fpx"));
  ASSERT_EQ(Count("message"), 1);
  const std::string shown = xvt_test::ShownDialogs()[1].text;
  EXPECT_NE(shown.find("Image open.fpx is currently being used in your document"), std::string::npos) << shown;
  EXPECT_EQ(type->GetTypeCode(), TypeCode("FPix"));
  pictures.ClosePicture(picture);
  TImageFileService::SetGlobal(nullptr);

  // A file the image cache holds in use: its own message, then Cancel.
  MakePhoto(Path("held.jpg"), 32, 32, "JPEG");
  FicNom copy;
  ASSERT_EQ(save->GetWorkingCopy(copy, FileTypePtr::ConstructFromCode(TypeCode("FPix")),
                                 FicNom(Name("held.jpg"), FileTypePtr::ConstructFromCode(TypeCode("JPEG"))), nullptr,
                                 nullptr), 0);
  xvt_test::ClearShownDialogs();
  type = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  Answer(Path("held.jpg"));
  xvt_test::PushButton(0);
  Answer("", false);
  EXPECT_EQ(save->AskFileToSave("Save", type, chosen, "", 0, 1, NFSName(), 0), 12040);
  ASSERT_EQ(Count("message"), 1);
  EXPECT_NE(xvt_test::ShownDialogs()[1].text.find("The file held.jpg is already opened"), std::string::npos);
  save->ReleaseEntry(copy);
}

TEST_F(FileSaveTest, AnOpenedFileIsOfTheTypeItsNameSaysWhateverFilterWasShown) {
  MakePhoto(Path("photo.jpg"), 40, 30, "JPEG");
  std::ofstream(Path("notes.xyz")) << "x";
  // The filter list: the group entry, then FlashPix, TARN, JPEG, GIF, BMP, TIFF ...
  const struct {
    const char* file;
    int filter;
    uint32_t type;
    int32_t result;
  } table[] = {
      {"photo.jpg", 7, TypeCode("JPEG"), 0},                 // the TIFF entry shown
      {"photo.jpg", 1, TypeCode("JPEG"), 0},                 // the group entry
      {"photo.jpg", 2, TypeCode("JPEG"), 0},                 // the FlashPix entry
      {"notes.xyz", 4, kUnknownTypeCode, 13032},             // a name no type knows
  };
  for (const auto& row : table) {
    xvt_test::PushAnswer({row.filter, true, Path(row.file)});
    FileTypePtr type = FileTypePtr::ConstructUnknown();
    NFSName file;
    EXPECT_EQ(save->AskFileToOpen("Open", type, file), row.result) << row.file << " " << row.filter;
    ASSERT_TRUE(type.Get());
    EXPECT_EQ(type->GetTypeCode(), row.type) << row.file << " " << row.filter;
  }
}

TEST_F(FileSaveTest, SaveCopyAsMovesConvertsOrDropsTheTemporaryFile) {
  const FileTypePtr jpeg = FileTypePtr::ConstructFromCode(TypeCode("JPEG"));
  const FileTypePtr png = FileTypePtr::ConstructFromCode(TypeCode("PNGf"));
  // Same type, same volume: the temporary file is moved.
  MakePhoto(Path("temp1.jpg"), 40, 30, "JPEG");
  NFSName source = Name("temp1.jpg"), dest;
  FileTypePtr destType;
  Answer(Path("kept.jpg"));
  EXPECT_EQ(save->SaveCopyAs("Save", "", jpeg, source, jpeg, dest, destType, 0, nullptr, nullptr), 0);
  EXPECT_TRUE(Exists(Path("kept.jpg")));
  EXPECT_FALSE(Exists(Path("temp1.jpg")));
  EXPECT_EQ(destType->GetTypeCode(), TypeCode("JPEG"));
  EXPECT_EQ(save->EntryCount(), 0u);

  // Another type: converted through the cache; GraphicsMagick reads the PNG with its size.
  MakePhoto(Path("temp2.jpg"), 40, 30, "JPEG");
  source = Name("temp2.jpg");
  Answer(Path("copy.png"));
  EXPECT_EQ(save->SaveCopyAs("Save", "", png, source, jpeg, dest, destType, 0, nullptr, nullptr), 0);
  EXPECT_FALSE(Exists(Path("temp2.jpg")));
  Magick::Image back(Path("copy.png"));
  EXPECT_EQ(back.magick(), "PNG");
  EXPECT_EQ(back.columns(), 40u);
  EXPECT_EQ(back.rows(), 30u);
  EXPECT_EQ(destType->GetTypeCode(), TypeCode("PNGf"));

  // Cancelled: 12040 and the temporary file is gone.
  MakePhoto(Path("temp3.jpg"), 40, 30, "JPEG");
  source = Name("temp3.jpg");
  dest = NFSName();
  Answer("", false);
  EXPECT_EQ(save->SaveCopyAs("Save", "", png, source, jpeg, dest, destType, 0, nullptr, nullptr), 12040);
  EXPECT_FALSE(Exists(Path("temp3.jpg")));
  EXPECT_TRUE(dest.IsNull());

  // Onto an existing file, with a file of the temporary's name in the way in the destination
  // folder: the move fails (13020), the old file stays as it was and the temporary goes.
  ASSERT_TRUE(std::filesystem::create_directories(Path("work")));
  MakePhoto(Path("work/temp4.jpg"), 40, 30, "JPEG");
  MakePhoto(Path("old.jpg"), 20, 10, "JPEG");
  std::ofstream(Path("temp4.jpg")) << "in the way";
  source = Name("work/temp4.jpg");
  Answer(Path("old.jpg"));
  EXPECT_EQ(save->SaveCopyAs("Save", "", jpeg, source, jpeg, dest, destType, 0, nullptr, nullptr), 13020);
  ASSERT_TRUE(Exists(Path("old.jpg")));
  Magick::Image kept(Path("old.jpg"));
  EXPECT_EQ(kept.columns(), 20u);
  EXPECT_FALSE(Exists(Path("work/temp4.jpg")));
}

TEST_F(FileSaveTest, TemporaryDiskQuestionOnlyWhenShort) {
  TFileServices::SetTempSpaceProbe(&FakeFree);
  MBString tempPath;
  GetTempDirectory()->GetNativePath(tempPath);
  const NFSName onTemp = NFSName((std::string(tempPath.CStr()) + "/x.fpx").c_str());
  const struct {
    uint64_t freeKB, size;
    bool asks;
    int button;
    int32_t result;
  } table[] = {
      {20000, 0, false, 0, 0},
      {19999, 0, true, 0, 0},
      {19999, 0, true, 1, 12040},
      {30000, 10000 * 1024, false, 0, 0},
      {30000, 10001 * 1024, true, 1, 12040},
  };
  for (const auto& row : table) {
    xvt_test::ClearShownDialogs();
    gFreeKB = row.freeKB;
    if (row.asks) xvt_test::PushButton(row.button);
    EXPECT_EQ(TFileServices::CheckTempDiskSpace(onTemp, row.size), row.result) << row.freeKB;
    EXPECT_EQ(Count("ask"), row.asks ? 1 : 0) << row.freeKB;
    if (row.asks) {
      EXPECT_NE(xvt_test::ShownDialogs()[0].text.find("running low on disk space"), std::string::npos);
      EXPECT_EQ(xvt_test::ShownDialogs()[0].buttons.front(), "Continue");
    }
  }
  EXPECT_EQ(TFileServices::DefaultSaveName(Name("holiday.photo.jpg")), "holiday.photo");
  EXPECT_EQ(TFileServices::DefaultSaveName(Name(".hidden")), "hidden");
  EXPECT_EQ(TFileServices::DefaultSaveName(NFSName()), "");
}

}  // namespace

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
