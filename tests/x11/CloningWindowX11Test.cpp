// The cloning window in the program itself on a real X server under xdotool: Photo > Cloning on an
// opened photo (left half red, right half blue) shows the photo fitted with a margin, on the dimmed
// surround of a page with its drop shadow; a source point clicked in the blue half and a stroke of
// the clone brush in the red half, ended by choosing the hand, leave the stroke's blue in the view.
// Another start of the program while the brush size is being typed leaves the size field the keys.
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

struct Shown {
    int red = 0, blue = 0, surround = 0, shadow = 0;
    QRect redBox, blueBox;
};

Shown ReadShown(const std::string& png)
{
    Shown s;
    const QImage image = Shot(png).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xFFFFFFu;
            if (p == 0xFF0000u) {
                ++s.red;
                s.redBox |= QRect(x, y, 1, 1);
            } else if (p == 0x0000FFu) {
                ++s.blue;
                s.blueBox |= QRect(x, y, 1, 1);
            }
            s.surround += p == 0x999999u;
            s.shadow += p == 0x555555u;
        }
    return s;
}

std::string Describe(const Shown& s)
{
    return "red " + std::to_string(s.red) + ", blue " + std::to_string(s.blue) + ", surround " +
           std::to_string(s.surround) + ", shadow " + std::to_string(s.shadow);
}

class CloningWindowX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        if (IsSkipped())
            return;
        const std::string half = (dir_ / "photos" / "half.png").string();
        ASSERT_EQ(std::system(("gm convert -size 200x300 xc:red -size 200x300 xc:blue +append '" + half + "'").c_str()), 0);
    }

    bool WaitShown(const std::string& wid, const std::string& name, Shown* last, const std::function<bool(const Shown&)>& done)
    {
        const std::string png = (dir_ / (name + ".png")).string();
        const bool seen = SnapUntil(wid, png, [&](const std::string& f) {
            *last = ReadShown(f);
            return done(*last);
        });
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            fs::copy_file(png, fs::path(out) / ("cloning-" + name + ".png"), fs::copy_options::overwrite_existing);
        return seen;
    }
    void MoveTo(const std::string& wid, const QPoint& p)
    {
        Xdotool("mousemove --window " + wid + " " + std::to_string(p.x()) + " " + std::to_string(p.y()));
    }
    // A stroke of the brush to the right across half the box, at the height y.
    void Stroke(const std::string& wid, const QRect& box, int y)
    {
        const int x = box.left() + box.width() / 4;
        std::string stroke = "mousemove --window " + wid + " " + std::to_string(x) + " " + std::to_string(y) +
                             " mousedown 1";
        for (int i = 1; i <= 10; ++i)
            stroke += " mousemove --window " + wid + " " + std::to_string(x + i * box.width() / 20) + " " +
                      std::to_string(y);
        Xdotool(stroke + " mouseup 1");
    }
    // How many rows of the picture's column through the middle of such a stroke, within a sixth of
    // the box's height of y, are no longer pure red: the stroke's width.
    static int StrokeWidth(const std::string& png, const QRect& box, int y)
    {
        const QImage image = Shot(png).convertToFormat(QImage::Format_RGB32);
        const int x = box.left() + box.width() / 2;
        int rows = 0;
        for (int r = std::max(box.top(), y - box.height() / 6); r <= std::min(box.bottom(), y + box.height() / 6); ++r)
            rows += (image.pixel(x, r) & 0xFFFFFFu) != 0xFF0000u;
        return rows;
    }
    // Opens half.png and its cloning window, which has the keys; its picture as first shown.
    std::string OpenCloning(Shown* open)
    {
        const std::string task = Start();
        if (task.empty()) {
            ADD_FAILURE() << "the task window did not appear";
            return {};
        }
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "half.png");
        if (!WaitForColour(task, 255, 0, 0, 200)) {
            ADD_FAILURE() << "the photo was not shown";
            return {};
        }
        Xdotool("key ctrl+a");
        ChooseMenuItem({"alt+o", "Right", "l"});
        const std::string window = WaitWindow("^Cloning : ");
        if (window.empty()) {
            ADD_FAILURE() << "no cloning window; shown:\n" << ShownWindows();
            return {};
        }
        if (!Focus(window)) {
            ADD_FAILURE() << "the cloning window did not take the keys";
            return {};
        }
        // The photo, both halves alike, on the dimmed surround with the page's shadow.
        if (!WaitShown(window, "open", open, [](const Shown& s) {
                return s.red > 20000 && s.blue > 20000 && std::abs(s.red - s.blue) < s.red / 50 && s.surround > 5000 &&
                       s.shadow > 100;
            })) {
            ADD_FAILURE() << Describe(*open);
            return {};
        }
        return window;
    }
};

}  // namespace

TEST_F(CloningWindowX11Test, ThePhotoShowsOnThePagesSurroundAndAClonedStrokeStays)
{
    Shown open;
    const std::string window = OpenCloning(&open);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(open.redBox.top(), open.blueBox.top());
    EXPECT_EQ(open.redBox.right() + 1, open.blueBox.left());

    // The source point in the middle of the blue half (the source cursor's crosshair lies 16 right
    // and below its hot spot), then a stroke of the brush across the middle of the red half.
    const QPoint source = open.blueBox.center() - QPoint(16, 16);
    MoveTo(window, source);
    Xdotool("click 1");
    Stroke(window, open.redBox, open.redBox.center().y());
    Shown painted;
    ASSERT_TRUE(WaitShown(window, "painted", &painted, [&](const Shown& s) { return s.red < open.red - 500; }))
        << Describe(painted);

    // The hand ends the stroke (blended with the brush's pressure, it is no pure colour): the view is
    // drawn again from its tiles, which hold it.
    QPoint hand;
    ASSERT_TRUE(SnapUntil(window, (dir_ / "panel.png").string(), [&](const std::string& f) {
        hand = FindPicture(Shot(f), 10040);
        return hand.x() >= 0;
    })) << "no hand button";
    MoveTo(window, hand);
    Xdotool("click 1");
    Shown exposed;
    EXPECT_TRUE(WaitShown(window, "exposed", &exposed, [&](const Shown& s) {
        return s.red < open.red - 500 && s.blue == open.blue && s.surround > 5000;
    })) << "the stroke did not stay: " << Describe(exposed) << "; painted: " << Describe(painted);
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Cloning : ", window)) << "Esc left the window";
}

// While the brush size is typed into its field (Tab from the picture), the program is started again
// with nothing to open: the running copy comes forward, and the size typed next is the brush's. A
// stroke painted with it is half as wide again as one painted with the size before.
TEST_F(CloningWindowX11Test, ASecondStartLeavesTheBrushSizeFieldTheKeys)
{
    Shown open;
    const std::string window = OpenCloning(&open);
    ASSERT_FALSE(window.empty());
    MoveTo(window, open.blueBox.center() - QPoint(16, 16));
    Xdotool("click 1");
    // The brush keeps the source below its first dab: both strokes copy from the blue half.
    const int first = open.redBox.top() + open.redBox.height() / 3;
    const int second = open.redBox.top() + 2 * open.redBox.height() / 3;
    Stroke(window, open.redBox, first);
    const std::string before = (dir_ / "before.png").string();
    ASSERT_TRUE(SnapUntil(window, before, [&](const std::string& f) { return StrokeWidth(f, open.redBox, first) > 0; }))
        << "the first stroke did not show";
    const int narrow = StrokeWidth(before, open.redBox, first);

    Xdotool("key Tab");
    const auto again = StartAgain({});
    EXPECT_EQ(again.first, 0) << again.second;
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the hand-over";
    EXPECT_EQ(xwindows::FocusedWindow(), window + "\n") << "the cloning window lost the keys";
    Xdotool("key BackSpace BackSpace BackSpace");
    Xdotool("type 45");
    Xdotool("key Tab");
    Stroke(window, open.redBox, second);
    const std::string after = (dir_ / "after.png").string();
    ASSERT_TRUE(SnapUntil(window, after, [&](const std::string& f) { return StrokeWidth(f, open.redBox, second) > 0; }))
        << "the second stroke did not show";
    const int wide = StrokeWidth(after, open.redBox, second);
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        fs::copy_file(after, fs::path(out) / "cloning-two-strokes.png", fs::copy_options::overwrite_existing);
    EXPECT_GE(wide * 4, narrow * 5) << "the size typed after the second start was not the brush's: widths " << narrow
                                    << " and " << wide;
    EXPECT_LE(wide * 4, narrow * 7) << "widths " << narrow << " and " << wide;
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Cloning : ", window)) << "Esc left the window";
}
