// The Text window of the program itself on a real X server: opened by the Text tool, it takes the
// keys typed and closes on Shift+Return and Esc, with the pointer resting outside it and nothing
// else typed afterwards; opened by a double-click on a text of a project opened from its file. The
// selection's handles follow a text edited there, and its undo and redo.
#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

// The selection's handles as the screen shows them: squares of white inside a black frame, each the
// centre of one; the large ones are the corners.
struct Handles {
    std::vector<QPoint> corners, sides;
};

Handles HandlesIn(const QImage& shot)
{
    Handles found;
    const auto white = [&shot](int x, int y) { return shot.pixel(x, y) == qRgb(255, 255, 255); };
    const auto black = [&shot](int x, int y) {
        const QRgb p = shot.pixel(x, y);
        return qRed(p) < 64 && qGreen(p) < 64 && qBlue(p) < 64;
    };
    for (int y = 1; y < shot.height() - 12; ++y)
        for (int x = 1; x < shot.width() - 12; ++x) {
            // The top left white pixel of a square (a row or column more or less as the centre falls):
            // black above and to the left.
            if (!white(x, y) || !black(x - 1, y) || !black(x, y - 1))
                continue;
            int w = 0, h = 0;
            while (x + w < shot.width() && white(x + w, y))
                ++w;
            while (y + h < shot.height() && white(x, y + h))
                ++h;
            if (std::abs(w - h) > 1 || w < 3 || w > 11 || x + w >= shot.width() || y + h >= shot.height())
                continue;
            bool square = true;
            for (int i = 0; i < w && square; ++i)
                square = black(x + i, y - 1) && black(x + i, y + h) && black(x - 1, y + i) && black(x + w, y + i);
            for (int j = 0; j < h && square; ++j)
                for (int i = 0; i < w && square; ++i)
                    square = white(x + i, y + j);
            if (square)
                (w >= 7 ? found.corners : found.sides).push_back(QPoint(x + w / 2, y + h / 2));
        }
    return found;
}

// The box round the cores of the dark strokes on the photo (the glyphs of a text), the handles'
// neighbourhoods left out; empty when none.
QRect GlyphsIn(const QImage& shot, const Handles& handles)
{
    const auto dark = [&shot](int x, int y) {
        const QRgb p = shot.pixel(x, y);
        return qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100;
    };
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == qRgb(255, 0, 0)) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
            }
    QRect glyphs;
    const auto nearHandle = [&handles](int x, int y) {
        for (const auto* list : {&handles.corners, &handles.sides})
            for (const QPoint& h : *list)
                if (std::abs(h.x() - x) <= 8 && std::abs(h.y() - y) <= 8)
                    return true;
        return false;
    };
    for (int y = std::max(1, top); y < std::min(bottom, shot.height() - 1); ++y)
        for (int x = std::max(1, left); x < std::min(right, shot.width() - 1); ++x) {
            bool core = true;
            for (int j = -1; j <= 1 && core; ++j)
                for (int i = -1; i <= 1 && core; ++i)
                    core = dark(x + i, y + j);
            if (core && !nearHandle(x, y))
                glyphs |= QRect(x, y, 1, 1);
        }
    return glyphs;
}

// Whether the handles shown go round that text's frame: four corners and four sides, the corners'
// box holding the glyphs with at most `room` pixels to spare on any side (the frame leaves room for
// the glyphs' overhangs, the lines' ascent and descent and the advance of the last letter).
bool HandlesHold(const Handles& handles, const QRect& glyphs, int room)
{
    if (handles.corners.size() != 4 || handles.sides.size() != 4 || glyphs.isEmpty())
        return false;
    QRect box;
    for (const QPoint& c : handles.corners)
        box |= QRect(c, QSize(1, 1));
    return box.contains(glyphs) && glyphs.left() - box.left() <= room && box.right() - glyphs.right() <= room &&
           glyphs.top() - box.top() <= room && box.bottom() - glyphs.bottom() <= room;
}

// The handles and glyphs a window image shows, for a failure's message.
std::string Described(const QImage& shot)
{
    const Handles handles = HandlesIn(shot);
    const QRect glyphs = GlyphsIn(shot, handles);
    std::string out = "glyphs " + std::to_string(glyphs.left()) + "," + std::to_string(glyphs.top()) + " to " +
                      std::to_string(glyphs.right()) + "," + std::to_string(glyphs.bottom()) + "; corners";
    for (const QPoint& c : handles.corners)
        out += " " + std::to_string(c.x()) + "," + std::to_string(c.y());
    out += "; " + std::to_string(handles.sides.size()) + " sides";
    return out;
}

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

    // A text placed with the Text tool: what is typed in the Text window, then Shift+Return.
    void PlaceText(const std::string& task, const QPoint& tool, const std::string& typed)
    {
        Xdotool("mousemove --window " + task + " " + std::to_string(tool.x()) + " " + std::to_string(tool.y()) +
                " click 1");
        const std::string text = WaitWindow("^Text$");
        ASSERT_FALSE(text.empty()) << "no Text window:\n" << ShownWindows();
        ASSERT_TRUE(WaitFocus(text)) << "the Text window did not take the keys";
        Xdotool("type --delay 30 " + typed);
        Xdotool("key shift+Return");
        ASSERT_TRUE(WaitGone("^Text$", text)) << "the Text window stayed open";
    }

    // File > Save As "card" (the project file), the project closed and opened again.
    void SaveCloseAndReopen(const std::string& task, const std::string& saved)
    {
        const std::string png = (dir_ / "task.png").string();
        const fs::path project = dir_ / "photos" / "card.tyi";
        ChooseMenuItem({"alt+f", "a"});
        const std::string save = WaitWindow("^Save$");
        ASSERT_FALSE(save.empty()) << "no Save As dialog";
        ASSERT_TRUE(Focus(save));
        Xdotool("key ctrl+a");
        Xdotool("type --delay 30 card");
        Xdotool("key Return");
        ASSERT_FALSE(WaitOutput("grep -l " + saved + " '" + project.string() + "' 2>/dev/null").empty())
            << "the project was not saved with its text";
        ASSERT_TRUE(Focus(task));
        Xdotool("key ctrl+w");
        ASSERT_TRUE(SnapUntil(task, png, [](const std::string& f) { return PixelsOfColour(f, 255, 0, 0) < 100; }))
            << "the project did not close";
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "card.tyi");
    }

    // A point deep in a stroke of a letter on the photo (dark, with the photo's red a little to its
    // left), once the window shows one.
    QPoint WaitLetter(const std::string& task)
    {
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
        SnapUntil(task, (dir_ / "task.png").string(), [&](const std::string& f) {
            letter = inStroke(Shot(f));
            return letter.x() >= 0;
        });
        return letter;
    }

    // A double-click on the letter opens the Text window on its text: what is typed goes at its end,
    // then Shift+Return.
    void EditText(const std::string& task, const QPoint& letter, const std::string& typed)
    {
        Xdotool("mousemove --window " + task + " " + std::to_string(letter.x()) + " " + std::to_string(letter.y()) +
                " click --repeat 2 1");
        const std::string text = WaitWindow("^Text$");
        ASSERT_FALSE(text.empty()) << "no Text window after a double-click on the text:\n" << ShownWindows();
        ASSERT_TRUE(WaitFocus(text)) << "the Text window did not take the keys";
        Xdotool("type --delay 30 " + typed);
        Xdotool("key shift+Return");
        ASSERT_TRUE(WaitGone("^Text$", text)) << "the Text window stayed open";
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
    ASSERT_NO_FATAL_FAILURE(PlaceText(task, tool, "HHHH"));
    ASSERT_NO_FATAL_FAILURE(SaveCloseAndReopen(task, "HHHH"));
    const QPoint letter = WaitLetter(task);
    ASSERT_GE(letter.x(), 0) << "no text on the photo of the opened project in " << (dir_ / "task.png").string();
    ASSERT_NO_FATAL_FAILURE(EditText(task, letter, "KQ"));
    ASSERT_TRUE(Focus(task));
    Xdotool("key ctrl+s");
    EXPECT_FALSE(WaitOutput("grep -l HHHHKQ '" + (dir_ / "photos" / "card.tyi").string() + "' 2>/dev/null").empty())
        << "the edited text is not in the saved project";
}

// A text edited through a double-click with the Selection tool: the handles shown go round the new
// text at once, and round the old one and the new one again after Ctrl+Z and Ctrl+Y; for a text
// placed in this session and for one read from the saved project.
TEST_F(TextWindowX11Test, TheHandlesFollowAnEditedText)
{
    std::string task;
    QPoint tool;
    ASSERT_NO_FATAL_FAILURE(StartWithTextTool(task, tool));
    ASSERT_NO_FATAL_FAILURE(PlaceText(task, tool, "HH"));
    const std::string png = (dir_ / "task.png").string();
    // Handles going round the glyphs, whose box is `width` pixels wide give or take a few, or wider
    // than `least` when width is negative; the glyphs' box shown, kept in *shown.
    const auto held = [](int width, int least, QRect* shown) {
        return [width, least, shown](const std::string& f) {
            const QImage shot = Shot(f);
            const Handles handles = HandlesIn(shot);
            const QRect glyphs = GlyphsIn(shot, handles);
            if (shown)
                *shown = glyphs;
            return (width < 0 ? glyphs.width() > least : std::abs(glyphs.width() - width) <= 3) &&
                   HandlesHold(handles, glyphs, glyphs.height() * 3 / 2);
        };
    };
    for (const char* round : {"placed", "reopened"}) {
        SCOPED_TRACE(round);
        if (std::string(round) == "reopened") {
            ASSERT_NO_FATAL_FAILURE(SaveCloseAndReopen(task, "HHKK"));
        }
        // The Selection tool, whatever its picture shows.
        QPoint selection(-1, -1);
        SnapUntil(task, png, [&selection](const std::string& f) {
            for (long id : {10010, 10011, 10012}) {
                selection = FindPicture(Shot(f), id);
                if (selection.x() >= 0)
                    return true;
            }
            return false;
        });
        ASSERT_GE(selection.x(), 0) << "no Selection tool in the palette of " << png;
        Xdotool("mousemove --window " + task + " " + std::to_string(selection.x()) + " " +
                std::to_string(selection.y()) + " click 1");
        const QPoint letter = WaitLetter(task);
        ASSERT_GE(letter.x(), 0) << "no text on the photo in " << png;
        // Selected by a click: the handles go round the text as it was.
        Xdotool("mousemove --window " + task + " " + std::to_string(letter.x()) + " " + std::to_string(letter.y()) +
                " click 1");
        QRect before;
        ASSERT_TRUE(SnapUntil(task, png, held(-1, 0, &before))) << "no handles round the text in " << png << ": "
                                                                 << Described(Shot(png));
        // Two letters more: the glyphs reach farther right than the room the old frame left them
        // (less than a letter), and the handles go round them once they are drawn whole.
        ASSERT_NO_FATAL_FAILURE(EditText(task, letter, "KK"));
        const int longer = before.width() + before.height();
        EXPECT_TRUE(SnapUntil(task, png, held(-1, longer, nullptr)))
            << "after the edit, in " << png << ": " << Described(Shot(png));
        ASSERT_TRUE(Focus(task));
        Xdotool("key ctrl+z");
        EXPECT_TRUE(SnapUntil(task, png, held(before.width(), 0, nullptr))) << "after Ctrl+Z, in " << png << ": "
            << Described(Shot(png));
        Xdotool("key ctrl+y");
        EXPECT_TRUE(SnapUntil(task, png, held(-1, longer, nullptr))) << "after Ctrl+Y, in " << png << ": "
            << Described(Shot(png));
    }
}

// The Text tool clicked in the palette and "Hi" typed as soon as the Text window is on the screen,
// as a user types, with no wait for the keys to arrive there and no click in it; Shift+Return. The
// window has the keys: it takes the text and closes on the key; three times over, and the text
// shows on the page.
TEST_F(TextWindowX11Test, TheTextWindowHasTheKeysTypedAsSoonAsItShows)
{
    std::string task;
    QPoint tool;
    ASSERT_NO_FATAL_FAILURE(StartWithTextTool(task, tool));
    const std::string png = (dir_ / "task.png").string();
    const int blackBefore = PixelsOfColour(png, 0, 0, 0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Xdotool("mousemove --window " + task + " " + std::to_string(tool.x()) + " " + std::to_string(tool.y()) +
                " click 1");
        const std::string text = WaitWindow("^Text$");
        ASSERT_FALSE(text.empty()) << "no Text window:\n" << ShownWindows();
        Xdotool("type --delay 30 Hi");
        Xdotool("key shift+Return");
        // At rest, the keys have been handled wherever they went.
        ASSERT_TRUE(WaitRest()) << "the program never came to rest after the keys";
        if (!ProgramWindowList("^Text$", true).empty()) {
            ADD_FAILURE() << "the keys did not reach the Text window";
            ASSERT_TRUE(Focus(text));
            Xdotool("key Escape");
            ASSERT_TRUE(WaitGone("^Text$", text));
            continue;
        }
    }
    EXPECT_TRUE(SnapUntil(task, png, [blackBefore](const std::string& f) {
        return PixelsOfColour(f, 0, 0, 0) > blackBefore + 40;
    })) << "no text on the page in "
        << png;
}
