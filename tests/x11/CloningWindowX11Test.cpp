// The cloning window in the program itself on a real X server under xdotool: Photo > Cloning on an
// opened photo (left half red, right half blue) shows the photo fitted with a margin, on the dimmed
// surround of a page with its drop shadow; a source point clicked in the blue half and a stroke of
// the clone brush in the red half, ended by choosing the hand, leave the stroke's blue in the view.
#include <QImage>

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
};

}  // namespace

TEST_F(CloningWindowX11Test, ThePhotoShowsOnThePagesSurroundAndAClonedStrokeStays)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "half.png");
    ASSERT_TRUE(WaitForColour(task, 255, 0, 0, 200)) << "the photo was not shown";
    Xdotool("key ctrl+a");
    ChooseMenuItem({"alt+o", "Right", "l"});
    const std::string window = WaitWindow("^Cloning : ");
    ASSERT_FALSE(window.empty()) << "no cloning window; shown:\n" << ShownWindows();
    ASSERT_TRUE(Focus(window));

    // The photo, both halves alike, on the dimmed surround with the page's shadow.
    Shown open;
    ASSERT_TRUE(WaitShown(window, "open", &open, [](const Shown& s) {
        return s.red > 20000 && s.blue > 20000 && std::abs(s.red - s.blue) < s.red / 50 && s.surround > 5000 &&
               s.shadow > 100;
    })) << Describe(open);
    EXPECT_EQ(open.redBox.top(), open.blueBox.top());
    EXPECT_EQ(open.redBox.right() + 1, open.blueBox.left());

    // The source point in the middle of the blue half (the source cursor's crosshair lies 16 right
    // and below its hot spot), then a stroke of the brush across the middle of the red half.
    const QPoint source = open.blueBox.center() - QPoint(16, 16);
    MoveTo(window, source);
    Xdotool("click 1");
    const QPoint from(open.redBox.left() + open.redBox.width() / 4, open.redBox.center().y());
    std::string stroke = "mousemove --window " + window + " " + std::to_string(from.x()) + " " +
                         std::to_string(from.y()) + " mousedown 1";
    for (int i = 1; i <= 10; ++i)
        stroke += " mousemove --window " + window + " " + std::to_string(from.x() + i * open.redBox.width() / 20) +
                  " " + std::to_string(from.y());
    Xdotool(stroke + " mouseup 1");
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
