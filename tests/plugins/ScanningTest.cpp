// pkg-config: GraphicsMagick++
// Scanning: the source list and its submenus over a scripted source manager, and real scans from
// SANE's "test" device (enabled through a private SANE configuration folder): one page, a series
// from the document feeder, a cancelled scan, and devices that fail.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <Magick++.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/CMenuBar.h"
#include "framework/core/CNativeView.h"
#include "ui/PathPreferences.h"
#include "engine/images/ReportSink.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "exchange/services/FileServices.h"
#include "foundation/ErrorReporter.h"
#include "imagekit/core/PTile.h"
#include "imagekit/core/ToolkitContext.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "plugins/SaneTestDevice.h"
#include "plugins/scan/TwainScanner.h"
#include "plugins/scan/TwainSources.h"
#include "power/CMenus.h"
#include "twain/TwainLibrary.h"
#include "win/WinVolumes.h"
#include "support/StopShim.h"
#include "support/WhenShown.h"
#include "xvt/xvt_test.h"

namespace {

// ---- a scripted source manager ----

struct FakeSource {
    // Copied with strcpy into the identity's ProductName, so it has to fit that field with its
    // terminator.
    const char* name;
    // The TWAIN protocol the source claims; below 1.5 it is kept out of one of the submenus.
    TW_UINT16 major, minor;
};
// What the scripted manager offers, in its own order. Each test fills it before probing, because
// FakeEntry reads it during the probe.
std::vector<FakeSource> gFake;
// Position of the enumeration. It lives outside FakeEntry's arguments because each source is
// fetched by a separate call.
std::size_t gFakeAt = 0;
// Counts how often the manager was opened, which shows whether a second probe really asked again.
int gFakeOpens = 0;

// Takes the place of the source manager's entry point. Opening, closing and status requests
// succeed at once; every other request is treated as a step through gFake, so it must come with a
// TW_IDENTITY to fill.
TW_UINT16 FakeEntry(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32, TW_UINT16 type, TW_UINT16 message, TW_MEMREF data)
{
    if (type == DAT_PARENT) {
        // Adds 1 for an open and 0 for other messages to the parent, such as a close.
        gFakeOpens += message == MSG_OPENDSM;
        return TWRC_SUCCESS;
    }
    if (type == DAT_STATUS) {
        static_cast<TW_STATUS*>(data)->ConditionCode = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    // A first request rewinds and then falls through to the common code, so it differs from a next
    // request only in where it starts. With an empty gFake it reports the end of the list straight
    // away.
    if (message == MSG_GETFIRST)
        gFakeAt = 0;
    if (gFakeAt >= gFake.size())
        return TWRC_ENDOFLIST;
    auto* id = static_cast<TW_IDENTITY*>(data);
    std::memset(id, 0, sizeof *id);
    // An id the list is expected not to keep: the test below reads 0 back from the stored
    // identity.
    id->Id = 77;
    std::strcpy(id->ProductName, gFake[gFakeAt].name);
    id->ProtocolMajor = gFake[gFakeAt].major;
    id->ProtocolMinor = gFake[gFakeAt].minor;
    ++gFakeAt;
    return TWRC_SUCCESS;
}

// Builds a File menu with two entries whose submenus carry the same ids as the entries. Each
// submenu starts with three placeholders that filling has to remove. The caller owns the bar.
CMenuBar* ScanMenus(short single, short acquire)
{
    auto* bar = new CMenuBar;
    CSubmenu file(RWCString("File"), 1);
    for (short id : {single, acquire}) {
        auto* item = new CMenuItem(RWCString("scan"), id, 0, 0);
        auto* sub = new CSubmenu(RWCString("scan"), id);
        sub->AppendItem(new CMenuItem(RWCString("TWAIN Acquire"), 177));
        sub->AppendItem(new CMenuItem(RWCString("TWAIN Select Source"), 178));
        sub->AppendItem(new CMenuItem(RWCString("TWAIN sub"), 228));
        item->SetSubmenu(sub);
        file.AppendItem(item);
    }
    bar->AppendItem(file);
    return bar;
}

// Gives "title id" for each item of a submenu, so that order, text and command number are compared
// together. The submenu has to exist in the bar.
std::vector<std::string> Items(CMenuBar* bar, short submenu)
{
    std::vector<std::string> out;
    for (CMenuItem* i : bar->FindMenuItem(submenu)->GetSubmenu()->GetItems())
        out.push_back(std::string(i->GetTitle().data()) + " " + std::to_string(i->GetId()));
    return out;
}

// The source list and the manager hook are shared by the whole process, so they are reset both
// before and after each test.
class SourceListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvt_test::EnsureApp();
        ResetTwainSources();
        SetTwainManagerForTests(&FakeEntry);
        gFakeOpens = 0;
    }
    void TearDown() override
    {
        SetTwainManagerForTests(nullptr);
        SetTwainManagerVersionForTests(0);
        ResetTwainSources();
    }
};

TEST_F(SourceListTest, SourcesAreSortedByNameNumberedInOrderAndFilledIntoBothSubmenus)
{
    // The manager's order sets the numbers, Zeta 1 and Alpha 2, while the list itself is walked by
    // name. Alpha therefore comes first but has number 2.
    gFake = {{"Zeta", 1, 4}, {"Alpha", 1, 7}};
    EXPECT_TRUE(ProbeTwainSources(nullptr));
    ASSERT_EQ(TwainSourceCount(), 2);
    EXPECT_EQ(FirstTwainSource()->Name(), "Alpha");
    EXPECT_EQ(FirstTwainSource()->Number(), 2);
    EXPECT_EQ(NextTwainSource()->Name(), "Zeta");
    // The walk has its own position, and its end is a null pointer.
    EXPECT_EQ(NextTwainSource(), nullptr);
    EXPECT_EQ(FindTwainSourceByNumber(1)->Name(), "Zeta");
    const uint32_t id = FindTwainSourceByName("Alpha")->Identity().Id;  // a packed record: copied first
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(FindTwainSourceByName("alpha"), nullptr);  // exact names
    // Zeta claims protocol 1.4, one step short.
    EXPECT_FALSE(FindTwainSourceByName("Zeta")->SupportsProtocol15());
    char name[34];
    // The returned length includes the terminator: five letters and a zero.
    EXPECT_EQ(TwainSourceAt(0)->GetName(name), 6);
    EXPECT_STREQ(name, "Alpha");

    std::unique_ptr<CMenuBar> bar(ScanMenus(182, 183));
    EXPECT_EQ(FillTwainSourceMenu(bar.get(), 182, 9000), 1);
    EXPECT_EQ(FillTwainSourceMenu(bar.get(), 183, 9100), 1);
    // A command id is the base plus the source's number, not its position: 9000 + 2 for Alpha,
    // although it is listed first.
    EXPECT_EQ(Items(bar.get(), 182), (std::vector<std::string>{"Alpha 9002", "Zeta 9001"}));
    // The second submenu takes only sources with protocol 1.5 or later, so Zeta is missing here.
    // The ids keep their numbers, 9100 + 2.
    EXPECT_EQ(Items(bar.get(), 183), (std::vector<std::string>{"Alpha 9102"}));
    EXPECT_TRUE(bar->IsItemEnabled(182));
    // A submenu id that is not in the bar gives 0.
    EXPECT_EQ(FillTwainSourceMenu(bar.get(), 999, 9000), 0);

    // A list control gets the names in list order, each source's number at its position.
    NListButton list(nullptr, CRect(0, 0, 100, 80), {CString("old")}, 0);
    // Empties the control, so every name found afterwards comes from the fill.
    list.SetItems({}, -1);
    std::vector<EntryValue> numbers;
    EXPECT_EQ(FillTwainSourceList(&list, &numbers), 1);
    std::vector<std::string> listed;
    for (const CString& item : list.GetItems())
        listed.push_back(item.str());
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha", "Zeta"}));
    ASSERT_EQ(numbers.size(), 2u);
    // Position 0 is Alpha, whose number is 2; a choice in the control is turned into a source
    // through this table.
    EXPECT_EQ(numbers[0].value, 2);
    EXPECT_EQ(numbers[1].value, 1);
    EXPECT_EQ(FillTwainSourceList(nullptr, &numbers), 0);

    // The probe runs once a run: a scanner made later finds the flag set.
    TwainAvailability() = 1;
    EXPECT_TRUE(ProbeTwainSources(nullptr));
    // Still one open after two probes: the second answered from the list it had.
    EXPECT_EQ(gFakeOpens, 1);
    EXPECT_EQ(TwainSourceCount(), 2);
}

TEST_F(SourceListTest, WithoutSourcesBothSubmenusLoseTheirPlaceholdersAndAreDisabled)
{
    gFake = {};
    EXPECT_FALSE(ProbeTwainSources(nullptr));
    std::unique_ptr<CMenuBar> bar(ScanMenus(226, 227));
    // Switched on first, so that finding it off later is the work of the fill.
    bar->SetItemEnabled(226, true);
    FillTwainSourceMenu(bar.get(), 226, 9000);
    FillTwainSourceMenu(bar.get(), 227, 9100);
    EXPECT_TRUE(Items(bar.get(), 226).empty());
    EXPECT_TRUE(Items(bar.get(), 227).empty());
    EXPECT_FALSE(bar->IsItemEnabled(226));
    EXPECT_FALSE(bar->IsItemEnabled(227));
    NListButton list(nullptr, CRect(0, 0, 100, 80), {}, -1);
    // The table of numbers may be left out by passing null.
    EXPECT_EQ(FillTwainSourceList(&list, nullptr), 0);
    EXPECT_TRUE(list.GetItems().empty());
}

// A version holds the major number in its upper 16 bits and the minor in the lower. 0x00020000 is
// 2.0 and passes although its minor number is below 6, so the two halves are compared as one
// value.
TEST_F(SourceListTest, ManagersOlderThanOneSixAreRefused)
{
    gFake = {{"Alpha", 1, 7}};
    struct Row {
        uint32_t version;
        bool used;
    };
    for (const Row& row : {Row{0x00010005, false}, Row{0x00010006, true}, Row{0x00020000, true}}) {
        // Without the reset a row would be answered from the list of the row before.
        ResetTwainSources();
        SetTwainManagerVersionForTests(row.version);
        EXPECT_EQ(ProbeTwainSources(nullptr), row.used) << std::hex << row.version;
        // Zero from the check means the version is accepted.
        EXPECT_EQ(TwainCheckManagerVersion(row.version) == 0, row.used);
    }
}

TEST(ScannerFigures, TemporaryFileNeedAndStampedResolution)
{
    // Four bytes a pixel plus a third more: 2550 * 3300 * 4 * 4 / 3 is 44880000 bytes, or 43828 KB
    // when rounded down.
    EXPECT_EQ(TwainScanner::TempFileNeedKb(2550, 3300), 43828u);
    // Of two unequal resolutions the page gets 200, the smaller. When both are zero it gets 300.
    EXPECT_EQ(TwainScanner::StampResolution(300, 200), 200);
    EXPECT_EQ(TwainScanner::StampResolution(0, 0), 300);
    EXPECT_EQ(TwainScanner::StampResolution(600, 600), 600);
}

// ---- real scans from SANE's test device ----

using sanetest::Reports;

// A scanner that keeps a copy of every page it stores.
class RecordingScanner : public TTwainAcquire {
public:
    // Making a scanner is what probes for sources, so the tests set up the SANE configuration
    // first and read TwainAvailability afterwards.
    RecordingScanner() : TTwainAcquire(0, nullptr) {}
    // The copy is taken before the base class asks for a file name. A page whose save is cancelled
    // is therefore still counted in pages, while its name never reaches the file list.
    int32_t StorePage(raster::Bitmap* bitmap, ScanFiles* files) override
    {
        pages.push_back(*bitmap);
        return TTwainAcquire::StorePage(bitmap, files);
    }
    std::vector<raster::Bitmap> pages;
};

// Gives each test its own folder, image cache and source settings, and takes the imaging toolkit
// up and down around it. The SANE configuration folder is shared by the process, so SetUp writes
// it afresh every time.
class SaneScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static local, so the library is initialised once however many tests run.
        static const bool started = (Magick::InitializeMagick(nullptr), true);
        (void)started;
        xvt_test::EnsureApp();
        xvt_test::ClearShownDialogs();
        ToolkitInit();
        InstallFlashPixWriter();
        char tmpl[] = "/tmp/scanning_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Written before the source list and the library are reset, so the next probe starts from
        // this configuration.
        WriteSaneConfig("Grid", "Default");
        files = std::make_unique<TFileServices>(NFSName((dir + "/cache").c_str()), 1u << 30);
        files->RegisterHandlers();
        // The services are static in TTwainAcquire and are given as plain pointers to this
        // fixture's members; TearDown has to take them back.
        TTwainAcquire::SetServices(files.get(), &reports, nullptr);
        ResetTwainSources();
        twain::ResetLibrary();
        // The source's interface: colour at 100 dpi unless a test says otherwise.
        twain::SetSourceInterface([this](const char* source, twain::ScanSettings* s) {
            // The lambda holds the fixture itself and not copies of its settings. A test may thus
            // change mode, dpi, feeder or cancel at any time before it scans.
            asked.push_back(source);
            modes = s->modes;
            s->mode = mode;
            s->dpi = dpi;
            s->useFeeder = feeder;
            // Returning false is the user's cancel in the source's own interface.
            return !cancel;
        });
    }
    void TearDown() override
    {
        twain::ResetLibrary();
        ResetTwainSources();
        // Comes before files.reset(), or the scanner class would be left with a pointer to a
        // destroyed object.
        TTwainAcquire::SetServices(nullptr, nullptr, nullptr);
        files.reset();
        ToolkitReleaseFileList();
        PTile::PurgeTiles(nullptr, true);
        ToolkitTerminate();
        PTile::FreeCacheTables();
        xvt_test::Reset();
        // Comes last, because the cache folder lies inside it.
        std::filesystem::remove_all(dir);
    }
    static std::string SaneConfigDir() { return sanetest::ConfigDir(); }
    // One test device making the given picture, failing reads with the given status.
    void WriteSaneConfig(const std::string& picture, const std::string& status)
    {
        const std::string conf = SaneConfigDir();
        std::ofstream(conf + "/dll.conf") << "test\n";
        std::ofstream(conf + "/test.conf") << "number_of_devices 1\nenable-test-options true\n"
                                           << "test-picture \"" << picture << "\"\n"
                                           << "read-status-code \"" << status << "\"\n";
    }
    // Queues the answer to a save dialog. It has to be queued before the scan, since the dialog
    // comes up inside AcquireOne or Acquire; a series needs one answer for each page, in page
    // order. With ok false the dialog counts as cancelled, whatever the name.
    void AnswerSave(const std::string& name, bool ok = true)
    {
        xvt_test::Answer a;
        a.ok = ok;
        a.text = dir + "/" + name;
        xvt_test::PushAnswer(a);
    }
    // Only message boxes of kind "note", in the order shown. Save dialogs are recorded in the same
    // list and would otherwise upset the comparisons.
    std::vector<std::string> Notes()
    {
        std::vector<std::string> out;
        for (const auto& s : xvt_test::ShownDialogs())
            if (s.kind == "note")
                out.push_back(s.text);
        return out;
    }
    // The scan's temporary file in the cache folder, which must be gone after success, cancel and
    // failure alike.
    bool TwainTmpLeft() { return std::filesystem::exists(dir + "/cache/twain.tmp"); }

    std::string dir;
    std::unique_ptr<TFileServices> files;
    Reports reports;
    // Names of the sources whose interface was opened, one for each time it was asked.
    std::vector<std::string> asked;
    // The modes the source offered when it was last asked.
    std::vector<std::string> modes;
    // The settings from here to cancel are the answers the lambda in SetUp gives for the user.
    std::string mode = "Color";
    int32_t dpi = 100;
    bool feeder = false;
    bool cancel = false;
};

// The grid's squares are 10 mm: at 100 dpi a square is about 39 pixels.
void ExpectGrid(const raster::Bitmap& page)
{
    // Reads the middle byte of a three-byte pixel, which is the same channel whether the row is
    // stored as RGB or BGR.
    const auto at = [&page](int x, int y) { return page.Row(y)[3 * x + 1]; };
    // With squares of 39 pixels, 10 lies in the first square and 50 in the second. Neighbours
    // across either edge differ, and the diagonal pair is alike.
    EXPECT_NE(at(10, 10), at(50, 10));
    EXPECT_NE(at(10, 10), at(10, 50));
    EXPECT_EQ(at(10, 10), at(50, 50));
    // The grid is pure black and white, so a value in between would mean the pixels were altered
    // on the way.
    EXPECT_TRUE(at(10, 10) == 0 || at(10, 10) == 255);
}

TEST_F(SaneScanTest, TheTestDeviceIsListedAndOnePageIsSavedStampedAndCached)
{
    RecordingScanner scanner;
    ASSERT_EQ(TwainAvailability(), 1);
    ASSERT_EQ(TwainSourceCount(), 1);
    EXPECT_EQ(FirstTwainSource()->Name(), "Noname frontend-tester");
    EXPECT_TRUE(FirstTwainSource()->SupportsProtocol15());  // it has a feeder
    ASSERT_TRUE(scanner.SelectSourceByNumber(1));
    EXPECT_TRUE(scanner.SelectSourceByNumber(1));  // already current: nothing applied
    // At 36 characters the name is longer than a TWAIN product name can be.
    EXPECT_FALSE(scanner.SelectSourceByName(std::string(36, 'x')));

    AnswerSave("scan.fpx");
    std::string name, cacheFile;
    uint32_t type = 0;
    ASSERT_TRUE(scanner.AcquireOne(&name, &type, &cacheFile));
    EXPECT_EQ(asked, (std::vector<std::string>{"Noname frontend-tester"}));
    EXPECT_EQ(modes, (std::vector<std::string>{"Gray", "Color"}));
    EXPECT_EQ(name, dir + "/scan.fpx");
    EXPECT_EQ(type, 0x46506978u);
    // rfind with position 0 looks at the start only, so this checks that the path begins with the
    // cache folder.
    EXPECT_EQ(cacheFile.rfind(dir + "/cache/", 0), 0u) << cacheFile;
    EXPECT_FALSE(TwainTmpLeft());
    ASSERT_EQ(scanner.pages.size(), 1u);
    const raster::Bitmap& page = scanner.pages[0];
    // 80 / 25.4 * 100 is 314.96, and the fraction is dropped. The height, 393.7, is cut in the
    // same way.
    EXPECT_EQ(page.width, 314);  // 80 mm at 100 dpi
    EXPECT_EQ(page.height, 393); // 100 mm
    EXPECT_EQ(page.xdpi, 100);
    ExpectGrid(page);

    // The saved photo holds the page at its resolution.
    FPXImageView saved(FicNom(NFSName(name.c_str()), FileTypePtr::ConstructFromCode(0x46506978)), nullptr, nullptr);
    ASSERT_EQ(saved.errorNumber, 0u);
    float resolution = 0;
    saved.Image()->GetResolution(resolution);
    // The photo keeps its resolution in pixels per millimetre: 100 dpi is about 3.937.
    EXPECT_NEAR(resolution, 100 / 25.4f, 0.001f);
    std::vector<uint8_t> back(60 * 60 * 4);
    // The corners are inclusive, so 0 to 59 fills the 60 by 60 buffer of four-byte pixels.
    ASSERT_EQ(saved.Image()->ReadRectangle(0, 0, 59, 59, back.data(), 0), 0);
    const auto grey = [&back](int x, int y) { return int(back[(std::size_t(y) * 60 + std::size_t(x)) * 4 + 1]); };
    // Byte 31 of the row is 3 * 10 + 1, the same pixel and channel that grey(10, 10) reads from
    // the photo. The values need to agree only to within 12.
    EXPECT_NEAR(grey(10, 10), page.Row(10)[31], 12);
    EXPECT_NEAR(grey(50, 10), page.Row(10)[151], 12);
    saved.Close();
    EXPECT_TRUE(Notes().empty());
}

TEST_F(SaneScanTest, ASeriesFromTheFeederAsksForEachPageAndStopsWhenTheUserCancels)
{
    RecordingScanner scanner;
    ASSERT_TRUE(scanner.SelectSourceByNumber(1));
    feeder = true;
    mode = "Gray";
    dpi = 50;
    AnswerSave("page1.fpx");
    AnswerSave("page2.fpx");
    AnswerSave("page3.fpx", false);  // cancelled: the series ends without a message
    ScanFiles scanned;
    // Nonzero asks for a series.
    int16_t multi = 1;
    // Two saved pages make the series a success although the user cancelled the third.
    EXPECT_TRUE(scanner.Acquire(&multi, &scanned));
    EXPECT_EQ(scanned.names, (std::vector<std::string>{dir + "/page1.fpx", dir + "/page2.fpx"}));
    EXPECT_EQ(scanned.cacheFiles.size(), 2u);
    // One more than the names: the third page had been scanned before its save was cancelled.
    EXPECT_EQ(scanner.pages.size(), 3u);
    // 80 mm at 50 dpi is 157.48 pixels, cut to 157.
    EXPECT_EQ(scanner.pages[0].width, 157);
    EXPECT_FALSE(TwainTmpLeft());
    EXPECT_TRUE(Notes().empty());
}

TEST_F(SaneScanTest, TheWholeFeederIsScannedWhenEveryPageIsSaved)
{
    RecordingScanner scanner;
    ASSERT_TRUE(scanner.SelectSourceByNumber(1));
    feeder = true;
    dpi = 25;
    // One answer for each page the feeder holds, so the series ends because the feeder is empty
    // and not because a save was cancelled. That end must not show a note either.
    for (int i = 1; i <= 10; ++i)
        AnswerSave("page" + std::to_string(i) + ".fpx");
    ScanFiles scanned;
    int16_t multi = 1;
    EXPECT_TRUE(scanner.Acquire(&multi, &scanned));
    EXPECT_EQ(scanned.names.size(), 10u);  // the test device's feeder holds ten
    EXPECT_TRUE(Notes().empty());
}

TEST_F(SaneScanTest, CancellingTheSourceOrTheSaveLeavesNothing)
{
    RecordingScanner scanner;
    ASSERT_TRUE(scanner.SelectSourceByNumber(1));
    // Cancelled in the source's interface, so no page is ever made. The second half cancels one
    // step later, at the save dialog, where a page exists and has to be discarded.
    cancel = true;
    std::string name, cacheFile;
    uint32_t type = 0;
    EXPECT_FALSE(scanner.AcquireOne(&name, &type, &cacheFile));
    EXPECT_TRUE(scanner.pages.empty());
    cancel = false;
    AnswerSave("never.fpx", false);
    EXPECT_FALSE(scanner.AcquireOne(&name, &type, &cacheFile));
    EXPECT_EQ(scanner.pages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/never.fpx"));
    EXPECT_FALSE(TwainTmpLeft());
    EXPECT_TRUE(Notes().empty());
}

TEST_F(SaneScanTest, AFullDiskIsReportedAsAFullVolume)
{
    RecordingScanner scanner;
    ASSERT_TRUE(scanner.SelectSourceByNumber(1));
    // Reports almost no free space whatever folder is asked about, so the scan fails before any
    // save dialog is needed; no answer is queued.
    TTwainAcquire::SetFreeSpaceProbe([](const std::string&) -> uint64_t { return 10; });
    std::string name, cacheFile;
    uint32_t type = 0;
    EXPECT_FALSE(scanner.AcquireOne(&name, &type, &cacheFile));
    // The probe is static and would make the scans of later tests fail too.
    TTwainAcquire::SetFreeSpaceProbe(nullptr);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"The volume is full"}));
    EXPECT_FALSE(TwainTmpLeft());
}

// The whole file as a string. A file that cannot be opened gives an empty one, so a lost file
// fails the comparison with its old contents.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    return names;
}

// The program's reporter: each code shown in its message box.
class ErrorBoxes : public ReportSink {
public:
    // The same reporter serves as the program's global one, so errors raised outside the scanner
    // also end up in message boxes.
    ErrorBoxes() { SetErrorReporter(&reporter_); }
    // Runs before reporter_ is destroyed, so the global pointer does not outlive it.
    ~ErrorBoxes() override { SetErrorReporter(nullptr); }
    int32_t Report(int32_t code, int32_t) override { return reporter_.Run(code, 0); }
    int32_t ReportFile(const NFSName& name, const FileTypePtr& type, int32_t code, int32_t) override
    {
        return reporter_.Run(name, type, code, 0);
    }

private:
    ErrorReporter reporter_;
};

// A scan saved where the disk fills up while the photo is written (at its first write, or once a
// few have found room), over an earlier file and under a new name: the earlier file stays whole,
// nothing else is left, and the message names the full volume.
TEST_F(SaneScanTest, ASaveOnAFullDiskKeepsTheEarlierFileAndLeavesNothing)
{
    ErrorBoxes boxes;
    // Replaces the fixture's sink, which only collects codes, since this test is about the text
    // shown.
    TTwainAcquire::SetServices(files.get(), &boxes, nullptr);
    RecordingScanner scanner;
    ASSERT_TRUE(scanner.SelectSourceByNumber(1));
    const std::string photos = dir + "/photos";
    std::filesystem::create_directories(photos);
    const std::string earlier = photos + "/scan.fpx";
    std::ofstream(earlier, std::ios::binary) << "the earlier scan's bytes";
    WinVolumeInfo volume;
    ASSERT_TRUE(WinVolumeOfPath(photos, &volume));
    // The message names the volume by its label, or by its mount point when it has none. The
    // expected text is therefore built from the volume the test really runs on.
    const std::string full = "The disk " + (volume.label.empty() ? volume.mountPoint : volume.label) +
                             " is full. Delete some files and try again.";
    // The number of writes that still succeed before the disk counts as full. With two file names
    // this makes six runs: over the earlier file and under a new name, each failing at three
    // depths.
    for (long room : {0, 100, 300})
    for (const char* name : {"scan.fpx", "new.fpx"}) {
        SCOPED_TRACE(std::string(name) + ", writes with room: " + std::to_string(room));
        AnswerSave(std::string("photos/") + name);
        xvt_test::ClearShownDialogs();
        // Starts as true, so a run in which AcquireOne never returned a result cannot pass as a
        // refusal.
        bool acquired = true;
        std::string file, cacheFile;
        uint32_t type = 0;
        stopshim::RunWithFullFolder([&] { acquired = scanner.AcquireOne(&file, &type, &cacheFile); }, photos + "/",
                                    room);
        EXPECT_FALSE(acquired);
        EXPECT_EQ(Bytes(earlier), "the earlier scan's bytes");
        // Neither new.fpx nor a half-written temporary file may remain beside the earlier photo.
        EXPECT_EQ(Names(photos), std::vector<std::string>{"scan.fpx"});
        EXPECT_FALSE(TwainTmpLeft());
        std::vector<std::string> shown;
        for (const auto& d : xvt_test::ShownDialogs())
            if (d.kind != "save")
                shown.push_back(d.kind + ": " + d.text);
        // Exactly one error box, so the failure is not reported a second time on its way up.
        EXPECT_EQ(shown, std::vector<std::string>{"error: " + full});
    }
}

// A file where the image cache's folder should be: the note says so, and the file is left alone.
TEST_F(SaneScanTest, AFileWhereTheCacheFolderShouldBeIsNamedInTheNote)
{
    RecordingScanner scanner;
    ASSERT_TRUE(scanner.SelectSourceByNumber(1));
    // The source is chosen while the cache folder still exists; the swap comes just before the
    // scan, so the failure arises in AcquireOne.
    std::filesystem::remove_all(dir + "/cache");
    std::ofstream(dir + "/cache") << "someone's file";
    std::string name, cacheFile;
    uint32_t type = 0;
    EXPECT_FALSE(scanner.AcquireOne(&name, &type, &cacheFile));
    EXPECT_EQ(Notes(), std::vector<std::string>{"The image cache's folder " + dir +
                                                "/cache is a file, not a folder, so nothing can be scanned into "
                                                "it. Move or rename that file and try again."});
    EXPECT_EQ(Bytes(dir + "/cache"), "someone's file");
}

TEST_F(SaneScanTest, DeviceFailuresAreReportedOnce)
{
    struct Row {
        const char* status;
        const char* note;
    };
    for (const Row& row : {Row{"SANE_STATUS_IO_ERROR", "There is a problem with scanning. Please check the connection and try again."},
                           Row{"SANE_STATUS_JAMMED", "There is a problem with scanning. Please check the connection and try again."},
                           Row{"SANE_STATUS_NO_MEM", "Not enough memory"}}) {
        // The new status takes effect through the reset on the next line and the new scanner
        // below, which probes again.
        WriteSaneConfig("Grid", row.status);
        ResetTwainSources();
        xvt_test::ClearShownDialogs();
        RecordingScanner scanner;
        ASSERT_TRUE(scanner.SelectSourceByNumber(1)) << row.status;
        std::string name, cacheFile;
        uint32_t type = 0;
        EXPECT_FALSE(scanner.AcquireOne(&name, &type, &cacheFile));
        // One note for each failure. The I/O error and the paper jam share a text, while lack of
        // memory has its own.
        EXPECT_EQ(Notes(), (std::vector<std::string>{row.note})) << row.status;
    }
}

TEST_F(SaneScanTest, NoDevicesMeansScanningIsImpossible)
{
    // An empty driver list leaves SANE with no devices. The next SetUp writes the file anew.
    std::ofstream(SaneConfigDir() + "/dll.conf") << "\n";
    RecordingScanner scanner;
    EXPECT_EQ(TwainAvailability(), 0);
    EXPECT_FALSE(scanner.SelectSourceByNumber(1));
    EXPECT_EQ(Notes(), (std::vector<std::string>{"TWAIN Source Manager not available."}));
    // Cleared so that the second note is known to come from Acquire and not from choosing the
    // source.
    xvt_test::ClearShownDialogs();
    ScanFiles scanned;
    int16_t multi = 0;
    EXPECT_FALSE(scanner.Acquire(&multi, &scanned));
    EXPECT_EQ(Notes(), (std::vector<std::string>{"TWAIN Source Manager not available."}));
}

// The source's interface is a dialog: the resolution chosen there is the page's.
TEST_F(SaneScanTest, TheSettingsDialogChoosesModeAndResolution)
{
    // Takes away the fixture's scripted answers, so the real settings dialog opens.
    twain::SetSourceInterface(nullptr);
    RecordingScanner scanner;
    ASSERT_TRUE(scanner.SelectSourceByNumber(1));
    // Has to be in place before AcquireOne, which does not return until the dialog has been
    // answered.
    WhenShown answer("ScanSettingsDialog", [](QDialog* dialog) {
        dialog->findChild<QComboBox*>("mode")->setCurrentText("Gray");
        auto* dpi = dialog->findChild<QComboBox*>("resolution");
        // Looks the resolution up by its stored value, so the wording of the entry does not
        // matter.
        dpi->setCurrentIndex(dpi->findData(75));
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "Scan")
                b->click();
    });
    AnswerSave("dialog.fpx");
    std::string name, cacheFile;
    uint32_t type = 0;
    ASSERT_TRUE(scanner.AcquireOne(&name, &type, &cacheFile));
    EXPECT_EQ(answer.Count(), 1);
    ASSERT_EQ(scanner.pages.size(), 1u);
    EXPECT_EQ(scanner.pages[0].xdpi, 75);
    // 80 mm at 75 dpi is 236.2 pixels, so the chosen resolution reached the device and not just
    // the page's stamp.
    EXPECT_EQ(scanner.pages[0].width, 236);
}

}  // namespace
