// The Text window of the program itself on a real X server: opened by the Text tool, it takes the
// keys typed and closes on Shift+Return and Esc, with the pointer resting outside it and nothing
// else typed afterwards; opened by a double-click on a text of a project opened from its file.
#include <QImage>

#include <algorithm>
#include <string>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

class TextWindowX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.png", "red"}}); }

    // The program started on a project of the red photo; the Text tool's place in its palette.
    void StartWithTextTool(std::string& task, QPoint& tool)
    {
        task = Start({"-N", (dir_ / "photos" / "red.png").string()});
        ASSERT_FALSE(task.empty()) << "the task window did not appear";
        ASSERT_TRUE(WaitForColour(task, 255, 0, 0)) << "no project of the photo";
        const std::string png = (dir_ / "task.png").string();
        tool = QPoint(-1, -1);
        SnapUntil(task, png, [&tool](const std::string& f) {
            tool = FindPicture(Shot(f), 10100);
            return tool.x() >= 0;
        });
        ASSERT_GE(tool.x(), 0) << "no Text tool in the palette of " << png;
    }
};

}  // namespace

// The Text tool clicked in the palette, "Hi" typed once the Text window has the keys, then Esc (which
// drops the text) or Shift+Return (which places it). The pointer stays on the palette and no other
// key follows: the key alone closes the window, and the placed text shows on the red page.
TEST_F(TextWindowX11Test, ShiftReturnAndEscCloseTheTextWindowWithNoFurtherInput)
{
    std::string task;
    QPoint tool;
    ASSERT_NO_FATAL_FAILURE(StartWithTextTool(task, tool));
    const std::string png = (dir_ / "task.png").string();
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

// A text placed over the photo, the project saved, closed and opened again: a double-click on one of
// the text's letters with the Selection tool opens the Text window on that text with the keys, and
// what is typed there reaches the saved file.
TEST_F(TextWindowX11Test, ADoubleClickEditsATextOfAReopenedProject)
{
    std::string task;
    QPoint tool;
    ASSERT_NO_FATAL_FAILURE(StartWithTextTool(task, tool));
    const std::string png = (dir_ / "task.png").string();
    Xdotool("mousemove --window " + task + " " + std::to_string(tool.x()) + " " + std::to_string(tool.y()) +
            " click 1");
    std::string text = WaitWindow("^Text$");
    ASSERT_FALSE(text.empty()) << "no Text window:\n" << ShownWindows();
    ASSERT_TRUE(WaitFocus(text)) << "the Text window did not take the keys";
    Xdotool("type --delay 30 HHHH");
    Xdotool("key shift+Return");
    ASSERT_TRUE(WaitGone("^Text$", text)) << "the Text window stayed open";

    // File > Save As "card", closed, opened again.
    const fs::path project = dir_ / "photos" / "card.tyi";
    ChooseMenuItem({"alt+f", "a"});
    const std::string save = WaitWindow("^Save$");
    ASSERT_FALSE(save.empty()) << "no Save As dialog";
    ASSERT_TRUE(Focus(save));
    Xdotool("key ctrl+a");
    Xdotool("type --delay 30 card");
    Xdotool("key Return");
    ASSERT_FALSE(WaitOutput("grep -l HHHH '" + project.string() + "' 2>/dev/null").empty())
        << "the project was not saved with its text";
    ASSERT_TRUE(Focus(task));
    Xdotool("key ctrl+w");
    ASSERT_TRUE(SnapUntil(task, png, [](const std::string& f) { return PixelsOfColour(f, 255, 0, 0) < 100; }))
        << "the project did not close";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.tyi");

    // A point deep in a stroke of a letter: dark, with the photo's red a little to its left.
    const auto inStroke = [](const QImage& shot) {
        const auto dark = [&shot](int x, int y, int most) { return qRed(shot.pixel(x, y)) < most; };
        for (int y = 3; y < shot.height() - 3; ++y)
            for (int x = 3; x < shot.width() - 3; ++x)
                if (dark(x, y, 40) && dark(x - 3, y, 128) && dark(x + 3, y, 128) && dark(x, y - 3, 128) &&
                    dark(x, y + 3, 128))
                    for (int left = std::max(0, x - 40); left < x; ++left)
                        if (shot.pixel(left, y) == qRgb(255, 0, 0))
                            return QPoint(x, y);
        return QPoint(-1, -1);
    };
    QPoint letter(-1, -1);
    ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& f) {
        letter = inStroke(Shot(f));
        return letter.x() >= 0;
    })) << "no text on the photo of the opened project in " << png;
    Xdotool("mousemove --window " + task + " " + std::to_string(letter.x()) + " " + std::to_string(letter.y()) +
            " click --repeat 2 1");
    text = WaitWindow("^Text$");
    ASSERT_FALSE(text.empty()) << "no Text window after a double-click on the text:\n" << ShownWindows();
    ASSERT_TRUE(WaitFocus(text)) << "the Text window did not take the keys";
    Xdotool("type --delay 30 KQ");
    Xdotool("key shift+Return");
    ASSERT_TRUE(WaitGone("^Text$", text)) << "the Text window stayed open";
    ASSERT_TRUE(Focus(task));
    Xdotool("key ctrl+s");
    EXPECT_FALSE(WaitOutput("grep -l HHHHKQ '" + project.string() + "' 2>/dev/null").empty())
        << "the edited text is not in the saved project";
}
