// The photo tools' steps in the program itself on a real X server under xdotool. Photo > Change
// Color on an opened photo, the Intensity slider's bar dragged to the right, then Ctrl+Z and Ctrl+Y
// in the tool window: the bar's filled part, counted in the window's pixels, grows with the drag,
// goes back with the undo and grows again with the redo. Photo > Increase/Decrease Color on a
// half red, half blue photo, a click in a preview's red half, then Ctrl+Z: the previews zoom in
// (more red, less blue) and come back to the pixels they had. Esc while the slider is being
// dragged ends the drag as a click: the slider goes back, the window stays, and the next Esc closes
// it with the photo's colour kept. The row of zoom modes pops out of the previews' frame button
// whole. The cloning window's bottom bar is light grey under its buttons.
#include <QImage>

#include <algorithm>
#include <string>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

// The filled part of a slider's bar: pixels of its value colour, and the rightmost column with
// many of them and the middle row of that column.
struct Fill {
    int pixels = 0, right = -1, row = -1;
};

Fill CountFill(const std::string& png)
{
    Fill f;
    const QImage image = Shot(png);
    for (int x = 0; x < image.width(); ++x) {
        int n = 0, top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFFu) == 0xA0A0C0u) {
                ++n;
                if (top < 0)
                    top = y;
                bottom = y;
            }
        f.pixels += n;
        if (n >= 4) {
            f.right = x;
            f.row = (top + bottom) / 2;
        }
    }
    return f;
}

// Red and blue pixels of a window image, and the box of the red ones.
struct Halves {
    int red = 0, blue = 0;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

Halves CountHalves(const std::string& png)
{
    Halves h;
    const QImage image = Shot(png);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 50 && qBlue(p) < 50) {
                ++h.red;
                h.left = std::min(h.left, x);
                h.right = std::max(h.right, x);
                h.top = std::min(h.top, y);
                h.bottom = std::max(h.bottom, y);
            } else if (qRed(p) < 50 && qGreen(p) < 50 && qBlue(p) > 200) {
                ++h.blue;
            }
        }
    return h;
}

class ToolSliderUndoX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"red.png", "red"}});
        if (IsSkipped())
            return;
        const std::string half = (dir_ / "photos" / "half.png").string();
        ASSERT_EQ(std::system(("gm convert -size 160x240 xc:red -size 160x240 xc:blue +append '" + half + "'").c_str()), 0);
    }

    // The photo opened, selected, and a tool of the Photo menu chosen by the keys after Alt+O
    // Right (the menu opens on its first item); the tool's window, with the key focus.
    std::string OpenTool(const std::string& wid, const std::string& photo, const std::string& keys,
                         const std::string& title)
    {
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", photo);
        EXPECT_TRUE(WaitForColour(wid, 255, 0, 0, 200)) << "the photo was not shown";
        Xdotool("key ctrl+a");
        ChooseMenuItem({"alt+o", "Right", keys});
        const std::string tool = WaitWindow("^" + title + "$");
        EXPECT_FALSE(tool.empty()) << "no window " << title;
        if (!tool.empty()) {
            EXPECT_TRUE(Focus(tool));
        }
        return tool;
    }

    // Window images until the bar's fill satisfies done; the last count.
    template <class Done>
    Fill WaitFill(const std::string& wid, Done done)
    {
        Fill last;
        SnapUntil(wid, (dir_ / "tool.png").string(), [&](const std::string& png) {
            last = CountFill(png);
            return done(last);
        });
        return last;
    }
};

}  // namespace

TEST_F(ToolSliderUndoX11Test, ADraggedSliderIsOneStepThatTheKeysUndoAndRedo)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const std::string tool = OpenTool(wid, "red.png", "Down Down Return", "Change Color");
    ASSERT_FALSE(tool.empty());

    Fill previous;
    const Fill start = WaitFill(tool, [&](const Fill& f) {
        const bool same = f.pixels == previous.pixels;
        previous = f;
        return f.pixels > 50 && f.right > 0 && same;
    });
    ASSERT_GT(start.pixels, 50) << "no slider bar in the window";
    // The bar's fill's end dragged 40 pixels right, in small moves.
    const std::string from = std::to_string(start.right) + " " + std::to_string(start.row);
    std::string drag = "mousemove --window " + tool + " " + from + " mousedown 1";
    for (int dx = 5; dx <= 40; dx += 5)
        drag += " mousemove --window " + tool + " " + std::to_string(start.right + dx) + " " + std::to_string(start.row);
    Xdotool(drag + " mouseup 1");
    EXPECT_GT(WaitFill(tool, [&](const Fill& f) { return f.pixels > start.pixels + 100; }).pixels, start.pixels + 100)
        << "the drag did not move the slider";
    // Where the drag ended: the bar once the program has handled every move (a look during the
    // drag can catch it on the way).
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the drag";
    const Fill dragged = WaitFill(tool, [&](const Fill& f) { return f.pixels > start.pixels + 100; });

    Xdotool("key ctrl+z");
    const Fill undone = WaitFill(tool, [&](const Fill& f) { return f.pixels == start.pixels; });
    EXPECT_EQ(undone.pixels, start.pixels) << "Ctrl+Z did not take the slider back";
    Xdotool("key ctrl+y");
    const Fill redone = WaitFill(tool, [&](const Fill& f) { return f.pixels == dragged.pixels; });
    EXPECT_EQ(redone.pixels, dragged.pixels) << "Ctrl+Y did not move the slider again";
    Xdotool("key Escape");
}

TEST_F(ToolSliderUndoX11Test, AZoomedPreviewIsOneStepThatTheKeyUndoes)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const std::string tool = OpenTool(wid, "half.png", "Down Return", "Increase/Decrease Color");
    ASSERT_FALSE(tool.empty());
    const std::string png = (dir_ / "previews.png").string();
    // The previews drawn to the end: the program has come to rest after making them (a program
    // busy making them can show a half-drawn window for two looks in a row), and two images in a
    // row count the same.
    ASSERT_TRUE(WaitRest()) << "the program did not come to rest after opening the tool";
    Halves start, previous;
    SnapUntil(tool, png, [&](const std::string& file) {
        start = CountHalves(file);
        const bool same = start.red == previous.red && start.blue == previous.blue;
        previous = start;
        return start.red > 2000 && start.blue > 2000 && same;
    });
    ASSERT_GT(start.red, 2000) << "no previews of the photo";
    // A click a little inside the left edge of the first preview's red half (zoom in is the
    // previews' first mode).
    const int x = start.left + 10, y = (start.top + start.bottom) / 2;
    Xdotool("mousemove --window " + tool + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    Halves zoomed;
    EXPECT_TRUE(SnapUntil(tool, png, [&](const std::string& file) {
        zoomed = CountHalves(file);
        return zoomed.red > start.red + 1000 && zoomed.blue < start.blue - 1000;
    })) << "the click did not zoom in: red " << zoomed.red << ", blue " << zoomed.blue;
    Xdotool("key ctrl+z");
    Halves undone;
    EXPECT_TRUE(SnapUntil(tool, png, [&](const std::string& file) {
        undone = CountHalves(file);
        return undone.red == start.red && undone.blue == start.blue;
    })) << "Ctrl+Z did not take the zoom back: red " << undone.red << " (" << start.red << "), blue "
        << undone.blue << " (" << start.blue << ")";
    Xdotool("key Escape");
}

TEST_F(ToolSliderUndoX11Test, EscDuringASliderDragEndsItAsAClickAndKeepsTheToolWindow)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const std::string tool = OpenTool(wid, "red.png", "Down Down Return", "Change Color");
    ASSERT_FALSE(tool.empty());
    Fill previous;
    const Fill start = WaitFill(tool, [&](const Fill& f) {
        const bool same = f.pixels == previous.pixels;
        previous = f;
        return f.pixels > 50 && f.right > 0 && same;
    });
    ASSERT_GT(start.pixels, 50) << "no slider bar in the window";

    // The bar's end pressed and dragged; Esc with the button still down.
    const std::string row = " " + std::to_string(start.row);
    std::string drag = "mousemove --window " + tool + " " + std::to_string(start.right) + row + " mousedown 1";
    for (int dx = 5; dx <= 40; dx += 5)
        drag += " mousemove --window " + tool + " " + std::to_string(start.right + dx) + row;
    Xdotool(drag);
    const Fill dragged = WaitFill(tool, [&](const Fill& f) { return f.pixels > start.pixels + 100; });
    ASSERT_GT(dragged.pixels, start.pixels + 100) << "the drag did not move the slider";
    Xdotool("key Escape");
    // The drag ends as a click: the bar back where the press put it, the window still there.
    const Fill back = WaitFill(tool, [&](const Fill& f) { return std::abs(f.right - start.right) <= 2; });
    // Whatever the key set going (a close goes from the queue) has run once the program rests.
    const bool rested = WaitRest();
    const bool open = !ProgramWindowList("^Change Color$", true).empty();
    Xdotool("mouseup 1");
    ASSERT_TRUE(rested) << "the program never came to rest after Esc";
    ASSERT_TRUE(open) << "Esc during the drag closed the tool window";
    EXPECT_LE(std::abs(back.right - start.right), 2) << "Esc left the slider where the drag had taken it";
    // Moves after the release drag nothing; the bar stays back.
    Xdotool("mousemove --window " + tool + " " + std::to_string(start.right + 60) + row);
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the drag";
    EXPECT_LE(std::abs(WaitFill(tool, [](const Fill&) { return true; }).right - start.right), 2)
        << "the slider moved after the drag was ended";

    // The keys reach the window again: Esc closes it, and the photo keeps its colour.
    ASSERT_TRUE(Focus(tool));
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Change Color$", tool)) << "Esc after the drag did not close the tool window";
    EXPECT_TRUE(WaitForColour(wid, 255, 0, 0, 200)) << "the photo lost its colour";
}

TEST_F(ToolSliderUndoX11Test, TheCloningWindowsBottomBarIsLightGrey)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const std::string tool = OpenTool(wid, "red.png", "l", "Cloning : red.png");
    ASSERT_FALSE(tool.empty());
    // The bar holds the 640 by 40 pixels below the cloning view; its buttons stand at its right.
    const std::string png = (dir_ / "cloning.png").string();
    int grey = 0, white = 0;
    EXPECT_TRUE(SnapUntil(tool, png, [&](const std::string& p) {
        const QImage image = Shot(p);
        grey = white = 0;
        for (int y = image.height() - 36; y < image.height() - 4; ++y)
            for (int x = 4; x < 300 && x < image.width(); ++x) {
                grey += (image.pixel(x, y) & 0xFFFFFFu) == 0xC0C0C0u;
                white += (image.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
            }
        return image.height() >= 480 && grey > 8000;
    })) << "grey " << grey << ", white " << white << " in " << png;
    EXPECT_LT(white, 100) << png;
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Cloning : red.png$", tool));
}

// The previews' frame button held down: the row of its three modes (zoom in, zoom out, whole photo)
// pops out with every button whole, though the button sits at the previews' lower edge; the press
// dragged onto zoom out and released there chooses it: the row goes and the frame shows it.
TEST_F(ToolSliderUndoX11Test, TheModeRowPopsOutWholeAtThePreviewsLowerEdge)
{
    constexpr long kZoomIn = 15010, kZoomInChosen = 15011, kZoomOut = 15012, kZoomOutChosen = 15013, kWhole = 15016,
                   kHand = 15014;
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const std::string tool = OpenTool(wid, "half.png", "Down Return", "Increase/Decrease Color");
    ASSERT_FALSE(tool.empty());
    ASSERT_TRUE(WaitRest()) << "the program did not come to rest after opening the tool";
    QPoint frame(-1, -1);
    QImage shot = ShotUntil(tool, "modes.png", [&](const QImage& i) {
        frame = FindPicture(i, kZoomInChosen);
        if (frame.x() < 0)
            frame = FindPicture(i, kZoomIn);
        return frame.x() >= 0 && FindPicture(i, kHand).x() >= 0;
    });
    ASSERT_GE(frame.x(), 0) << "no frame button under the previews";
    ASSERT_LT(FindPicture(shot, kWhole).x(), 0) << "the row shows before the press";

    const auto at = [](const QPoint& p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); };
    Xdotool("mousemove --window " + tool + " " + at(frame) + " mousedown 1");
    QPoint out(-1, -1), whole(-1, -1);
    ShotUntil(tool, "row.png", [&](const QImage& i) {
        out = FindPicture(i, kZoomOut);
        whole = FindPicture(i, kWhole);
        return out.x() >= 0 && whole.x() >= 0;
    });
    if (out.x() < 0 || whole.x() < 0) {
        Xdotool("mouseup 1");
        FAIL() << "the row's buttons are not whole: zoom out at (" << at(out) << "), whole photo at (" << at(whole) << ")";
    }
    // One row, beside the frame button.
    EXPECT_EQ(out.y(), whole.y());
    EXPECT_GT(whole.x(), out.x());
    Xdotool("mousemove --window " + tool + " " + at(out) + " mouseup 1");
    EXPECT_TRUE(SnapUntil(tool, (dir_ / "chosen.png").string(), [&](const std::string& png) {
        const QImage i = Shot(png);
        return FindPicture(i, kWhole).x() < 0 && FindPicture(i, kZoomOutChosen).x() >= 0;
    })) << "the row stayed, or the frame does not show zoom out";
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Increase/Decrease Color$", tool));
}
