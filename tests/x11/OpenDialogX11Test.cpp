// File > Open of the program itself on a real X server, from the keyboard: the photo picked in the
// dialog's file list is previewed beside it, the Preview box clears and brings back the preview,
// and a type chosen under "Open As:" is the one the photo is drawn and opened as.
#include <sstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class OpenDialogX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"orange.jpg", "orange"}});
        if (IsSkipped())
            return;
        // A PNG photo under a JPEG name: taken for a JPEG, it cannot be drawn.
        const std::string leaf = (dir_ / "photos" / "leaf.jpg").string();
        ASSERT_EQ(std::system(("gm convert -size 160x120 xc:green 'png:" + leaf + "'").c_str()), 0);
    }

    // How many pixels of about that colour the window shows (every fourth pixel of each fourth row).
    int Count(const std::string& png, int r, int g, int b)
    {
        int n = 0;
        std::istringstream lines(Output("gm convert '" + png + "' -scale 25% -depth 8 txt:-"));
        for (std::string line; std::getline(lines, line);) {
            const auto open = line.find('(');
            int pr = -1, pg = -1, pb = -1;
            if (open != std::string::npos && std::sscanf(line.c_str() + open, "(%d,%d,%d)", &pr, &pg, &pb) == 3)
                n += std::abs(pr - r) < 24 && std::abs(pg - g) < 24 && std::abs(pb - b) < 24;
        }
        return n;
    }
    // Waits until the dialog shows that colour (shown) or no longer shows it.
    bool WaitShows(const std::string& dialog, int r, int g, int b, bool shown, const char* name)
    {
        const std::string png = (dir_ / (std::string(name) + ".png")).string();
        const bool done = SnapUntil(dialog, png, [&](const std::string& p) {
            const int n = Count(p, r, g, b);
            return shown ? n >= 100 : n < 5;
        });
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            fs::copy_file(png, fs::path(out) / ("open-dialog-" + std::string(name) + ".png"),
                          fs::copy_options::overwrite_existing);
        return done;
    }
};

}  // namespace

TEST_F(OpenDialogX11Test, ThePreviewFollowsTheListTheBoxAndTheTypeChosenToOpenAs)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    const std::string dialog = WaitOutput("xdotool search --onlyvisible --name '^Open$' 2>/dev/null | head -1");
    ASSERT_FALSE(dialog.empty()) << "no Open dialog";
    std::system(("xdotool windowfocus --sync " + dialog + " >/dev/null 2>&1").c_str());

    // The photo picked in the file list by its first letter is previewed.
    Xdotool("key shift+Tab o");
    EXPECT_TRUE(WaitShows(dialog, 255, 165, 0, true, "preview")) << "no preview of the photo";
    // After the file name, Tab reaches the Preview box: cleared, nothing is drawn; set again, the
    // photo is back.
    Xdotool("key Tab Tab space");
    EXPECT_TRUE(WaitShows(dialog, 255, 165, 0, false, "preview-off")) << "a preview with the box cleared";
    Xdotool("key space");
    EXPECT_TRUE(WaitShows(dialog, 255, 165, 0, true, "preview-on")) << "no preview with the box set again";

    // The PNG under a JPEG name is not drawn as a JPEG; chosen as a PNG it is, and opens as one.
    // The preview's reading has ended before the next keys.
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the preview";
    Xdotool("key shift+Tab shift+Tab l");
    EXPECT_TRUE(WaitShows(dialog, 255, 165, 0, false, "leaf-auto")) << "the first photo stayed";
    EXPECT_EQ(Count((dir_ / "leaf-auto.png").string(), 0, 128, 0), 0) << "drawn as a JPEG";
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the preview";
    Xdotool("key Tab Tab Tab");
    Xdotool("type --delay 20 'PN'");
    EXPECT_TRUE(WaitShows(dialog, 0, 128, 0, true, "leaf-png")) << "not drawn as the type chosen";
    Xdotool("key Return");
    EXPECT_TRUE(WaitForColour(wid, 0, 128, 0)) << "no project of the photo opened as a PNG";
}
