// The hand of the project window's tool palette, in the program itself on a real X server under
// xdotool: however often it is clicked, the next drag on the photo (its press, moves and release
// sent at once) pans the view, ends with its release and leaves the photo where it is on its page.
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

class HandToolX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({}); }
};

// The bounding box of the photo's red and blue in a window image, and the white pixels of the
// work area (the page left bare when the photo moves off it).
struct Seen {
    int left = -1, right = -1, top = -1, bottom = -1, white = 0;
};

Seen Look(const QImage& image, int areaLeft, int areaTop)
{
    Seen s;
    for (int y = areaTop; y < image.height() - 30; ++y)
        for (int x = areaLeft; x < image.width() - 8; ++x) {
            const QRgb p = image.pixel(x, y);
            const bool photo = (qRed(p) > 230 && qGreen(p) < 30 && qBlue(p) < 30) ||
                               (qRed(p) < 30 && qGreen(p) < 30 && qBlue(p) > 230);
            if (photo) {
                if (s.left < 0 || x < s.left)
                    s.left = x;
                s.right = std::max(s.right, x);
                if (s.top < 0)
                    s.top = y;
                s.bottom = y;
            } else if (qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255) {
                ++s.white;
            }
        }
    return s;
}

}  // namespace

// The hand chosen by one click or clicked again while chosen: a drag on the photo then pans (the
// photo and its page go along together, no bare page shows) and leaves nothing to undo.
TEST_F(HandToolX11Test, ADragWithTheHandPansHoweverOftenItWasClicked)
{
    const fs::path photo = dir_ / "photos" / "halves.png";
    const std::string make =
        "gm convert -size 150x400 xc:red -size 150x400 xc:blue +append '" + photo.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ASSERT_FALSE(Start({"-N", photo.string()}).empty()) << "the task window did not appear";
    const std::string task = TaskWindow();
    ASSERT_TRUE(WaitForColour(task, 255, 0, 0)) << "no project of the photo";
    const std::string png = (dir_ / "hand.png").string();
    const auto keep = [&](const std::string& name) {
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            fs::copy_file(png, fs::path(out) / ("hand-" + name + ".png"), fs::copy_options::overwrite_existing);
    };
    QPoint hand(-1, -1), selection(-1, -1);
    SnapUntil(task, png, [&](const std::string& f) {
        const QImage image = Shot(f);
        hand = FindPicture(image, 10040);
        selection = FindPicture(image, 10012);
        if (selection.x() < 0)
            selection = FindPicture(image, 10010);
        return hand.x() >= 0 && selection.x() >= 0;
    });
    keep("start");
    ASSERT_GE(hand.x(), 0) << "no hand tool in " << png;
    ASSERT_GE(selection.x(), 0) << "no selection tool in " << png;
    // The work area lies right of the palette and below the control bar.
    const int areaLeft = hand.x() + 24, areaTop = hand.y() - 100 > 0 ? hand.y() - 100 : 0;
    const auto click = [&](const QPoint& at) {
        Xdotool("mousemove --window " + task + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                " click 1");
    };

    const struct {
        int clicks;  // on the hand, one after another
        int dx;      // the drag, from the photo's middle
    } cases[] = {{1, 60}, {2, -60}, {3, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE("the hand clicked " + std::to_string(c.clicks) + " times");
        // From the selection tool, as the palette starts.
        click(selection);
        for (int i = 0; i < c.clicks; ++i)
            click(hand);
        Snap(task, png);
        const Seen before = Look(Shot(png), areaLeft, areaTop);
        ASSERT_GE(before.left, 0) << "no photo in " << png;
        const int x = (before.left + before.right) / 2, y = (before.top + before.bottom) / 2;
        std::string steps;
        for (int s = 1; s <= 8; ++s)
            steps += " mousemove --window " + task + " " + std::to_string(x + c.dx * s / 8) + " " + std::to_string(y);
        Xdotool("mousemove --window " + task + " " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1" +
                steps + " mouseup 1");
        const auto moved = [&](const QImage& image) {
            const Seen now = Look(image, areaLeft, areaTop);
            return now.left >= 0 && std::abs(now.left - before.left - c.dx) <= 2 &&
                   std::abs(now.right - before.right - c.dx) <= 2 && std::abs(now.top - before.top) <= 2 &&
                   std::abs(now.bottom - before.bottom) <= 2;
        };
        const bool panned = SnapUntil(task, png, [&](const std::string& f) { return moved(Shot(f)); });
        keep("dragged" + std::to_string(c.clicks));
        EXPECT_TRUE(panned) << "the photo did not go along with the drag: " << png;
        const Seen after = Look(Shot(png), areaLeft, areaTop);
        // A photo moved on its page leaves the page bare (white) where it was: a strip as wide as
        // the drag and as high as the photo.
        EXPECT_LE(after.white, before.white + 5000) << "the drag moved the photo off its page: " << png;

        // Ctrl+Z, then the Edit menu opened and closed (the keys are read in order): the window
        // shows what it showed after the drag.
        Xdotool("key ctrl+z");
        ASSERT_TRUE(MenuOpensAndCloses("alt+e")) << "the Edit menu did not open";
        const bool same = SnapUntil(task, png, [&](const std::string& f) {
            const Seen now = Look(Shot(f), areaLeft, areaTop);
            return now.left == after.left && now.right == after.right && now.top == after.top &&
                   std::abs(now.white - after.white) <= 5000;
        });
        keep("undone" + std::to_string(c.clicks));
        EXPECT_TRUE(same) << "Ctrl+Z after the pan changed the page: " << png;
    }
}

// A photo larger than the window at 100 %, of four coloured quarters: the wheel turned down over the
// page shows more of its lower half, and turned down with Shift more of its right half.
TEST_F(HandToolX11Test, TheWheelScrollsThePageAtFullSize)
{
    const fs::path photo = dir_ / "photos" / "quarters.png";
    const std::string make = "gm convert -size 2400x2400 xc:red -fill lime -draw 'rectangle 1200,0 2399,1199' "
                             "-fill blue -draw 'rectangle 0,1200 1199,2399' -fill yellow -draw 'rectangle "
                             "1200,1200 2399,2399' '" +
                             photo.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ASSERT_FALSE(Start({"-N", photo.string()}).empty()) << "the task window did not appear";
    const std::string task = TaskWindow();
    ASSERT_TRUE(WaitForColour(task, 255, 0, 0)) << "no project of the photo";
    // View > Zoom > 100 %.
    ChooseMenuItem({"alt+v", "Down Right", "Down Down Down Return"});
    ASSERT_TRUE(WaitRest()) << "the program did not come to rest after the zoom";
    const auto lower = [](const QImage& i) { return CountColour(i, 0, 0, 255) + CountColour(i, 255, 255, 0); };
    const auto right = [](const QImage& i) { return CountColour(i, 0, 255, 0) + CountColour(i, 255, 255, 0); };
    QImage shot = ShotUntil(task, "full.png", [](const QImage&) { return true; });
    // A point on the page: the middle of the red quarter's part in sight.
    const QPoint red = CentreOf(shot, 255, 0, 0);
    ASSERT_GE(red.x(), 0) << "no red quarter in sight";
    const std::string at = " mousemove --window " + task + " " + std::to_string(red.x()) + " " + std::to_string(red.y());

    struct Case {
        const char* name;
        const char* turn;
        int (*seen)(const QImage&);
    };
    for (const Case& c : {Case{"wheel", " click --repeat 4 5", +lower}, Case{"shift+wheel", " keydown shift click --repeat 4 5 keyup shift", +right}}) {
        SCOPED_TRACE(c.name);
        const int before = c.seen(shot);
        Xdotool(at + c.turn);
        ASSERT_TRUE(PingAnswered(task)) << "the program did not take the wheel";
        shot = ShotUntil(task, std::string(c.name) + ".png",
                         [&](const QImage& i) { return c.seen(i) > before + 20000; });
        EXPECT_GT(c.seen(shot), before + 20000) << "the page did not scroll";
    }
}
