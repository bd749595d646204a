// Keys right after a dialog opens or closes, in the program itself on a real X server under
// xdotool, with no click in between: a scan from a project window's File > Single Scan (the
// device's dialog, then the save dialog) is undone by Ctrl+Z at once; File > New's canvas dialog
// takes a typed title, Return and Esc.
#include <QImage>

#include <fstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// Pixels of about that colour in a window image.
int CountNear(const std::string& png, int r, int g, int b)
{
    const QImage image(QString::fromStdString(png));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - r) < 40 && std::abs(qGreen(p) - g) < 40 && std::abs(qBlue(p) - b) < 40;
        }
    return n;
}

// A photo shown on the page has far more pixels than this; menu texts and frames far fewer.
constexpr int kShown = 20000, kNone = 3000;
// The black of the scanned page against the black of the window's texts and frames.
constexpr int kScanShown = 40000;

class DialogFocusX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"white.png", "white"}});
        if (IsSkipped())
            return;
        // SANE's test device: a black page.
        const fs::path conf = dir_ / "sane";
        fs::create_directories(conf);
        std::ofstream(conf / "dll.conf") << "test\n";
        std::ofstream(conf / "test.conf") << "number_of_devices 1\nmode Gray\nresolution 50\n"
                                              "test-picture \"Solid black\"\n";
        env_.push_back({"SANE_CONFIG_DIR", conf.string()});
    }

    // Waits until the window has more (or fewer) pixels of about that colour than `least`.
    bool WaitCount(const std::string& wid, int r, int g, int b, bool more, int least)
    {
        const std::string png = (dir_ / "state.png").string();
        return SnapUntil(wid, png, [&](const std::string& file) {
            last_ = CountNear(file, r, g, b);
            return more ? last_ > least : last_ < least;
        });
    }
    int last_ = 0;  // the count of the last image taken
    static bool WaitFile(const fs::path& p)
    {
        for (int i = 0; i < 600 && !fs::exists(p); ++i)
            Sleep(100);
        return fs::exists(p);
    }
};

}  // namespace

TEST_F(DialogFocusX11Test, ScanFromAProjectIsUndoneByTheKeyAtOnce)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "white.png");
    ASSERT_TRUE(WaitCount(wid, 160, 160, 160, true, kShown)) << "no project window";
    WaitCount(wid, 0, 0, 0, true, -1);
    const int black = last_;

    // File > Single Scan > the device: its dialog, Return scans; the save dialog takes a name.
    Xdotool("key --delay 150 alt+f g Return");
    ASSERT_FALSE(WaitWindow("^Noname frontend-tester$").empty()) << "no device dialog";
    Xdotool("key Return");
    TypeIntoDialog("^Acquire Photos$", "scan1");
    ASSERT_TRUE(WaitCount(wid, 0, 0, 0, true, black + kScanShown)) << "the scan was not inserted: " << last_;
    EXPECT_TRUE(fs::exists(dir_ / "photos" / "scan1.fpx"));

    Xdotool("key ctrl+z");
    EXPECT_TRUE(WaitCount(wid, 0, 0, 0, false, black + kNone)) << "Ctrl+Z did not take the scan back: " << last_;
}

// File > New's canvas dialog takes the keys as it opens: Esc cancels it; a title typed at once
// and Return make the project.
TEST_F(DialogFocusX11Test, TheCanvasDialogTakesTypingReturnAndEscape)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key --delay 150 alt+f n");
    ASSERT_FALSE(WaitWindow("^New...$").empty()) << "no canvas dialog";
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^New...$")) << "Esc did not close the dialog";

    Xdotool("key --delay 150 alt+f n");
    ASSERT_FALSE(WaitWindow("^New...$").empty()) << "no canvas dialog";
    Xdotool("type --delay 30 Card7");
    Xdotool("key Return");
    EXPECT_TRUE(WaitGone("^New...$")) << "Return did not close the dialog";
    EXPECT_TRUE(WaitCount(wid, 160, 160, 160, true, kShown)) << "no project window";
    // The project is named as typed: its Save As proposes the title.
    Xdotool("key --delay 150 alt+f a");
    const std::string dialog = WaitWindow("^Save As$");
    ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
    std::system(("xdotool windowfocus --sync " + dialog + " >/dev/null 2>&1").c_str());
    Xdotool("key Return");
    EXPECT_TRUE(WaitFile(dir_ / "photos" / "Card7.tyi"));
}

