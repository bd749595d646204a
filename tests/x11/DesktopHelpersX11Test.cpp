// The desktop's helpers (xdg-open, xdg-email) that find no program, in the program itself on a
// real X server: Help > Tessaly Support and a project's Internet > Send E-mail tell the user in a
// message box, however long the helper takes to say so, and the window answers meanwhile.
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
        // Helpers that find no program (the exit status 3 of the xdg-utils scripts), each only once
        // the test lets it go on: a line written into the pipe "release".
        const fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        ASSERT_EQ(::mkfifo((dir_ / "release").c_str(), 0600), 0);
        for (const char* helper : {"xdg-open", "xdg-email"}) {
            std::ofstream((bin / helper).string()) << "#!/bin/sh\necho \"$@\" >> '" << (dir_ / "asked").string()
                                                   << "'\nread line < '" << (dir_ / "release").string()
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
    // Waits (at most kPatienceSeconds) for a message box over the task window (a second window titled like
    // it), closes it with Esc and answers whether there was one and it went.
    bool MessageShownAndClosed(const std::string& task)
    {
        const std::string box = WaitMessageBox(task, kPatienceSeconds * 10);
        if (box.empty())
            return false;
        if (!Focus(box))
            return false;
        Xdotool("key Escape");
        return WaitGone("^Tessaly$", box);
    }

    // Waits until the helpers were asked count times (the helper is then waiting for its release).
    std::string WaitAsked(std::size_t count)
    {
        return WaitOutput("f='" + (dir_ / "asked").string() + "'; [ -f \"$f\" ] && [ \"$(wc -l < \"$f\")\" -ge " +
                          std::to_string(count) + " ] && cat \"$f\"");
    }
    // Lets the waiting helper end (opening the pipe waits for the helper to read it).
    void Release() { std::ofstream((dir_ / "release").string()) << "go\n"; }

    std::string oldPath_;
};

}  // namespace

TEST_F(DesktopHelpersX11Test, HelpersThatFindNoProgramAreReported)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // Help > Tessaly Support: the Help menu from the keyboard, its item second from the end.
    ChooseMenuItem({"alt+h", "Up Up Return"});
    ASSERT_NE(WaitAsked(1).find("support"), std::string::npos) << "xdg-open was not started";
    // While the helper runs on, the window answers the keys.
    ASSERT_TRUE(MenuOpensAndCloses("alt+h")) << "the window did not answer while the helper ran";
    Release();
    EXPECT_TRUE(MessageShownAndClosed(wid)) << "xdg-open found no program and nothing was said";

    // A project of the photo, then Internet > Send E-mail (the menu left of Window and Help).
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(wid, 255, 165, 0)) << "no project of the photo";
    ChooseMenuItem({"alt+f", "Left", "Left", "Left", "Return"});
    const std::string asked = WaitAsked(2);
    ASSERT_FALSE(asked.empty()) << "xdg-email was not started";
    // While the helper runs on, the window answers the keys.
    ASSERT_TRUE(MenuOpensAndCloses("alt+h")) << "the window did not answer while the helper ran";
    Release();
    EXPECT_TRUE(MessageShownAndClosed(wid)) << "xdg-email found no mail program and nothing was said";
    // The page went as "card0.jpg": the project's title without its extension and the first free number.
    EXPECT_NE(asked.find("--attach "), std::string::npos) << asked;
    EXPECT_NE(asked.find("/card0.jpg"), std::string::npos) << asked;
}
