/*
 * Drives the print and set-up dialogs without a user: a fake printer system supplies the starting
 * settings, and queued answers stand for what the user clicks. Each test queues its answer first,
 * then opens the dialog on a TPrinterDevice or TPrintLayout and checks the return value (0 for OK,
 * -1 for Cancel), the changed flag and the resulting settings. The printer system and the answers
 * are shared state, so the fixture sets them up and puts them back around every test. The last
 * test queues nothing and closes a real window instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "print/PrintLayout.h"
#include "support/WhenShown.h"
#include "xvt/xvt_printers.h"
#include "xvt/xvt_test.h"

namespace {

using namespace devmode;

// One printer, "office", on Letter paper, upright, one copy.
PrinterSystem OfficePrinter(bool present) {
  // The defaultPrinter lambda captures nothing and reads this static, so the latest call decides
  // for every PrinterSystem made here, including one already installed.
  static bool sPresent;
  sPresent = present;
  PrinterSystem s;
  // Only "office" is known, whatever present says; the "laser" of the choices below is a printer
  // the system does not list.
  s.exists = [](const char* n) { return std::strcmp(n, "office") == 0; };
  s.defaultPrinter = [](std::vector<uint8_t>& dm, char* driver, char* device, char* port) {
    if (!sPresent) return false;
    dm.assign(kStandardSize, 0);
    // Writes the low byte first: 2794 is 0x0AEA, stored as EA 0A.
    auto put16 = [&](uint32_t at, int v) { dm[at] = uint8_t(v); dm[at + 1] = uint8_t(v >> 8); };
    put16(kSize, kStandardSize);
    // The mask tells readers of the settings which members hold values, so a member set below
    // without its flag would count as absent.
    const uint32_t fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES;
    for (int i = 0; i < 4; ++i) dm[kFields + i] = uint8_t(fields >> (8 * i));
    put16(kOrientation, DMORIENT_PORTRAIT);
    put16(kPaperSize, 1);
    // Paper lengths are in tenths of a millimetre: 2794 by 2159 is 279.4 x 215.9 mm.
    put16(kPaperLength, 2794);
    put16(kPaperWidth, 2159);
    put16(kCopies, 1);
    std::strcpy(driver, "Office Driver");
    std::strcpy(device, "office");
    std::strcpy(port, "CUPS");
    return true;
  };
  return s;
}

// Records what the dialog told it.
struct Recorder : PrintDialogCustomiser {
  std::vector<std::string> log;
  TPrintLayout* layout = nullptr;
  // Init leaves the layout alone while this is negative or layout is null; both must be set to
  // imitate a choice made in the dialog.
  int16_t sizingModeChosen = -1;
  // Logs the state the dialog opens with, for example "init office 2-5", so a test can see what an
  // earlier dialog left behind.
  void Init(const TPrinterDevice& state) override {
    log.push_back(std::string("init ") + state.DeviceName() + " " + std::to_string(state.FromPage()) + "-" +
                  std::to_string(state.ToPage()));
    // The layout choices of the dialog change the layout while it is open.
    if (layout && sizingModeChosen >= 0) layout->SetSizingMode(sizingModeChosen);
  }
  void Close(bool ok) override { log.push_back(ok ? "close ok" : "close cancel"); }
};

class PrintDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xvt_test::EnsureApp();
    xvt_test::Reset();
    SetPrinterSystem(OfficePrinter(true));
  }
  void TearDown() override {
    xvt_test::Reset();
    SetPrinterSystem(PrinterSystem());
  }
  // Queues the answer for the next dialog, so it has to run before the dialog is opened. With a
  // null choice the user presses OK without touching anything.
  static void Ok(const XvtPrintChoice* choice) {
    xvt_test::PushAnswer(xvt_test::Answer{0, true, {}});
    if (choice) xvt_test::PushPrintChoice(*choice);
  }
  static void Cancel() { xvt_test::PushAnswer(xvt_test::Answer{0, false, {}}); }
};

TEST_F(PrintDialogTest, TheDeviceTakesWhatTheUserChose) {
  PrintDialogOptions all;
  all.allowPrintToFile = all.allowPageRange = all.allowSelection = all.allowCopies = true;
  all.maxPage = 9;
  XvtPrintChoice laser;
  laser.printer = "laser";
  laser.driver = "Laser Driver";
  laser.landscape = true;
  laser.paper = XvtPaper{9, 2100, 2970};
  laser.copies = 3;
  laser.collate = true;
  laser.resolution = 600;
  laser.range = XvtPrintChoice::kPages;
  laser.fromPage = 2;
  laser.toPage = 5;
  laser.printToFile = true;
  XvtPrintChoice selection = laser;
  selection.range = XvtPrintChoice::kSelection;
  XvtPrintChoice everything = laser;
  everything.range = XvtPrintChoice::kAll;
  // The expected range shows how the device stores it: pages 2 to 5 as they are, a selection as -1
  // and -1, all pages as 0 and 0.
  struct Case {
    const char* name;
    PrintDialogOptions options;
    XvtPrintChoice choice;
    int16_t from, to, copies, collate;
    bool toFile;
  } cases[] = {
      {"pages", all, laser, 2, 5, 3, 1, true},
      {"selection", all, selection, -1, -1, 3, 1, true},
      {"all pages", all, everything, 0, 0, 3, 1, true},
      // Nothing the dialog does not offer is taken: no range, no file, the settings' copy count.
      {"nothing offered", PrintDialogOptions{}, laser, 0, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPrinterDevice d;
    ASSERT_STREQ(d.DeviceName(), "office");
    bool changed = false;
    Ok(&c.choice);
    EXPECT_EQ(d.PrintDialog(c.options, &changed, nullptr), 0);
    EXPECT_TRUE(changed);
    EXPECT_STREQ(d.DeviceName(), "laser");
    EXPECT_STREQ(d.DriverName(), "Laser Driver");
    // Landscape reads back as 1 and upright as 2, as the test without a known printer shows.
    EXPECT_EQ(d.GetOrientation(), 1);
    EXPECT_EQ(d.Field16(kPaperSize), 9);
    EXPECT_EQ(d.Field16(kPaperWidth), 2100);
    EXPECT_EQ(d.Field16(kPaperLength), 2970);
    // The single resolution of the choice has to reach both the horizontal and the vertical
    // member.
    EXPECT_EQ(d.Field16(kPrintQuality), 600);
    EXPECT_EQ(d.Field16(kYResolution), 600);
    EXPECT_EQ(d.JobSetup().dpi, 300);  // the print window keeps to 300
    int16_t dmCopies = 0;
    // The copy count comes back twice, as the return value and through the pointer, and the two
    // must agree.
    EXPECT_EQ(d.GetCopies(&dmCopies), c.copies);
    EXPECT_EQ(dmCopies, c.copies);
    EXPECT_EQ(d.Field16(kCollate), c.collate);
    EXPECT_EQ(d.FromPage(), c.from);
    EXPECT_EQ(d.ToPage(), c.to);
    EXPECT_EQ(d.IsPrintToFile(), c.toFile);
    EXPECT_TRUE(TPrinterDevice::DevmodeConsistent(d.Devmode()));
    // The settings block begins with the device name, which has to follow the change of printer
    // along with DeviceName().
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.Devmode().data())), "laser");
  }
  ASSERT_EQ(xvt_test::ShownDialogs().size(), 4u);
  EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "print");
  EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "office");  // opened on the device's printer
}

TEST_F(PrintDialogTest, CancelOrNoChangeLeavesTheDeviceAsItWas) {
  PrintDialogOptions o;
  o.allowPageRange = o.allowCopies = true;
  TPrinterDevice d;
  // Values other than the defaults, so that a dialog which reset the range or the copies would be
  // noticed.
  d.SetPageRange(2, 5);
  d.SetCopies(2);
  const TPrinterDevice before = d;
  Recorder r;
  bool changed = false;

  Cancel();
  EXPECT_EQ(d.PrintDialog(o, &changed, &r), -1);
  // OK without a choice gives back what the dialog started from: the stored range and copies.
  Ok(nullptr);
  EXPECT_EQ(d.PrintDialog(o, &changed, &r), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(d.Devmode(), before.Devmode());
  EXPECT_STREQ(d.DeviceName(), "office");
  EXPECT_EQ(d.FromPage(), 2);
  EXPECT_EQ(d.ToPage(), 5);
  EXPECT_EQ(d.GetCopies(nullptr), 2);
  // The second "init" still shows 2-5, so the cancelled dialog changed nothing, and Close is told
  // of a cancel as well as of an OK.
  EXPECT_EQ(r.log, (std::vector<std::string>{"init office 2-5", "close cancel", "init office 2-5", "close ok"}));
  // The changed flag is optional.
  Ok(nullptr);
  EXPECT_EQ(d.PrintDialog(o, nullptr, nullptr), 0);
}

TEST_F(PrintDialogTest, PrintSetupTakesPrinterAndPaperButNotTheJob) {
  TPrinterDevice d;
  // A print dialog would turn kAll into 0 and 0; finding -1 again below shows that set-up leaves
  // the range alone.
  d.SetPageRange(-1, -1);
  XvtPrintChoice c;
  c.printer = "office";
  c.landscape = true;
  c.paper = XvtPaper{9, 2100, 2970};
  c.copies = 7;
  c.range = XvtPrintChoice::kAll;
  c.printToFile = true;
  bool changed = false;
  Ok(&c);
  EXPECT_EQ(d.PrintSetupDialog(PrintDialogOptions{}, &changed, nullptr), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(xvt_test::ShownDialogs().back().kind, "print_setup");
  EXPECT_EQ(d.GetOrientation(), 1);
  EXPECT_EQ(d.Field16(kPaperSize), 9);
  EXPECT_EQ(d.GetCopies(nullptr), 1);
  EXPECT_EQ(d.FromPage(), -1);
  EXPECT_FALSE(d.IsPrintToFile());
}

TEST_F(PrintDialogTest, AChoiceWithoutAKnownPrinterMakesTheSettings) {
  // Without a default printer the device starts with no settings at all, so the dialog's result
  // has to build them from the choice.
  SetPrinterSystem(OfficePrinter(false));
  TPrinterDevice d;
  ASSERT_FALSE(d.IsValid());
  XvtPrintChoice c;
  c.printer = "laser";
  c.paper = XvtPaper{9, 2100, 2970};
  c.copies = 2;
  Ok(&c);
  bool changed = false;
  EXPECT_EQ(d.PrintDialog(PrintDialogOptions{}, &changed, nullptr), 0);
  EXPECT_TRUE(changed);  // settings appeared
  ASSERT_TRUE(d.IsValid());
  EXPECT_TRUE(TPrinterDevice::DevmodeConsistent(d.Devmode()));
  EXPECT_EQ(d.GetOrientation(), 2);
  EXPECT_EQ(d.Field16(kPaperSize), 9);
  EXPECT_STREQ(d.DeviceName(), "laser");
}

TEST_F(PrintDialogTest, TheLayoutKeepsItsChoicesOnlyWhenTheDialogEndsWithOk) {
  TPrintLayout l;
  l.SetSizingMode(0);
  Recorder r;
  r.layout = &l;
  // Init sets mode 2 while the dialog is open, so on Cancel the layout has to bring back the 0 it
  // had before.
  r.sizingModeChosen = 2;
  for (const bool setup : {true, false}) {
    SCOPED_TRACE(setup ? "setup" : "print");
    bool changed = false;
    Cancel();
    EXPECT_EQ(setup ? l.PrintSetupDialog({}, &changed, &r) : l.PrintDialog({}, &changed, &r), -1);
    EXPECT_EQ(l.GetSizingMode(), 0);  // put back
    EXPECT_FALSE(changed);
    Ok(nullptr);
    EXPECT_EQ(setup ? l.PrintSetupDialog({}, &changed, &r) : l.PrintDialog({}, &changed, &r), 0);
    EXPECT_EQ(l.GetSizingMode(), 2);
    EXPECT_TRUE(changed);  // the printer is as it was; the layout is not
    // The second round must start from 0 again; left at 2, its check after Cancel would fail.
    l.SetSizingMode(0);
  }
}

// Under a display the real dialog opens; TESSALY_PRINT_DIALOG_SHOT names a PNG to grab it into.
TEST_F(PrintDialogTest, TheRealDialogOpensAndCancels) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "no display";
  const char* shot = std::getenv("TESSALY_PRINT_DIALOG_SHOT");
  const auto shown = [] {
    // There may be no modal widget yet, or one not yet visible; both count as not shown.
    QWidget* w = QApplication::activeModalWidget();
    return w && w->isVisible() ? w : nullptr;
  };
  // Must exist before PrintDialog is called, since that call does not return until the window is
  // closed. Closing the window counts as Cancel, hence the -1 below.
  WhenReady answer([shown] { return shown() != nullptr; },
                   [shot, shown] {
                     QWidget* w = shown();
                     if (shot) w->grab().save(QString::fromUtf8(shot));
                     w->close();
                   },
                   [shown] { return shown() && shown()->close(); }, "the Print dialog");
  TPrinterDevice d;
  PrintDialogOptions o;
  o.allowPageRange = o.allowCopies = true;
  o.maxPage = 4;
  EXPECT_EQ(d.PrintDialog(o, nullptr, nullptr), -1);
}

}  // namespace
