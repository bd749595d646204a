// The program's own help on a real X server: Help > Contents, chosen from the task window's menu
// bar with the keyboard, hands the desktop's opener (xdg-open) the program's contents page, a page
// that exists and is ours.
#include <fstream>
#include <sstream>
#include <string>

#include "x11/ProgramX11.h"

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
