// pkg-config: GraphicsMagick++
// A click on the project window's close box while Save As writes the page as a TIFF file: the
// window is busy, the click is not taken, the file is written and the window stays; once the
// operation has ended the close box works again.
#include <Magick++.h>

#include <QTimer>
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

// Every reading of the clock is ten seconds on: the progress shows at its first step.
uint32_t RacingClock() {
  static uint32_t now = 0;
  return now += 10000;
}

class BusyWindowCloseTest : public pwtest::ProjectWindowTest {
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
    SetProgressClock(&RacingClock);
  }
  void TearDown() override {
    SetProgressClock(nullptr);
    CloseAll();
    RemoveProjectExport();
    RemovePhotoImport();
    TImageFileService::SetGlobal(nullptr);
    pictures.reset();
    services.reset();
    ProjectWindowTest::TearDown();
  }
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

TEST_F(BusyWindowCloseTest, CloseBoxDuringSaveAsIsNotTaken) {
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
