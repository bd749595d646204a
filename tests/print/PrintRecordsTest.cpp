/*
 * Checks how printer device and page layout records are stored, down to their bytes, and how a
 * device picks its paper, resolution, driver and port, using made-up printers. FakePrinters builds
 * a PrinterSystem of callbacks that read static values; the fixture sets the names, default flag,
 * rotation and model and installs the system before a test runs, so a test can change a static and
 * the next callback sees it. Records pass through files in the temporary directory: WriteRecord
 * stores them, the test inspects or alters the raw bytes, and ReadRecord loads them again. The
 * printer system and the resolution table outlive a single test, so both are reset afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "foundation/BinaryStream.h"
#include "foundation/StreamFixture.h"
#include "print/PostScriptOutput.h"
#include "print/PrintLayout.h"
#include "print/ResolutionTable.h"

namespace {

// A DEVMODE of the standard size with the given fields (little-endian, as the system keeps it).
std::vector<uint8_t> Devmode(uint32_t fields, int16_t orientation, int16_t paper, int16_t copies, uint16_t extra = 0) {
  // The driver's private bytes follow the standard part, so the buffer grows by extra while the
  // stored size field keeps the standard size alone. What no argument sets stays zero.
  std::vector<uint8_t> b(devmode::kStandardSize + extra, 0);
  auto put16 = [&](uint32_t at, uint16_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); };
  put16(devmode::kSize, uint16_t(devmode::kStandardSize));
  put16(devmode::kDriverExtra, extra);
  // The mask goes in low byte first: 0x101 is stored as 01 01 00 00.
  for (int i = 0; i < 4; ++i) b[devmode::kFields + i] = uint8_t(fields >> (8 * i));
  put16(devmode::kOrientation, uint16_t(orientation));
  put16(devmode::kPaperSize, uint16_t(paper));
  put16(devmode::kCopies, uint16_t(copies));
  // Private bytes count up from 0xA0, so a lost or shifted byte shows when settings are compared.
  for (uint16_t i = 0; i < extra; ++i) b[devmode::kStandardSize + i] = uint8_t(0xA0 + i);
  return b;
}

// The machine's printers as the tests want them.
struct FakePrinters {
  // These accessors hold function-local statics, which live as long as the process. The callbacks
  // capture nothing and read them when called, so a test may change a value after the system has
  // been installed.
  static std::set<std::string>& Names() { static std::set<std::string> s; return s; }
  static bool& HasDefault() { static bool b = false; return b; }
  static std::vector<std::pair<int32_t, int32_t>>& Resolutions() { static std::vector<std::pair<int32_t, int32_t>> r; return r; }
  static int32_t& Rotation() { static int32_t r = 90; return r; }
  static std::string& Model() { static std::string m = "Fake Driver"; return m; }
  static PrinterSystem Make() {
    PrinterSystem s;
    s.exists = [](const char* n) { return Names().count(n) > 0; };
    s.defaultPrinter = [](std::vector<uint8_t>& dm, char* driver, char* device, char* port) {
      // Returning false before touching the outputs stands for a machine without a default
      // printer.
      if (!HasDefault()) return false;
      using namespace devmode;
      dm = Devmode(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PAPERLENGTH | DM_PAPERWIDTH, DMORIENT_PORTRAIT, 1, 1);
      dm[kPaperLength] = 0x5C, dm[kPaperLength + 1] = 0x0A;  // Letter 2794 x 2159
      dm[kPaperWidth] = 0x6F, dm[kPaperWidth + 1] = 0x08;
      std::strcpy(driver, "Fake Driver");
      std::strcpy(device, "office");
      std::strcpy(port, "CUPS");
      return true;
    };
    // Each printer's own default paper: Letter, but A5 for "studio".
    s.printerDefaults = [](const char* n, std::vector<uint8_t>& dm) {
      if (!Names().count(n)) return false;
      using namespace devmode;
      const bool studio = std::strcmp(n, "studio") == 0;
      dm = Devmode(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PAPERLENGTH | DM_PAPERWIDTH, DMORIENT_PORTRAIT,
                   studio ? 11 : 1, 1);
      // Tenths of a millimetre, stored low byte first: 2794 is 0x0AEA, so EA goes first and 0A
      // second.
      const uint16_t length = studio ? 2100 : 2794, width = studio ? 1480 : 2159;
      dm[kPaperLength] = uint8_t(length), dm[kPaperLength + 1] = uint8_t(length >> 8);
      dm[kPaperWidth] = uint8_t(width), dm[kPaperWidth + 1] = uint8_t(width >> 8);
      return true;
    };
    s.resolutions = [](const char*, std::vector<std::pair<int32_t, int32_t>>& out) { out = Resolutions(); return true; };
    s.papers = [](const char*, std::vector<int16_t>& codes, std::vector<std::pair<int32_t, int32_t>>& sizes) {
      codes = {1, 9, 11};
      sizes = {{2159, 2794}, {2100, 2970}, {1480, 2100}};
      return true;
    };
    s.landscapeRotation = [](const char*) { return Rotation(); };
    s.driverName = [](const char* n, char* out) {
      if (!Names().count(n)) return false;
      std::snprintf(out, 256, "%s", Model().c_str());
      return true;
    };
    // The answer is worked out from the current model name by the real DriverTakesPostScript, so
    // changing Model() switches the driver name and PostScript support together.
    s.postScript = [](const char* n) { return Names().count(n) > 0 && DriverTakesPostScript(Model()); };
    s.pageMetrics = [](const PrinterJobSetup&, PrinterPageMetrics* m) {
      m->paperWidth = 210, m->paperHeight = 297, m->width = 200, m->height = 287, m->dpi = 600;
      return true;
    };
    // The driver offers 150, 300 and 600 dots an inch.
    s.merge = [](const char* n, std::vector<uint8_t>& dm) {
      if (!Names().count(n)) return false;
      // The shift binds tighter than the bitwise or, so this joins the low byte with the high byte
      // times 256.
      const int16_t q = int16_t(dm[devmode::kPrintQuality] | dm[devmode::kPrintQuality + 1] << 8);
      // A quality that is not offered becomes 300, as 44 + 1 * 256. A quality of 0, which Devmode
      // leaves when nobody sets it, is replaced too.
      if (q != 150 && q != 300 && q != 600) dm[devmode::kPrintQuality] = 44, dm[devmode::kPrintQuality + 1] = 1;
      return true;
    };
    return s;
  }
};

// Gives a test a temporary directory and one known printer, "office", which is also the default.
// SetUp prepares the directory first and then the statics and the printer system; TearDown undoes
// them in the opposite order, ending with the directory. Clearing the resolution table there
// matters because some tests add entries directly and count on starting from an empty table.
class PrintRecordsTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    FakePrinters::Names() = {"office"};
    FakePrinters::HasDefault() = true;
    FakePrinters::Rotation() = 90;
    FakePrinters::Model() = "Fake Driver";
    SetPrinterSystem(FakePrinters::Make());
  }
  void TearDown() override {
    SetPrinterSystem(PrinterSystem());
    ResetPrintResolutionTable();
    TempDirTest::TearDown();
  }
  // A failed write is recorded but does not stop the test, so later byte comparisons may fail as a
  // consequence of it.
  template <class T>
  void WriteRecord(const char* name, const T& rec) {
    BinaryStream s(Ref(name), BinaryStream::kCreate);
    EXPECT_EQ(rec.Write(s), 0);
  }
  // Hands the error code back instead of checking it, because the cut-short record is expected to
  // fail. The position is taken after Read, which lets a caller verify how much of the file was
  // consumed.
  template <class T>
  uint16_t ReadRecord(const char* name, T& rec, uint32_t* endPos = nullptr) {
    BinaryStream s(Ref(name), BinaryStream::kRead);
    const uint16_t e = rec.Read(s);
    if (endPos) *endPos = s.Tell();
    return e;
  }
};

// Pins the layout of the device record: a 2-byte version, a 2-byte settings length, the settings,
// three 2-byte values for page range and flags, then 768 bytes of names in 256-byte slots. An
// empty device ends after the header, with length 0.
TEST_F(PrintRecordsTest, DeviceRecordBytes) {
  TPrinterDevice empty{TPrinterDevice::Empty()};
  WriteRecord("e", empty);
  EXPECT_EQ(Bytes("e"), B({0, 4, 0, 0}));

  // The default constructor takes the machine's default printer; the name "office" expected
  // further down comes from there, as the test sets no names itself.
  TPrinterDevice dev;
  ASSERT_TRUE(dev.IsValid());
  ASSERT_TRUE(dev.SetDevmode(Devmode(devmode::DM_ORIENTATION | devmode::DM_COPIES, 2, 9, 3, 12)));
  dev.SetPageRange(2, 5);
  dev.SetFlags(2);
  WriteRecord("d", dev);
  const auto bytes = Bytes("d");
  // The 168 is the standard 156 bytes plus 12 private ones, which makes the whole record 946 bytes
  // long.
  ASSERT_EQ(bytes.size(), 4u + 168 + 6 + 768);
  // The record's own numbers are stored high byte first, unlike the little-endian fields inside
  // the settings.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4), B({0, 4, 0, 168}));
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 4 + 168, bytes.begin() + 4 + 168 + 6), B({0, 2, 0, 5, 0, 2}));
  // The names start at offset 178, and the device name sits in the second slot, at 434.
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[4 + 168 + 6 + 256]), "office");

  TPrinterDevice back{TPrinterDevice::Empty()};
  EXPECT_EQ(ReadRecord("d", back), 0);
  EXPECT_EQ(back.Devmode(), dev.Devmode());  // the settings bytes round-trip untouched
  EXPECT_EQ(back.FromPage(), 2);
  EXPECT_TRUE(back.IsPrintToFile());
  EXPECT_STREQ(back.DeviceName(), "office");
  // The stored orientation 2 (landscape) is reported as 1 by GetOrientation, so the two numberings
  // must not be mixed.
  EXPECT_EQ(back.GetOrientation(), 1);
  int16_t dmCopies = 0;
  back.GetCopies(&dmCopies);
  EXPECT_EQ(dmCopies, 3);
  // Writing the loaded device again must give the same file, which also covers the bytes behind
  // the ends of the names.
  WriteRecord("d2", back);
  EXPECT_EQ(Bytes("d2"), bytes);
}

TEST_F(PrintRecordsTest, ForeignAndDamagedRecordsLeaveTheDevice) {
  // Version 3 with length 100: exactly 100 bytes are skipped.
  Put("v3", Cat(Cat(B({0, 3, 0, 100}), std::vector<unsigned char>(100, 7)), B({9, 9})));
  TPrinterDevice dev;
  const auto before = dev.Devmode();
  uint32_t end = 0;
  EXPECT_EQ(ReadRecord("v3", dev, &end), 0);
  // The 4-byte header plus 100 skipped bytes; the two trailing 9s belong to whatever follows and
  // must stay unread.
  EXPECT_EQ(end, 104u);
  EXPECT_EQ(dev.Devmode(), before);

  // Settings bytes whose own sizes disagree with their length are not taken; the record is
  // still consumed whole.
  struct Case { const char* name; std::vector<uint8_t> dm; } cases[] = {
      {"size larger than stored", [] { auto d = Devmode(1, 2, 9, 1); d[devmode::kSize] = 0xFF; return d; }()},
      {"driver extra beyond", [] { auto d = Devmode(1, 2, 9, 1); d[devmode::kDriverExtra] = 40; return d; }()},
      {"too short", std::vector<uint8_t>(20, 0)},
  };
  // The first two cases hold 156 bytes but claim more: a size of 255, or 156 + 40 = 196 with
  // private data. The third holds 20 bytes, less than the standard part.
  for (const Case& c : cases) {
    const uint16_t n = uint16_t(c.dm.size());
    auto rec = Cat(B({0, 4, n >> 8, n & 255}), std::vector<unsigned char>(c.dm.begin(), c.dm.end()));
    // Zeros stand in for the page range, flags and names, so the record has its full length and
    // the settings are its one defect.
    rec = Cat(rec, std::vector<unsigned char>(6 + 768, 0));
    Put("bad", rec);
    TPrinterDevice d;
    const auto kept = d.Devmode();
    EXPECT_EQ(ReadRecord("bad", d, &end), 0) << c.name;
    // Rejected settings still count as a successful read, and the stream must end up behind the
    // record, at 4 + 156 + 774 = 934 for the first two cases, or data stored after it would be
    // misread.
    EXPECT_EQ(end, rec.size()) << c.name;
    EXPECT_EQ(d.Devmode(), kept) << c.name;
  }
  // A record cut short changes nothing.
  TPrinterDevice full;
  ASSERT_TRUE(full.SetDevmode(Devmode(1, 2, 9, 1)));
  WriteRecord("cut", full);
  auto cut = Bytes("cut");
  // Leaves 468 of the 768 name bytes, so the cut falls inside the device name while settings and
  // page range are complete. Read therefore may not apply the settings before it has the rest.
  cut.resize(cut.size() - 300);
  Put("cut", cut);
  TPrinterDevice d;
  const auto kept = d.Devmode();
  EXPECT_NE(ReadRecord("cut", d), 0);
  EXPECT_EQ(d.Devmode(), kept);
}

// A stored printer that is gone gives way to the default printer, which takes over every setting
// both structures mark.
TEST_F(PrintRecordsTest, MissingPrinterTakesTheDefaultWithStoredSettings) {
  TPrinterDevice stored;
  // Orientation and copies are marked here and in the default printer's settings. Duplex is marked
  // only here, and paper 9 is stored without its mask bit, so the paper must not be carried over.
  ASSERT_TRUE(stored.SetDevmode(Devmode(devmode::DM_ORIENTATION | devmode::DM_COPIES | devmode::DM_DUPLEX, 2, 9, 4)));
  stored.SetNames("Old Driver", "gone", "LPT1:");
  WriteRecord("g", stored);
  TPrinterDevice back{TPrinterDevice::Empty()};
  EXPECT_EQ(ReadRecord("g", back), 0);
  EXPECT_STREQ(back.DeviceName(), "office");
  EXPECT_EQ(back.Field16(devmode::kOrientation), 2);  // carried
  EXPECT_EQ(back.Field16(devmode::kCopies), 4);       // carried
  EXPECT_EQ(back.Field16(devmode::kPaperSize), 1);    // the stored one lacks the mask bit
  // Without a default printer the stored settings stay, with empty names.
  FakePrinters::HasDefault() = false;
  TPrinterDevice alone{TPrinterDevice::Empty()};
  EXPECT_EQ(ReadRecord("g", alone), 0);
  EXPECT_STREQ(alone.DeviceName(), "");
  EXPECT_EQ(alone.Field16(devmode::kPaperSize), 9);
}

TEST_F(PrintRecordsTest, LowestResolutionAndPaperChoice) {
  TPrinterDevice dev;
  // With square set, 240 x 144 is passed over and 150 x 150 wins. Without it 240 x 144 is chosen:
  // its 144 is the smallest number in the list, although its 34560 dots exceed the 22500 of 150 x
  // 150.
  struct Case { std::vector<std::pair<int32_t, int32_t>> list; bool square; int16_t x, y; } cases[] = {
      {{{600, 600}, {300, 300}, {240, 144}, {150, 150}}, true, 150, 150},
      {{{600, 600}, {300, 300}, {240, 144}, {150, 150}}, false, 240, 144},
      {{{600, 600}, {300, 300}}, true, 300, 300},
  };
  for (const Case& c : cases) {
    FakePrinters::Resolutions() = c.list;
    int16_t x = 0, y = 0;
    dev.GetLowestResolution(&x, &y, c.square);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
  const uint32_t before = dev.FieldMask();
  // The size is given in millimetres, width first. 297 x 210 is paper 9 (2100 x 2970 tenths)
  // turned on its side, so the match also sets landscape.
  EXPECT_TRUE(dev.SelectPaper(297, 210));
  EXPECT_EQ(dev.Field16(devmode::kPaperSize), 9);
  EXPECT_EQ(dev.GetOrientation(), 1);
  // 15 joins the DEVMODE bits for orientation, paper size, paper length and paper width: 1 + 2 + 4
  // + 8.
  EXPECT_EQ(dev.FieldMask(), before | 15u);  // merged into the settings held before
  // A false result does not mean the device is unchanged: the fallback paper and orientation have
  // been stored by then.
  EXPECT_FALSE(dev.SelectPaper(100, 100));  // nothing within 2 mm: the default paper, upright
  EXPECT_EQ(dev.Field16(devmode::kPaperSize), 1);
  EXPECT_EQ(dev.Field16(devmode::kOrientation), devmode::DMORIENT_PORTRAIT);
  dev.SetCopies(7);
  int16_t dm = 0;
  EXPECT_EQ(dev.GetCopies(&dm), 7);
  EXPECT_EQ(dm, 7);
  EXPECT_EQ(dev.Field16(devmode::kCopies), 7);
}

// Without a paper within 2 mm the chosen printer's own default paper is taken, not the paper of
// the machine's default printer.
TEST_F(PrintRecordsTest, NoCloseEnoughPaperTakesThePrintersOwnDefault) {
  using namespace devmode;
  FakePrinters::Names() = {"office", "studio"};
  // The orientation follows the requested shape even when no paper fits: 400 x 100 is wider than
  // high and gives landscape, 100 x 100 stays portrait. Length and width keep their upright values
  // in both cases.
  struct Case {
    const char* printer;
    float width, height;
    int16_t paper, length, paperWidth, orientation;
  } cases[] = {
      {"studio", 100, 100, 11, 2100, 1480, DMORIENT_PORTRAIT},
      {"studio", 400, 100, 11, 2100, 1480, DMORIENT_LANDSCAPE},
      {"office", 100, 100, 1, 2794, 2159, DMORIENT_PORTRAIT},
  };
  for (const Case& c : cases) {
    TPrinterDevice dev(TPrinterDevice::Empty{});
    // The name has to be in place before SelectPaper, because the fallback paper is looked up by
    // it.
    dev.SetNames("Fake Driver", c.printer, "CUPS");
    // Starts from paper 9, which no case expects, so a fallback that did nothing would be noticed.
    ASSERT_TRUE(dev.SetDevmode(Devmode(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES, DMORIENT_PORTRAIT, 9, 1)));
    EXPECT_FALSE(dev.SelectPaper(c.width, c.height));
    EXPECT_EQ(dev.Field16(kPaperSize), c.paper) << c.printer;
    EXPECT_EQ(dev.Field16(kPaperLength), c.length) << c.printer;
    EXPECT_EQ(dev.Field16(kPaperWidth), c.paperWidth) << c.printer;
    EXPECT_EQ(dev.Field16(kOrientation), c.orientation) << c.printer;
  }
}

// A paper choice is merged by the driver into the printer's settings: a 300 dpi, 3-copy setting
// prints at 300 dpi and 3 copies afterwards; a resolution the driver does not offer is put right.
TEST_F(PrintRecordsTest, APaperChoiceKeepsResolutionAndCopies) {
  using namespace devmode;
  struct Case {
    int16_t quality, wantDpi;
  } cases[] = {{300, 300}, {200, 300}};
  for (const Case& c : cases) {
    TPrinterDevice dev(TPrinterDevice::Empty{});
    dev.SetNames("Fake Driver", "office", "CUPS");
    ASSERT_TRUE(dev.SetDevmode(Devmode(DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION,
                                       DMORIENT_PORTRAIT, 1, 3)));
    // Devmode marks the two resolution fields in the mask but leaves them zero, so their values
    // are filled in here.
    dev.SetField16(kPrintQuality, c.quality);
    dev.SetField16(kYResolution, 300);
    ASSERT_TRUE(dev.SelectPaper(297, 210));
    EXPECT_EQ(dev.Field16(kPaperSize), 9);
    EXPECT_EQ(dev.GetOrientation(), 1);
    int16_t copies = 0;
    dev.GetCopies(&copies);
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(dev.Field16(kPrintQuality), c.wantDpi);
    EXPECT_EQ(dev.JobSetup().dpi, 300);
    EXPECT_TRUE(dev.JobSetup().landscape);
  }
}

// The printer's driver name and PostScript support come from the printer system; a printer that
// cannot be opened has neither. A PostScript printer prints through the PostScript port.
TEST_F(PrintRecordsTest, DriverNamePostScriptAndPort) {
  // The last name contains the letters "ps" in both "Epson" and "CUPS" and still must not count,
  // while "PS" as a word of its own and "PS3" do. A plain substring search would get this wrong.
  struct Case {
    const char* model;
    bool postScript;
  } cases[] = {
      {"Generic PostScript Printer", true}, {"HP LaserJet 4250 Postscript (recommended)", true},
      {"Brother HL-L2350DW PS", true},      {"Kyocera PS3 Driver", true},
      {"Canon PIXMA MG5700", false},        {"Epson Stylus Photo R2880 - CUPS+Gutenprint", false},
  };
  TPrinterDevice dev(TPrinterDevice::Empty{});
  // The stored driver name differs from the models below, so GetDriverName cannot pass by
  // returning it.
  dev.SetNames("Stored Driver", "office", "CUPS");
  char name[256];
  dev.GetDeviceName(name);
  EXPECT_STREQ(name, "office");
  for (const Case& c : cases) {
    FakePrinters::Model() = c.model;
    EXPECT_EQ(dev.GetDriverName(), c.model);
    EXPECT_EQ(dev.IsPostScript(), c.postScript) << c.model;
    // The caller owns the port that CreatePrinterPort returns; the cast then tells which kind was
    // made.
    std::unique_ptr<PrinterPort> port(CreatePrinterPort(dev));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(dynamic_cast<TPostScriptOutput*>(port.get()) != nullptr, c.postScript) << c.model;
  }
  dev.SetNames("Stored Driver", "gone", "CUPS");
  EXPECT_EQ(dev.GetDriverName(), "");
  EXPECT_FALSE(dev.IsPostScript());
  // The machine's own printers: one that does not exist has no driver and takes no PostScript.
  SetPrinterSystem(QtPrinterSystem());
  EXPECT_EQ(dev.GetDriverName(), "");
  EXPECT_FALSE(dev.IsPostScript());
}

TEST_F(PrintRecordsTest, LayoutRecordFixedPointAndVersions) {
  TPrintLayout layout;
  TPrintLayout::Settings s;
  s.sizingMode = 2;
  s.name.AssignCString("Poster");
  s.posterOverlap = 2.5;
  s.option1 = 1, s.option2 = 2, s.option3 = 3;
  s.resolutionMode = 1;
  s.real1 = 1.25;
  s.value16 = -4;
  s.real2 = 0.75;
  s.renderResolution = 240;
  s.hSpacing = 5.0, s.vSpacing = 4.25;
  s.margins[0] = 6.4, s.margins[1] = 30.2, s.margins[2] = 6.4, s.margins[3] = 30.2;
  layout.SetSettings(s);
  layout.SetMarkCount(2);
  WriteRecord("l", layout);
  const auto bytes = Bytes("l");
  // The layout record opens with a full device record. The default printer's settings carry no
  // private bytes, so the layout's own part starts at 4 + 156 + 6 + 768 = 934.
  const size_t dev = 4 + devmode::kStandardSize + 6 + 768;
  // Two marks take 12 bytes apiece, and the name takes one byte more than the six letters of
  // "Poster", which puts the overlap at 934 + 39 = 973.
  const size_t at = dev + 2 + 2 + 2 + 2 * 12 + 2 + 7;  // version, mark list, sizing, name
  ASSERT_GT(bytes.size(), at + 4);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + dev, bytes.begin() + dev + 6), B({0, 3, 0, 1, 0, 2}));
  // The overlap is stored in units of 1/100000: 2.5 becomes 250000, or 0x0003D090.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + at, bytes.begin() + at + 4), B({0x00, 0x03, 0xD0, 0x90}));
  const size_t real1 = at + 4 + 1 + 1 + 2 + 1;
  // This real is stored in thousandths instead: 1.25 becomes 1250, or 0x04E2. Reader and writer
  // have to agree on the scale of a field.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + real1, bytes.begin() + real1 + 4), B({0, 0, 0x04, 0xE2}));
  EXPECT_EQ(bytes.size(), real1 + 4 + 2 + 4 + 2 + 6 * 4);

  TPrintLayout back{TPrintLayout::Empty()};
  EXPECT_EQ(ReadRecord("l", back), 0);
  EXPECT_TRUE(back.GetSettings() == s);
  // Negative reals round toward zero after the half is added: -0.5 is stored as -499.
  EXPECT_EQ(ScaledReal(-0.5, 1e3), -499);
  // The marks are in the file but are not taken over. Their 24 bytes still have to be skipped, or
  // the settings compared above would be read from the wrong place.
  EXPECT_EQ(back.MarkCount(), 0);

  // Older versions keep the fields they lack.
  for (int version : {1, 2}) {
    auto old = bytes;
    old[dev + 1] = uint8_t(version);
    // Version 1 ends with the render resolution, version 2 adds 8 bytes for the two spacings, and
    // version 3 adds 16 more for the four margins.
    old.resize(real1 + 4 + 2 + 4 + 2 + (version == 2 ? 8 : 0));
    Put("old", old);
    TPrintLayout o{TPrintLayout::Empty()};
    // Presets that differ from the stored values, so a kept field can be told from a loaded one: a
    // spacing of 9 means kept and 5 means read.
    o.SetSpacing(9, 9);
    o.SetSheetMargins(1, 1, 1, 1);
    EXPECT_EQ(ReadRecord("old", o), 0) << version;
    EXPECT_EQ(o.GetSettings().hSpacing, version == 2 ? 5.0 : 9.0);
    EXPECT_EQ(o.GetSettings().margins[1], 1.0);
    EXPECT_EQ(o.GetSettings().renderResolution, 240);
  }
}

TEST_F(PrintRecordsTest, OrientedMarginsAndSpacing) {
  TPrintLayout layout;
  layout.SetSheetMargins(6.4, 30.2, 6.4, 30.2);
  layout.SetSpacing(5, 3);
  // The two values are judged separately: -1 leaves the horizontal spacing at 5, while 4 replaces
  // the vertical 3.
  layout.SetSpacing(-1, 4);  // negative values are refused
  ASSERT_TRUE(layout.SetDevmode(Devmode(devmode::DM_ORIENTATION, devmode::DMORIENT_LANDSCAPE, 9, 1)));
  struct Case { int32_t rotation; double l, t, r, b; } cases[] = {{270, 30.2, 6.4, 30.2, 6.4}, {90, 30.2, 6.4, 30.2, 6.4}};
  for (const Case& c : cases) {
    FakePrinters::Rotation() = c.rotation;
    double l, t, r, b;
    layout.GetOrientedSheetMargins(&l, &t, &r, &b);
    EXPECT_EQ(l, c.l);
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(b, c.b);
  }
  // The earlier margins were equal in opposite pairs and gave the same result for both rotations.
  // Four different values show the direction: at 90 the left margin comes from the bottom (4) and
  // the top from the left (1); at 270 they come from the top (2) and the right (3).
  layout.SetSheetMargins(1, 2, 3, 4);
  FakePrinters::Rotation() = 90;
  EXPECT_EQ(layout.GetOrientedMarginLeft(), 4);
  EXPECT_EQ(layout.GetOrientedMarginTop(), 1);
  FakePrinters::Rotation() = 270;
  EXPECT_EQ(layout.GetOrientedMarginLeft(), 2);
  EXPECT_EQ(layout.GetOrientedMarginTop(), 3);
  double across, down;
  // In landscape the spacings trade places, so the vertical 4 is returned as across and the
  // horizontal 5 as down.
  EXPECT_EQ(layout.GetOrientedSpacing(&across, &down), 1);
  EXPECT_EQ(across, 4);
  EXPECT_EQ(down, 5);
  layout.SetPosterOverlap(-2);
  layout.SetPosterOverlap(-0.0);
  EXPECT_EQ(layout.GetPosterOverlap(), 0);
}

TEST_F(PrintRecordsTest, ResolutionTableFiles) {
  ASSERT_EQ(mkdir(Path("a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("b").c_str(), 0700), 0);
  // Of these lines only the first yields an entry. The others have an unknown key, no equals sign,
  // no key, or an empty value once the line end is removed.
  Put("a/pqcf", S("HalfResolution=HP LaserJet 4\nColourResolution=HP\nFullResolution\n=Epson\nFullResolution=\r\n"));
  Put("b/pqcf", S("fullresolution=HP Laser\r\nFullResolution=Canon BJ\n"));
  // The second directory is read after the first, so its shorter "HP Laser" meets the "HP LaserJet
  // 4" entry already in the table. Its lower-case key and CR LF ending must be accepted.
  LoadPrintResolutionTable(Path("a").c_str(), Path("b").c_str());
  const auto* table = PrintResolutionTable();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->size(), 2u);
  EXPECT_EQ((*table)[0].prefix, "HP Laser");  // the shorter prefix took the entry over
  EXPECT_EQ((*table)[0].factor, 1000);
  // Driver names match by prefix without regard to case. With no match the factor is 375
  // thousandths: 600 gives 225, 360 gives 135, and 300 gives 112.5, cut to 112.
  struct Case { int32_t x, y; const char* driver; int16_t dpi; } cases[] = {
      {600, 600, "hp laserjet 5", 600}, {600, 600, "Canon BJ-10", 600}, {600, 600, "Other", 225},
      {360, 360, "Other", 135},         {300, 300, "", 112},
  };
  for (const Case& c : cases) EXPECT_EQ(RenderResolutionFor(c.x, c.y, c.driver), c.dpi) << c.driver;
  // A longer prefix of a shorter half-resolution entry is dropped.
  ResetPrintResolutionTable();
  AddPrintResolutionEntry("Epson", 500);
  AddPrintResolutionEntry("Epson Stylus", 1000);
  EXPECT_EQ(RenderResolutionFor(720, 1440, "EPSON Stylus Photo"), 720);
}

// The table is matched against the driver the printer reports, not the stored driver field.
TEST_F(PrintRecordsTest, RenderResolutionFollowsThePrintersDriver) {
  AddPrintResolutionEntry("HP Laser", 1000);
  TPrintLayout layout;
  // "winspool" matches no entry, so a result of 600 can only come from the model the printer
  // reports.
  layout.SetNames("winspool", "office", "CUPS");
  struct Case { const char* model; int16_t dpi; } cases[] = {
      {"hp laserjet 5", 600}, {"Canon PIXMA MG5700", 225}};
  for (const Case& c : cases) {
    FakePrinters::Model() = c.model;
    EXPECT_EQ(layout.ChooseRenderResolution(), c.dpi) << c.model;
  }
  // A printer that cannot be opened has no driver name, whatever the stored field says.
  layout.SetNames("HP LaserJet", "gone", "CUPS");
  // The stored "HP LaserJet" would match the entry and give 600; getting 225 shows that it was not
  // consulted.
  EXPECT_EQ(layout.ChooseRenderResolution(), 225);
}

}  // namespace
