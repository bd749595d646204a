// The menu bars of the program itself on a real X server under xdotool: a click on the task
// window's empty area leaves the window where it is, the Gallery's File menu answers the same
// mnemonic letters as the task window's, and with a scanner present the menus' keys still work
// after the Gallery's organising mode.
#include <QImage>

#include <fstream>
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

    // SANE's test device for this test's program only.
    void AddScanner()
    {
        const fs::path conf = dir_ / "sane";
        fs::create_directories(conf);
        std::ofstream(conf / "dll.conf") << "test\n";
        std::ofstream(conf / "test.conf") << "number_of_devices 1\n";
        env_.push_back({"SANE_CONFIG_DIR", conf.string()});
    }
    // Ctrl+K: out of the organising mode, which saves the new album; waits (at most a minute) for
    // its file.
    void LeaveOrganising()
    {
        const fs::path album = dir_ / "data" / "Tessaly" / "AlbumFile";
        Xdotool("key ctrl+k");
        for (int i = 0; i < kPatienceSeconds * 10 && !fs::exists(album); ++i)
            Sleep(100);
        ASSERT_TRUE(fs::exists(album)) << "the album was not saved on leaving the organising mode";
    }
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
        const QImage image = Shot(png);
        return image.width() > 60 && image.height() > 320 && image.pixel(60, 320) == qRgb(160, 160, 192);
    })) << "no Gallery in " << gallery;
    ChooseMenuItem({"alt+f", "o"});
    EXPECT_FALSE(WaitFirst([] { return xwindows::Search("^Open$", true); }).empty())
        << "Alt+F, O in the Gallery opened no Open dialog";
    Xdotool("key Escape");
}

// With a scanner present the Gallery lists it; a new album organised and Ctrl+K leave the keys with
// the Gallery: Ctrl+O opens the Open dialog, Alt+F the File menu.
TEST_F(MenuBarX11Test, WithAScannerTheMenuKeysWorkAfterOrganising)
{
    AddScanner();
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OrganiseNewAlbum("Sky", "red.jpg");
    LeaveOrganising();
    Xdotool("key ctrl+o");
    ASSERT_FALSE(WaitWindow("^Open$").empty()) << "Ctrl+O opened no Open dialog";
    Xdotool("key Escape");
    ASSERT_TRUE(WaitGone("^Open$")) << "Esc did not close the Open dialog";
    Xdotool("key alt+f");
    EXPECT_FALSE(WaitMenu().empty()) << "Alt+F opened no menu";
    Xdotool("key Escape");
}

}  // namespace
