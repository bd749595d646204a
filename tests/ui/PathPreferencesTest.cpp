// The "Paths" preferences checked at start-up on real folders: missing, relative or non-folder
// values are replaced by the program's own folders, usable ones are kept; and the alphabetical
// insertion of plug-in menu items.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/ProgramFolder.h"
#include "foundation/NFSName.h"
#include "foundation/Preferences.h"
#include "power/CMenus.h"
#include "ui/PathPreferences.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"
#include "xvt/xvt_test.h"

namespace {

struct PathPreferencesTest : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        xvt_test::EnsureApp();
        dir = program_folder::MakeSettingsFolder("/tmp/pathsXXXXXX");
        ASSERT_FALSE(dir.empty());
        WinRegReset();
        program_folder::PlaceProgram(dir);
    }
    void TearDown() override
    {
        program_folder::Remove(dir);
    }
    static void Set(const char* name, const std::string& value)
    {
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        paths->WriteString(String(name), String(value.c_str()));
    }
    static std::string Get(const char* name)
    {
        PrefKeyRef paths;
        GetPrefSection(paths, "Paths", kPrefMachine);
        String s;
        paths->ReadString(String(name), s, String(""));
        return s.CStr();
    }
    static bool IsFolder(const std::string& p)
    {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
};

TEST_F(PathPreferencesTest, AFirstStartMakesAndRecordsBothFolders)
{
    const std::string plugins = PathPreferences::CheckPathPreferences();
    EXPECT_EQ(plugins, dir + "/app/Plugins");
    EXPECT_EQ(Get("Plug-ins Directory"), plugins);
    EXPECT_EQ(Get("My Photo Directory"), dir + "/app/My Photos");
    EXPECT_TRUE(IsFolder(dir + "/app/Plugins"));
    EXPECT_TRUE(IsFolder(dir + "/app/My Photos"));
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photos);
        Set("My Photo Directory", c.photos);
        Set("Plug-ins Directory", c.plugins);
        const std::string answer = PathPreferences::CheckPathPreferences();
        EXPECT_EQ(Get("My Photo Directory"), c.photosKept ? c.photos : dir + "/app/My Photos");
        EXPECT_EQ(answer, c.pluginsKept ? c.plugins : dir + "/app/Plugins");
        EXPECT_EQ(Get("Plug-ins Directory"), answer);
    }
    MBString photos;
    Set("My Photo Directory", dir + "/photos");
    PathPreferences::GetMyPhotoDirectory()->GetNativePath(photos);
    EXPECT_EQ(std::string(photos.CStr()), dir + "/photos");
}

TEST(BuildPluginMenu, InsertsAlphabeticallyInsideTheRange)
{
    CSubmenu menu(RWCString("Photo"));
    EXPECT_EQ(BuildPluginMenu(&menu, nullptr, 10604, 11208), -1);
    menu.AppendItem(new CMenuItem(RWCString("Rotate"), 100));  // outside the range
    // Only items outside the range: appended, answering the old count.
    EXPECT_EQ(BuildPluginMenu(&menu, new CMenuItem(RWCString("Sharpen"), 10900), 10604, 11208), 1);
    EXPECT_EQ(BuildPluginMenu(&menu, new CMenuItem(RWCString("Blur"), 10901), 10604, 11208), 1);
    // An equal title goes before the existing one.
    EXPECT_EQ(BuildPluginMenu(&menu, new CMenuItem(RWCString("Sharpen"), 10902), 10604, 11208), 2);
    EXPECT_EQ(BuildPluginMenu(&menu, new CMenuItem(RWCString("Zoom"), 10903), 10604, 11208), 4);
    const std::vector<CMenuItem*>& items = menu.GetItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1]->GetId(), 10901);
    EXPECT_EQ(items[2]->GetId(), 10902);
    EXPECT_EQ(items[3]->GetId(), 10900);
    EXPECT_EQ(items[4]->GetId(), 10903);
}

}  // namespace
