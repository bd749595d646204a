// The desktop's helpers (xdg-open, xdg-email) that find no program, in the program itself on a
// real X server: Help > Tessaly Support and a project's Internet > Send E-mail tell the user, and
// the message box's text (copied with Ctrl+C, read with xclip) names what is missing.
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
    // The text of the message box that the program shows over the task window (at most 20 s).
    std::string MessageText(const std::string& task)
    {
        std::string box;
        for (int i = 0; i < 200 && box.empty(); ++i) {
            const std::string ids = Output("xdotool search --onlyvisible --name '^Tessaly$' 2>/dev/null");
            std::istringstream in(ids);
            for (std::string id; std::getline(in, id);)
                if (!id.empty() && id != task)
                    box = id;
            if (box.empty())
                Sleep(100);
        }
        if (box.empty())
            return {};
        std::system(("xdotool windowactivate --sync " + box + " >/dev/null 2>&1 || xdotool windowfocus --sync " +
                     box + " >/dev/null 2>&1")
                        .c_str());
        Xdotool("key ctrl+c");
        std::string text;
        for (int i = 0; i < 50 && text.empty(); ++i) {
            text = Output("xclip -o -selection clipboard 2>/dev/null");
            if (text.empty())
                Sleep(100);
        }
        Xdotool("key Return");
        return text;
    }

    std::string oldPath_;
};

}  // namespace

TEST_F(DesktopHelpersX11Test, HelpersThatFindNoProgramAreReported)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // Help > Tessaly Support: the Help menu from the keyboard, its item second from the end.
    Xdotool("key --delay 150 alt+h Up Up Return");
    const std::string support = MessageText(wid);
    EXPECT_NE(support.find("xdg-open"), std::string::npos) << support;
    EXPECT_NE(support.find("found none"), std::string::npos) << support;

    // A project of the photo, then Internet > Send E-mail (the menu left of Window and Help).
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(wid, 255, 165, 0)) << "no project of the photo";
    Xdotool("key --delay 150 alt+f Left Left Left Return");
    const std::string mail = MessageText(wid);
    EXPECT_NE(mail.find("No mail program is set up"), std::string::npos) << mail;
    // The page goes as "card.jpg": the project's title without its extension, no number added.
    const std::string asked = Output("cat '" + (dir_ / "asked").string() + "'");
    EXPECT_NE(asked.find("--attach "), std::string::npos) << asked;
    EXPECT_NE(asked.find("/card.jpg"), std::string::npos) << asked;
}
