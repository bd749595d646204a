/*
 * Builds photo files with computable pixels and runs the file services on them in a temporary
 * directory made for each test. Setup starts the image libraries, then creates the services with
 * their cache inside that directory, and teardown undoes this in reverse. A test writes a photo,
 * has the services identify, open or convert it, and checks the codes gathered by the sink and the
 * count of photo objects.
 */
#pragma once
// The file services over real photo files made by GraphicsMagick, with the reports they make.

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

namespace fileservicestest {

struct Rgb {
  int r, g, b;
};
// Each channel wraps at 256, so the expected colour of a pixel can be recomputed from its position
// alone: x = 100, y = 60 gives r = 300 & 255 = 44, g = 44 and b = 440 & 255 = 184.
inline Rgb Pattern(int x, int y) { return {(x * 3) & 255, (y * 5) & 255, ((x + 2 * y) * 2) & 255}; }

inline void MakePhoto(const std::string& path, int w, int h, const char* magick, double dpi = 0) {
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
  // With dpi 0 no density is set on the image; a fractional dpi is cut to a whole number.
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
  // A null name is recorded as an empty path, the same as a report made without a file.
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
    // FlashPix opens and null types are not counted, so a request answered from the cache leaves
    // the count unchanged.
    if (type.Get() && type->GetTypeCode() != TypeCode("FPix")) ++photoObjects;
    return TFileServices::OpenImageObject(file, type);
  }
  int photoObjects = 0;
};

class FileServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static makes this run once per process, however many tests are set up.
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    ToolkitInit();
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/file_services_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    services = std::make_unique<CountingServices>(NFSName((dir + "/cache").c_str()), 1u << 30);
    services->RegisterHandlers();
  }
  void TearDown() override {
    // The services go while the toolkit is still running, and the directory holding their cache is
    // removed last.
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
    // Success and an empty report list must agree: a silent refusal, or a report on a file that
    // opens, fails the test.
    EXPECT_EQ(ok, sink.codes.empty()) << n;
    return sink.codes.empty() ? 0 : sink.codes.front().code;
  }
  std::string dir;
  std::unique_ptr<CountingServices> services;
};

}  // namespace fileservicestest
