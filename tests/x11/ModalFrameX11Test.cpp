// Dialog frames in the program itself on a real X server under a window manager: a dialog that holds
// the program's other windows disabled cannot be sized, and when the window manager minimises it
// anyway (openbox offers the button on every dialog, and takes the program's windows with it) it
// comes straight back with the program, and still takes its keys.
#include "x11/ProgramX11.h"

#include <fcntl.h>

namespace {

using namespace programx11;

class ModalFrameX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({}); }

    static bool WindowManager() { return !Output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id'").empty(); }
    // Whether the window is on the screen: mapped, and not hidden by the window manager.
    static bool Shown(const std::string& wid)
    {
        return Output("xwininfo -id " + wid + " 2>/dev/null").find("IsViewable") != std::string::npos &&
               Output("xprop -id " + wid + " _NET_WM_STATE 2>/dev/null").find("HIDDEN") == std::string::npos;
    }
    // Minimises the window through the window manager, as its title-bar button does, and waits (at
    // most a minute) until the window manager has made it iconic: xprop reports each change of the
    // state that the window manager keeps on the window.
    bool MinimiseThroughTheWindowManager(const std::string& wid)
    {
        const fs::path log = dir_ / ("state-" + wid);
        const pid_t spy = fork();
        if (spy == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::execlp("xprop", "xprop", "-spy", "-id", wid.c_str(), "WM_STATE", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The first report is the state before the minimise.
        const auto reported = [&](const char* what) {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find(what) != std::string::npos;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (!reported("Normal") && std::chrono::steady_clock::now() < end)
            Sleep(50);
        // A dialog that the program hides and shows again as its modal loop starts is let go by the
        // window manager for a moment, which drops a request made then: it is made again until the
        // window manager reports the window iconic.
        while (!reported("Iconic") && std::chrono::steady_clock::now() < end) {
            Xdotool("windowminimize " + wid);
            for (int i = 0; i < 40 && !reported("Iconic"); ++i)
                Sleep(50);
        }
        const bool iconic = reported("Iconic");
        kill(spy, SIGTERM);
        waitpid(spy, nullptr, 0);
        return iconic;
    }
    // Waits (at most a minute) until the window is on the screen again.
    static bool WaitShown(const std::string& wid)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (!Shown(wid)) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Sleep(100);
        }
        return true;
    }
};

}  // namespace

TEST_F(ModalFrameX11Test, AModalDialogMinimisedByTheWindowManagerComesBackWithTheProgram)
{
    if (!WindowManager())
        GTEST_SKIP() << "no window manager to minimise the dialog";
    struct Case {
        const char* what;
        std::vector<std::string> menu;  // the menu steps that open the dialog
        const char* title;
    };
    const std::vector<Case> cases{
        {"File > New", {"alt+f", "n"}, "^New...$"},
        {"Internet > ZezudEzo > Import Photos > New Film", {"alt+i", "z", "i", "Return"}, "^Internet$"},
    };
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Focus(TaskWindow()));
        ChooseMenuItem(c.menu);
        const std::string dialog = WaitWindow(c.title);
        ASSERT_FALSE(dialog.empty()) << "no dialog; shown:\n" << ShownWindows();
        ASSERT_TRUE(WaitFocus(dialog)) << "the dialog did not take the keys";
        // A dialog frame offers no sizing.
        const std::string actions = Output("xprop -id " + dialog + " _NET_WM_ALLOWED_ACTIONS");
        EXPECT_EQ(actions.find("RESIZE"), std::string::npos) << actions;
        EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;

        ASSERT_TRUE(MinimiseThroughTheWindowManager(dialog)) << "the window manager did not minimise the dialog";
        ASSERT_TRUE(WaitShown(dialog)) << "the minimised dialog stayed hidden; shown:\n" << ShownWindows();
        ASSERT_TRUE(WaitShown(task)) << "the program's window stayed hidden";
        ASSERT_TRUE(Focus(dialog)) << "the dialog did not take the keys back";
        Xdotool("key Escape");
        EXPECT_TRUE(WaitGone(c.title)) << "Esc did not close the dialog";
    }
}
