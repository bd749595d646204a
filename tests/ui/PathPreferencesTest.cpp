// The "Paths" preferences checked at start-up on real folders: missing, relative or non-folder
// values are replaced by the user's folders (the pictures folder, the data folder's Plug-ins),
// never by folders beside the program; usable ones are kept; and the alphabetical insertion of
// plug-in menu items.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ProgramFolder.h"
#include "foundation/NFSName.h"
#include "foundation/Preferences.h"
#include "power/CMenus.h"
#include "ui/PathPreferences.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"
#include "xvt/xvt_test.h"

namespace {

// Every test runs in its own settings folder with an emptied registry, so nothing recorded by one
// test reaches the next. The environment belongs to the whole process, so the variables changed
// here are noted first and put back in TearDown.
struct PathPreferencesTest : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        xvt_test::EnsureApp();
        dir = program_folder::MakeSettingsFolder("/tmp/pathsXXXXXX");
        ASSERT_FALSE(dir.empty());
        WinRegReset();
        program_folder::PlaceProgram(dir);
        // mkdir makes one level only, so the home folder has to be there before a test can make
        // .config inside it.
        mkdir((dir + "/home").c_str(), 0755);
        // The old values must be read before the setenv calls below overwrite them. nullopt marks
        // a variable that was not set at all, which is not the same as one set to an empty string.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR"}) {
            const char* v = std::getenv(name);
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::setenv("HOME", (dir + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
        // No user-dirs.dirs: the home folder stands for no pictures folder.
        ::unsetenv("XDG_PICTURES_DIR");
        ::setenv("XDG_CONFIG_HOME", (dir + "/home/.config").c_str(), 1);
        // These two are the answers expected whenever a stored value is replaced: the pictures
        // folder below the temporary home and the plug-in folder below the temporary data folder.
        pictures = dir + "/home/Pictures";
        plugins = dir + "/data/Tessaly/Plug-ins";
    }
    void TearDown() override
    {
        // A variable that was unset before is unset again rather than left empty, so later tests
        // see the same environment as before.
        for (const auto& [name, value] : saved)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        program_folder::Remove(dir);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    std::string pictures, plugins;
    // Writes straight into the machine-wide "Paths" section without any check of the value, which
    // lets a test store unusable paths.
    static void Set(const char* name, const std::string& value)
    {
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        paths->WriteString(String(name), String(value.c_str()));
    }
    // Reads the same section as Set. A missing value comes back as "", so callers cannot tell it
    // from one stored empty.
    static std::string Get(const char* name)
    {
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        String s;
        paths->ReadString(String(name), s, String(""));
        return s.CStr();
    }
    // False for a missing path as well as for a plain file, because stat has to succeed before the
    // mode is looked at. A link to a folder counts as a folder.
    static bool IsFolder(const std::string& p)
    {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
};

// Nothing is stored beforehand, so both values are missing. The check has to choose the folders,
// create them and record them, and it answers the plug-in folder.
TEST_F(PathPreferencesTest, AFirstStartMakesAndRecordsTheUsersFolders)
{
    EXPECT_EQ(PathPreferences::CheckPathPreferences(), plugins);
    EXPECT_EQ(Get("Plug-ins Directory"), plugins);
    EXPECT_EQ(Get("My Photo Directory"), pictures);
    EXPECT_TRUE(IsFolder(plugins));
    EXPECT_TRUE(IsFolder(pictures));
    EXPECT_FALSE(IsFolder(dir + "/app/Plugins"));
    EXPECT_FALSE(IsFolder(dir + "/app/My Photos"));
}

// The desktop's own pictures folder, as user-dirs.dirs gives it (the last setting; the
// environment's without one; the home folder or a relative path stand for none).
TEST_F(PathPreferencesTest, ThePhotoFolderIsTheDesktopsPicturesFolder)
{
    // An output stream does not create folders, so without this one the user-dirs.dirs files below
    // would silently not be written.
    mkdir((dir + "/home/.config").c_str(), 0755);
    const std::string home = dir + "/home";
    // In the fourth case the commented-out line is skipped, b replaces a as the later setting, and
    // the file wins over /elsewhere, which leaves home/b. An empty setting in the file also wins
    // over the environment: the seventh case gives the default pictures folder, not dir/env.
    struct Case {
        std::string file;
        std::string environment;  // XDG_PICTURES_DIR, or none ("")
        bool configHome;          // XDG_CONFIG_HOME set (else ~/.config is read)
        std::string expected;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "", true, home + "/Bilder"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "", false, home + "/Bilder"},
        {"XDG_PICTURES_DIR=\"" + dir + "/My \\\"Shots\\\"\"\n", "", true, dir + "/My \"Shots\""},
        {"# XDG_PICTURES_DIR=\"$HOME/no\"\nXDG_PICTURES_DIR=\"$HOME/a\"\n  XDG_PICTURES_DIR=\"${HOME}/b\"\n",
         "/elsewhere", true, home + "/b"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", dir + "/env", true, dir + "/env"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", "", true, pictures},
        {"XDG_PICTURES_DIR=\"\"\n", dir + "/env", true, pictures},
        {"XDG_PICTURES_DIR=\"photos\"\n", "", true, pictures},
        {"XDG_PICTURES_DIRS=\"$HOME/no\"\n", "", true, pictures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before the check reads it. Truncating removes the previous case's text.
        std::ofstream(home + "/.config/user-dirs.dirs", std::ios::trunc) << c.file;
        !c.environment.empty() ? ::setenv("XDG_PICTURES_DIR", c.environment.c_str(), 1) : ::unsetenv("XDG_PICTURES_DIR");
        c.configHome ? ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
        // The folder chosen in the previous case exists by now and would be kept as usable.
        // Emptying the value forces a new choice.
        Set("My Photo Directory", "");
        PathPreferences::CheckPathPreferences();
        EXPECT_EQ(Get("My Photo Directory"), c.expected);
        EXPECT_TRUE(IsFolder(c.expected));
    }
}

TEST_F(PathPreferencesTest, OnlyAbsoluteExistingFoldersAreKept)
{
    mkdir((dir + "/photos").c_str(), 0755);
    mkdir((dir + "/modules").c_str(), 0755);
    std::ofstream(dir + "/file") << "x";
    struct Case {
        std::string photos, plugins;
        bool photosKept, pluginsKept;
    } cases[] = {
        {dir + "/photos", dir + "/modules", true, true},
        {dir + "/file", dir + "/file", false, false},       // files, not folders
        {"photos", "modules", false, false},                 // relative
        {dir + "/missing", dir + "/missing", false, false},  // gone
        {"", "", false, false},
    };
    // Both values are stored anew in each case, so a replacement made in one case cannot count as
    // a kept value in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photos);
        Set("My Photo Directory", c.photos);
        Set("Plug-ins Directory", c.plugins);
        const std::string answer = PathPreferences::CheckPathPreferences();
        EXPECT_EQ(Get("My Photo Directory"), c.photosKept ? c.photos : pictures);
        EXPECT_EQ(answer, c.pluginsKept ? c.plugins : plugins);
        // The answer and the recorded plug-in folder must agree whether the value was kept or
        // replaced.
        EXPECT_EQ(Get("Plug-ins Directory"), answer);
    }
    MBString photos;
    // Stored with no CheckPathPreferences call after it: the getter has to give the value as it
    // stands in the preferences now.
    Set("My Photo Directory", dir + "/photos");
    PathPreferences::GetMyPhotoDirectory()->GetNativePath(photos);
    EXPECT_EQ(std::string(photos.CStr()), dir + "/photos");
}

// The answer is the index at which the item was put. With Rotate at 0, Sharpen goes to 1, Blur to
// 1 (moving Sharpen to 2), the second Sharpen to 2 (moving the first to 3) and Zoom to 4.
TEST(BuildPluginMenu, InsertsAlphabeticallyInsideTheRange)
{
    CSubmenu menu(RWCString("Photo"));
    // A null item answers -1 and adds nothing; the count of five at the end would show an extra
    // entry.
    EXPECT_EQ(BuildPluginMenu(&menu, nullptr, 10604, 11208), -1);
    // Its id keeps it out of the ordering: Blur sorts before Rotate and yet lands at 1, behind it.
    menu.AppendItem(new CMenuItem(RWCString("Rotate"), 100));  // outside the range
    // Only items outside the range: appended, answering the old count.
    EXPECT_EQ(BuildPluginMenu(&menu, new CMenuItem(RWCString("Sharpen"), 10900), 10604, 11208), 1);
    EXPECT_EQ(BuildPluginMenu(&menu, new CMenuItem(RWCString("Blur"), 10901), 10604, 11208), 1);
    // An equal title goes before the existing one.
    EXPECT_EQ(BuildPluginMenu(&menu, new CMenuItem(RWCString("Sharpen"), 10902), 10604, 11208), 2);
    EXPECT_EQ(BuildPluginMenu(&menu, new CMenuItem(RWCString("Zoom"), 10903), 10604, 11208), 4);
    const std::vector<CMenuItem*>& items = menu.GetItems();
    ASSERT_EQ(items.size(), 5u);
    // Compared by id because two items share the title Sharpen; only the ids show that the later
    // one, 10902, stands first.
    EXPECT_EQ(items[1]->GetId(), 10901);
    EXPECT_EQ(items[2]->GetId(), 10902);
    EXPECT_EQ(items[3]->GetId(), 10900);
    EXPECT_EQ(items[4]->GetId(), 10903);
}

}  // namespace
