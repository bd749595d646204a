// The start window at start-up: it greets a start without files, is skipped with -N or a file, and
// its choices are carried out from the application's queue once it has gone.
#include "framework/core/CDesktop.h"
#include "app/StartOption.h"
#include "framework/core/CKitViews.h"
#include "framework/core/CNativeView.h"
#include "framework/core/CGlobalClassLib.h"
#include "ShellFixture.h"
#include "ui/StartWindow.h"
#include "app/LayoutClasses.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutCatalogue.h"
#include "support/WhenShown.h"
#include "win/WinRegistry.h"

using namespace shelltest;

namespace {

// Each test scripts one press, starts the application through Run and then reads the journal that
// Note fills. The window is the real one built from its layout; only the slot that opens it and
// the Gallery slot are replaced.
class StartWindowStartTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The settings folders point into the test's own directory before the registry is reset,
        // so the cue-card switch stored when the window closes stays there.
        WinRegSetFolders((dir_.path / "config").string(), (dir_.path / "system").string());
        WinRegReset();
        FillProjectSlots();
        RegisterApplicationLayouts(EnsureViewFactory());
        RegisterProgramLayoutClasses();
        InstallStartWindow();
        // Checked before the slot is overwritten below; otherwise an installation that filled
        // nothing would go unnoticed.
        ASSERT_TRUE(GetShellSlots().openStartWindow);
        // As the installed slot does, with the scripted press once the window is up.
        GetShellSlots().openStartWindow = [](CDocument* d) {
            Note("start window");
            // A layout that yields no StartWindow fails the test here, but the assertion leaves
            // only this lambda, so the start itself goes on.
            auto* w = dynamic_cast<StartWindow*>(EnsureViewFactory()->CreateWindow(d, StartWindow::kLayoutId));
            ASSERT_NE(w, nullptr);
            // Must exist before the modal call below, which does not return until the window has
            // closed; the press arrives from inside that loop.
            WhenModal<StartWindow> up(
                [](StartWindow* shown) {
                    // The -N test sets no press, and calling an empty std::function would throw.
                    if (Press())
                        Press()(shown);
                },
                w);
            w->LoadShowAllCueCards();
        };
        GetShellSlots().showGallery = [] { Note("gallery"); };
    }
    void TearDown() override
    {
        StartWindow::SetOptionPoster(nullptr);
        // The press is static and would otherwise carry over into the next test.
        Press() = nullptr;
        ResetViewFactoryForTests();
        ResetLayoutClassesForTests();
        WinRegReset();
        WinRegSetFolders("", "");
        ShellTest::TearDown();
    }
    static std::function<void(StartWindow*)>& Press()
    {
        static std::function<void(StartWindow*)> press;
        return press;
    }
    // Presses a control of the start window once it is up.
    static void WhenUp(std::function<void(StartWindow*)> press) { Press() = std::move(press); }
};

TEST_F(StartWindowStartTest, ANewProjectFromTheStartWindow)
{
    WhenUp([](StartWindow* w) {
        // Button indexes start at 0 while the option handed on starts at 1, so index 1 is option
        // 2, a new project. The mouse events go to the containing window, 5 units inside the
        // button's corner: a frame at 40, 60 is pressed at 45, 65.
        const CRect f = w->GetOptionButton(1)->GetGlobalFrame();
        xvt_test::MouseDown(w->GetXVTWindow(), int(f.left) + 5, int(f.top) + 5);
        xvt_test::MouseUp(w->GetXVTWindow(), int(f.left) + 5, int(f.top) + 5);
    });
    Run({}, [](ScriptedApp* app) { new TQuitCommand(app, 1); });
    const auto j = Take();
    EXPECT_TRUE(Has(j, "start window"));
    EXPECT_TRUE(Has(j, "gallery"));
    EXPECT_TRUE(Has(j, "new Untitled1"));
}

TEST_F(StartWindowStartTest, SkippedWithTheNSwitch)
{
    Run({"-N"}, [](ScriptedApp* app) { new TQuitCommand(app, 1); });
    EXPECT_FALSE(Has(Take(), "start window"));
}

TEST_F(StartWindowStartTest, CancelOnlyBringsUpTheGallery)
{
    WhenUp([](StartWindow* w) { xvt_test::Click(w->GetCancelButton()->GetOwnXVTWindow()); });
    Run({}, [](ScriptedApp* app) { new TQuitCommand(app, 1); });
    const auto j = Take();
    EXPECT_TRUE(Has(j, "start window"));
    EXPECT_TRUE(Has(j, "gallery"));
    EXPECT_FALSE(Has(j, "new Untitled1"));
}

}  // namespace

// The choices whose services are not there yet say so instead of closing the window silently.
TEST_F(StartWindowStartTest, ReadyMadeProjectsAndTheMissingGallerySaySoTheyAreNotThereYet)
{
    for (int option : {0, 2}) {
        SCOPED_TRACE(option);
        // Stays empty for the rest of the test, so the pass that needs the Gallery slot filled
        // comes first.
        if (option == 2)
            GetShellSlots().showGallery = nullptr;
        WhenUp([option](StartWindow* w) {
            const CRect f = w->GetOptionButton(option)->GetGlobalFrame();
            xvt_test::MouseDown(w->GetXVTWindow(), int(f.left) + 5, int(f.top) + 5);
            xvt_test::MouseUp(w->GetXVTWindow(), int(f.left) + 5, int(f.top) + 5);
        });
        // Without this the second pass would also find the first pass's note.
        xvt_test::ClearShownDialogs();
        Run({}, [](ScriptedApp* app) { new TQuitCommand(app, 1); });
        Take();
        std::vector<std::string> notes;
        for (const auto& s : xvt_test::ShownDialogs())
            if (s.kind == "note")
                notes.push_back(s.text);
        // Comparing whole lists requires exactly one note, so a missing or repeated message fails
        // too.
        EXPECT_EQ(notes, std::vector<std::string>{option == 0
                                                      ? "Ready-made projects are not there yet. File > Open opens a saved project."
                                                      : "The Gallery is not there yet."});
    }
}
