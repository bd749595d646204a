// The program itself started with SANE's test device (a private SANE configuration folder): the
// scanning sources are listed in the background once the task window is on the screen, and the
// task window's File > Single Scan fills in with the device when that listing ends; the device's
// settings dialog then opens from the menu by keys.
#include <stdlib.h>

#include <QImage>

#include <algorithm>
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
    ChooseMenuItem({"alt+f", "g", "Return"});
    const std::string dialog = WaitFirst([] { return xwindows::Search("^Noname frontend-tester$", true); });
    ASSERT_FALSE(dialog.empty()) << "File > Single Scan did not offer the test device";
    std::system(("xdotool windowfocus --sync " + dialog + " >/dev/null 2>&1").c_str());
    Xdotool("key Escape");
}

namespace {

bool Lavender(QRgb p) { return p == qRgb(160, 160, 192); }

}  // namespace

// File > Single Scan with no project open: the scan opens in a new project and goes into the
// Gallery, which opens docked at the side; the new project lies beside the Gallery, its own menu bar
// and page in view, none of it under the Gallery.
TEST_F(StartScanX11Test, ASingleScanOpensItsProjectBesideTheGallery)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    ChooseMenuItem({"alt+f", "g", "Return"});
    const std::string device = WaitFirst([] { return xwindows::Search("^Noname frontend-tester$", true); });
    ASSERT_FALSE(device.empty()) << "File > Single Scan did not offer the test device";
    std::system(("xdotool windowfocus --sync " + device + " >/dev/null 2>&1").c_str());
    Xdotool("key Return");  // Scan
    const std::string save = WaitFirst([] { return xwindows::Search("^Acquire Photos$", true); });
    ASSERT_FALSE(save.empty()) << "no dialog to name the scan";
    std::system(("xdotool windowfocus --sync " + save + " >/dev/null 2>&1").c_str());
    Xdotool("type --delay 30 scan1");
    Xdotool("key Return");
    // The Gallery's lavender ground at the frame's left, and the scanned (black) page beside it.
    const std::string png = (dir_ / "scanned.png").string();
    int galleryRight = -1;
    ASSERT_TRUE(SnapUntil(wid, png, [&](const std::string& file) {
        const QImage image = Shot(file);
        if (image.width() < 600 || image.height() < 700)
            return false;
        // The Gallery's right edge: the last column with a tall run of its ground (the project's
        // sliders have that colour in thin tracks only).
        int lavender = 0, black = 0;
        galleryRight = -1;
        for (int x = 0; x < image.width(); x += 2) {
            int column = 0;
            for (int y = 60; y < image.height(); y += 2)
                column += Lavender(image.pixel(x, y));
            lavender += column;
            if (column > 50)
                galleryRight = x;
        }
        for (int y = 60; y < image.height(); y += 4)
            for (int x = galleryRight + 20; x < image.width(); x += 4)
                black += image.pixel(x, y) == qRgb(0, 0, 0);
        return lavender > 2000 && black > 500;
    })) << "no Gallery and scanned page in " << png;
    const QImage image = Shot(png);
    // Below the Gallery, left of its right edge (and its frame), the task window's empty ground only:
    // no part of the project lies under the Gallery.
    int covered = 0;
    for (int y = 620; y < image.height() - 40; y += 8)
        for (int x = 8; x < galleryRight; x += 4)
            covered += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(covered, 0) << "the project lies under the Gallery in " << png;
}

// A command file that receives a photo into the Gallery opens it organising at the start, behind
// its cue card; the sources listed meanwhile fill its Device List once the card is answered, and
// Scan/Camera scans into the folder: with the feeder unticked, one page, named once.
TEST_F(StartScanX11Test, ScanCameraScansOnePageInAGalleryOpenedByACommandFile)
{
    const std::string photo = "gm convert -size 160x120 xc:red '" + (dir_ / "photos" / "red.jpg").string() + "'";
    ASSERT_EQ(std::system(photo.c_str()), 0);
    const std::string commands = (dir_ / "cmd.txt").string();
    std::ofstream(commands) << "2001\n1\n" << (dir_ / "photos" / "red.jpg").string() << "\nReceived\n";
    fs::remove(dir_ / "config/Tessaly/user.reg");  // the cue cards shown, as on a first run
    const std::string wid = Start({"-N", "-B" + commands});
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const std::string card = WaitWindow("^Did you know");
    ASSERT_FALSE(card.empty()) << "no cue card of the organising Gallery";
    ASSERT_TRUE(Focus(card));
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Did you know", card));
    ASSERT_TRUE(WaitRest());

    // The Device List (right of Scan/Camera, glued to the window's right) names the device in
    // black: it is enabled.
    const std::string png = (dir_ / "gallery.png").string();
    Snap(wid, png);
    const QImage image = Shot(png);
    ASSERT_GT(image.width(), 600) << png;
    int dark = 0;
    for (int y = 95; y < 130; ++y)
        for (int x = image.width() - 260; x < image.width() - 130; ++x)
            dark += qGray(image.pixel(x, y)) < 60;
    EXPECT_GT(dark, 40) << "the Device List is grey in " << png;

    // Scan/Camera, with the pointer; the device's dialog with its feeder unticked, then Scan.
    Xdotool("mousemove --window " + wid + " " + std::to_string(image.width() - 285) + " 109 click 1");
    const std::string device = WaitWindow("^Noname frontend-tester$");
    ASSERT_FALSE(device.empty()) << "Scan/Camera did not open the device's dialog";
    ASSERT_TRUE(Focus(device));
    Xdotool("key shift+Tab space Return");
    const std::string save = WaitWindow("^Acquire Photos$");
    ASSERT_FALSE(save.empty()) << "no dialog to name the scan";
    ASSERT_TRUE(Focus(save));
    Xdotool("type --delay 30 scan1");
    Xdotool("key Return");
    ASSERT_TRUE(WaitGone("^Acquire Photos$", save));
    ASSERT_TRUE(WaitRest());
    const std::string more = xwindows::Search("^(Acquire Photos|Noname frontend-tester)$", true);
    EXPECT_TRUE(more.empty()) << "a second page was asked for";
    // The one scan in the folder: a black thumbnail beside the red one.
    const std::string after = (dir_ / "scanned.png").string();
    EXPECT_TRUE(SnapUntil(wid, after, [](const std::string& file) {
        const QImage shot = Shot(file);
        int black = 0;
        for (int y = 200; y < std::min(shot.height(), 330); ++y)
            for (int x = 0; x < std::min(shot.width(), 400); ++x)
                black += shot.pixel(x, y) == qRgb(0, 0, 0);
        return black > 2000;
    })) << "no scan in the Gallery in " << after;
}
