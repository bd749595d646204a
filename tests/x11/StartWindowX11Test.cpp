// The "Getting Started" window in the program itself on a real X server, under xdotool: it opens at
// start with Cancel holding the keys; a click marks "Show All Cue Cards", Esc closes the window as
// Cancel does and brings up the Gallery, and the mark is stored; Window > Getting Started shows it
// marked again, and the space bar on Cancel closes it; the first choice widens the Gallery and shows
// its cue card, which the user had put away, since all cards are to be shown. Its texts stay within
// their places.
#include <QImage>

#include <fstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

const std::string kMarked = "val =ShowAllCueCards 3 =0100";

class StartWindowX11Test : public ProgramX11Test {
protected:
    // Dark pixels inside the check box of the window's image: its mark.
    static int MarkPixels(const std::string& png)
    {
        const QImage image = Shot(png);
        int n = 0;
        for (int y = 337; y < 349; ++y)
            for (int x = 21; x < 33; ++x) {
                const QRgb p = image.pixel(x, y);
                n += qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80;
            }
        return n;
    }
    // Pixels of the Gallery's colour in the window's image.
    static int GalleryPixels(const std::string& png)
    {
        const QImage image = Shot(png);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == qRgb(160, 160, 192);
        return n;
    }
    // The user's stored "ShowAllCueCards" line, empty when none is stored.
    std::string StoredCueCardSwitch() const
    {
        std::ifstream in(dir_ / "config/Tessaly/user.reg");
        for (std::string line; std::getline(in, line);)
            if (line.find("val =ShowAllCueCards ") == 0)
                return line;
        return {};
    }
    // Waits (at most a minute) until the stored switch reads so.
    bool WaitStored(const std::string& line) const
    {
        for (int i = 0; i < kPatienceSeconds * 10 && StoredCueCardSwitch() != line; ++i)
            Sleep(100);
        return StoredCueCardSwitch() == line;
    }
};

TEST_F(StartWindowX11Test, EscCancelAndTheFirstChoiceCloseItIntoTheGalleryAndTheCueCardSwitchIsKept)
{
    SetUpPhotos({});
    const std::string task = Start({});
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    const std::string start = WaitWindow("^Getting Started$");
    ASSERT_FALSE(start.empty()) << "no start window";
    // The test's start gave the task window the keys: the start window takes them back.
    ASSERT_TRUE(Focus(start)) << "the start window did not take the keys";
    const std::string png = (dir_ / "start.png").string();
    // The Gallery comes only once the window has closed.
    Snap(task, png);
    EXPECT_LT(GalleryPixels(png), 100) << "the Gallery showed before the start window closed";

    Snap(start, png);
    EXPECT_EQ(MarkPixels(png), 0) << "the box is marked before the first click";
    Xdotool("mousemove --window " + start + " 27 343 click 1");
    EXPECT_TRUE(SnapUntil(start, png, [](const std::string& p) { return MarkPixels(p) > 8; })) << "the click left no mark";
    EXPECT_NE(StoredCueCardSwitch(), kMarked) << "stored before the window closed";

    Xdotool("key Escape");
    ASSERT_TRUE(WaitGone("^Getting Started$")) << "Esc left the start window open";
    EXPECT_TRUE(SnapUntil(task, png, [](const std::string& p) { return GalleryPixels(p) > 20000; }))
        << "Esc did not bring up the Gallery";
    EXPECT_TRUE(WaitStored(kMarked)) << StoredCueCardSwitch();

    // Window > Getting Started: shown marked; Cancel has the keys, and the space bar presses it.
    ASSERT_TRUE(Focus(task));
    ChooseMenuItem({"alt+w", "Up Return"});
    const std::string again = WaitWindow("^Getting Started$");
    ASSERT_FALSE(again.empty()) << "Window > Getting Started showed no window";
    ASSERT_TRUE(WaitFocus(again)) << "the start window did not take the keys";
    EXPECT_TRUE(SnapUntil(again, png, [](const std::string& p) { return MarkPixels(p) > 8; }))
        << "the stored switch is not shown";
    Xdotool("key space");
    ASSERT_TRUE(WaitGone("^Getting Started$")) << "the space bar did not press Cancel";
    EXPECT_TRUE(WaitStored(kMarked)) << StoredCueCardSwitch();

    // The first choice: the Gallery as wide as the task window, and the choice's card, shown although
    // the user had put it away.
    ASSERT_TRUE(Focus(task));
    ChooseMenuItem({"alt+w", "Up Return"});
    const std::string third = WaitWindow("^Getting Started$");
    ASSERT_FALSE(third.empty()) << "Window > Getting Started showed no window";
    Xdotool("mousemove --window " + third + " 115 103 click 1");
    const std::string card = WaitWindow("^Did you know");
    ASSERT_FALSE(card.empty()) << "the first choice showed no cue card";
    EXPECT_TRUE(WaitGone("^Getting Started$"));
    ASSERT_TRUE(Focus(card));
    Xdotool("key Return");
    EXPECT_TRUE(WaitGone("^Did you know", card));
    EXPECT_TRUE(SnapUntil(task, png, [](const std::string& p) { return GalleryPixels(p) > 300000; }))
        << "the first choice did not widen the Gallery";
}

// Each choice's text, and the line above them, is drawn within the place the window's layout gives
// it: nothing of it reaches the 20 pixels right of that place (towards the frame around the choices).
TEST_F(StartWindowX11Test, TheTextsStayWithinTheirPlaces)
{
    SetUpPhotos({});
    ASSERT_FALSE(Start({}).empty()) << "the task window did not appear";
    const std::string start = WaitWindow("^Getting Started$");
    ASSERT_FALSE(start.empty()) << "no start window";
    ExpectTextsWithinTheirPlaces(start, "start.png",
                                 {{"Select an option:", 78, 43, 153, 58},
                                  {"Start with a ready-made or saved project", 155, 96, 345, 111},
                                  {"Start a new project from a blank canvas", 155, 155, 346, 170},
                                  {"Add your photos to the Gallery", 157, 210, 299, 225}},
                                 20);
}

// The picture buttons take the keys from Tab and are pressed by the space bar and Return: Back-tab
// from Cancel reaches the third choice, whose press opens the Gallery's Add Photos dialog.
TEST_F(StartWindowX11Test, ThePictureButtonsArePressedFromTheKeyboard)
{
    SetUpPhotos({});
    const std::string task = Start({});
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    for (const char* press : {"space", "Return"}) {
        SCOPED_TRACE(press);
        if (std::string(press) == "Return") {
            ASSERT_TRUE(Focus(task));
            ChooseMenuItem({"alt+w", "Up Return"});
        }
        const std::string start = WaitWindow("^Getting Started$");
        ASSERT_FALSE(start.empty()) << "no start window";
        ASSERT_TRUE(Focus(start)) << "the start window did not take the keys";
        Xdotool("key shift+Tab");
        ASSERT_TRUE(PingAnswered(start)) << "the program did not take the key";
        Xdotool(std::string("key ") + press);
        const std::string add = WaitWindow("^Add Photos$");
        ASSERT_FALSE(add.empty()) << "the third choice showed no Add Photos dialog; shown:\n" << ShownWindows();
        EXPECT_TRUE(WaitGone("^Getting Started$", start));
        ASSERT_TRUE(Focus(add));
        Xdotool("key Escape");
        ASSERT_TRUE(WaitGone("^Add Photos$", add));
    }
}

}  // namespace
