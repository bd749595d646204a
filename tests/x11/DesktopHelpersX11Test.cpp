// The desktop's helpers (xdg-open, xdg-email) that find no program, in the program itself on a
// real X server: Help > Tessaly Support and a project's Internet > Send E-mail tell the user in a
// message box.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class DesktopHelpersX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"card.jpg", "orange"}});
        if (HasFatalFailure() || IsSkipped())
            return;
        // Helpers that find no program: the exit status 3 of the xdg-utils scripts.
        const fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        for (const char* helper : {"xdg-open", "xdg-email"}) {
            std::ofstream((bin / helper).string()) << "#!/bin/sh\necho \"$@\" >> '" << (dir_ / "asked").string()
                                                   << "'\nexit 3\n";
            ::chmod((bin / helper).c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", (bin.string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override
    {
        if (!oldPath_.empty())
            ::setenv("PATH", oldPath_.c_str(), 1);
        ProgramX11Test::TearDown();
    }
    // Waits (at most 20 s) for a message box over the task window (a second window titled like
    // it), closes it with Esc and answers whether there was one and it went.
    bool MessageShownAndClosed(const std::string& task)
    {
        const std::string box = WaitMessageBox(task, 200);
        if (box.empty())
            return false;
        if (!Focus(box))
            return false;
        Xdotool("key Escape");
        return WaitGone("^Tessaly$", box);
    }

    std::string oldPath_;
};

}  // namespace

TEST_F(DesktopHelpersX11Test, HelpersThatFindNoProgramAreReported)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // Help > Tessaly Support: the Help menu from the keyboard, its item second from the end.
    ChooseMenuItem({"alt+h", "Up Up Return"});
    EXPECT_TRUE(MessageShownAndClosed(wid)) << "xdg-open found no program and nothing was said";
    EXPECT_NE(Output("cat '" + (dir_ / "asked").string() + "'").find("support"), std::string::npos);

    // A project of the photo, then Internet > Send E-mail (the menu left of Window and Help).
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(wid, 255, 165, 0)) << "no project of the photo";
    ChooseMenuItem({"alt+f", "Left", "Left", "Left", "Return"});
    EXPECT_TRUE(MessageShownAndClosed(wid)) << "xdg-email found no mail program and nothing was said";
    // The page went as "card0.jpg": the project's title without its extension and the first free number.
    const std::string asked = Output("cat '" + (dir_ / "asked").string() + "'");
    EXPECT_NE(asked.find("--attach "), std::string::npos) << asked;
    EXPECT_NE(asked.find("/card0.jpg"), std::string::npos) << asked;
}
