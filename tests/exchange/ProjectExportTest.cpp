// pkg-config: GraphicsMagick++
// Save As of a project to an image type through the project window's menu: the save dialog lists
// the image types, the format's options window opens with the resolution chooser, and the page is
// written as a photo while the project keeps its own name and stays modified.
#include <Magick++.h>

#include <QImage>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "../projectwin/ProjectWindowFixture.h"
#include "XVTPatch/CDesktop.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Progress.h"
#include "engine/images/ReportSink.h"
#include "exchange/actions/PhotoImport.h"
#include "exchange/actions/ProjectExport.h"
#include "exchange/dialogs/ResolutionChooser.h"
#include "exchange/dialogs/SaveAsWindows.h"
#include "exchange/services/FileServices.h"
#include "graphics/objects/LayeredImageObject.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "ui/ControlLayoutClasses.h"
#include "ui/StatusLine.h"

namespace {

class Sink : public ReportSink {
 public:
  int32_t Report(int32_t code, int32_t) override { return codes.push_back(code), 0; }
  int32_t ReportFile(const NFSName&, const FileTypePtr&, int32_t code, int32_t) override {
    return codes.push_back(code), 0;
  }
  std::vector<int32_t> codes;
};

class ProjectExportTest : public pwtest::ProjectWindowTest {
 protected:
  void SetUp() override {
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    ProjectWindowTest::SetUp();
    InstallLayeredImageObjects();
    RegisterControlLayoutClasses();
    RegisterExchangeLayoutClasses();
    services = std::make_unique<TFileServices>(NFSName(File("cache").c_str()), 1u << 30);
    services->RegisterHandlers();
    pictures = std::make_unique<TImageFileService>(services.get(), nullptr, nullptr, &sink);
    TImageFileService::SetGlobal(pictures.get());
    InstallPhotoImport(services.get(), pictures.get(), &sink);
    InstallProjectExport(services.get(), &sink);
  }
  void TearDown() override {
    CloseAll();
    RemoveProjectExport();
    RemovePhotoImport();
    TImageFileService::SetGlobal(nullptr);
    pictures.reset();
    services.reset();
    ProjectWindowTest::TearDown();
  }
  // The save dialog's entry of a type (1-based): the project type first, then the saving handlers.
  int FilterEntry(uint32_t code) {
    int entry = 1;
    for (uint32_t i = 0; i < services->TypeCount(); ++i) {
      if (!(services->TypeFlags(i) & 2)) continue;
      ++entry;
      if (services->TypeAt(i)->GetTypeCode() == code) return entry;
    }
    return -1;
  }

  Sink sink;
  std::unique_ptr<TFileServices> services;
  std::unique_ptr<TImageFileService> pictures;
};

TEST_F(ProjectExportTest, SaveAsJpegWritesThePageAndKeepsTheProject) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  Magick::Image red{Magick::Geometry(200, 100), Magick::Color("red")};
  red.magick("JPEG");
  red.write(File("red.jpg"));
  xvt_test::PushAnswer({0, true, File("red.jpg")});
  Choose(doc, 175);  // File > Insert
  ASSERT_TRUE(doc->IsModified());
  const std::string name = doc->GetFileName();

  // The options window: JPEG's own, with the chooser; 36 dpi makes a small page.
  bool shown = false;
  std::string caption;
  QTimer::singleShot(50, [&] {
    auto* w = dynamic_cast<TSaveAsLeadWin*>(CGlobalClassLib::Get()->GetDesktop()->GetFrontWindow());
    if (!w) return;
    shown = true;
    caption = w->GetTitle().str();
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
      xvt_test::Grab(w->GetOwnXVTWindow()).save(QString::fromStdString(std::string(out) + "/save-as-jpeg.png"));
    if (w->GetChooser()) {
      w->GetChooser()->SetResolution(36.0f);
      w->DoCommand(SaveAsWindow::kResolutionChanged, nullptr);
    }
    w->DoCommand(SaveAsWindow::kOk, nullptr);
    xvt_test::MouseMove(w->GetOwnXVTWindow(), 1, 1);
  });
  xvt_test::PushAnswer({FilterEntry(TypeCode("JPEG")), true, File("page.jpg")});
  Choose(doc, 32005);  // File > Save As
  EXPECT_TRUE(shown);
  EXPECT_EQ(caption, "Save As JPEG Options");
  EXPECT_TRUE(sink.codes.empty());

  Magick::Image back(File("page.jpg"));
  EXPECT_EQ(back.magick(), "JPEG");
  const float wIn = doc->GetModel()->Settings().Width(LengthUnit::Millimetre) / 25.4f;
  const float hIn = doc->GetModel()->Settings().Height(LengthUnit::Millimetre) / 25.4f;
  EXPECT_NEAR(double(back.columns()), wIn * 36.0, 1.5);
  EXPECT_NEAR(double(back.rows()), hIn * 36.0, 1.5);
  // The photo in the middle is red, the corner white.
  const Magick::ColorRGB middle = back.pixelColor(back.columns() / 2, back.rows() / 2);
  const Magick::ColorRGB corner = back.pixelColor(2, 2);
  EXPECT_GT(middle.red(), 0.8);
  EXPECT_LT(middle.green(), 0.2);
  EXPECT_GT(corner.green(), 0.9);
  // An exported copy does not rename the project.
  EXPECT_EQ(doc->GetFileName(), name);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(ProjectExportTest, CancelInTheOptionsWindowWritesNothing) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  QTimer::singleShot(50, [&] {
    auto* w = dynamic_cast<SaveAsWindow*>(CGlobalClassLib::Get()->GetDesktop()->GetFrontWindow());
    if (!w) return;
    w->DoCommand(SaveAsWindow::kCancel, nullptr);
    xvt_test::MouseMove(w->GetOwnXVTWindow(), 1, 1);
  });
  xvt_test::PushAnswer({FilterEntry(TypeCode("PNGf")), true, File("page.png")});
  Choose(doc, 32005);
  EXPECT_FALSE(std::filesystem::exists(File("page.png")));
  EXPECT_TRUE(doc->GetFileName().empty());
}

}  // namespace

namespace {

// A click on the window's close box while Save As writes the page as a TIFF file: the busy window
// does not take it, the file is written and the window stays; afterwards the close box works.
TEST_F(ProjectExportTest, CloseBoxDuringSaveAsIsNotTaken) {
  // Every reading of the clock is ten seconds on: the progress shows at its first step.
  SetProgressClock([] {
    static uint32_t now = 0;
    return now += 10000;
  });
  struct ClockBack {
    ~ClockBack() { SetProgressClock(nullptr); }
  } clockBack;
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  Magick::Image photo{Magick::Geometry(600, 450), Magick::Color("blue")};
  photo.magick("JPEG");
  photo.write(File("photo.jpg"));
  xvt_test::PushAnswer({0, true, File("photo.jpg")});
  Choose(doc, 175);  // File > Insert
  ASSERT_EQ(doc->GetModel()->GetObjectStorage()->ChildCount(), 1);
  TVarnekWin* win = doc->GetProjectWindow();
  const WINDOW native = win->GetOwnXVTWindow();

  // The options window (when the type has one) is confirmed; once the window is busy with the
  // writing, its close box is clicked.
  int clicks = 0;
  bool confirmed = false;
  QTimer driver;
  driver.setInterval(1);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* w = dynamic_cast<SaveAsWindow*>(CGlobalClassLib::Get()->GetDesktop()->GetFrontWindow());
    if (w && !confirmed) {
      confirmed = true;
      w->DoCommand(SaveAsWindow::kOk, nullptr);
      xvt_test::MouseMove(w->GetOwnXVTWindow(), 1, 1);
      return;
    }
    if (clicks == 0 && win->IsBusy() && win->GetStatusLine()->GetProgressField()) {
      ++clicks;
      xvt_test::CloseBox(native);
    }
  });
  driver.start();
  xvt_test::PushAnswer({FilterEntry(TypeCode("TIFF")), true, File("page.tif")});
  Choose(doc, 32005);  // File > Save As
  driver.stop();

  ASSERT_EQ(clicks, 1);
  ASSERT_EQ(TVarnekDoc::Count(), 1);
  EXPECT_EQ(doc->GetProjectWindow(), win);
  EXPECT_FALSE(win->IsBusy());
  EXPECT_TRUE(sink.codes.empty());
  Magick::Image back(File("page.tif"));
  EXPECT_EQ(back.magick(), "TIFF");
  EXPECT_GT(back.columns(), 0u);

  // Not busy: the close box closes the project (without saving it).
  xvt_test::PushButton(1);
  xvt_test::CloseBox(native);
  xvt_test::Pump(10);
  app_->ProcessQueuedMessages();
  xvt_test::Pump(10);
  EXPECT_EQ(TVarnekDoc::Count(), 0);
}

}  // namespace
