// A photo tool's slider in the program itself on a real X server under xdotool: Photo > Change
// Color on an opened photo, the Intensity slider's bar dragged to the right, then Ctrl+Z and Ctrl+Y
// in the tool window. The bar's filled part, counted in the window's pixels, grows with the drag,
// goes back with the undo and grows again with the redo.
#include <QImage>

#include <string>

#include "x11/ProgramX11.h"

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
    const QImage image(QString::fromStdString(png));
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

class ToolSliderUndoX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.png", "red"}}); }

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
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "red.png");
    ASSERT_TRUE(WaitForColour(wid, 255, 0, 0, 200)) << "the photo was not shown";
    // The photo selected, then Photo > Change Color (the menu opens on its first item).
    Xdotool("key ctrl+a");
    Xdotool("key --delay 300 alt+o Right Down Down Return");
    const std::string tool = WaitWindow("^Change Color$");
    ASSERT_FALSE(tool.empty()) << "no Change Color window";
    ASSERT_TRUE(Focus(tool));

    const Fill start = WaitFill(tool, [](const Fill& f) { return f.pixels > 50 && f.right > 0; });
    ASSERT_GT(start.pixels, 50) << "no slider bar in the window";
    // The bar's fill's end dragged 40 pixels right, in small moves.
    const std::string from = std::to_string(start.right) + " " + std::to_string(start.row);
    std::string drag = "mousemove --window " + tool + " " + from + " mousedown 1";
    for (int dx = 5; dx <= 40; dx += 5)
        drag += " mousemove --window " + tool + " " + std::to_string(start.right + dx) + " " + std::to_string(start.row);
    Xdotool(drag + " mouseup 1");
    const Fill dragged = WaitFill(tool, [&](const Fill& f) { return f.pixels > start.pixels + 100; });
    EXPECT_GT(dragged.pixels, start.pixels + 100) << "the drag did not move the slider";

    Xdotool("key ctrl+z");
    const Fill undone = WaitFill(tool, [&](const Fill& f) { return f.pixels == start.pixels; });
    EXPECT_EQ(undone.pixels, start.pixels) << "Ctrl+Z did not take the slider back";
    Xdotool("key ctrl+y");
    const Fill redone = WaitFill(tool, [&](const Fill& f) { return f.pixels == dragged.pixels; });
    EXPECT_EQ(redone.pixels, dragged.pixels) << "Ctrl+Y did not move the slider again";
    Xdotool("key Escape");
}
