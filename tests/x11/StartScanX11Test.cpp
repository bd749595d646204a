// The program itself started with SANE's test device (a private SANE configuration folder): the
// scanning sources are listed in the background once the task window is on the screen, and the
// task window's File > Single Scan fills in with the device when that listing ends; the device's
// settings dialog then opens from the menu by keys.
#include <stdlib.h>

#include <fstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class StartScanX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        if (IsSkipped())
            return;
        const fs::path conf = dir_ / "sane";
        fs::create_directories(conf);
        std::ofstream(conf / "dll.conf") << "test\n";
        std::ofstream(conf / "test.conf") << "number_of_devices 1\n";
        const char* old = std::getenv("SANE_CONFIG_DIR");
        hadConf_ = old != nullptr;
        oldConf_ = old ? old : "";
        ::setenv("SANE_CONFIG_DIR", conf.c_str(), 1);  // the program started next inherits it
    }
    void TearDown() override
    {
        ProgramX11Test::TearDown();
        if (hadConf_)
            ::setenv("SANE_CONFIG_DIR", oldConf_.c_str(), 1);
        else
            ::unsetenv("SANE_CONFIG_DIR");
    }

    bool hadConf_ = false;
    std::string oldConf_;
};

}  // namespace

TEST_F(StartScanX11Test, SingleScanListsTheDeviceFoundAfterStartUp)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // File, Single Scan (its letter g), the first device: the device's dialog, titled by its name.
    Xdotool("key --delay 150 alt+f g Return");
    const std::string dialog = WaitOutput("xdotool search --onlyvisible --name '^Noname frontend-tester$' 2>/dev/null | head -1");
    ASSERT_FALSE(dialog.empty()) << "File > Single Scan did not offer the test device";
    std::system(("xdotool windowfocus --sync " + dialog + " >/dev/null 2>&1").c_str());
    Xdotool("key Escape");
}
