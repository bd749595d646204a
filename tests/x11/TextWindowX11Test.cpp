// The Text window of the program itself on a real X server: opened by the Text tool, it takes the
// keys typed and closes on Shift+Return and Esc, with the pointer resting outside it and nothing
// else typed afterwards.
#include <QImage>

#include <string>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

class TextWindowX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.png", "red"}}); }
};

}  // namespace

// The Text tool clicked in the palette, "Hi" typed once the Text window has the keys, then Esc (which
// drops the text) or Shift+Return (which places it). The pointer stays on the palette and no other
// key follows: the key alone closes the window, and the placed text shows on the red page.
TEST_F(TextWindowX11Test, ShiftReturnAndEscCloseTheTextWindowWithNoFurtherInput)
{
    const std::string task = Start({"-N", (dir_ / "photos" / "red.png").string()});
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    ASSERT_TRUE(WaitForColour(task, 255, 0, 0)) << "no project of the photo";
    const std::string png = (dir_ / "task.png").string();
    QPoint tool(-1, -1);
    SnapUntil(task, png, [&tool](const std::string& f) {
        tool = FindPicture(Shot(f), 10100);
        return tool.x() >= 0;
    });
    ASSERT_GE(tool.x(), 0) << "no Text tool in the palette of " << png;
    const int blackBefore = PixelsOfColour(png, 0, 0, 0);
    const int whiteBefore = PixelsOfColour(png, 255, 255, 255);

    struct Case {
        const char* key;
        bool placed;
    };
    for (const Case& c : {Case{"Escape", false}, Case{"shift+Return", true}}) {
        SCOPED_TRACE(c.key);
        Xdotool("mousemove --window " + task + " " + std::to_string(tool.x()) + " " + std::to_string(tool.y()) +
                " click 1");
        const std::string text = WaitWindow("^Text$");
        ASSERT_FALSE(text.empty()) << "no Text window:\n" << ShownWindows();
        ASSERT_TRUE(WaitFocus(text)) << "the Text window did not take the keys";
        Xdotool("type --delay 30 Hi");
        Xdotool(std::string("key ") + c.key);
        ASSERT_TRUE(WaitGone("^Text$", text)) << "the Text window stayed open after " << c.key;
        // Without a window manager the server leaves the closed window's pixels where it was until
        // the program paints the page again: its white text field goes with that paint.
        ASSERT_TRUE(SnapUntil(task, png, [whiteBefore](const std::string& f) {
            return PixelsOfColour(f, 255, 255, 255) < whiteBefore + 100;
        })) << "the page was not painted again after the Text window closed, in "
            << png;
        if (!c.placed) {
            // Nothing on the page: the black of the palette and the bar only.
            EXPECT_LT(PixelsOfColour(png, 0, 0, 0), blackBefore + 20) << "a text was placed after Esc, in " << png;
        }
    }
    EXPECT_TRUE(SnapUntil(task, png, [blackBefore](const std::string& f) {
        return PixelsOfColour(f, 0, 0, 0) > blackBefore + 40;
    })) << "no text on the page in "
        << png;
}
