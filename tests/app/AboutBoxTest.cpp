// The About window: built from its layout, sized by its background picture, the credits scroller's
// steps and drawing, and the ways it closes (OK, Esc, Technical Support; not Enter) while it runs
// modally under scripted input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <Qt>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../ui/DialogFixture.h"
#include "../ui/TestBmp.h"
#include "ControlLayoutsWindow.h"
#include "framework/core/CKitViews.h"
#include "support/ProgramFolder.h"
#include "foundation/NFSName.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "ui/AboutBox.h"
#include "ui/ControlLayoutClasses.h"
#include "ui/TextFileWindow.h"
#include "framework/core/CNativeTextEdit.h"
#include "win/WinFiles.h"
#include "win/WinRegistry.h"
#include "xvt/xvt_test.h"

namespace {

// Gives each test a program folder of its own, a reset registry and the control layouts from which
// the About window is built. A test puts in the pictures or texts it needs before it makes the
// window, then drives the window directly or through RunAbout.
struct AboutBoxTest : dialog_test::DialogTest {
    // Root of the scratch folder; the program's own files lie in its "app" subfolder.
    std::string dir;

    void SetUp() override
    {
        DialogTest::SetUp();
        // Make asks the view factory for the About window by its layout, so the layouts must be
        // installed before any test body runs.
        InstallControlLayouts();
        dir = program_folder::MakeSettingsFolder("/tmp/aboutXXXXXX");
        // Stops the test here, since with an empty name the paths built below would start at the
        // root of the file system.
        ASSERT_FALSE(dir.empty());
        WinRegReset();
        program_folder::PlaceProgram(dir);
    }
    void TearDown() override
    {
        // Both hooks are static members and hold lambdas that refer to a test's locals. Left in
        // place, they would be called after those locals are gone.
        TAboutBoxWin::SetTextShower(nullptr);
        TAboutBoxWin::SetModifierReader(nullptr);
        program_folder::Remove(dir);
        DialogTest::TearDown();
        RemoveControlLayouts();
    }
    // Writes a picture of a single colour under the name the window looks for: "abaa" is the
    // background, "abab" the credits. The colour is given as blue, green, red, so 0x30, 0x60, 0x90
    // is read back from a drawn pixel as 0x906030.
    void Picture(const char* tag, int w, int h, uint8_t b, uint8_t g, uint8_t r)
    {
        // The result is ignored because the folder may be there already.
        mkdir((dir + "/app/TipsFolder").c_str(), 0755);
        test_bmp::WriteBmp(dir + "/app/TipsFolder/" + tag, w, h, b, g, r);
    }
    TAboutBoxWin* Make()
    {
        // The cast gives null if the factory builds nothing or another class. That is recorded as
        // a failure but does not end the test, so callers check the pointer before use.
        auto* w = dynamic_cast<TAboutBoxWin*>(EnsureViewFactory()->CreateWindow(doc_, TAboutBoxWin::kLayoutId));
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Runs the About box modally; act runs inside its loop. True when the window closed.
    bool RunAbout(std::function<void(TAboutBoxWin*, WINDOW)> act)
    {
        TAboutBoxWin* w = Make();
        if (!w)
            return false;
        // Stays true unless the box is found still open after act.
        bool closed = true;
        // The second argument is what happens inside the loop, the third starts the box and enters
        // it. The flag can be captured by reference because the loop has ended before it is
        // returned.
        InModalLoop(
            w,
            [w, act, &closed, this] {
                act(w, w->GetOwnXVTWindow());
                // Lets waiting events be handled first, so that a box that is just closing does
                // not count as open.
                xvt_test::Settle();
                // Still open: close it so the loop ends, and say so.
                if (Desktop()->GetFrontWindow() == w && !w->IsClosing()) {
                    closed = false;
                    // Without this the modal loop would not end when act leaves the box open, as
                    // it does for Enter or after a failed assertion.
                    xvt_test::Key(w->GetOwnXVTWindow(), Qt::Key_Escape);
                }
            },
            [w] { w->Init(1, 1); });
        return closed;
    }
};

// Presses and releases at one point, 5 in from the button's top left corner. The events go to the
// window the button lies in, which is why the global frame is used.
void ClickButton(CView* b)
{
    const CRect f = b->GetGlobalFrame();
    xvt_test::MouseDown(b->GetXVTWindow(), int(f.left) + 5, int(f.top) + 5);
    xvt_test::MouseUp(b->GetXVTWindow(), int(f.left) + 5, int(f.top) + 5);
}

TEST_F(AboutBoxTest, OkEscAndTechnicalSupportCloseItButEnterDoesNot)
{
    std::string shownPath, shownTitle;
    // Records what would be shown and reports success, so no text window opens in this test.
    TAboutBoxWin::SetTextShower([&](const std::string& path, const std::string& title) {
        shownPath = path;
        shownTitle = title;
        return true;
    });
    EXPECT_TRUE(RunAbout([](TAboutBoxWin* a, WINDOW) {
        CView* ok = a->GetOkButton();
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->IsVisible());
        ClickButton(ok);
    }));
    EXPECT_TRUE(RunAbout([](TAboutBoxWin*, WINDOW w) { xvt_test::Key(w, Qt::Key_Escape); }));
    // False is the expected answer: Enter leaves the box open and RunAbout closes it with Esc.
    EXPECT_FALSE(RunAbout([](TAboutBoxWin*, WINDOW w) { xvt_test::Key(w, Qt::Key_Return, "\r"); }));
    EXPECT_TRUE(RunAbout([](TAboutBoxWin* a, WINDOW) {
        CView* support = a->GetSupportButton();
        ASSERT_NE(support, nullptr);
        EXPECT_TRUE(support->IsVisible());
        ClickButton(support);
    }));
    EXPECT_EQ(shownTitle, "Tessaly Technical Support");
    EXPECT_EQ(shownPath, dir + "/app/TechSupport.txt");
}

// A notification that reaches the window unhandled is reported in a note, as the other dependent
// windows report it; 20003 is not.
TEST_F(AboutBoxTest, AnUnhandledNotificationIsReportedInANote)
{
    TAboutBoxWin* a = Make();
    ASSERT_NE(a, nullptr);
    // Drops dialogs from earlier steps, so the counts below cover just these two notifications.
    xvt_test::ClearShownDialogs();
    a->DoNotify(0, 20003, nullptr);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    // The answer is queued before the call because the note is shown and answered inside DoNotify.
    xvt_test::PushButton(0);
    a->DoNotify(0, 4711, nullptr);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "note");
    EXPECT_EQ(xvt_test::ShownDialogs()[0].text,
              "Command (4711) not handled in dependent window " + std::string(a->GetTitle().c_str()));
    a->Close();
}

TEST_F(AboutBoxTest, TechnicalSupportOpensTheTextWindowOrOneErrorForAMissingFile)
{
    TTextFileWindow* shown = nullptr;
    TAboutBoxWin::SetTextShower([&](const std::string& path, const std::string& title) {
        // Opens the real text window this time and passes a failure on as false.
        shown = OpenTextFileWindow(doc_, path, title);
        return shown != nullptr;
    });
    const auto pressSupport = [](TAboutBoxWin* a, WINDOW) {
        CView* support = a->GetSupportButton();
        ASSERT_NE(support, nullptr);
        ClickButton(support);
    };

    xvt_test::ClearShownDialogs();
    xvt_test::PushButton(0);
    // The support file does not exist yet. The box closes all the same, no text window appears,
    // and the user sees a single error that names the file.
    EXPECT_TRUE(RunAbout(pressSupport));
    EXPECT_EQ(shown, nullptr);
    ASSERT_EQ(xvt_test::ShownDialogs().size(), 1u);
    EXPECT_EQ(xvt_test::ShownDialogs()[0].kind, "error");
    EXPECT_NE(xvt_test::ShownDialogs()[0].text.find("TechSupport.txt"), std::string::npos);

    // With the file in place the same click opens the window.
    std::ofstream(dir + "/app/TechSupport.txt") << "Mail us.\nOr call.\n";
    xvt_test::ClearShownDialogs();
    EXPECT_TRUE(RunAbout(pressSupport));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    // The line break at the end of the file does not become an empty last line in the field.
    EXPECT_EQ(std::string(shown->GetField()->GetText()), "Mail us.\nOr call.");
    shown->Close();
}

// The support text that comes with the program says what a report needs and where the settings
// and messages are; its paragraphs are lines of their own, which the window wraps at its width.
TEST_F(AboutBoxTest, TheShippedSupportTextTellsWhatToReportAndWhereTheFilesAre)
{
    {
        // Read and written as binary, so the copy has exactly the bytes of the shipped text.
        std::ifstream in(std::string(TESSALY_SOURCE_DIR) + "/resources/TechSupport.txt", std::ios::binary);
        ASSERT_TRUE(in);
        std::ofstream(dir + "/app/TechSupport.txt", std::ios::binary) << in.rdbuf();
    }
    TTextFileWindow* shown = nullptr;
    TAboutBoxWin::SetTextShower([&](const std::string& path, const std::string& title) {
        shown = OpenTextFileWindow(doc_, path, title);
        return shown != nullptr;
    });
    EXPECT_TRUE(RunAbout([](TAboutBoxWin* a, WINDOW) { ClickButton(a->GetSupportButton()); }));
    ASSERT_NE(shown, nullptr);
    const std::string text = std::string(shown->GetField()->GetText());
    // Each part is searched for as one piece. A line break inside a sentence, such as the long one
    // about menu items, keys and buttons, would make the search fail, and so the test keeps
    // paragraphs on single lines.
    for (const char* part : {"Please include", "What you did", "Help > About", "2> tessaly-messages.txt",
                             "~/.config/Tessaly/user.reg", "~/.local/share/Tessaly", "share/tessaly",
                             "the menu items you chose, the keys you pressed, the buttons you clicked.",
                             "To start afresh, quit Tessaly and move ~/.config/Tessaly away"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    shown->Close();
}

TEST_F(AboutBoxTest, TheSplashKeepsItsButtonsHiddenAndTakesTheBackgroundsSize)
{
    // Written before the splash opens, because the window takes its size from this picture.
    Picture("abaa", 240, 160, 0x30, 0x60, 0x90);
    TAboutBoxWin* splash = OpenSplash(doc_);
    ASSERT_NE(splash, nullptr);
    // No timer means that the credits do not move on the splash.
    EXPECT_EQ(splash->GetTimerId(), 0);
    EXPECT_FALSE(splash->GetOkButton()->IsVisible());
    RCT client{};
    xvt_vobj_get_client_rect(splash->GetOwnXVTWindow(), &client);
    EXPECT_EQ(client.right - client.left, 240);
    EXPECT_EQ(client.bottom - client.top, 160);
    xvt_test::Settle();
    splash->DoDraw(splash->GetVisibleFrame());
    const QImage& img = xvt_test::BackingImage(splash->GetOwnXVTWindow());
    // The mask removes the alpha byte and leaves red, green and blue.
    EXPECT_EQ(img.pixel(100, 80) & 0xFFFFFF, 0x906030u);
    splash->Close();
}

// The start-up that follows the splash runs no event loop: the splash shows its picture as soon as
// it is open, with no event handled after.
TEST_F(AboutBoxTest, TheSplashIsDrawnAsItOpens)
{
    Picture("abaa", 240, 160, 0x30, 0x60, 0x90);
    TAboutBoxWin* splash = OpenSplash(doc_);
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(xvt_vobj_is_visible(splash->GetOwnXVTWindow()));
    // Read without Settle or DoDraw in between, so the pixels can only come from the opening
    // itself.
    const QImage& img = xvt_test::BackingImage(splash->GetOwnXVTWindow());
    EXPECT_EQ(img.pixel(100, 80) & 0xFFFFFF, 0x906030u);
    // A second point near the lower left corner shows that the picture is drawn beyond the middle.
    EXPECT_EQ(img.pixel(5, 150) & 0xFFFFFF, 0x906030u);
    splash->Close();
}

TEST_F(AboutBoxTest, CreditsStandForTheRectanglesHeightThenMoveAndStartOver)
{
    Picture("abab", 200, 500, 0x00, 0xFF, 0x00);
    TAboutBoxWin* a = Make();
    ASSERT_NE(a, nullptr);
    a->Init(0, 1);
    const CRect cr = a->GetCreditsRect();
    ASSERT_EQ(cr.Height(), 120);  // view 1831
    // The position starts at minus the rectangle's height, which gives the reader 120 steps before
    // it reaches 0.
    EXPECT_EQ(a->GetPosition(), -120);
    for (int i = 0; i < 120; ++i)
        a->ScrollCredits();
    EXPECT_EQ(a->GetPosition(), 0);
    // The picture has 500 rows, so 499 is the last position. The next step would be 500 and goes
    // back to -120 instead, which makes a full round 620 steps.
    for (int i = 0; i < 499; ++i)
        a->ScrollCredits();
    EXPECT_EQ(a->GetPosition(), 499);
    a->ScrollCredits();
    EXPECT_EQ(a->GetPosition(), -120);  // back to the top
    a->Close();
}

TEST_F(AboutBoxTest, ACreditsPictureShorterThanTheRectangleLeavesTheRowsBelowItsEnd)
{
    Picture("abab", 200, 50, 0x00, 0xFF, 0x00);
    TAboutBoxWin* a = Make();
    ASSERT_NE(a, nullptr);
    a->Init(0, 0);
    xvt_test::Settle();
    const CRect cr = a->GetCreditsRect();
    a->DoDraw(a->GetVisibleFrame());
    const QImage& img = xvt_test::BackingImage(a->GetOwnXVTWindow());
    // Row 10 lies within the 50 rows of the picture and is green. Row 80 is still inside the
    // rectangle, which is 120 high, but past the picture's end, so the green must not be stretched
    // or repeated there.
    EXPECT_EQ(img.pixel(int(cr.left) + 10, int(cr.top) + 10) & 0xFFFFFF, 0x00FF00u);
    EXPECT_NE(img.pixel(int(cr.left) + 10, int(cr.top) + 80) & 0xFFFFFF, 0x00FF00u);
    a->Close();
}

TEST_F(AboutBoxTest, ShiftHoldsTheCreditsAndControlDoublesTheSteps)
{
    Picture("abab", 200, 500, 0x00, 0xFF, 0x00);
    int keys = 0;
    // Stands in for the keyboard: the test changes keys between ticks, with 1 for Shift and 2 for
    // Control.
    TAboutBoxWin::SetModifierReader([&keys] { return keys; });
    RunAbout([&keys](TAboutBoxWin* a, WINDOW w) {
        ASSERT_NE(a->GetTimerId(), 0);
        // The positions below are measured from this reading, so it does not matter how far the
        // credits have moved already.
        const long start = a->GetPosition();
        a->DoTimer(a->GetTimerId() + 1);  // another timer: no step
        EXPECT_EQ(a->GetPosition(), start);
        a->DoTimer(a->GetTimerId());
        // The steps add up from here: one for a plain tick, none with Shift held, two with
        // Control, which ends at start + 3.
        EXPECT_EQ(a->GetPosition(), start + 1);
        keys = 1;
        a->DoTimer(a->GetTimerId());
        EXPECT_EQ(a->GetPosition(), start + 1);
        keys = 2;
        a->DoTimer(a->GetTimerId());
        EXPECT_EQ(a->GetPosition(), start + 3);
        keys = 0;
        // Closes the box from inside, so the loop ends without the help of RunAbout.
        xvt_test::Key(w, Qt::Key_Escape);
    });
}

}  // namespace

// The pictures that ship in the program's tips folder: the box shows the program's name and
// version on its background, the credits in their rectangle, and buttons with their titles.
TEST_F(AboutBoxTest, TheShippedPicturesShowNameCreditsAndButtonTitles)
{
    mkdir((dir + "/app/TipsFolder").c_str(), 0755);
    for (const char* tag : {"abaa", "abab"}) {
        std::ifstream in(std::string(TESSALY_SOURCE_DIR) + "/resources/TipsFolder/" + tag, std::ios::binary);
        ASSERT_TRUE(in) << tag;
        std::ofstream(dir + "/app/TipsFolder/" + tag, std::ios::binary) << in.rdbuf();
    }
    TAboutBoxWin* a = Make();
    ASSERT_NE(a, nullptr);
    a->Init(0, 1);
    xvt_test::Settle();
    RCT client{};
    xvt_vobj_get_client_rect(a->GetOwnXVTWindow(), &client);
    // The size of the shipped background; a new picture of another size needs new numbers here.
    EXPECT_EQ(client.right - client.left, 500);
    EXPECT_EQ(client.bottom - client.top, 322);
    a->DoDraw(a->GetVisibleFrame());
    const QImage img = xvt_test::Grab(a->GetOwnXVTWindow());
    // Saves the picture for a person to look at when the variable is set; the checks do not depend
    // on it.
    if (const char* shots = std::getenv("TESSALY_SCREENSHOT_DIR"))
        img.save(QString(shots) + "/about-box.png");
    // Pixels of a rectangle that are far from white, and how many there are.
    const auto inked = [&](const CRect& r) {
        // Both counters stop at the image's edge, since a rectangle may reach beyond it and
        // reading a pixel outside the image is invalid.
        int n = 0;
        for (int y = int(r.top); y < int(r.bottom) && y < img.height(); ++y)
            for (int x = int(r.left); x < int(r.right) && x < img.width(); ++x)
                n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    // Counts pure white only. The check below allows fewer than 280 * 130 / 10 = 3640 such pixels,
    // a tenth of the area, so a window left blank fails.
    const auto white = [&](const CRect& r) {
        int n = 0;
        for (int y = int(r.top); y < int(r.bottom) && y < img.height(); ++y)
            for (int x = int(r.left); x < int(r.right) && x < img.width(); ++x)
                n += (img.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        return n;
    };
    // No blank window: the background covers the box.
    EXPECT_LT(white(CRect(0, 150, 280, 280)), 280 * 130 / 10);
    // The credits' first lines stand in their rectangle.
    const CRect cr = a->GetCreditsRect();
    ASSERT_EQ(cr.Height(), 120);
    // Both counts are needed: dark pixels alone could be a filled block and white ones alone an
    // empty rectangle, while text on paper has both.
    EXPECT_GT(inked(cr), 200);
    EXPECT_GT(white(cr), 200);
    // Each button's face carries its title.
    for (CView* b : {a->GetOkButton(), a->GetSupportButton()}) {
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->IsVisible());
        CRect face = b->GetGlobalFrame();
        // The face is taken in by 8 on each side first, so that the button's border is not counted
        // as its title.
        EXPECT_GT(inked(face.Inflate(-8, -8)), 20);
    }
    a->Close();
}
