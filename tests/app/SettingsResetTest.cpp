// A settings file that cannot be read is set aside at start-up, and the user is told once. A
// settings or data folder that is not a folder, or not the user's alone, is named at the start and
// nothing is written into it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "win/WinRegistry.h"
#include "xvt/xvt.h"

using namespace shelltest;

namespace {

class SettingsResetTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        WinRegSetFolders((dir_.path / "config").string(), (dir_.path / "system").string());
        WinRegReset();
    }
    void TearDown() override
    {
        WinRegReset();
        WinRegSetFolders("", "");
        ShellTest::TearDown();
    }
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> out;
        for (const auto& s : xvt_test::ShownDialogs())
            if (s.kind == "warning")
                out.push_back(s.text);
        return out;
    }
    void StartAndQuit()
    {
        xvt_test::ClearShownDialogs();
        Run({}, [](ScriptedApp* app) { new TQuitCommand(app, 0); });
    }
};

TEST_F(SettingsResetTest, DamagedSettingsAreSetAsideAndTheUserIsToldOnce)
{
    const std::string path = WinRegHivePath(HKEY_CURRENT_USER);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "junk\n";

    StartAndQuit();
    char text[512] = {};
    xvt_res_get_str(21030, text, sizeof text);
    EXPECT_EQ(Warnings(), std::vector<std::string>{text});
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));

    // The next start reads the fresh settings: nothing to tell.
    WinRegReset();
    StartAndQuit();
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(SettingsResetTest, GoodOrMissingSettingsShowNoWarning)
{
    StartAndQuit();
    EXPECT_TRUE(Warnings().empty());
}

// Each case plants one folder; the start names it in one warning and writes nothing into it.
TEST_F(SettingsResetTest, FoldersThatAreNotTheUsersAloneAreNamedAndLeftAlone)
{
    namespace fs = std::filesystem;
    const fs::path config = dir_.path / "config";
    const fs::path data = dir_.path / "xdg" / "Tessaly";
    const fs::path others = dir_.path / "someone-else";
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string savedData = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", (dir_.path / "xdg").c_str(), 1);
    const auto text = [](long id) {
        char t[1024] = {};
        xvt_res_get_str(id, t, sizeof t);
        return std::string(t);
    };
    const auto warning = [&](long id, const fs::path& folder, long what) {
        char m[4096];
        std::snprintf(m, sizeof m, text(id).c_str(), folder.c_str(), text(what).c_str());
        return std::vector<std::string>{m};
    };
    // Another user's folder, which this one may not write (as root: given to "nobody").
    const auto othersFolder = [&] {
        fs::create_directories(others);
        return ::getuid() == 0 && ::chown(others.c_str(), 65534, 65534) == 0;
    };
    struct Case {
        const char* name;
        std::function<bool()> plant;  // false: the case cannot be set up here
        std::vector<std::string> warnings;
        fs::path untouched;  // nothing is written into it
    } cases[] = {
        {"settings folder a FIFO", [&] { return ::mkfifo(config.c_str(), 0600) == 0; }, warning(20110, config, 20114),
         config},
        {"data folder a FIFO",
         [&] {
             fs::create_directories(data.parent_path());
             return ::mkfifo(data.c_str(), 0600) == 0;
         },
         warning(20110, data, 20116), data},
        {"data folder a link to someone else's",
         [&] {
             fs::create_directories(data.parent_path());
             fs::create_directory_symlink(others, data);
             return othersFolder();
         },
         warning(20112, data, 20116), others},
        {"settings folder someone else's",
         [&] {
             fs::create_directory_symlink(others, config);
             return othersFolder();
         },
         warning(20112, config, 20114), others},
        {"both the user's alone", [&] { return true; }, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& p : {config, data.parent_path(), others})
            fs::remove_all(p);
        if (!c.plant()) {
            std::printf("[ SKIPPED  ] %s: needs another user's folder (run as root)\n", c.name);
            continue;
        }
        WinRegReset();
        StartAndQuit();
        EXPECT_EQ(Warnings(), c.warnings);
        if (c.untouched.empty())
            continue;
        struct stat st {};
        ASSERT_EQ(::stat(c.untouched.c_str(), &st), 0);
        if (S_ISDIR(st.st_mode))
            EXPECT_TRUE(fs::is_empty(c.untouched)) << "written into " << c.untouched;
        else
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << c.untouched << " was replaced";
    }
    saved ? ::setenv("XDG_DATA_HOME", savedData.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    fs::remove_all(dir_.path / "xdg");
}

}  // namespace
