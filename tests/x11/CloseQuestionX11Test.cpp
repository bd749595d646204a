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
            const std::string box = WaitMessageBox(TaskWindow(), 600);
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
