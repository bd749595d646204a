// Keys right after a dialog opens or closes, in the program itself on a real X server under
// xdotool, with no click in between: a scan from a project window's File > Single Scan (the
// device's dialog, then the save dialog) is undone by Ctrl+Z at once; File > New's canvas dialog
// takes a typed title, Return and Esc; Tab walks its controls and the Alignment dialog's, and the
// control that has the keys shows the focus frame.
#include <QImage>
#include <QRect>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// Pixels of about that colour in a window image.
int CountNear(const std::string& png, int r, int g, int b)
{
    const QImage image = Shot(png);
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
    const QImage image = Shot(png);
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

// A window's place on the screen, as xdotool reports it.
QRect ScreenRect(const std::string& wid)
{
    std::istringstream in(Output("xdotool getwindowgeometry --shell " + wid));
    int x = 0, y = 0, w = 0, h = 0;
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string name = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (name == "X")
            x = value;
        else if (name == "Y")
            y = value;
        else if (name == "WIDTH")
            w = value;
        else if (name == "HEIGHT")
            h = value;
    }
    return QRect(x, y, w, h);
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
    // The FlashPix files under the test's folder, one a line: where a scan went when not where typed.
    std::string FlashPixFiles() const
    {
        std::string out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->path().extension() == ".fpx")
                out += it->path().lexically_relative(dir_).string() + "\n";
        return out;
    }
    static bool WaitFile(const fs::path& p)
    {
        for (int i = 0; i < kPatienceSeconds * 10 && !fs::exists(p); ++i)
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
    ASSERT_TRUE(WaitCount(wid, 153, 153, 153, true, kShown)) << "no project window";
    // The black before the scan, once the project window has been drawn whole and the Open dialog
    // has gone from over it.
    ASSERT_TRUE(WaitGone("^Open$"));
    ASSERT_TRUE(WaitRest()) << "the program never came to rest with the photo open";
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
    EXPECT_TRUE(fs::exists(dir_ / "photos" / "scan1.fpx")) << "FlashPix files:\n" << FlashPixFiles();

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
    ASSERT_FALSE(canvas.empty()) << "no canvas dialog; shown:\n" << ShownWindows();
    ASSERT_TRUE(WaitFocus(canvas)) << "the canvas dialog did not take the keys";
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^New...$")) << "Esc did not close the dialog";
    // The keys are back with the task window before the next ones.
    ASSERT_TRUE(Focus(wid));

    ChooseMenuItem({"alt+f", "n"});
    canvas = WaitWindow("^New...$");
    ASSERT_FALSE(canvas.empty()) << "no canvas dialog; shown:\n" << ShownWindows();
    ASSERT_TRUE(WaitFocus(canvas)) << "the canvas dialog did not take the keys";
    Xdotool("type --delay 30 Card7");
    Xdotool("key Return");
    EXPECT_TRUE(WaitGone("^New...$")) << "Return did not close the dialog";
    EXPECT_TRUE(WaitCount(wid, 153, 153, 153, true, kShown)) << "no project window";
    // The project is named as typed: its Save As proposes the title.
    ChooseMenuItem({"alt+f", "a"});
    const std::string dialog = WaitWindow("^Save$");
    ASSERT_FALSE(dialog.empty()) << "no Save As dialog";
    ASSERT_TRUE(Focus(dialog)) << "the Save As dialog did not take the keys";
    Xdotool("key Return");
    EXPECT_TRUE(WaitFile(dir_ / "photos" / "Card7.tyi"));
}

// File > New's canvas dialog opens centred on the program's window, wherever that window is, not on
// the screen.
TEST_F(DialogFocusX11Test, TheCanvasDialogOpensCentredOnTheProgramsWindow)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // The window made smaller and put in the screen's top left corner: its centre is not the screen's.
    Xdotool("windowsize " + wid + " 700 500");
    Xdotool("windowmove " + wid + " 0 0");
    QRect task;
    for (int i = 0; i < kPatienceSeconds * 10; ++i) {
        task = ScreenRect(wid);
        if (task.width() <= 720 && task.x() < 40 && task.y() < 80)
            break;
        Sleep(100);
    }
    ASSERT_LE(task.width(), 720) << "the task window kept its size";
    ASSERT_TRUE(Focus(wid));
    ChooseMenuItem({"alt+f", "n"});
    const std::string dialog = WaitWindow("^New...$");
    ASSERT_FALSE(dialog.empty()) << "no canvas dialog; shown:\n" << ShownWindows();
    const QRect box = ScreenRect(dialog);
    // The frame's caption lifts the dialog's inside a little above the centre.
    EXPECT_LE(std::abs(box.center().x() - task.center().x()), 16)
        << "dialog " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height() << "; window "
        << task.x() << "," << task.y() << " " << task.width() << "x" << task.height();
    EXPECT_LE(std::abs(box.center().y() - task.center().y()), 40)
        << "dialog " << box.x() << "," << box.y() << "; window " << task.x() << "," << task.y();
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^New...$")) << "Esc did not close the dialog";
}

// File > New's canvas dialog: each Tab moves the keys to the next control that takes them, which
// shows the focus frame, through every control and round to the title again, stopping once in the
// radio group, on its checked button; Shift+Tab goes back. Inside the group the arrows, Home and
// End move the keys and the mark.
TEST_F(DialogFocusX11Test, TabWalksEveryControlOfTheCanvasDialogWithItsFrame)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    ChooseMenuItem({"alt+f", "n"});
    const std::string dialog = WaitWindow("^New...$");
    ASSERT_FALSE(dialog.empty()) << "no canvas dialog; shown:\n" << ShownWindows();
    // The controls and where they are (the paper's width and height are greyed).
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
    // Each key and the control that has the keys after it.
    auto walk = [&](const std::vector<std::pair<std::string, std::string>>& steps) {
        std::vector<std::string> expected, walked;
        for (const auto& [key, to] : steps) {
            const std::string before = framed;
            Xdotool("key " + key);
            SnapUntil(dialog, png, [&](const std::string& f) { return (framed = FramedControl(f, controls, "OK")) != before; });
            expected.push_back(key + " " + to);
            walked.push_back(key + " " + framed);
        }
        EXPECT_EQ(walked, expected);
    };
    walk({{"Tab", "paper"}, {"Tab", "unit"}, {"Tab", "portrait"}, {"Tab", "double-sided"}, {"Tab", "OK"},
          {"Tab", "Cancel"}, {"Tab", "title"}, {"shift+Tab", "Cancel"}});
    // Into the group again, then inside it: the mark goes with the keys, and Tab and Shift+Tab
    // come back to the button last marked.
    walk({{"shift+Tab", "OK"}, {"shift+Tab", "double-sided"}, {"shift+Tab", "portrait"}, {"Down", "landscape"},
          {"End", "four fold"}, {"Home", "portrait"}, {"Up", "four fold"}, {"Left", "two fold horizontal"},
          {"Tab", "double-sided"}, {"shift+Tab", "two fold horizontal"}});
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^New...$")) << "Esc did not close the dialog";
}

// File > New's canvas dialog: its list of canvas sizes drops fifteen rows below the box, not the
// whole screen; Esc closes the list, then the dialog.
TEST_F(DialogFocusX11Test, TheCanvasSizeListDropsFifteenRows)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    ChooseMenuItem({"alt+f", "n"});
    const std::string dialog = WaitWindow("^New...$");
    ASSERT_FALSE(dialog.empty()) << "no canvas dialog; shown:\n" << ShownWindows();
    ASSERT_TRUE(WaitFocus(dialog)) << "the canvas dialog did not take the keys";
    // The program's windows on the screen, the dropped list's among them once it shows.
    const auto windows = [] {
        return Output("xwininfo -root -children | grep '(\"tessaly\" ' | awk '{print $1}' | sort");
    };
    const std::string before = windows();
    Xdotool("key Tab alt+Down");
    std::string dropped;
    for (int i = 0; i < kPatienceSeconds * 10 && dropped.empty(); ++i) {
        std::istringstream now(windows());
        for (std::string id; std::getline(now, id);)
            if (before.find(id) == std::string::npos)
                dropped = id;
        if (dropped.empty())
            Sleep(100);
    }
    ASSERT_FALSE(dropped.empty()) << "the list did not drop";
    const QRect list = ScreenRect(dropped), box = ScreenRect(dialog);
    // Fifteen rows of a line of text each, the first below the box (about 40 pixels into the dialog).
    EXPECT_GE(list.height(), 15 * 12) << list.height();
    EXPECT_LE(list.height(), 15 * 32) << list.height();
    EXPECT_GT(list.y(), box.y() + 40) << list.y() << " / " << box.y();
    Xdotool("key Escape");
    for (int i = 0; i < kPatienceSeconds * 10 && windows().find(dropped) != std::string::npos; ++i)
        Sleep(100);
    ASSERT_EQ(windows().find(dropped), std::string::npos) << "Esc left the list open";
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
    ASSERT_TRUE(WaitCount(wid, 153, 153, 153, true, kShown)) << "no project window";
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

namespace {

// Whether the kit button whose left edge is near x shows down on row y: past its black edge the
// bevel is dark when it is down and white when it is up. -1 when no edge is found there.
int DrawnDown(const QImage& image, int x, int y)
{
    for (int i = x - 4; i < x + 6; ++i) {
        if (!image.valid(i + 2, y) || qGray(image.pixel(i, y)) > 40)
            continue;
        for (int j = i + 1; j < i + 4; ++j) {
            const int level = qGray(image.pixel(j, y));
            if (level > 240)
                return 0;
            if (level > 100 && level < 150)
                return 1;
        }
        return -1;
    }
    return -1;
}

}  // namespace

// Object > Align...: the alignment button clicked is drawn down at once and the one that was down
// before is drawn up, in the row of horizontal alignments and in the row of vertical ones, click
// after click.
TEST_F(DialogFocusX11Test, TheAlignmentButtonClickedIsDrawnDown)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "white.png");
    ASSERT_TRUE(WaitCount(wid, 153, 153, 153, true, kShown)) << "no project window";
    Xdotool("key ctrl+a");
    ChooseMenuItem({"alt+e", "d"});
    Xdotool("key ctrl+a");
    ChooseMenuItem({"alt+o", "a"});
    const std::string dialog = WaitWindow("^Alignment$");
    ASSERT_FALSE(dialog.empty()) << "no Alignment dialog";
    // The buttons' left edges in each row, left to right, and the row's middle.
    const int lefts[5] = {201, 254, 307, 360, 413};
    const int rows[2] = {55, 152};
    const std::string png = (dir_ / "alignment.png").string();
    // The buttons drawn down in a row, as a string of 0 and 1, left to right.
    const auto looks = [&](const QImage& image, int row) {
        std::string s;
        for (int left : lefts) {
            const int down = DrawnDown(image, left, rows[row]);
            s += down < 0 ? '?' : char('0' + down);
        }
        return s;
    };
    for (int row = 0; row < 2; ++row)
        for (int pick : {2, 1, 4, 0}) {
            SCOPED_TRACE("row " + std::to_string(row) + ", button " + std::to_string(pick));
            Xdotool("mousemove --window " + dialog + " " + std::to_string(lefts[pick] + 20) + " " +
                    std::to_string(rows[row]) + " click 1");
            std::string wanted(5, '0');
            wanted[std::size_t(pick)] = '1';
            std::string seen;
            ASSERT_TRUE(SnapUntil(dialog, png, [&](const std::string& f) { return (seen = looks(Shot(f), row)) == wanted; }))
                << "drawn down: " << seen << ", wanted " << wanted << " (" << png << ")";
        }
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Alignment$")) << "Esc did not close the dialog";
}
