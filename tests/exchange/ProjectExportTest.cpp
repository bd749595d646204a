// pkg-config: GraphicsMagick++
// Save As of a project to an image type through the project window's menu: the save dialog lists
// the image types, the format's options window opens with the resolution chooser, and the page is
// written as a photo while the project keeps its own name and stays modified.
#include <Magick++.h>

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <memory>
#include <filesystem>

#include "../projectwin/ProjectWindowFixture.h"
#include "framework/base/BusyCursor.h"
#include "framework/core/CRadioGroup.h"
#include "framework/views/EditField.h"
#include "framework/core/CDesktop.h"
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
#include "xvt/xvt_files.h"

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

  // The save options window on the desktop, or null.
  static SaveAsWindow* ShownSaveAsWindow() {
    std::unique_ptr<RWOrdered> windows(CGlobalClassLib::Get()->GetDesktop()->GetWindows());
    for (std::size_t i = 0; i < windows->entries(); ++i)
      if (auto* w = dynamic_cast<SaveAsWindow*>((*windows)[i])) return w;
    return nullptr;
  }

  // A new project with a red 200 x 100 JPEG inserted by File > Insert.
  TVarnekDoc* NewProjectWithRedPhoto() {
    TVarnekDoc* doc = NewProject();
    if (!doc) return doc;
    Magick::Image red{Magick::Geometry(200, 100), Magick::Color("red")};
    red.magick("JPEG");
    red.write(File("red.jpg"));
    xvt_test::PushAnswer({0, true, File("red.jpg")});
    Choose(doc, 175);  // File > Insert
    return doc;
  }
  // That project saved by File > Save As into project; null when it was not written.
  TVarnekDoc* SavedProjectWithRedPhoto(const std::string& project) {
    TVarnekDoc* doc = NewProjectWithRedPhoto();
    if (!doc) return doc;
    xvt_test::PushAnswer({1, true, project});
    Choose(doc, 32005);  // File > Save As, as a project
    return std::filesystem::exists(project) ? doc : nullptr;
  }

  Sink sink;
  std::unique_ptr<TFileServices> services;
  std::unique_ptr<TImageFileService> pictures;
};

TEST_F(ProjectExportTest, SaveAsJpegWritesThePageAndKeepsTheProject) {
  TVarnekDoc* doc = NewProjectWithRedPhoto();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->IsModified());
  const std::string name = doc->GetFileName();

  // The options window: JPEG's own, with the chooser; 36 dpi makes a small page.
  bool shown = false;
  std::string caption;
  WhenModal<TSaveAsLeadWin> answer([&](TSaveAsLeadWin* w) {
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

TEST_F(ProjectExportTest, GifPhotoInsertedAndPageSavedAsInterlacedGif) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  // The photo is a GIF: read by the program's own codec.
  Magick::Image red{Magick::Geometry(200, 100), Magick::Color("red")};
  red.magick("GIF");
  red.write(File("red.gif"));
  xvt_test::PushAnswer({0, true, File("red.gif")});
  Choose(doc, 175);  // File > Insert
  ASSERT_TRUE(doc->IsModified());
  ASSERT_TRUE(sink.codes.empty());

  bool shown = false;
  std::string caption;
  WhenModal<TSaveAsGifWin> answer([&](TSaveAsGifWin* w) {
    shown = true;
    caption = w->GetTitle().str();
    if (w->GetChooser()) {
      w->GetChooser()->SetResolution(36.0f);
      w->DoCommand(SaveAsWindow::kResolutionChanged, nullptr);
    }
    w->DoCommand(SaveAsWindow::kInterlaced, nullptr);
    w->DoCommand(SaveAsWindow::kOk, nullptr);
    xvt_test::MouseMove(w->GetOwnXVTWindow(), 1, 1);
  });
  xvt_test::PushAnswer({FilterEntry(TypeCode("GIFf")), true, File("page.gif")});
  Choose(doc, 32005);  // File > Save As
  EXPECT_TRUE(shown);
  EXPECT_EQ(caption, "Save As GIF Options");
  EXPECT_TRUE(sink.codes.empty());

  Magick::Image back(File("page.gif"));
  EXPECT_EQ(back.magick(), "GIF");
  EXPECT_EQ(back.interlaceType(), Magick::LineInterlace);
  const float wIn = doc->GetModel()->Settings().Width(LengthUnit::Millimetre) / 25.4f;
  EXPECT_NEAR(double(back.columns()), wIn * 36.0, 1.5);
  const Magick::ColorRGB middle = back.pixelColor(back.columns() / 2, back.rows() / 2);
  const Magick::ColorRGB corner = back.pixelColor(2, 2);
  EXPECT_GT(middle.red(), 0.8);
  EXPECT_LT(middle.green(), 0.2);
  EXPECT_GT(corner.green(), 0.9);
}

TEST_F(ProjectExportTest, CancelInTheOptionsWindowWritesNothing) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  WhenModal<SaveAsWindow> answer([](SaveAsWindow* w) {
    w->DoCommand(SaveAsWindow::kCancel, nullptr);
    xvt_test::MouseMove(w->GetOwnXVTWindow(), 1, 1);
  });
  xvt_test::PushAnswer({FilterEntry(TypeCode("PNGf")), true, File("page.png")});
  Choose(doc, 32005);
  EXPECT_TRUE(answer.Acted());
  EXPECT_FALSE(std::filesystem::exists(File("page.png")));
  EXPECT_TRUE(doc->GetFileName().empty());
}

// The real save dialog of File > Save As lists the project type and the types this build
// writes, and nothing it cannot write.
TEST_F(ProjectExportTest, SaveAsListsOnlyTheTypesThisBuildWrites) {
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  QStringList listed;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = static_cast<QFileDialog*>(xvt_file_choice_widget());
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    listed = dialog->nameFilters();
    dialog->reject();
  });
  poll.start();
  xvt_test::SetRealFileDialogs(true);
  Choose(doc, 32005);  // File > Save As
  xvt_test::SetRealFileDialogs(false);
  ASSERT_FALSE(listed.isEmpty());
  const QString all = listed.join(QLatin1Char('\n'));
  EXPECT_TRUE(all.contains(QStringLiteral("*.tyi"))) << all.toStdString();
  for (const char* pattern : {"*.jpg", "*.fpx", "*.gif", "*.png", "*.tif", "*.bmp", "*.fax"})
    EXPECT_TRUE(all.contains(QLatin1String(pattern))) << pattern;
  for (const char* pattern : {"*.psd", "*.wmf"})
    EXPECT_FALSE(all.contains(QLatin1String(pattern))) << pattern << " listed in\n" << all.toStdString();

  EXPECT_TRUE(sink.codes.empty());
}

}  // namespace

namespace {

CView* OkButton(CSubview* w) {
  for (std::size_t i = 0; i < w->SubviewCount(); ++i)
    if (w->SubviewAt(i)->GetTitle().str() == "OK") return w->SubviewAt(i);
  return nullptr;
}

// Save As of a 12 x 8 inch page at 100 dpi, the resolution chosen as a user does: a click on a
// choice of the chooser, or a value typed into its field, then a click on OK. The file has the
// pixels and the resolution chosen, and the estimated size followed the choice.
TEST_F(ProjectExportTest, TheChosenResolutionReachesTheFile) {
  struct Case {
    int choice;         // the chooser's choice clicked; -1: typed
    const char* typed;  // the value typed into the field
    uint32_t type;
    const char* file;
    uint32_t columns, rows;
    double dpi;
  };
  const Case cases[] = {
      {TResolutionChooser::kScreen, nullptr, TypeCode("PNGf"), "72.png", 864, 576, 72},
      {TResolutionChooser::kPrintFast, nullptr, TypeCode("JPEG"), "150.jpg", 1800, 1200, 150},
      {TResolutionChooser::kPrintHigh, nullptr, TypeCode("PNGf"), "300.png", 3600, 2400, 300},
      {-1, "120", TypeCode("JPEG"), "120.jpg", 1440, 960, 120},
      {-1, "100", TypeCode("PNGf"), "100.png", 1200, 800, 100},
  };
  TVarnekDoc* doc = NewProject();
  ASSERT_NE(doc, nullptr);
  PageSettings& page = doc->GetModel()->Settings();
  page.SetWidth(12, LengthUnit::Inch);
  page.SetHeight(8, LengthUnit::Inch);
  page.SetResolution(100, LengthUnit::Inch);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string before, after;
    QImage shownBefore, shownAfter;
    bool shown = false;
    // Acts once the options window is in front.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      TSaveAsLeadWin* w = nullptr;
      std::unique_ptr<RWOrdered> windows(CGlobalClassLib::Get()->GetDesktop()->GetWindows());
      for (std::size_t i = 0; i < windows->entries() && !w; ++i)
        w = dynamic_cast<TSaveAsLeadWin*>((*windows)[i]);
      if (shown || !w || !w->GetChooser() || !w->GetSizeText()) return;
      shown = true;
      poll.stop();
      TResolutionChooser* chooser = w->GetChooser();
      before = w->GetSizeText()->GetTitle().str();
      // The estimate as the window shows it.
      const auto shown = [w] {
        const CRect f = w->GetSizeText()->GetGlobalFrame();
        return xvt_test::Grab(w->GetOwnXVTWindow())
            .copy(QRect(int(f.left), int(f.top), int(f.Width()) + 40, int(f.Height())));
      };
      xvt_test::Settle();
      shownBefore = shown();
      if (c.choice >= 0) {
        xvt_test::Click(chooser->GetChoices()->ButtonAt(c.choice)->GetOwnXVTWindow());
      } else {
        WINDOW tx = chooser->GetField()->GetTextEdit();
        xvt_scr_set_focus_vobj(tx);
        chooser->GetField()->SelectAll();
        for (const char* k = c.typed; *k; ++k) xvt_test::Key(tx, Qt::Key_0 + (*k - '0'), std::string(1, *k));
      }
      // A changed resolution shows its new estimate once the window has measured the picture again,
      // which on a busy machine takes a while; the unchanged one must still show the old one.
      const auto read = [&] {
        after = w->GetSizeText()->GetTitle().str();
        shownAfter = shown();
        return after != before && shownAfter != shownBefore;
      };
      if (c.dpi != 100) {
        xvt_test::PumpUntil(read, 60000);
      } else {
        // The same resolution: whatever the click queued is handled, and the estimate stays.
        xvt_test::Settle();
        read();
      }
      if (const char* out = std::getenv("TESSALY_SCREENSHOTS")) {
        shownBefore.save(QString::fromStdString(std::string(out) + "/estimate-before-" + c.file + ".png"));
        shownAfter.save(QString::fromStdString(std::string(out) + "/estimate-after-" + c.file + ".png"));
      }
      // The click closes the window (its queued close runs on that input).
      if (CView* ok = OkButton(w)) xvt_test::Click(ok->GetOwnXVTWindow());
    });
    poll.start();
    // The project window in front again, as after the user's click on it.
    CGlobalClassLib::Get()->GetDesktop()->SetFrontWindow(doc->GetProjectWindow());
    xvt_test::PushAnswer({FilterEntry(c.type), true, File(c.file)});
    Choose(doc, 32005);  // File > Save As
    poll.stop();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(sink.codes.empty());
    if (c.dpi != 100) {
      EXPECT_NE(before, after);
      EXPECT_NE(shownBefore, shownAfter) << "the window still shows " << before;
    } else {
      EXPECT_EQ(before, after);
    }
    ASSERT_TRUE(std::filesystem::exists(File(c.file)));
    Magick::Image back(File(c.file));
    EXPECT_EQ(back.columns(), c.columns);
    EXPECT_EQ(back.rows(), c.rows);
    const double perInch = back.resolutionUnits() == Magick::PixelsPerCentimeterResolution ? 2.54 : 1.0;
    EXPECT_NEAR(back.xResolution() * perInch, c.dpi, 0.5);
    EXPECT_NEAR(back.yResolution() * perInch, c.dpi, 0.5);
  }
}

// A 100 dpi photo opened as a project and saved as PNG at 300 dpi: every pixel of the file takes the
// photo's own pixel, so the photo's edges fall on the rows and columns three times theirs.
TEST_F(ProjectExportTest, AnExportEnlargedThreeTimesKeepsThePhotosEdgesInPlace) {
  QImage photo(120, 90, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y)
    for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, x >= 40 || y >= 50 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  photo.setDotsPerMeterX(3937);  // 100 dpi
  photo.setDotsPerMeterY(3937);
  ASSERT_TRUE(photo.save(QString::fromStdString(File("edges.png")), "PNG"));
  auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(projectwin::OpenProject(doc, "edges", int32_t(TypeCode("PNGf")), File("edges.png")));
  xvt_test::Settle();
  bool shown = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    SaveAsWindow* w = ShownSaveAsWindow();
    if (shown || !w || !w->GetChooser()) return;
    shown = true;
    poll.stop();
    xvt_test::Settle();
    xvt_test::Click(w->GetChooser()->GetChoices()->ButtonAt(TResolutionChooser::kPrintHigh)->GetOwnXVTWindow());
    xvt_test::Settle();
    if (CView* ok = OkButton(w)) xvt_test::Click(ok->GetOwnXVTWindow());
  });
  poll.start();
  CGlobalClassLib::Get()->GetDesktop()->SetFrontWindow(doc->GetProjectWindow());
  xvt_test::PushAnswer({FilterEntry(TypeCode("PNGf")), true, File("edges-300.png")});
  Choose(doc, 32005);  // File > Save As
  poll.stop();
  ASSERT_TRUE(shown);
  const QImage back(QString::fromStdString(File("edges-300.png")));
  ASSERT_EQ(back.width(), 360);
  ASSERT_EQ(back.height(), 270);
  const auto dark = [&](int x, int y) { return qGray(back.pixel(x, y)) < 128; };
  int row = 0, column = 0;
  while (row < back.height() && !dark(30, row)) ++row;
  while (column < back.width() && !dark(column, 30)) ++column;
  EXPECT_EQ(row, 150) << "the photo's row 50 is not at the file's row 150";
  EXPECT_EQ(column, 120) << "the photo's column 40 is not at the file's column 120";
  EXPECT_TRUE(dark(359, 269) && dark(30, 269) && dark(359, 30)) << "the last row or column is not the photo's";
}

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
  xvt_test::Settle();
  app_->ProcessQueuedMessages();
  xvt_test::Settle();
  EXPECT_EQ(TVarnekDoc::Count(), 0);
}

}  // namespace

// The view of a window (or of its groups) with that title.
CView* Titled(CSubview* w, const std::string& title) {
  for (std::size_t i = 0; i < w->SubviewCount(); ++i) {
    CView* v = w->SubviewAt(i);
    if (v->GetTitle().str() == title) return v;
    if (auto* sub = dynamic_cast<CSubview*>(v))
      if (CView* found = Titled(sub, title)) return found;
  }
  return nullptr;
}

// The size the options window estimates, read from its text ("12 KB"), in bytes.
double EstimateBytes(const std::string& text) {
  double n = 0;
  char unit[16] = {};
  if (std::sscanf(text.c_str(), "%lf %15s", &n, unit) < 1) return 0;
  const std::string u = unit;
  return u == "KB" ? n * 1024 : u == "MB" ? n * 1024 * 1024 : n;
}

// A grainy and a smooth photo opened as projects and saved in the compressed types with the
// resolution and quality clicked in the options window: the estimate shown then is within a
// quarter of the file written.
TEST_F(ProjectExportTest, TheEstimatedSizeIsNearTheFileWritten) {
  struct Case {
    int choice;    // the chooser's choice clicked
    long quality;  // the compression button clicked, 0 for none
    uint32_t type;
    const char* file;
  };
  const Case cases[] = {
      {TResolutionChooser::kPrintFast, TSaveAsLeadWin::kLeadHigh, TypeCode("JPEG"), "150-high.jpg"},
      {TResolutionChooser::kPrintHigh, TSaveAsLeadWin::kLeadHigh, TypeCode("JPEG"), "300-high.jpg"},
      {TResolutionChooser::kPrintFast, TSaveAsLeadWin::kLeadGood, TypeCode("JPEG"), "150-good.jpg"},
      {TResolutionChooser::kPrintFast, TSaveAsLeadWin::kLeadLow, TypeCode("JPEG"), "150-low.jpg"},
      {TResolutionChooser::kPrintHigh, TSaveAsLeadWin::kLeadLow, TypeCode("JPEG"), "300-low.jpg"},
      {TResolutionChooser::kPrintFast, 0, TypeCode("GIFf"), "150.gif"},
      {TResolutionChooser::kScreen, TSaveAsLeadWin::kLeadHigh, TypeCode("JPEG"), "screen-high.jpg"},
      {TResolutionChooser::kScreen, 0, TypeCode("GIFf"), "screen.gif"},
      {TResolutionChooser::kPrintFast, 0, TypeCode("PNGf"), "150.png"},
      {TResolutionChooser::kScreen, 0, TypeCode("PCXf"), "screen.pcx"},
      {TResolutionChooser::kScreen, 0, TypeCode("PICT"), "screen.pct"},
  };
  // A photograph's detail: a gradient with grain (the same grain every run), and a smooth one.
  for (const double grainSize : {18.0, 0.0}) {
    SCOPED_TRACE(grainSize ? "grainy photo" : "smooth photo");
    QImage photo(480, 360, QImage::Format_RGB32);
    std::mt19937 grain(7);
    std::normal_distribution<double> noise(0, grainSize ? grainSize : 1.0);
    for (int y = 0; y < photo.height(); ++y)
      for (int x = 0; x < photo.width(); ++x) {
        const double t = double(x + y) / (photo.width() + photo.height());
        const auto at = [&](double a, double b) {
          return std::clamp(int(a + (b - a) * t + (grainSize ? noise(grain) : 0.0)), 0, 255);
        };
        photo.setPixel(x, y, qRgb(at(0x30, 0xd0), at(0x50, 0xa0), at(0x80, 0x60)));
      }
    photo.setDotsPerMeterX(2835);  // 72 dpi
    photo.setDotsPerMeterY(2835);
    const std::string name = grainSize ? "photo.jpg" : "smooth.png";
    ASSERT_TRUE(photo.save(QString::fromStdString(File(name.c_str())), grainSize ? "JPEG" : "PNG", 92));
    auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(projectwin::OpenProject(doc, "photo", int32_t(TypeCode(grainSize ? "JPEG" : "PNGf")), File(name.c_str())));
    xvt_test::Settle();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      std::string estimate;
      bool shown = false;
      QTimer poll;
      poll.setInterval(20);
      QObject::connect(&poll, &QTimer::timeout, [&] {
        SaveAsWindow* w = ShownSaveAsWindow();
        if (shown || !w || !w->GetChooser() || !w->GetSizeText()) return;
        shown = true;
        poll.stop();
        xvt_test::Settle();
        xvt_test::Click(w->GetChooser()->GetChoices()->ButtonAt(c.choice)->GetOwnXVTWindow());
        xvt_test::Settle();
        if (c.quality) {
          CView* b = Titled(w, c.quality == TSaveAsLeadWin::kLeadHigh   ? "High Quality / Low Compression"
                               : c.quality == TSaveAsLeadWin::kLeadGood ? "Good Quality / Medium Compression"
                                                                        : "Low Quality / High Compression");
          EXPECT_NE(b, nullptr);
          if (b) xvt_test::Click(b->GetOwnXVTWindow());
        }
        xvt_test::Settle();
        estimate = w->GetSizeText()->GetTitle().str();
        if (CView* ok = OkButton(w)) xvt_test::Click(ok->GetOwnXVTWindow());
      });
      poll.start();
      CGlobalClassLib::Get()->GetDesktop()->SetFrontWindow(doc->GetProjectWindow());
      xvt_test::PushAnswer({FilterEntry(c.type), true, File((name + "-" + c.file).c_str())});
      Choose(doc, 32005);  // File > Save As
      poll.stop();
      ASSERT_TRUE(shown);
      ASSERT_TRUE(std::filesystem::exists(File((name + "-" + c.file).c_str())));
      const double written = double(std::filesystem::file_size(File((name + "-" + c.file).c_str())));
      const double estimated = EstimateBytes(estimate);
      EXPECT_GT(estimated, written * 0.8) << estimate << " for " << written << " bytes";
      EXPECT_LT(estimated, written * 1.25) << estimate << " for " << written << " bytes";
    }
  }
}

// A project of the Gallery sent by mail, to the print service or to the sharing client goes as
// its page, drawn in full.
TEST_F(ProjectExportTest, AProjectFileIsExportedAsItsPage) {
  const std::string project = File("card.tyi");
  ASSERT_NE(SavedProjectWithRedPhoto(project), nullptr);
  const NFSName source(project.c_str());
  // The type an album entry holds for a project, or none in particular.
  for (const uint32_t held : {TypeCode("VOX2"), kUnknownTypeCode}) {
    const FileTypePtr type = FileTypePtr::ConstructFromCode(held);
    std::filesystem::remove_all(File("mail"));
    std::filesystem::create_directories(File("mail"));
    NFSName written;
    int16_t cancelled = 1;
    ASSERT_EQ(services->ExportForLetter(source, type, File("mail"), written, nullptr, &cancelled), 1) << held;
    EXPECT_EQ(cancelled, 0);
    ASSERT_FALSE(written.IsNull());
    MBString path;
    written->GetNativePath(path);
    Magick::Image letter(path.CStr());
    EXPECT_EQ(letter.magick(), "JPEG");
    EXPECT_TRUE(letter.columns() == 400 || letter.rows() == 400) << letter.columns() << "x" << letter.rows();
    const Magick::ColorRGB middle = letter.pixelColor(letter.columns() / 2, letter.rows() / 2);
    EXPECT_GT(middle.red(), 0.8);
    EXPECT_LT(middle.green(), 0.2);
    const Magick::ColorRGB corner = letter.pixelColor(2, 2);
    EXPECT_GT(corner.green(), 0.9);

    const NFSName shared(File("shared.jpg").c_str());
    ASSERT_EQ(services->ExportForSharing(source, type, File(""), shared, nullptr, &cancelled), 1) << held;
    Magick::Image share(File("shared.jpg"));
    EXPECT_EQ(share.magick(), "JPEG");
    const Magick::ColorRGB centre = share.pixelColor(share.columns() / 2, share.rows() / 2);
    EXPECT_GT(centre.red(), 0.8);
    EXPECT_LT(centre.green(), 0.2);
  }
}

// The busy cursor is on while a photo or a project's page is copied for mail, even when nothing
// turned it on before the copy (a progress window's events end it): the copy itself shows it, at
// every step of the rows' writing.
TEST_F(ProjectExportTest, TheBusyCursorIsOnWhileAnExportCopies) {
  class BusyWatch : public TProgressMonitor {
   public:
    int32_t Advance(uint32_t amount, int32_t absolute) override {
      ++steps;
      const QCursor* shown = QApplication::overrideCursor();
      if (!IsBusyCursorOn() || !shown || shown->shape() != Qt::WaitCursor) ++idle;
      return TProgressMonitor::Advance(amount, absolute);
    }
    int steps = 0;
    int idle = 0;
  };
  const std::string project = File("card.tyi");
  TVarnekDoc* doc = SavedProjectWithRedPhoto(project);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->GetProjectWindow(), nullptr);
  struct Case {
    std::string file;
    uint32_t type;
  };
  for (const Case& c : {Case{File("red.jpg"), TypeCode("JPEG")}, Case{project, TypeCode("VOX2")}}) {
    std::filesystem::remove_all(File("mail"));
    std::filesystem::create_directories(File("mail"));
    // As the main loop leaves it after each event: the window's own cursor, no busy period.
    SetWindowCursor(doc->GetProjectWindow()->GetOwnXVTWindow(), 0);
    CancelBusyCursor();
    ASSERT_FALSE(IsBusyCursorOn());
    ASSERT_TRUE(!QApplication::overrideCursor() || QApplication::overrideCursor()->shape() != Qt::WaitCursor);
    BusyWatch watch;
    NFSName written;
    int16_t cancelled = 1;
    ASSERT_EQ(services->ExportForLetter(NFSName(c.file.c_str()), FileTypePtr::ConstructFromCode(c.type),
                                        File("mail"), written, &watch, &cancelled),
              1)
        << c.file;
    EXPECT_GT(watch.steps, 0) << c.file;
    EXPECT_EQ(watch.idle, 0) << c.file << ": " << watch.idle << " of " << watch.steps << " steps without it";
    // The main loop ends it, not the copy.
    EXPECT_TRUE(IsBusyCursorOn()) << c.file;
  }
}
