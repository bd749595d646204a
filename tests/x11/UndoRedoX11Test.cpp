// Undo and Redo by their keys right after an undoable step, in the program itself on a real X server
// under xdotool: a photo inserted into a project, then inverted by a filter module from the Photo
// menu and turned 180° from the Object menu; each step is undone, redone, undone, and the step
// before it undone too. Every state is checked in the window's pixels.
#include <QImage>

#include <functional>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// Pixels of the four colours of the test photo and of its inverse, with the mean column of the
// red and the blue ones.
struct Colours {
    int red = 0, blue = 0, cyan = 0, yellow = 0, grey = 0, white = 0;
    double redX = 0, blueX = 0;
};

Colours Count(const std::string& png)
{
    Colours c;
    const QImage image(QString::fromStdString(png));
    const auto near = [](QRgb p, int r, int g, int b) {
        return std::abs(qRed(p) - r) < 60 && std::abs(qGreen(p) - g) < 60 && std::abs(qBlue(p) - b) < 60;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (near(p, 255, 0, 0)) {
                ++c.red;
                c.redX += x;
            } else if (near(p, 0, 0, 255)) {
                ++c.blue;
                c.blueX += x;
            } else if (near(p, 0, 255, 255)) {
                ++c.cyan;
            } else if (near(p, 255, 255, 0)) {
                ++c.yellow;
            } else if (p == qRgb(160, 160, 160)) {
                ++c.grey;  // the work area around the page
            } else if (p == qRgb(255, 255, 255)) {
                ++c.white;
            }
        }
    if (c.red)
        c.redX /= c.red;
    if (c.blue)
        c.blueX /= c.blue;
    return c;
}

// A photo's half fills far more than this; the colour swatch of the control bar far less.
constexpr int kShown = 20000, kNone = 2000;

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
                                 c.yellow < kNone;
                      }};
const State kInverted{"the photo inverted", [](const Colours& c) {
                          return c.cyan > kShown && c.yellow > kShown && c.red < kNone && c.blue < kNone;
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
        // The example filter module in the plug-in folder that the settings name.
        fs::create_directories(dir_ / "plugins");
        fs::copy_file(std::string(TESSALY_PLUGIN_DIR) + "/Invert.8bf", dir_ / "plugins" / "Invert.8bf");
        WriteSettings({{"Plug-ins Directory", (dir_ / "plugins").string()}});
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
                           << ")";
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

    // Photo > Tessaly Tests > Invert from the keyboard: Object's menu, then Photo's, which opens on
    // its first item; below the program's own six items come the categories of the plug-in
    // folder's modules, then those of the examples installed with the program. Invert is the
    // first of its category by name.
    Xdotool("key --delay 300 alt+o Right Down Down Down Down Down Down Right Return");
    UndoAndRedo(wid, "Invert", kInverted);

    // The photo clicked, then Object > Rotate > 180°.
    const std::string png = (dir_ / "selected.png").string();
    Snap(wid, png);
    const Colours c = Count(png);
    const int x = int((c.redX + c.blueX) / 2);
    Xdotool("mousemove --window " + wid + " " + std::to_string(x) + " 500 click 1");
    Xdotool("key --delay 300 alt+o r Down Return");
    UndoAndRedo(wid, "Object > Rotate > 180°", kTurned);
}

}  // namespace
