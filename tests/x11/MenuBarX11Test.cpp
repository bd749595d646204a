// The menu bars of the program itself on a real X server under xdotool: a click on the task
// window's empty area leaves the window where it is, and the Gallery's File menu answers the same
// mnemonic letters as the task window's.
#include <QImage>

#include <sstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// The top left corner of a window on the screen, as xdotool reports it.
std::pair<int, int> Position(const std::string& wid)
{
    std::istringstream in(Output("xdotool getwindowgeometry --shell " + wid));
    int x = -1, y = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("X=", 0) == 0)
            x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0)
            y = std::stoi(line.substr(2));
    }
    return {x, y};
}

class MenuBarX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.jpg", "red"}}); }
};

TEST_F(MenuBarX11Test, AClickOnTheTaskWindowsEmptyAreaLeavesItWhereItIs)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const auto before = Position(wid);
    Xdotool("mousemove --window " + wid + " 600 700 click 1");
    // The Gallery menu opened after the click shows that the program has handled the click.
    Xdotool("key alt+g");
    ASSERT_FALSE(WaitMenu().empty()) << "Alt+G opened no menu";
    Xdotool("key Escape");
    EXPECT_EQ(Position(wid), before);
}

TEST_F(MenuBarX11Test, TheGallerysFileMenuAnswersAltFAndO)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // Gallery > Open Gallery; the Gallery then has the keys, and its own Gallery menu shows
    // "Organize Gallery" first.
    Xdotool("key alt+g");
    ASSERT_FALSE(WaitMenu().empty()) << "Alt+G opened no menu";
    Xdotool("key Return");
    const std::string gallery = (dir_ / "gallery.png").string();
    // The Gallery's lavender ground at the frame's left.
    ASSERT_TRUE(SnapUntil(wid, gallery, [](const std::string& png) {
        const QImage image(QString::fromStdString(png));
        return image.width() > 60 && image.height() > 320 && image.pixel(60, 320) == qRgb(160, 160, 192);
    })) << "no Gallery in " << gallery;
    Xdotool("key --delay 200 alt+f o");
    EXPECT_FALSE(WaitOutput("xdotool search --onlyvisible --name '^Open$' 2>/dev/null | head -1").empty())
        << "Alt+F, O in the Gallery opened no Open dialog";
    Xdotool("key Escape");
}

}  // namespace
