// The question "Save before closing?" of a changed project in the program itself on a real X
// server: Esc (and, under a window manager, the box's close button) is Cancel, whether the
// question comes from Ctrl+W or from File > Exit. The project stays open with its changes, the
// program keeps running, and the next close asks again.
#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class CloseQuestionX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"sea.png", "orange"}}); }

    bool Running() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    static bool WindowManager() { return !Output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id'").empty(); }
};

}  // namespace

TEST_F(CloseQuestionX11Test, CancellingTheQuestionKeepsTheChangedProject)
{
    std::vector<std::string> answers{"Escape"};
    if (WindowManager())
        answers.push_back("alt+F4");  // the window manager's close
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    // The task window is looked for each time: its X window may be made anew meanwhile.
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "sea.png");
    ASSERT_TRUE(WaitForColour(TaskWindow(), 255, 165, 0)) << "no project of the photo";
    // The photo moved: the project has changed.
    Xdotool("key --delay 100 ctrl+a Right Right Right");
    for (const std::string& answer : answers)
        for (const char* close : {"ctrl+w", "alt+f x"}) {
            SCOPED_TRACE(std::string(close) + ", then " + answer);
            Xdotool(std::string("key --delay 100 ") + close);
            const std::string box = WaitMessageBox(TaskWindow(), kPatienceSeconds * 10);
            ASSERT_FALSE(box.empty()) << "no question";
            std::system(("xdotool windowactivate --sync " + box + " >/dev/null 2>&1 || xdotool windowfocus --sync " + box +
                         " >/dev/null 2>&1")
                            .c_str());
            Xdotool("key " + answer);
            ASSERT_TRUE(WaitGone("^Tessaly$", box)) << "the question stayed";
            ASSERT_TRUE(Running()) << "the program ended";
            ASSERT_TRUE(WaitForColour(TaskWindow(), 255, 165, 0)) << "the project was closed";
            std::system(("xdotool windowactivate --sync " + TaskWindow() + " >/dev/null 2>&1 || xdotool windowfocus --sync " + TaskWindow() +
                         " >/dev/null 2>&1")
                            .c_str());
        }
}

// Two projects, the first used again after the second (Window menu), then the second again: Ctrl+W
// closes the second, and the keys go to the document used before it, the first project (not the
// Gallery, which each opening brought forward before its project): Ctrl+A and Delete take its photo.
TEST_F(CloseQuestionX11Test, AfterCtrlWTheKeysGoToTheDocumentUsedBefore)
{
    ASSERT_EQ(std::system(("gm convert -size 160x120 xc:green '" + (dir_ / "photos" / "lawn.png").string() + "'").c_str()), 0);
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "sea.png");
    ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the first photo";
    ASSERT_TRUE(WaitRest());
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "lawn.png");
    ASSERT_TRUE(WaitForColour(task, 0, 128, 0)) << "no project of the second photo";
    ASSERT_TRUE(WaitRest());
    // The Window menu lists the projects last, in the order they were opened.
    ChooseMenuItem({"alt+w", "Up Up Return"});
    ASSERT_TRUE(WaitRest());
    ChooseMenuItem({"alt+w", "Up Return"});
    ASSERT_TRUE(WaitRest());
    // The Gallery may show the photos too, smaller: a project's photo gone takes most of its colour.
    const std::string png = (dir_ / "closed.png").string();
    Snap(task, png);
    const int green = PixelsOfColour(png, 0, 128, 0);
    Xdotool("key ctrl+w");
    ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& f) { return PixelsOfColour(f, 0, 128, 0) * 2 < green; }))
        << "the second project stayed";
    ASSERT_TRUE(WaitRest());
    const int orange = PixelsOfColour(png, 255, 165, 0);
    Xdotool("key --delay 100 ctrl+a Delete");
    EXPECT_TRUE(SnapUntil(task, png, [&](const std::string& f) { return PixelsOfColour(f, 255, 165, 0) * 2 < orange; }))
        << "the keys did not reach the first project";
}

// Ctrl+Z of a photo insertion gives the project back the changed state it had before: two photos
// inserted into a new project and the second undone, Ctrl+W asks (the first would be lost). Saved
// and opened again, a photo inserted and undone leaves nothing to save: Ctrl+W closes it at once.
TEST_F(CloseQuestionX11Test, UndoingAnInsertionKeepsWhetherTheProjectHadChanged)
{
    ASSERT_EQ(std::system(("gm convert -size 160x120 xc:green '" + (dir_ / "photos" / "lawn.png").string() + "'").c_str()), 0);
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    ASSERT_NO_FATAL_FAILURE(NewProjectByKeys());
    const std::string png = (dir_ / "undone.png").string();
    // Inserts the photo, then takes it back with Ctrl+Z (the Gallery may show it too, smaller: the
    // photo gone takes most of its colour).
    const auto insertAndUndo = [&](const char* name, int r, int g, int b) {
        Xdotool("key ctrl+i");
        TypeIntoDialog("^Insert$", name);
        ASSERT_TRUE(WaitForColour(task, r, g, b)) << name << " was not inserted";
        ASSERT_TRUE(WaitRest());
        Snap(task, png);
        const int shown = PixelsOfColour(png, r, g, b);
        Xdotool("key ctrl+z");
        ASSERT_TRUE(SnapUntil(task, png, [&](const std::string& f) { return PixelsOfColour(f, r, g, b) * 2 < shown; }))
            << "Ctrl+Z left " << name << ": " << png;
        ASSERT_TRUE(WaitRest());
    };
    Xdotool("key ctrl+i");
    TypeIntoDialog("^Insert$", "sea.png");
    ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "sea.png was not inserted";
    ASSERT_NO_FATAL_FAILURE(insertAndUndo("lawn.png", 0, 128, 0));
    Xdotool("key ctrl+w");
    ASSERT_TRUE(WaitRest());
    const std::string question = WaitMessageBox(task, 1);
    ASSERT_FALSE(question.empty()) << "no question for the project's first photo";
    std::system(("xdotool windowactivate --sync " + question + " >/dev/null 2>&1 || xdotool windowfocus --sync " +
                 question + " >/dev/null 2>&1")
                    .c_str());
    Xdotool("key Escape");
    ASSERT_TRUE(WaitGone("^Tessaly$", question)) << "the question stayed";

    const fs::path saved = dir_ / "photos" / "saved.tyi";
    ChooseMenuItem({"alt+f", "a"});
    TypeIntoDialog("^Save", saved.string());
    for (int i = 0; i < kPatienceSeconds * 10 && !fs::exists(saved); ++i)
        Sleep(100);
    ASSERT_TRUE(fs::exists(saved)) << "the project was not saved";
    ASSERT_TRUE(WaitRest());
    Xdotool("key ctrl+w");
    ASSERT_TRUE(WaitRest());
    ASSERT_TRUE(WaitMessageBox(task, 1).empty()) << "a question came for a saved project";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "saved.tyi");
    ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "the saved project did not open";
    ASSERT_TRUE(WaitRest());
    ASSERT_NO_FATAL_FAILURE(insertAndUndo("lawn.png", 0, 128, 0));
    Xdotool("key ctrl+w");
    ASSERT_TRUE(WaitRest());
    EXPECT_TRUE(WaitMessageBox(task, 1).empty()) << "a question came for a project with nothing to save";
}
