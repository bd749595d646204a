#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/StreamFixture.h"
#include "graphics/canvas/CanvasKinds.h"
#include "foundation/ErrorReporter.h"
#include "print/CanvasLayout.h"
#include "print/DoubleSidedPrintWin.h"
#include "print/FakePageRaster.h"
#include "print/PrinterSideJob.h"
#include "print/PrintAbort.h"
#include "print/PrintJob.h"
#include "print/PrintLayout.h"
#include "print/ProjectPrint.h"
#include "print/ProjectPrintLayout.h"
#include "document/model/ProjectModel.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"
#include "ui/TestBmp.h"
#include <sys/stat.h>

namespace {
using namespace print_test;

std::vector<uint8_t> Devmode(uint32_t fields, int16_t orientation, int16_t paper, int16_t yResolution) {
  std::vector<uint8_t> b(devmode::kStandardSize, 0);
  auto put16 = [&](uint32_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  put16(devmode::kSize, uint16_t(devmode::kStandardSize));
  for (int i = 0; i < 4; ++i) b[devmode::kFields + i] = uint8_t(fields >> (8 * i));
  put16(devmode::kOrientation, uint16_t(orientation));
  put16(devmode::kPaperSize, uint16_t(paper));
  put16(devmode::kCopies, 1);
  put16(devmode::kYResolution, uint16_t(yResolution));
  return b;
}

constexpr uint32_t kFields = devmode::DM_ORIENTATION | devmode::DM_PAPERSIZE | devmode::DM_COPIES | devmode::DM_YRESOLUTION;

class PrintJobTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    xvt_test::EnsureApp();
    // One printer that the toolkit does not know: its jobs become PDF files.
    PrinterSystem sys = QtPrinterSystem();
    sys.exists = [](const char*) { return true; };
    sys.defaultPrinter = [](std::vector<uint8_t>& dm, char* driver, char* device, char* port) {
      dm = Devmode(kFields, devmode::DMORIENT_PORTRAIT, 9, 100);  // A4 at 100 dpi
      std::snprintf(driver, 256, "Test Driver");
      std::snprintf(device, 256, "Test Printer");
      std::snprintf(port, 256, "CUPS");
      return true;
    };
    SetPrinterSystem(sys);
    xvt_print_set_pdf_file(Path("out.pdf").c_str());
  }
  void TearDown() override {
    xvt_print_set_pdf_file(nullptr);
    SetPrinterSystem(QtPrinterSystem());
    PrintAbort::SetAborted(false);
    TempDirTest::TearDown();
  }
  std::string Run(const std::string& cmd) {
    const std::string out = Path("cmd.txt");
    if (std::system((cmd + " > '" + out + "' 2>&1").c_str()) != 0) return "failed";
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(PrintJobTest, JobSetupComesFromTheSettings) {
  struct Case {
    uint32_t fields;
    int16_t orientation, paper, yres;
    bool landscape;
    int16_t paperCode;
    int32_t dpi;
  } cases[] = {
      {kFields, devmode::DMORIENT_PORTRAIT, 9, 300, false, 9, 300},
      {kFields, devmode::DMORIENT_LANDSCAPE, 1, 600, true, 1, 300},  // kept to 300
      {kFields, devmode::DMORIENT_PORTRAIT, 9, 50, false, 9, 72},
      {kFields & ~devmode::DM_YRESOLUTION, devmode::DMORIENT_LANDSCAPE, 9, 300, true, 9, 150},
      {devmode::DM_COPIES, devmode::DMORIENT_LANDSCAPE, 9, 300, false, 0, 150},  // fields not marked
  };
  for (const Case& c : cases) {
    TPrinterDevice dev{TPrinterDevice::Empty{}};
    ASSERT_TRUE(dev.SetDevmode(Devmode(c.fields, c.orientation, c.paper, c.yres)));
    const PrinterJobSetup j = dev.JobSetup();
    EXPECT_EQ(j.landscape, c.landscape) << c.yres;
    EXPECT_EQ(j.paperCode, c.paperCode) << c.yres;
    EXPECT_EQ(j.dpi, c.dpi) << c.yres;
  }
  // The printer's page for A4 upright and turned, as the toolkit lays it out.
  TPrintLayout layout;
  float w = 0, h = 0, pw = 0, ph = 0, t = 0, l = 0, b = 0, r = 0;
  layout.GetPaperSizeMm(&pw, &ph);
  layout.GetPrintableSizeMm(&w, &h);
  layout.GetUnprintableMargins(&t, &l, &b, &r);
  EXPECT_NEAR(pw, 210, 0.5);
  EXPECT_NEAR(ph, 297, 0.5);
  EXPECT_NEAR(l + w + r, pw, 0.01);
  EXPECT_NEAR(t + h + b, ph, 0.01);
  int16_t dx = 0, dy = 0;
  layout.GetResolution(&dx, &dy);
  EXPECT_EQ(dx, 100);
  ASSERT_TRUE(layout.SetDevmode(Devmode(kFields, devmode::DMORIENT_LANDSCAPE, 9, 100)));
  layout.GetPaperSizeMm(&pw, &ph);
  EXPECT_NEAR(pw, 297, 0.5);
  EXPECT_NEAR(ph, 210, 0.5);
}

TEST_F(PrintJobTest, JobLifecycleAndTheAbortWindow) {
  TPrintLayout layout;
  TPrintJob job(&layout);
  EXPECT_DOUBLE_EQ(job.PixelsPerMmX(), 72 / 25.4);
  EXPECT_EQ(job.DeviceContext(), nullptr);
  EXPECT_TRUE(job.EndPage());  // no page open: nothing to do
  EXPECT_FALSE(job.StartPage());

  ASSERT_TRUE(job.StartDoc("Holiday card"));
  EXPECT_NEAR(job.PixelsPerMmX(), 100 * 0.03937008, 1e-9);
  ASSERT_NE(TPrintJob::AbortWindow(), NULL_WIN);
  EXPECT_TRUE(xvt_vobj_is_visible(TPrintJob::AbortWindow()));
  char name[64] = {};
  xvt_vobj_get_title(TPrintJob::AbortControl(129), name, sizeof name);
  EXPECT_STREQ(name, "Holiday card");
  ASSERT_NE(job.DeviceContext(), nullptr);
  EXPECT_TRUE(job.StartPage());
  EXPECT_FALSE(job.StartPage());  // a page is already open
  EXPECT_TRUE(job.EndPage());
  EXPECT_FALSE(TPrintJob::PumpMessages());
  xvt_test::Click(TPrintJob::AbortControl(2));
  xvt_test::Settle();
  EXPECT_TRUE(TPrintJob::PumpMessages());  // Cancel was pressed
  EXPECT_EQ(job.End(), 0);
  EXPECT_EQ(TPrintJob::AbortWindow(), NULL_WIN);
  EXPECT_DOUBLE_EQ(job.PixelsPerMmX(), 72 / 25.4);
  EXPECT_EQ(job.DeviceContext(), nullptr);
  std::ifstream pdf(Path("out.pdf"));
  EXPECT_TRUE(pdf.good());

  // A printer without settings cannot start.
  TPrintLayout none{TPrintLayout::Empty{}};
  TPrintJob bad(&none);
  EXPECT_FALSE(bad.StartDoc("x"));
  EXPECT_EQ(bad.End(), kPrintJobFailed);
}

// A canvas twice as wide as A4 prints as two poster sheets into a PDF file: two A4 pages, each
// showing its part of the page.
TEST_F(PrintJobTest, APosterPrintsTwoPagesIntoAPdfFile) {
  if (Run("pdfinfo -v") == "failed" || Run("pdftoppm -v") == "failed") GTEST_SKIP() << "poppler-utils missing";
  FakePage page;
  TPrintLayout layout;
  layout.SetPageSource(&page);
  layout.SetSizingMode(2);
  layout.SetPosterOverlap(0);
  TCanvasLayout canvas;
  canvas.SetPageRect(RealRect(0, 0, 360, 150));
  RealRect A;
  canvas.ComputePrintableArea(layout, &A, nullptr, nullptr, nullptr, nullptr);
  ASSERT_GT(A.Width(), 180);
  ASSERT_TRUE(canvas.PreparePrint(layout));
  ASSERT_EQ(canvas.Pages().size(), 2u);
  EXPECT_EQ(canvas.PrintPages(PrintServicesFor(layout), "Poster"), 0);
  EXPECT_GT(page.c.pieces, 2);

  const std::string info = Run("pdfinfo '" + Path("out.pdf") + "'");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("595"), std::string::npos) << info;
  EXPECT_NE(info.find("842"), std::string::npos) << info;

  // The first page at one pixel a millimetre: red left of 50 mm and green above 30 mm of the page,
  // which starts at the printable area's corner.
  ASSERT_NE(Run("pdftoppm -r 25.4 -f 1 -l 1 -singlefile '" + Path("out.pdf") + "' '" + Path("page") + "'"), "failed");
  std::ifstream ppm(Path("page.ppm"), std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxv = 0;
  ppm >> magic >> w >> h >> maxv;
  ppm.get();
  std::vector<unsigned char> px(size_t(w) * size_t(h) * 3);
  ppm.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
  ASSERT_EQ(magic, "P6");
  float t = 0, l = 0, b = 0, r = 0;
  layout.GetUnprintableMargins(&t, &l, &b, &r);
  auto at = [&](double x, double y) {
    const size_t i = (size_t(y + t + A.top) * size_t(w) + size_t(x + l + A.left)) * 3;
    return (uint32_t(px[i]) << 16) | (uint32_t(px[i + 1]) << 8) | px[i + 2];
  };
  struct Probe {
    double x, y;
  } probes[] = {{20, 10}, {80, 10}, {20, 80}, {80, 80}, {150, 120}};
  for (const Probe& p : probes) {
    const uint32_t got = at(p.x, p.y), want = PageColour(p.x, p.y);
    for (int s = 16; s >= 0; s -= 8)
      EXPECT_NEAR(int(got >> s & 0xFF), int(want >> s & 0xFF), 40) << p.x << "," << p.y << " channel " << s;
  }
}

// Cancel pressed while a band is rasterised: the page stops with -1 and the job is aborted (its
// PDF file does not stay behind).
TEST_F(PrintJobTest, CancelWhileRenderingAbortsTheJob) {
  FakePage page;
  page.c.finishAtOnce = false;
  page.c.duringRaster = [] {
    if (WINDOW cancel = TPrintJob::AbortControl(2)) {
      xvt_test::Click(cancel);
      xvt_test::Settle();
    }
  };
  TPrintLayout layout;
  layout.SetPageSource(&page);
  TCanvasLayout canvas;
  canvas.SetPageRect(RealRect(0, 0, 100, 100));
  ASSERT_TRUE(canvas.PreparePrint(layout));
  EXPECT_EQ(canvas.PrintPages(PrintServicesFor(layout), "Stopped"), -1);
  EXPECT_EQ(page.c.pieces, 0);
  EXPECT_EQ(TPrintJob::AbortWindow(), NULL_WIN);
  std::ifstream pdf(Path("out.pdf"));
  EXPECT_FALSE(pdf.good());
}

// A project prints through its own print layout and canvas: a new 150 x 100 mm project on A4 in
// repeat mode gives one page, and its page list is gone afterwards.
TEST_F(PrintJobTest, AProjectPrintsItsCanvas) {
  if (Run("pdfinfo -v") == "failed") GTEST_SKIP() << "poppler-utils missing";
  ProjectModel model;
  model.Settings().SetWidth(150, LengthUnit::Millimetre);
  model.Settings().SetHeight(100, LengthUnit::Millimetre);
  ASSERT_NE(model.Settings().Canvas(), nullptr);
  TPrintLayout* layout = GetPrintLayout(model);
  ASSERT_NE(layout, nullptr);
  ASSERT_TRUE(layout->SetDevmode(Devmode(kFields, devmode::DMORIENT_PORTRAIT, 9, 100)));
  layout->SetNames("Test Driver", "Test Printer", "CUPS");
  layout->SetSizingMode(3);
  layout->SetSpacing(5, 5);
  EXPECT_EQ(PrintProject(model, "Project"), 0);
  EXPECT_FALSE(model.Settings().Canvas()->HasPageList());
  const std::string info = Run("pdfinfo '" + Path("out.pdf") + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
}

// A band the page renderer cannot draw (memory short) stops the job: the print reports the
// render's error, the job is aborted (no PDF stays behind) and the user sees the memory message.
TEST_F(PrintJobTest, ABandThatCannotBeRenderedAbortsTheJobAndIsReported) {
  static int renders;
  renders = 0;
  SetPagePixelRenderer([](RenderContext&, const PixelBuffer&, float, float, float) {
    ++renders;
    return false;
  });
  ErrorReporter reporter;
  SetErrorReporter(&reporter);
  xvt_test::ClearShownDialogs();
  xvt_test::PushAnswer({});
  ProjectModel model;
  model.Settings().SetWidth(150, LengthUnit::Millimetre);
  model.Settings().SetHeight(100, LengthUnit::Millimetre);
  TPrintLayout* layout = GetPrintLayout(model);
  ASSERT_NE(layout, nullptr);
  ASSERT_TRUE(layout->SetDevmode(Devmode(kFields, devmode::DMORIENT_PORTRAIT, 9, 100)));
  layout->SetNames("Test Driver", "Test Printer", "CUPS");
  layout->SetSizingMode(3);
  const int16_t result = PrintProject(model, "Project");
  SetPagePixelRenderer(nullptr);
  SetErrorReporter(nullptr);
  EXPECT_EQ(result, kPrintOutOfMemory);
  EXPECT_EQ(renders, 1);  // nothing more after the failed band
  EXPECT_FALSE(std::ifstream(Path("out.pdf")).good());
  ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
  EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "error");
  EXPECT_NE(xvt_test::ShownDialogs()[0].text.find("Not enough memory"), std::string::npos)
      << xvt_test::ShownDialogs()[0].text;
}

// On a printer a two-sided canvas prints its first side as a document of its own, then asks for
// the other side; without the window's picture the question cannot be shown and the print stops
// with -1.
TEST_F(PrintJobTest, TwoSidedPrintStopsWhenTheQuestionCannotBeShown) {
  if (Run("pdfinfo -v") == "failed") GTEST_SKIP() << "poppler-utils missing";
  WinRegSetFolders(dir + "/config", dir + "/system");
  EXPECT_EQ(AskForOtherSide(false), 0);
  FakePage page;
  TPrintLayout layout;
  layout.SetPageSource(&page);
  DoubleSidedCanvas canvas;
  canvas.SetPageRect(RealRect(0, 0, 100, 140));
  ASSERT_TRUE(canvas.PreparePrint(layout));
  ASSERT_EQ(canvas.Pages().size(), 2u);
  EXPECT_EQ(canvas.PrintPages(AsPrinterSides(PrintServicesFor(layout)), "Card"), -1);
  const std::string info = Run("pdfinfo '" + Path("out.pdf") + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;  // the first side only
  WinRegSetFolders("", "");
}

// Printing to a file never takes the stored port name as a path.
TEST_F(PrintJobTest, PrintToFileWritesThePdfNotThePort) {
  TPrintLayout layout;
  layout.SetNames("Test Driver", "Test Printer", Path("port.txt").c_str());
  layout.SetFlags(2);
  TPrintJob job(&layout);
  ASSERT_TRUE(job.Start(layout, "To file"));
  ASSERT_TRUE(job.StartPage());
  ASSERT_TRUE(job.EndPage());
  EXPECT_EQ(job.End(), 0);
  EXPECT_TRUE(std::ifstream(Path("out.pdf")).good());
  EXPECT_FALSE(std::ifstream(Path("port.txt")).good());
}

}  // namespace
