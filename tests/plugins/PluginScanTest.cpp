// The plug-in folder's scan, the filter list at start-up and the error messages.
#include <gtest/gtest.h>

#include "plugins/FilterRunFixture.h"

namespace {

using namespace filterruntest;

// Runs the plug-in host and manager over throw-away folders and the built plug-in folder, and
// checks which modules are found, which menu entries they get and what the user is told on
// failure. The manager tests call LoadModules first and then look at the entries or build a menu
// from them. Key presses are simulated through shared native input state, so a test that changes
// it also puts it back.
TEST(PluginScan, FolderRulesAndExtensions)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path dir = fs::path(::testing::TempDir()) / ("scan-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub" / "deeper");
    const std::string built = TESSALY_PLUGIN_DIR;
    fs::copy_file(built + "/Blur.8bf", dir / "sub" / "deeper" / "Blur.8BF");  // found: case-insensitive
    fs::copy_file(built + "/Invert.8bf", dir / "Invert.dll");                 // not a module name
    fs::copy_file(built + "/Swap.8bf", dir / ".Hidden.8bf");                  // hidden
    fs::create_directories(dir / ".hiddenfolder");
    fs::copy_file(built + "/Invert.8bf", dir / ".hiddenfolder" / "Invert.8bf");
    std::ofstream(dir / "broken.8bf") << "not a module";
    // The link leads back to the top folder. Following it would meet Blur again, and the checks
    // below allow it once only.
    fs::create_directory_symlink(dir, dir / "sub" / "loop");
    TSPluginHost host;
    std::vector<std::string> files;
    EXPECT_EQ(host.ScanFolder(dir.string(), [&](const std::string& n) { files.push_back(n); }), 0);
    ASSERT_EQ(host.Count(), 1u);
    EXPECT_EQ(host.At(0)->Name(), "Box Blur");
    // The callback gets the name without its extension, and is not called for the broken module.
    EXPECT_EQ(files, std::vector<std::string>{"Blur"});
    // A missing folder is an error, whereas a broken file inside a folder still lets the scan
    // return 0.
    EXPECT_LT(host.ScanFolder((dir / "missing").string(), nullptr), 0);
    EXPECT_EQ(ExtensionCode("/a/b.8Bf"), FourCharCode(".8bf"));
    // The dot belongs to the folder, so there is no extension and the code is a dot filled up with
    // zeros.
    EXPECT_EQ(ExtensionCode("/a.b/c"), FourCharCode(".\0\0\0"));
    fs::remove_all(dir);
}

TEST(PluginManagerStart, TheFilterListStopsBeforeItsIdsRunIntoTheCategories)
{
    xvt_test::EnsureApp();
    const fs::path dir = fs::path(::testing::TempDir()) / ("many-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // One file more than the list accepts.
    for (int i = 0; i < 101; ++i)
        fs::copy_file(std::string(TESSALY_PLUGIN_DIR) + "/Invert.8bf", dir / ("F" + std::to_string(1000 + i) + ".8bf"));
    PluginManager m;
    m.LoadModules(dir.string());
    ASSERT_EQ(m.Entries().size(), 100u);
    // The hundredth item's id is still below its submenu's 10808, so the two ranges stay apart.
    EXPECT_EQ(m.Entries().back().item->GetId(), 10804);
    EXPECT_EQ(m.Entries().back().submenu->GetId(), 10808);
    fs::remove_all(dir);
}

TEST(PluginManagerStart, EscapeStaysSeenWhateverTheProgress)
{
    xvt_test::EnsureApp();
    TSPluginHost host;
    TSImageFreeHostIF run(host.Signature());
    xvt_native_hold_keys(true);
    xvt_native_queue_key('A', false);
    xvt_native_queue_key(VK_ESCAPE, false);
    EXPECT_EQ(run.TestAbort(), 0);  // another key first hides the Escape behind it
    // Removes the 'A' from the front of the queue, which brings the Escape into view.
    TakeKeyDown();
    EXPECT_EQ(run.TestAbort(), 1);
    run.UpdateProgress(1, 2);
    // The Escape is not used up by being seen, nor by a progress update in between.
    EXPECT_EQ(run.TestAbort(), 1);
    xvt_native_hold_keys(false);
}

// The scan waits for the window's first paint, but a Photo menu built before it has the filters.
TEST(PluginManagerStart, AMenuBuiltBeforeTheFirstPaintHasTheFilters)
{
    xvt_test::EnsureApp();
    PluginManager m;
    m.LoadModules(TESSALY_PLUGIN_DIR);
    CSubmenu menu(RWCString("Photo"), 221);
    EXPECT_GT(m.RebuildMenu(&menu), 0);
    EXPECT_FALSE(menu.GetItems().empty());
    EXPECT_GT(m.Host().Count(), 0u);
}

TEST(PluginManagerStart, ShiftSkipsTheScan)
{
    xvt_test::EnsureApp();
    xvt_native_set_key(VK_SHIFT, true);
    PluginManager m;
    m.LoadModules(TESSALY_PLUGIN_DIR);
    // Shift is released before the menu is built, so the empty menu shows that the choice was made
    // in LoadModules.
    xvt_native_clear_input();
    EXPECT_EQ(m.Host().Count(), 0u);
    CSubmenu menu(RWCString("Photo"), 221);
    EXPECT_EQ(m.RebuildMenu(&menu), 0);
    EXPECT_TRUE(menu.GetItems().empty());
}

TEST(PluginErrors, MessagesFollowTheStringTable)
{
    xvt_test::EnsureApp();
    PluginErrorRecord r;
    // The class selects the sentence and the letter in the brackets, and both values follow the
    // letter. Value 7 adds the system's text for -43 in parentheses; 105 further down has a
    // sentence of its own and adds none.
    r.errorClass = 1, r.values[0] = 7, r.values[1] = -43;
    EXPECT_EQ(PluginErrorText(r), "The operation could not be completed because a system error occurred. (File not found) [P7:-43]");
    r = PluginErrorRecord();
    r.errorClass = 2, r.values[0] = 1, r.values[1] = 0;
    EXPECT_EQ(PluginErrorText(r),
              "The operation could not be completed because there is not enough disk space available in the Image Cache. [H1:0]");
    r = PluginErrorRecord();
    r.errorClass = 1, r.values[0] = 105, r.values[1] = -108;
    EXPECT_EQ(PluginErrorText(r), "The operation could not be completed because there is not enough memory available. [P105:-108]");
    r = PluginErrorRecord();
    r.errorClass = 3, r.values[0] = 6, r.values[1] = -36;
    EXPECT_EQ(PluginErrorText(r),
              "The operation could not be completed because an error occurred while reading the image. (General I/O error) [I6:-36]");
    r.errorClass = 4;
    EXPECT_EQ(PluginErrorText(r), "");
    // A code without a text gives an empty string, so nothing is added to a message.
    EXPECT_EQ(PluginSystemErrorText(-50), "");
    // Windows error codes are passed negated: 127 is ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(PluginSystemErrorText(-127), "The specified procedure could not be found.");
}

}  // namespace
