// The application's own commands, chosen from the task window's menus of the running program:
// documents and pages opened with the desktop's program, help, scanning, the plug-in folder, and the
// memory and disk warnings.
#include <sys/stat.h>

#include <Qt>

#include "ui/PathPreferences.h"
#include "framework/core/CMenuBar.h"
#include "app/HelpManager.h"
#include "foundation/Launch.h"
#include "foundation/Preferences.h"
#include "ShellFixture.h"
#include "win/WinRegistry.h"

using namespace shelltest;

namespace {

using Lines = std::vector<std::string>;

// Asked for at each use and not kept, because each run of the program has its own task window.
WINDOW TaskWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

// Runs the program with its folders and registry in a scratch place and with a launcher that only
// records. A test sets preferences or command slots first, then Choose or Run carries out the
// commands and quits, and the checks read launched_, the dialogs shown and the journal.
class AppCommandsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The folders are set before the reset, so that resetting and later writing work on the
        // scratch registry.
        WinRegSetFolders((dir_.path / "config").string(), (dir_.path / "system").string());
        WinRegReset();
        launched_.clear();
        // Joins the program and its arguments with spaces into one line and reports a successful
        // start. Nothing is really started.
        SetLauncher([this](const std::vector<std::string>& argv) {
            std::string line;
            for (const std::string& a : argv)
                line += (line.empty() ? "" : " ") + a;
            launched_.push_back(line);
            return true;
        });
    }
    void TearDown() override
    {
        // The launcher holds a pointer to this fixture, so it must be removed before the fixture
        // is destroyed.
        SetLauncher(nullptr);
        WinRegReset();
        WinRegSetFolders("", "");
        ShellTest::TearDown();
    }
    // Writes a file's location where the program reads it, in the user's "Paths" section. The
    // value stays for the later runs of the same test, so a case that needs another path has to
    // write it again.
    void SetPath(const char* key, const std::string& value)
    {
        PrefKeyRef section;
        GetPrefSection(section, "Paths", kPrefUser);
        section->WriteString(String(key), String(value.c_str()));
    }
    // Runs the program and carries out the commands through the application's menu handling.
    void Choose(std::vector<long> commands)
    {
        Run({"-N"}, [&](ScriptedApp* app) {
            for (long c : commands)
                app->DoMenuCommand(c, 0, 0);
            // Created after the commands, so they have all been carried out when the program quits
            // and Run can return.
            new TQuitCommand(app, 1);
        });
    }
    // One line for each start, in order. It collects over several runs of a test and is emptied in
    // SetUp.
    Lines launched_;
};

// Reads a text from the program's resources, so the expected wording is not repeated here. The
// zeroed buffer gives an empty string when nothing is written to it.
std::string Text(long id)
{
    char buffer[512] = {};
    xvt_res_get_str(id, buffer, sizeof buffer);
    return buffer;
}

}  // namespace

// Web pages and documents go to xdg-open as one argument each; programs named by preferences never run.
TEST_F(AppCommandsTest, PagesAndDocumentsOpenWithTheDesktopsProgram)
{
    const std::string guide = dir_.File("guide.pdf");
    // A runnable script named by the "Acrobat" preference. The guide must still go to xdg-open and
    // not to this reader.
    const std::string reader = dir_.File("reader.sh", "#!/bin/sh\ntouch /tmp/should-not-run\n");
    ::chmod(reader.c_str(), 0755);
    const std::string orientation = dir_.File("tour.html");
    SetPath("GuideFile", guide);
    SetPath("Acrobat", reader);
    SetPath("OrientationCD", orientation);
    // The first four commands open addresses kept in the resources, the last two the guide and the
    // orientation file. The launches are compared in this same order.
    Choose({250, 267, 275, 276, 235, 234});
    EXPECT_EQ(launched_, (Lines{"xdg-open " + Text(15116), "xdg-open " + Text(15110), "xdg-open " + Text(15112),
                                "xdg-open " + Text(15114), "xdg-open " + guide, "xdg-open " + orientation}));
}

// What cannot be opened is said: a missing file by its name, an orientation file that is a program,
// and an xdg-open that cannot be started.
TEST_F(AppCommandsTest, WhatCannotBeOpenedIsSaid)
{
    const std::string reader = dir_.File("reader.sh", "#!/bin/sh\ntouch /tmp/should-not-run\n");
    ::chmod(reader.c_str(), 0755);
    const std::string noXdgOpen = "Tessaly could not start \"xdg-open\", which opens documents and web pages in the "
                                  "desktop's programs. Install the package \"xdg-utils\".";
    struct Case {
        const char* name;
        long command;
        const char* key;  // the preference that names the file, or null
        std::string file;
        bool launches;  // the starter works
        std::string message;
    };
    // The three cases with a failing starter stand last because they replace the launcher and
    // nothing puts the recording one back. A case added after them with a working starter would
    // not get one.
    const Case cases[] = {
        {"missing guide", 235, "GuideFile", dir_.path.string() + "/userguid.pdf", true,
         "The User Guide is not installed with this copy of Tessaly (the file \"userguid.pdf\" is missing)."},
        // By default the orientation is a page of the program's folder, never a Windows program.
        {"missing orientation", 234, nullptr, "", true,
         "The Orientation CD is not installed with this copy of Tessaly (the file \"orientation.html\" is missing)."},
        {"orientation is a program", 234, "OrientationCD", reader, true,
         "The Orientation CD file \"reader.sh\" is a program; Tessaly does not start programs."},
        {"missing help", 232, "Help", dir_.path.string() + "/Tessaly.hlp", true,
         "The Help is not installed with this copy of Tessaly (the file \"Tessaly.hlp\" is missing)."},
        {"search in missing help", 233, "Help", dir_.path.string() + "/Tessaly.hlp", true,
         "The Help is not installed with this copy of Tessaly (the file \"Tessaly.hlp\" is missing)."},
        {"no xdg-open for a page", 250, nullptr, "", false, noXdgOpen},
        {"no xdg-open for an Internet item", 267, nullptr, "", false, noXdgOpen},
        {"no xdg-open for a document", 235, "GuideFile", dir_.File("guide.pdf"), false, noXdgOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.key)
            SetPath(c.key, c.file);
        if (!c.launches)
            SetLauncher([](const std::vector<std::string>&) { return false; });
        // Cleared for each case, since the checks expect exactly one dialog.
        xvt_test::ClearShownDialogs();
        Choose({c.command});
        ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
        EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "error");
        EXPECT_EQ(xvt_test::ShownDialogs()[0].text, c.message);
    }
    // Holds for the cases that kept the recording launcher: a missing file or a program is refused
    // before anything is started.
    EXPECT_TRUE(launched_.empty());
}

// The real starter says when the program cannot be started at all.
TEST_F(AppCommandsTest, StartingAMissingProgramFails)
{
    SetLauncher(nullptr);
    // A bare name is looked up in the search path, the full path below is used as it is; both must
    // report the failure to the caller.
    EXPECT_FALSE(LaunchDetached({"tessaly-no-such-program"}));
    EXPECT_FALSE(LaunchDetached({(dir_.path / "none").string()}));
    // "true" is a standard command that ends at once, so the start succeeds and leaves nothing
    // running.
    EXPECT_TRUE(LaunchDetached({"true"}));
}

TEST_F(AppCommandsTest, HelpOpensItsFile)
{
    // The file has to exist, because help that is missing is reported and not launched.
    const std::string help = dir_.File("Tessaly.hlp");
    SetPath("Help", help);
    Choose({233});
    EXPECT_EQ(launched_, Lines{"xdg-open " + help});
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
}

// With the help manager in its slot: F1 and the Help menu open the help file through it; a missing
// file is named, and a viewer that cannot be started is said.
TEST_F(AppCommandsTest, TheHelpManagerOpensTheHelpFileOrReportsIt)
{
    // Put in before the run, as the application makes its help manager from this slot.
    GetShellSlots().makeHelpManager = []() -> ShellService* { return new HelpManager; };
    const std::string file = dir_.path.string() + "/Tessaly.hlp";
    SetPath("Help", file);
    Run({"-N"}, [&](ScriptedApp* app) {
        EXPECT_NE(HelpManagerBase::Get(), nullptr);
        // F1 arrives as a key in the task window and 233 as a menu command. Each of them reports
        // the missing file, which gives the two dialogs counted below.
        xvt_test::Key(TaskWindow(), Qt::Key_F1);
        app->DoMenuCommand(233, 0, 0);
        new TQuitCommand(app, 1);
    });
    EXPECT_TRUE(launched_.empty());
    const std::string missing = "The Help is not installed with this copy of Tessaly (the file \"Tessaly.hlp\" is missing).";
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 2u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text, missing);
    EXPECT_EQ(xvt_test::ShownDialogs()[1].text, missing);
    xvt_test::ClearShownDialogs();
    // Creates the file at the path the preference already names, so the same commands now find it.
    dir_.File("Tessaly.hlp");
    Choose({232, 233});
    EXPECT_EQ(launched_, (Lines{"xdg-open " + file, "xdg-open " + file}));
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    // No viewer could be started.
    SetLauncher([](const std::vector<std::string>&) { return false; });
    // The file is there, so this error can only be about the viewer.
    Choose({232});
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_NE(xvt_test::ShownDialogs()[0].text.find("could not start \"xdg-open\""), std::string::npos);
    EXPECT_EQ(HelpManagerBase::Get(), nullptr);  // gone with the application
}

// Scanning into a project obeys the project limit; scanning into the Gallery does not.
TEST_F(AppCommandsTest, ScansIntoProjectsAndTheGallery)
{
    FillProjectSlots();
    ApplicationCommandSlots& c = GetShellSlots().commands;
    c.selectScanSource = [](long source) { Note("source " + std::to_string(source)); return true; };
    // Stands in for the scanner: it hands over the picture's path, its type and the temporary file
    // that has to be forgotten later.
    c.acquireOne = [](std::string* path, int32_t* type, std::string* temporary) {
        *path = "/scans/one.fpx";
        *type = 0x46506978;
        *temporary = "/tmp/twain.tmp";
        return true;
    };
    // A series of two pictures, enough to show the order in which they are added.
    c.acquireSeries = [](std::vector<ApplicationCommandSlots::Acquired>* files) {
        files->push_back({"/scans/a.fpx", 0x46506978, "/tmp/a.tmp"});
        files->push_back({"/scans/b.fpx", 0x46506978, "/tmp/b.tmp"});
        return true;
    };
    c.addToGallery = [](const std::string& path, int32_t) { Note("gallery add " + path); };
    c.forgetCachedFile = [](const std::string& t) { Note("forget " + t); };
    short flagDuringScan = 0;
    Run({"-N"}, [&](ScriptedApp* app) {
        // Replaced inside the run because it needs the application, whose scan flag is set only
        // while a scan is going on.
        c.selectScanSource = [&flagDuringScan, app](long source) {
            flagDuringScan = app->GetScanFlag();
            Note("source " + std::to_string(source));
            return true;
        };
        // This scan opens a project, and the three from New bring the number to four, where the
        // limit applies.
        app->DoMenuCommand(9003, 0, 0);
        EXPECT_EQ(app->GetScanFlag(), 0);
        for (int i = 0; i < 3; ++i)
            app->New();
        xvt_test::ClearShownDialogs();
        // Emptied before the refused scan. The first entry afterwards is "source 2", from the
        // Gallery command 9102, which shows that 9001 was turned down before a source was
        // selected.
        Journal().clear();
        app->DoMenuCommand(9001, 0, 0);  // four projects: refused
        app->DoMenuCommand(9102, 0, 0);  // into the Gallery: allowed
        app->DoMenuCommand(9000, 0, 0);  // outside both ranges
        app->DoMenuCommand(9100, 0, 0);
        new TQuitCommand(app, 1);
    });
    EXPECT_EQ(flagDuringScan, 1);
    // Just the refused project scan speaks up; the Gallery scan and the two commands outside the
    // ranges show nothing.
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text, "You must close a project window before opening a new one.");
    const Lines j = Take();
    // The series goes in from its end, b before a, and each temporary file is forgotten right
    // after its picture was added. Only the first five entries are compared, so later ones do not
    // matter.
    EXPECT_EQ(Lines(j.begin(), j.begin() + 5), (Lines{"source 2", "gallery add /scans/b.fpx", "forget /tmp/b.tmp",
                                                     "gallery add /scans/a.fpx", "forget /tmp/a.tmp"}));
}

TEST_F(AppCommandsTest, SingleScanOpensAProjectAndKeepsTheMenusAsTheyWere)
{
    FillProjectSlots();
    GetShellSlots().showGallery = [] { Note("gallery"); };
    ApplicationCommandSlots& c = GetShellSlots().commands;
    c.acquireOne = [](std::string* path, int32_t* type, std::string* temporary) {
        *path = "/scans/one.fpx";
        *type = 0x46506978;
        *temporary = "/tmp/twain.tmp";
        return true;
    };
    c.addToGallery = [](const std::string& path, int32_t) { Note("gallery add " + path); };
    c.forgetCachedFile = [](const std::string& t) { Note("forget " + t); };
    // Starts as true, so the test fails if the scan never gets as far as selecting a source.
    bool exitDuringScan = true;
    Run({"-N"}, [&](ScriptedApp* app) {
        c.selectScanSource = [&exitDuringScan](long) {
            // Looks at the menu in the middle of the scan, when item 32009 must be disabled so
            // that the program is not left during it. It has to be enabled again once the command
            // returns.
            exitDuringScan = CApplication::GetTaskWindowObject()->GetMenuBar()->IsItemEnabled(32009);
            return true;
        };
        app->DoMenuCommand(9001, 0, 0);
        EXPECT_TRUE(CApplication::GetTaskWindowObject()->GetMenuBar()->IsItemEnabled(32009));
        new TQuitCommand(app, 1);
    });
    EXPECT_FALSE(exitDuringScan);
    const Lines j = Take();
    // The journal shows the type number from acquireOne as "FPix".
    EXPECT_TRUE(Has(j, "open /scans/one.fpx FPix"));
    EXPECT_TRUE(Has(j, "gallery add /scans/one.fpx"));
    EXPECT_TRUE(Has(j, "forget /tmp/twain.tmp"));
}

TEST_F(AppCommandsTest, PluginFolderIsChangedOnlyForAnExistingFolder)
{
    FillSlots();
    // Static, so that the slot's lambda can use them without a capture.
    static std::string answer;
    static bool chosen;
    GetShellSlots().commands.chooseFolder = [](const std::string& start, std::string* out) {
        // The folder is handed over even when the dialog counts as cancelled, so the first case
        // can be refused by the return value alone.
        Note("choose from " + start);
        *out = answer;
        return chosen;
    };
    GetShellSlots().commands.removePluginMenus = [] { Note("remove menus"); };
    GetShellSlots().commands.addPluginMenus = [] { Note("add menus"); };
    const std::string folder = (dir_.path / "plugins").string();
    std::filesystem::create_directory(folder);
    struct Case {
        bool chosen;
        std::string folder;
        bool changed;
    };
    // Cancelled, a folder that does not exist, a plain file in place of a folder, and finally a
    // real folder. Only the last may change anything.
    for (const Case& c : {Case{false, folder, false}, Case{true, dir_.path.string() + "/none", false},
                          Case{true, dir_.File("file"), false}, Case{true, folder, true}}) {
        chosen = c.chosen;
        answer = c.folder;
        // Throws away the entries of the case before, which would otherwise count for this one.
        Take();
        Choose({10000});
        const Lines j = Take();
        // The plug-ins are loaded and the old menus removed together or not at all.
        EXPECT_EQ(Has(j, "load plug-ins " + c.folder), c.changed) << c.folder;
        EXPECT_EQ(Has(j, "remove menus"), c.changed);
        if (c.changed) {
            // The next start's check finds the chosen folder.
            EXPECT_EQ(PathPreferences::CheckPathPreferences(), folder);
        }
    }
}

TEST_F(AppCommandsTest, GalleryItemsFollowTheGallery)
{
    FillSlots();
    static bool open;
    static int repositioned;
    // Static values survive a repeated run of the test, so they are set again here.
    open = false;
    repositioned = 0;
    GetShellSlots().commands.galleryOpen = [] { return open; };
    GetShellSlots().commands.repositionGallery = [] { ++repositioned; };
    for (bool isOpen : {false, true}) {
        open = isOpen;
        Run({"-N"}, [&](ScriptedApp* app) {
            app->UpdateMenus(CApplication::GetTaskWindowObject()->GetMenuBar());
            struct Item {
                MENU_TAG tag;
                bool enabled;
            };
            // Item 184 is for a closed Gallery and the other three for an open one, so their
            // states are opposite in both rounds.
            for (const Item& i : {Item{184, !isOpen}, Item{185, isOpen}, Item{186, isOpen}, Item{187, isOpen}}) {
                // Starts with the wrong answer, so that a query that writes nothing fails the
                // check.
                bool enabled = !i.enabled;
                xvt_test::MenuItemState(TaskWindow(), i.tag, nullptr, &enabled, nullptr);
                EXPECT_EQ(enabled, i.enabled) << i.tag << (isOpen ? " open" : " closed");
            }
            if (isOpen) {
                EXPECT_TRUE(xvt_test::ChooseMenuItem(TaskWindow(), 187));
                // The choice arrives as an event and has to be handled before the counter is read.
                xvt_test::Settle();
                EXPECT_EQ(repositioned, 1);
            }
            new TQuitCommand(app, 0);
        });
    }
}

// The memory warnings: thresholds, the two-minute interval, the dialog-free flag, the swap file's hook.
TEST_F(AppCommandsTest, MemoryAndSwapWarnings)
{
    static std::time_t now;
    static MemoryStatus status;
    now = 1000;
    // Clock and memory are read through these hooks, so the test can move time and set the free
    // memory without waiting.
    TVarnekApp::SetClock([] { return now; });
    TVarnekApp::SetMemoryStatusSource([] { return status; });
    ScriptedApp app;
    // Counts warnings only, so other kinds of dialogs do not disturb the numbers.
    const auto warnings = [] {
        std::size_t n = 0;
        for (const auto& s : xvt_test::ShownDialogs())
            n += s.kind == "warning";
        return n;
    };
    // Exactly 10 MB is still enough; one byte less, further down, is low.
    status.availPhys = 10485760;
    // Moves on by more than the interval, so that a missing warning is due to the memory and not
    // to the time.
    now += 200;
    TVarnekApp::LowMemoryWatch(&app);
    EXPECT_EQ(warnings(), 0u);
    // The low 32 bits of this number are 0x80000000, which is negative as a signed 32-bit value.
    // Memory sizes must therefore be compared in 64 bits.
    status.availPhys = 0x1'8000'0000ull;  // 6 GB: not low
    TVarnekApp::LowMemoryWatch(&app);
    EXPECT_EQ(warnings(), 0u);
    status.availPhys = 10485759;
    TVarnekApp::LowMemoryWatch(&app);
    EXPECT_EQ(warnings(), 1u);
    // After 60 seconds the warning is held back. Another 61 make it 121, just over two minutes,
    // and it comes again.
    now += 60;
    TVarnekApp::LowMemoryWatch(&app);
    EXPECT_EQ(warnings(), 1u);
    now += 61;
    TVarnekApp::LowMemoryWatch(&app);
    EXPECT_EQ(warnings(), 2u);
    now += 500;
    // Enough time has passed and memory is still low, so only this flag can stop the warning. It
    // is global and is set back to 1 right after the call.
    DialogFreeFlag() = 0;
    TVarnekApp::LowMemoryWatch(&app);
    DialogFreeFlag() = 1;
    EXPECT_EQ(warnings(), 2u);
    EXPECT_EQ(xvt_test::ShownDialogs().back().text, Text(21002));

    // The swap file's hook: kind 1 the disk text, others the cache text; Quit ends the program.
    xvt_test::ClearShownDialogs();
    for (int32_t kind : {0, 1, 2, 3}) {
        // Answers the coming dialog with its first button, Retry, for each kind.
        xvt_test::PushButton(0);
        TVarnekApp::SwapDiskHook(kind);
        EXPECT_EQ(xvt_test::ShownDialogs().back().text, Text(kind == 1 ? 21010 : 21012)) << kind;
        EXPECT_EQ(xvt_test::ShownDialogs().back().buttons, (Lines{"Retry", "Quit"}));
    }
    // Four times Retry has not begun the exit.
    EXPECT_EQ(IsAppExiting(), 0);
    // The second button is Quit. It marks the program as exiting and turns warnings off, so that
    // no more of them appear on the way out.
    xvt_test::PushButton(1);
    TVarnekApp::SwapDiskHook(1);
    EXPECT_EQ(IsAppExiting(), 1);
    EXPECT_EQ(AreWarningsAllowed(), 0);
}
