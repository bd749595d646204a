// Keys right after a dialog opens or closes, in the program itself on a real X server under
// xdotool, with no click in between: a scan from a project window's File > Single Scan (the
// device's dialog, then the save dialog) is undone by Ctrl+Z at once; File > New's canvas dialog
// takes a typed title, Return and Esc; Tab walks its controls and the Alignment dialog's, and the
// control that has the keys shows the focus frame.
#include <QImage>
#include <QRect>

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

// Pixels of the focus frame inside a part of a window image: the style draws it in shades of its
// blue highlight, the controls themselves are grey.
int FocusFramePixels(const QImage& image, const QRect& part)
{
    int n = 0;
    for (int y = part.top(); y <= part.bottom() && y < image.height(); ++y)
        for (int x = part.left(); x <= part.right() && x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qBlue(p) - qRed(p) >= 30 && qBlue(p) > 120;
        }
    return n;
}

// The named control of a window image that shows the focus frame: the one with the most frame
// pixels, if it has enough of them; `always` is marked only when no other is (a default button).
std::string FramedControl(const std::string& png, const std::vector<std::pair<std::string, QRect>>& controls,
                          const std::string& always = {})
{
    const QImage image(QString::fromStdString(png));
    std::string best;
    int most = 60;
    for (const auto& [name, rect] : controls)
        if (name != always)
            if (const int n = FocusFramePixels(image, rect); n > most) {
                most = n;
                best = name;
            }
    return best.empty() ? always : best;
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
    ChooseMenuItem({"alt+f", "g", "Return"});
    const std::string device = WaitWindow("^Noname frontend-tester$");
    ASSERT_FALSE(device.empty()) << "no device dialog";
    ASSERT_TRUE(WaitFocus(device)) << "the device dialog did not take the keys";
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
    ChooseMenuItem({"alt+f", "n"});
    std::string canvas = WaitWindow("^New...$");
    ASSERT_FALSE(canvas.empty()) << "no canvas dialog";
    ASSERT_TRUE(WaitFocus(canvas)) << "the canvas dialog did not take the keys";
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^New...$")) << "Esc did not close the dialog";
    // The keys are back with the task window before the next ones.
    ASSERT_TRUE(Focus(wid, std::to_string(pid_)));

    ChooseMenuItem({"alt+f", "n"});
    canvas = WaitWindow("^New...$");
    ASSERT_FALSE(canvas.empty()) << "no canvas dialog";
    ASSERT_TRUE(WaitFocus(canvas)) << "the canvas dialog did not take the keys";
    Xdotool("type --delay 30 Card7");
    Xdotool("key Return");
    EXPECT_TRUE(WaitGone("^New...$")) << "Return did not close the dialog";
    EXPECT_TRUE(WaitCount(wid, 160, 160, 160, true, kShown)) << "no project window";
    // The project is named as typed: its Save As proposes the title.
    ChooseMenuItem({"alt+f", "a"});
    const std::string dialog = WaitWindow("^Save$");
    ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
    ASSERT_TRUE(Focus(dialog)) << "the Save As dialog did not take the keys";
    Xdotool("key Return");
    EXPECT_TRUE(WaitFile(dir_ / "photos" / "Card7.tyi"));
}


// File > New's canvas dialog: each Tab moves the keys to the next control that takes them, which
// shows the focus frame, through every control and round to the title again; Shift+Tab goes back.
TEST_F(DialogFocusX11Test, TabWalksEveryControlOfTheCanvasDialogWithItsFrame)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    ChooseMenuItem({"alt+f", "n"});
    const std::string dialog = WaitWindow("^New...$");
    ASSERT_FALSE(dialog.empty()) << "no canvas dialog";
    // The controls that take the keys, in their order (the paper's width and height are greyed).
    const std::vector<std::pair<std::string, QRect>> controls{
        {"title", QRect(94, 8, 296, 26)},         {"paper", QRect(94, 40, 296, 28)},
        {"unit", QRect(94, 74, 108, 28)},         {"portrait", QRect(226, 92, 160, 26)},
        {"landscape", QRect(226, 118, 160, 26)},  {"two fold vertical", QRect(226, 174, 160, 22)},
        {"two fold horizontal", QRect(226, 194, 160, 22)}, {"four fold", QRect(226, 214, 160, 22)},
        {"double-sided", QRect(10, 174, 202, 26)}, {"OK", QRect(10, 224, 92, 30)},
        {"Cancel", QRect(108, 224, 92, 30)}};
    const std::string png = (dir_ / "canvas-dialog.png").string();
    std::string framed;
    ASSERT_TRUE(SnapUntil(dialog, png, [&](const std::string& f) { return (framed = FramedControl(f, controls, "OK")) == "title"; }))
        << "the title does not have the keys as the dialog opens: " << framed;
    ASSERT_TRUE(WaitFocus(dialog)) << "the canvas dialog did not take the keys";
    std::vector<std::string> walked;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const std::string before = framed;
        Xdotool("key Tab");
        ASSERT_TRUE(SnapUntil(dialog, png, [&](const std::string& f) { return (framed = FramedControl(f, controls, "OK")) != before; }))
            << "Tab " << i + 1 << " left the focus frame on " << before;
        walked.push_back(framed);
    }
    std::vector<std::string> expected;
    for (std::size_t i = 1; i < controls.size(); ++i)
        expected.push_back(controls[i].first);
    expected.push_back("title");
    EXPECT_EQ(walked, expected);
    Xdotool("key shift+Tab");
    EXPECT_TRUE(SnapUntil(dialog, png, [&](const std::string& f) { return (framed = FramedControl(f, controls, "OK")) == "Cancel"; }))
        << "Shift+Tab went to " << framed;
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^New...$")) << "Esc did not close the dialog";
}

// Object > Align...: Tab moves the keys between the dialog's buttons, and the one that has them
// shows the focus frame.
TEST_F(DialogFocusX11Test, TheAlignmentDialogFramesTheButtonThatHasTheKeys)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "white.png");
    ASSERT_TRUE(WaitCount(wid, 160, 160, 160, true, kShown)) << "no project window";
    // Two photos selected: the photo and its duplicate.
    Xdotool("key ctrl+a");
    ChooseMenuItem({"alt+e", "d"});
    Xdotool("key ctrl+a");
    ChooseMenuItem({"alt+o", "a"});
    const std::string dialog = WaitWindow("^Alignment$");
    ASSERT_FALSE(dialog.empty()) << "no Alignment dialog";
    const std::vector<std::pair<std::string, QRect>> buttons{{"Cancel", QRect(245, 219, 84, 28)},
                                                             {"OK", QRect(364, 220, 84, 28)}};
    const std::string png = (dir_ / "alignment.png").string();
    std::string first, second;
    ASSERT_TRUE(WaitFocus(dialog)) << "the Alignment dialog did not take the keys";
    Xdotool("key Tab");
    ASSERT_TRUE(SnapUntil(dialog, png, [&](const std::string& f) { return !(first = FramedControl(f, buttons)).empty(); }))
        << "no button shows the focus frame after Tab";
    Xdotool("key Tab");
    ASSERT_TRUE(SnapUntil(dialog, png, [&](const std::string& f) {
        second = FramedControl(f, buttons);
        return !second.empty() && second != first;
    })) << "the next Tab left the frame on " << first;
    // The keys are where the frame is: Space presses that button.
    Xdotool("key space");
    EXPECT_TRUE(WaitGone("^Alignment$")) << second << " did not take Space";
}
