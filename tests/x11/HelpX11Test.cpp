// The program's own help on a real X server: Help > Contents, chosen from the task window's menu
// bar with the keyboard, hands the desktop's opener (xdg-open) the program's contents page, a page
// that exists and is ours.
#include <fstream>
#include <sstream>
#include <string>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

class HelpX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        RecordDesktopOpens();
    }

    // The first path handed to xdg-open (waits for it at most 20 s).
    std::string FirstOpened()
    {
        return WaitOutput("head -1 '" + (dir_ / "opened").string() + "' 2>/dev/null");
    }
};

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(HelpX11Test, HelpContentsOpensTheProgramsOwnContentsPage)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // Alt+H opens the Help menu; Contents is its first item.
    ChooseFirstItem("alt+h");
    const std::string page = FirstOpened();
    ASSERT_FALSE(page.empty()) << "xdg-open was not started";
    EXPECT_EQ(fs::path(page).filename(), "contents.html") << page;
    EXPECT_EQ(fs::path(page).parent_path().filename(), "help") << page;
    ASSERT_TRUE(fs::is_regular_file(page)) << page;
    const std::string text = Read(page);
    EXPECT_NE(text.find("<h1>Tessaly Help</h1>"), std::string::npos);
    // Its links lead to pages that came with it.
    for (const char* other : {"guide.html", "index.html", "orientation.html", "style.css"}) {
        EXPECT_NE(text.find(other), std::string::npos) << other;
        EXPECT_TRUE(fs::is_regular_file(fs::path(page).parent_path() / other)) << other;
    }
}

// Help > About..., then its Technical Support button: the text window shows with the keys, and Esc
// closes it with nothing clicked.
TEST_F(HelpX11Test, EscClosesTheTechnicalSupportText)
{
    ASSERT_FALSE(Start().empty()) << "the task window did not appear";
    // The window opens inside the task window, over its top left part: its text is dark on white.
    const std::string task = TaskWindow();
    const auto text = [](const QImage& i) { return CountColour(i.copy(0, 0, i.width() / 2, i.height() / 2), 0, 0, 0); };
    const int before = text(ShotUntil(task, "task.png", [](const QImage&) { return true; }));
    ChooseFirstItem("alt+h", "Up Return");
    const std::string about = WaitWindow("^About");
    ASSERT_FALSE(about.empty()) << "no About box";
    // The Technical Support button's picture, once the box has been set up.
    const std::string png = (dir_ / "about.png").string();
    QPoint button(-1, -1);
    SnapUntil(about, png, [&button](const std::string& f) {
        button = FindPicture(Shot(f), 1215);
        return button.x() >= 0;
    });
    ASSERT_GE(button.x(), 0) << "no Technical Support button in " << png;
    Xdotool("mousemove --window " + about + " " + std::to_string(button.x()) + " " + std::to_string(button.y()) +
            " click 1");
    ASSERT_TRUE(WaitGone("^About", about));
    QImage shot = ShotUntil(task, "support.png", [&](const QImage& i) { return text(i) > before + 500; });
    ASSERT_GT(text(shot), before + 500) << "no Technical Support text";
    Xdotool("key Escape");
    shot = ShotUntil(task, "closed.png", [&](const QImage& i) { return text(i) < before + 100; });
    EXPECT_LT(text(shot), before + 100) << "Esc left the Technical Support window open";
}
