// The Window menus of the program itself on a real X server under xdotool: the task window's menu
// lists the projects open now, as the project windows' own menus do, with a project just opened and
// after one is closed; while a photo tool's window holds the program, Alt+W opens no menu behind it
// and the tool window stays where it is; Alt+W opens the task window's Window menu under its title.
#include <QImage>
#include <QRect>

#include <sstream>
#include <string>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// A window's place on the screen (its inside, without a window manager's frame), as xwininfo
// reports it.
QRect Geometry(const std::string& wid)
{
    std::istringstream in(Output("xwininfo -id " + wid + " 2>/dev/null"));
    int x = 0, y = 0, w = 0, h = 0;
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = line.substr(0, colon);
        const int value = std::atoi(line.c_str() + colon + 1);
        if (name.find("Absolute upper-left X") != std::string::npos)
            x = value;
        else if (name.find("Absolute upper-left Y") != std::string::npos)
            y = value;
        else if (name.find("Width") != std::string::npos)
            w = value;
        else if (name.find("Height") != std::string::npos)
            h = value;
    }
    return QRect(x, y, w, h);
}

class WindowMenuX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"red.png", "red"}, {"blue.png", "blue"}}); }

    // A menu that the input opens, waited for; its place on the screen, empty when none came. The
    // menu is left open.
    QRect OpenedMenu(const std::string& input)
    {
        const std::string before = Popups();
        Xdotool(input);
        const std::string menu = WaitPopup(before);
        if (menu.empty())
            return {};
        menu_ = menu;
        // A menu takes its size as it shows: once two looks agree.
        QRect last, now = Geometry(menu);
        for (int i = 0; i < kPatienceSeconds * 10 && (now != last || now.height() < 10); ++i) {
            Sleep(100);
            last = now;
            now = Geometry(menu);
        }
        return now;
    }
    // Esc closes the open menu; returns once it has gone.
    void CloseMenu()
    {
        Xdotool("key Escape");
        EXPECT_TRUE(WaitGone("^Tessaly$", menu_)) << "Esc left the menu open";
    }
    // The photo opened as a project with File > Open, shown in the task window.
    void OpenProject(const std::string& task, const std::string& photo, int r, int g, int b)
    {
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", photo);
        ASSERT_TRUE(WaitForColour(task, r, g, b, 200)) << "no project of " << photo;
    }
    // A menu of the program on the screen now that was not among `before` (Popups()), else empty.
    std::string NewMenu(const std::string& before) const
    {
        std::istringstream shown(Popups());
        for (std::string id; std::getline(shown, id);)
            if (!id.empty() && ("\n" + before).find("\n" + id + "\n") == std::string::npos &&
                Output("xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null").find("TOOLTIP") == std::string::npos)
                return id;
        return {};
    }
    std::string menu_;
};

}  // namespace

// With no project the task window's Window menu has its own items only. Its title clicked with a
// project open lists that project too (an item more); with a second project, one more; once both
// are closed, none again. Alt+W with no project
// opens the menu under its title, where the click opens it.
TEST_F(WindowMenuX11Test, TheTaskWindowsWindowMenuListsTheProjectsOpenNow)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after its start";
    const QRect alone = OpenedMenu("key alt+w");
    ASSERT_FALSE(alone.isEmpty()) << "Alt+W opened no menu";
    CloseMenu();
    // The menu's title: above the menu's left end, on the task window's bar.
    const QRect frame = Geometry(task);
    const QPoint title(alone.left() - frame.left() + 12, alone.top() - frame.top() - 10);
    ASSERT_GT(title.y(), 0) << "the menu does not open below the task window's bar";
    const QRect clicked = OpenedMenu("mousemove --window " + task + " " + std::to_string(title.x()) + " " +
                                     std::to_string(title.y()) + " click 1");
    ASSERT_FALSE(clicked.isEmpty()) << "a click on the title opened no menu";
    CloseMenu();
    EXPECT_EQ(clicked.topLeft(), alone.topLeft()) << "Alt+W opened the menu away from its title";
    EXPECT_EQ(clicked.height(), alone.height());

    const std::string clickTitle =
        "mousemove --window " + task + " " + std::to_string(title.x()) + " " + std::to_string(title.y()) + " click 1";
    ASSERT_NO_FATAL_FAILURE(OpenProject(task, "red.png", 255, 0, 0));
    ASSERT_TRUE(WaitRest());
    const QRect one = OpenedMenu(clickTitle);
    ASSERT_FALSE(one.isEmpty()) << "a click on the task window's Window title opened no menu";
    CloseMenu();
    EXPECT_GT(one.height(), alone.height()) << "the project just opened is not listed";
    const int item = one.height() - alone.height();

    ASSERT_NO_FATAL_FAILURE(OpenProject(task, "blue.png", 0, 0, 255));
    ASSERT_TRUE(WaitRest());
    const QRect two = OpenedMenu(clickTitle);
    ASSERT_FALSE(two.isEmpty());
    CloseMenu();
    EXPECT_EQ(two.height(), one.height() + item) << "the second project is not listed";

    Xdotool("key ctrl+w");
    ASSERT_TRUE(SnapUntil(task, (dir_ / "task.png").string(),
                          [](const std::string& f) { return PixelsOfColour(f, 0, 0, 255) < 50; }))
        << "the blue project did not close";
    ASSERT_TRUE(WaitRest());
    const QRect back = OpenedMenu(clickTitle);
    ASSERT_FALSE(back.isEmpty());
    CloseMenu();
    EXPECT_EQ(back.height(), one.height()) << "the closed project is still listed";

    // The red project's page clicked: it has the keys.
    const QRect page = Geometry(task);
    Xdotool("mousemove --window " + task + " " + std::to_string(page.width() / 2) + " " +
            std::to_string(page.height() / 2) + " click 1");
    ASSERT_TRUE(WaitRest());
    Xdotool("key ctrl+w");
    ASSERT_TRUE(SnapUntil(task, (dir_ / "task.png").string(),
                          [](const std::string& f) { return PixelsOfColour(f, 255, 0, 0) < 50; }))
        << "the red project did not close";
    ASSERT_TRUE(WaitRest());
    const QRect none = OpenedMenu("key alt+w");
    ASSERT_FALSE(none.isEmpty()) << "Alt+W with no project opened no menu";
    CloseMenu();
    EXPECT_EQ(none.height(), alone.height()) << "a closed project is still listed";
}

// Photo > Change Color holds the program until its window closes: Alt+W there opens no Window menu
// of the windows behind it (which the mouse cannot reach either), so Tile cannot move the tool
// window; the window keeps its place and size, and Esc still closes it.
TEST_F(WindowMenuX11Test, APhotoToolsWindowLeavesTheWindowMenuAlone)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    ASSERT_NO_FATAL_FAILURE(OpenProject(task, "red.png", 255, 0, 0));
    Xdotool("key ctrl+a");
    ChooseMenuItem({"alt+o", "Right", "Down Down Return"});
    const std::string tool = WaitWindow("^Change Color$");
    ASSERT_FALSE(tool.empty()) << "no Change Color window";
    ASSERT_TRUE(Focus(tool));
    ASSERT_TRUE(WaitRest()) << "the program never came to rest with the tool window";
    const QRect before = Geometry(tool);
    const std::string popups = Popups();
    Xdotool("key alt+w");
    Xdotool("key t");
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after Alt+W, T";
    // At rest, a menu that opened is on the screen.
    if (!NewMenu(popups).empty()) {
        ADD_FAILURE() << "Alt+W opened a menu over the tool window";
        Xdotool("key Escape");
        ASSERT_TRUE(WaitRest());
    }
    EXPECT_EQ(Geometry(tool), before) << "the tool window was moved";
    ASSERT_TRUE(Focus(tool));
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Change Color$", tool)) << "Esc did not close the tool window";
}
