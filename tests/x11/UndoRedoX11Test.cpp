// Undo and Redo by their keys right after an undoable step, in the program itself on a real X server
// under xdotool: a photo inserted into a project, then inverted by a filter module from the Photo
// menu, turned 180° from the Object menu, a filled shape drawn beside it and a text typed over it;
// each step is undone, redone, undone, and the step before it undone too. Every state is checked
// in the window's pixels.
#include <QImage>
#include <QPoint>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <functional>
#include <vector>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// Pixels of the four colours of the test photo and of its inverse, with the mean column of the
// red and the blue ones.
struct Colours {
    int red = 0, blue = 0, cyan = 0, yellow = 0, grey = 0, white = 0, dark = 0;
    double redX = 0, blueX = 0;
    // The box of the rows and columns with many red pixels: the photo's red half as shown.
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

Colours Count(const std::string& png)
{
    Colours c;
    const QImage image = Shot(png);
    std::vector<int> redRows(image.height()), redColumns(image.width());
    const auto near = [](QRgb p, int r, int g, int b) {
        return std::abs(qRed(p) - r) < 60 && std::abs(qGreen(p) - g) < 60 && std::abs(qBlue(p) - b) < 60;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (near(p, 255, 0, 0)) {
                ++c.red;
                c.redX += x;
                ++redRows[y];
                ++redColumns[x];
            } else if (near(p, 0, 0, 255)) {
                ++c.blue;
                c.blueX += x;
            } else if (near(p, 0, 0, 0)) {
                ++c.dark;  // a filled shape, text; a little of the window's own lines and letters
            } else if (near(p, 0, 255, 255)) {
                ++c.cyan;
            } else if (near(p, 255, 255, 0)) {
                ++c.yellow;
            } else if (p == qRgb(153, 153, 153)) {
                ++c.grey;  // the pasteboard around the page
            } else if (p == qRgb(255, 255, 255)) {
                ++c.white;
            }
        }
    for (int y = 0; y < image.height(); ++y)
        if (redRows[y] >= 50) {
            c.top = std::min(c.top, y);
            c.bottom = std::max(c.bottom, y);
        }
    for (int x = 0; x < image.width(); ++x)
        if (redColumns[x] >= 50) {
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
        }
    if (c.red)
        c.redX /= c.red;
    if (c.blue)
        c.blueX /= c.blue;
    return c;
}

// A photo's half fills far more than this; the colour swatch of the control bar far less.
constexpr int kShown = 20000, kNone = 2000;
// Black pixels of the shape or the text drawn, and at most those of the window itself.
constexpr int kDrawn = 12000, kUndrawn = 8000;

struct State {
    const char* name;
    std::function<bool(const Colours&)> holds;
};

const State kEmpty{"the page without the inserted photo", [](const Colours& c) {
                       return c.red < kNone && c.blue < kNone && c.cyan < kNone && c.yellow < kNone;
                   }};
const State kOpened{"the project window's work area around the white page", [](const Colours& c) {
                        return c.grey > kShown && c.white > kShown && c.red < kNone && c.blue < kNone;
                    }};
const State kInserted{"the inserted photo, red left of blue", [](const Colours& c) {
                          return c.red > kShown && c.blue > kShown && c.redX < c.blueX && c.cyan < kNone &&
                                 c.yellow < kNone && c.dark < kUndrawn;
                      }};
const State kInverted{"the photo inverted", [](const Colours& c) {
                          return c.cyan > kShown && c.yellow > kShown && c.red < kNone && c.blue < kNone;
                      }};
const State kDrawnOn{"the photo with black drawn on the page", [](const Colours& c) {
                         return c.red > kShown && c.blue > kShown && c.redX < c.blueX && c.dark > kDrawn;
                     }};
const State kTurned{"the photo turned, red right of blue", [](const Colours& c) {
                        return c.red > kShown && c.blue > kShown && c.redX > c.blueX;
                    }};

class UndoRedoX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"white.png", "white"}});
        if (IsSkipped())
            return;
        const std::string half = (dir_ / "photos" / "half.png").string();
        ASSERT_EQ(std::system(("gm convert -size 160x240 xc:red -size 160x240 xc:blue +append '" + half + "'").c_str()), 0);
        InstallOwnInverter();
    }

    // Waits until the window shows the state.
    void Expect(const std::string& wid, const State& state, const std::string& after)
    {
        const std::string png = (dir_ / "state.png").string();
        Colours last;
        const bool shown = SnapUntil(wid, png, [&](const std::string& file) {
            last = Count(file);
            return state.holds(last);
        });
        EXPECT_TRUE(shown) << "after " << after << ": not " << state.name << " (red " << last.red << " at "
                           << last.redX << ", blue " << last.blue << " at " << last.blueX << ", cyan " << last.cyan
                           << ", yellow " << last.yellow << ", grey " << last.grey << ", white " << last.white
                           << ", black " << last.dark << ")";
    }

    // The window image now, counted.
    Colours Now(const std::string& wid)
    {
        const std::string png = (dir_ / "now.png").string();
        Snap(wid, png);
        return Count(png);
    }

    // The centre of the leftmost solid black square of the image whose top left corner lies in the
    // area (the whole image when none is given); (-1, -1) when none.
    static QPoint BlackSquare(const QImage& image, QRect area = QRect())
    {
        constexpr int kSide = 12;
        area = area.isNull() ? image.rect() : area.intersected(image.rect());
        for (int x = area.left(); x <= area.right() && x + kSide < image.width(); ++x)
            for (int y = area.top(); y <= area.bottom() && y + kSide < image.height(); ++y) {
                bool solid = true;
                for (int dy = 0; dy < kSide && solid; ++dy)
                    for (int dx = 0; dx < kSide && solid; ++dx)
                        solid = qGray(image.pixel(x + dx, y + dy)) < 40;
                if (solid)
                    return QPoint(x + kSide / 2, y + kSide / 2);
            }
        return QPoint(-1, -1);
    }
    // The centre of the filled-shape group's frame in the tool palette: the leftmost solid black
    // square of the window.
    QPoint ShapeTool(const std::string& wid)
    {
        const std::string png = (dir_ / "palette.png").string();
        Snap(wid, png);
        return BlackSquare(Shot(png));
    }

    // Opens white.png and the Text tool (the button above the filled-shape tool); the Text window's
    // id, or empty with the failure said.
    std::string OpenTextWindow(const std::string& wid)
    {
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "white.png");
        Expect(wid, kOpened, "File > Open");
        const QPoint shapeTool = ShapeTool(wid);
        if (shapeTool.x() < 0) {
            ADD_FAILURE() << "no filled-shape tool in the palette";
            return {};
        }
        Xdotool("mousemove --window " + wid + " " + std::to_string(shapeTool.x()) + " " +
                std::to_string(shapeTool.y() - 62) + " click 1");
        const std::string text = WaitFirst([] { return xwindows::Search("^Text$", true); });
        if (text.empty())
            ADD_FAILURE() << "no Text window";
        // The window takes the keys a moment after it shows: a focus given elsewhere before then
        // would be taken back.
        else if (!WaitFocus(text))
            ADD_FAILURE() << "the Text window did not take the keys";
        return text;
    }

    // The OK button of the Text window: the rightmost of the light button faces along its bottom
    // (a run of light columns of a button's width).
    QPoint TextOkButton(const std::string& text)
    {
        const std::string png = (dir_ / "text.png").string();
        Snap(text, png);
        const QImage image = Shot(png);
        const int strip = std::min(40, image.height());
        int runEnd = -1, runStart = -1, lastStart = -1, lastEnd = -1, rowSum = 0, rows = 0;
        for (int x = 0; x <= image.width(); ++x) {
            int light = 0;
            for (int y = image.height() - strip; x < image.width() && y < image.height(); ++y)
                light += qGray(image.pixel(x, y)) > 225;
            if (light >= 8) {
                if (runStart < 0)
                    runStart = x;
                runEnd = x;
            } else if (runStart >= 0) {
                if (runEnd - runStart > 30 && runEnd - runStart < 200) {
                    lastStart = runStart;
                    lastEnd = runEnd;
                }
                runStart = -1;
            }
        }
        if (lastStart < 0)
            return QPoint(-1, -1);
        const int cx = (lastStart + lastEnd) / 2;
        for (int y = image.height() - strip; y < image.height(); ++y)
            if (qGray(image.pixel(cx, y)) > 225) {
                rowSum += y;
                ++rows;
            }
        return QPoint(cx, rows ? rowSum / rows : image.height() - strip / 2);
    }

    // The step done, then Ctrl+Z, Ctrl+Y, Ctrl+Z and Ctrl+Z again, which takes the insertion back;
    // Ctrl+Y puts the photo in again for the next step.
    void UndoAndRedo(const std::string& wid, const std::string& step, const State& done)
    {
        Expect(wid, done, step);
        Xdotool("key ctrl+z");
        Expect(wid, kInserted, step + ", Ctrl+Z");
        Xdotool("key ctrl+y");
        Expect(wid, done, step + ", Ctrl+Z, Ctrl+Y");
        Xdotool("key ctrl+z");
        Expect(wid, kInserted, step + ", Ctrl+Z, Ctrl+Y, Ctrl+Z");
        Xdotool("key ctrl+z");
        Expect(wid, kEmpty, step + ", Ctrl+Z, Ctrl+Y, Ctrl+Z, Ctrl+Z");
        Xdotool("key ctrl+y");
        Expect(wid, kInserted, step + " undone, then the insertion redone");
    }
};

TEST_F(UndoRedoX11Test, EachStepIsUndoneAndRedoneByItsKeys)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // A white photo opened in a project window, then the red and blue photo inserted into it.
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "white.png");
    Expect(wid, kOpened, "File > Open");
    ASSERT_FALSE(HasFailure());
    Xdotool("key ctrl+i");
    TypeIntoDialog("^Insert$", "half.png");
    Expect(wid, kInserted, "File > Insert");

    // Photo > Own Inverters > Invert from the keyboard: Object's menu, then Photo's, which opens on
    // its first item; below the program's own six items comes the plug-in folder's category, then
    // those of the examples installed with the program.
    ChooseMenuItem({"alt+o", "Right", "Down Down Down Down Down Down Right", "Return"});
    UndoAndRedo(wid, "Invert", kInverted);

    // The photo clicked, then Object > Rotate > 180°.
    const std::string png = (dir_ / "selected.png").string();
    Snap(wid, png);
    const Colours c = Count(png);
    const int x = int((c.redX + c.blueX) / 2);
    Xdotool("mousemove --window " + wid + " " + std::to_string(x) + " 500 click 1");
    ChooseMenuItem({"alt+o", "r", "Down Return"});
    UndoAndRedo(wid, "Object > Rotate > 180°", kTurned);

    // The filled-shape tool chosen in the palette, then a drag on the white page above and left of
    // the photo (its red half as wide as the drag, and the page's margin above it nearly half
    // as high as the photo).
    const QPoint shapeTool = ShapeTool(wid);
    ASSERT_GE(shapeTool.x(), 0) << "no filled-shape tool in the palette";
    const Colours shown = Now(wid);
    ASSERT_GT(shown.right, shown.left);
    const int w = shown.right - shown.left, h = shown.bottom - shown.top;
    const QPoint from(shown.left - w * 9 / 10, shown.top - h * 45 / 100), to(shown.left - w / 12, shown.top - h / 20);
    auto at = [&](const QPoint& p) { return " mousemove --window " + wid + " " + std::to_string(p.x()) + " " +
                                            std::to_string(p.y()); };
    // A click on the group's frame opens the group; the filled rectangle clicked in it (the black
    // square beside the frame) is the choice that closes it, so the drag right after draws.
    Xdotool(at(shapeTool) + " click 1");
    const QRect besideFrame(shapeTool.x() + 12, shapeTool.y() - 40, 100, 100);
    QPoint rectangle(-1, -1);
    ShotUntil(wid, "group.png", [&](const QImage& i) { return (rectangle = BlackSquare(i, besideFrame)).x() >= 0; });
    ASSERT_GE(rectangle.x(), 0) << "a click on the filled-shape frame opened no group";
    Xdotool(at(rectangle) + " click 1");
    Xdotool(at(from) + " mousedown 1" + at(from + QPoint(8, 6)) + at((from + to) / 2) + at(to) + " mouseup 1");
    UndoAndRedo(wid, "a filled shape drawn", kDrawnOn);

    // The Text tool, just above the shape tools in the palette: its window opens with the typing
    // field ready; three lines typed and OK.
    Xdotool(at(shapeTool - QPoint(0, 62)) + " click 1");
    const std::string text = WaitFirst([] { return xwindows::Search("^Text$", true); });
    ASSERT_FALSE(text.empty()) << "no Text window";
    ASSERT_FALSE(WaitFirst([&] { return xwindows::FocusedWindow() == text + "\n" ? text : std::string(); }).empty())
        << "the Text window did not take the key focus";
    for (int line = 0; line < 3; ++line)
        Xdotool(std::string(line ? "key Return " : "") + "type --delay 40 MMMMMM");
    const QPoint ok = TextOkButton(text);
    ASSERT_GE(ok.x(), 0) << "no OK button in the Text window";
    Xdotool("mousemove --window " + text + " " + std::to_string(ok.x()) + " " + std::to_string(ok.y()) + " click 1");
    UndoAndRedo(wid, "a text typed", kDrawnOn);
}

}  // namespace

namespace {

// The dark pixels of a part of a window image, and the rows from the first to the last that hold any.
struct Ink {
    int pixels = 0, top = -1, bottom = -1;
};

Ink InkIn(const std::string& png, const QRect& part)
{
    Ink ink;
    const QImage image = Shot(png);
    for (int y = part.top(); y <= part.bottom() && y < image.height(); ++y)
        for (int x = part.left(); x <= part.right() && x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) {
                ++ink.pixels;
                ink.top = ink.top < 0 ? y : ink.top;
                ink.bottom = y;
            }
    return ink;
}

}  // namespace

// The Text window of the Text tool: a line longer than its text box wraps inside the box, and the
// size list holds each size once (from its first size, 17 steps down end on its last, 96).
TEST_F(UndoRedoX11Test, TheTextWindowWrapsItsTextAndListsEachSizeOnce)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const std::string text = OpenTextWindow(wid);
    ASSERT_FALSE(text.empty());
    // The text box inside the window's lower part, the size list right of the face list above it.
    const QRect box(10, 86, 490, 250);
    const QPoint sizes(370, 20);
    Xdotool("type --delay 20 'Happy Birthday, Grandma, and many happy returns of the day from all of us here, "
            "with love'");
    const std::string png = (dir_ / "text-window.png").string();
    Ink typed;
    EXPECT_TRUE(SnapUntil(text, png, [&](const std::string& f) {
        typed = InkIn(f, box);
        return typed.pixels > 200 && typed.bottom - typed.top > 24;
    })) << "the line did not wrap in the text box: rows " << typed.top << " to " << typed.bottom;

    // The size list opened by a click (one more window of the program on the screen); its first
    // size, 17 steps down, chosen.
    const std::string shown = ProgramWindows("--onlyvisible") + " | wc -l";
    const int before = std::atoi(Output(shown).c_str());
    Xdotool("mousemove --window " + text + " " + std::to_string(sizes.x()) + " " + std::to_string(sizes.y()) +
            " click 1");
    ASSERT_FALSE(WaitOutput("[ $(" + shown + ") -gt " + std::to_string(before) + " ] && echo open").empty())
        << "the size list did not open";
    Xdotool("key --delay 100 Home Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down "
            "Return");
    Ink big;
    EXPECT_TRUE(SnapUntil(text, png, [&](const std::string& f) {
        big = InkIn(f, box);
        return big.pixels > 4 * typed.pixels;
    })) << "the text is not shown at the list's last size: " << big.pixels << " dark pixels against "
        << typed.pixels;
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Text$"));
}

// The Text window is the application's, not the project's: a Save As of the project while it is open
// names the project's file and leaves the Text window's caption as it was.
TEST_F(UndoRedoX11Test, TheTextWindowKeepsItsCaptionThroughASaveAsOfTheProject)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const std::string text = OpenTextWindow(wid);
    ASSERT_FALSE(text.empty());

    // File > Save As from the task window's menu bar, the Text window still open (the keys with the
    // task window itself: the Text window, the program's too, has them until then).
    // The program at rest first, so that nothing it still does for the new window (its lists filled,
    // its field given the keys) comes after the focus; at rest again after it, the focus has stayed.
    ASSERT_TRUE(WaitRest()) << "the program did not come to rest with the Text window open";
    ASSERT_TRUE(Focus(wid)) << "the task window did not take the key focus";
    ASSERT_TRUE(WaitRest()) << "the program did not come to rest after the focus moved";
    ASSERT_EQ(xwindows::FocusedWindow(), wid + "\n") << "the focus left the task window for "
                                                     << Output("xdotool getwindowfocus getwindowname 2>&1");
    const fs::path saved = dir_ / "photos" / "card.tyi";
    ChooseMenuItem({"alt+f", "a"});
    TypeIntoDialog("^Save", saved.string());
    ASSERT_FALSE(WaitOutput("[ -s '" + saved.string() + "' ] && echo saved").empty()) << "the project was not saved";
    ASSERT_TRUE(WaitRest()) << "the program did not come to rest after the save";
    EXPECT_EQ(Output("xdotool getwindowname " + text + " 2>/dev/null"), "Text\n");
    EXPECT_TRUE(xwindows::Listed(xwindows::Search("^Text$", true), text))
        << "the Text window went with the save";
}
