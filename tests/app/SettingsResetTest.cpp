// A settings file that cannot be read is set aside at start-up, and the user is told once.
#include <filesystem>
#include <fstream>

#include "ShellFixture.h"
#include "win/WinRegistry.h"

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

}  // namespace
