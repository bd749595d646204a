// The read-only text file window: the lines it reads from disk, what it shows, the error it posts
// for a file it cannot read, and that typing into it changes nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "DialogFixture.h"
#include "framework/core/CNativeTextEdit.h"
#include "ui/TextFileWindow.h"

namespace {

using dialog_test::DialogTest;

// Checks the line reader on its own and then through the window that shows its result. Each test
// writes its files into a directory made in SetUp and removed in TearDown, and passes their paths
// to ReadTextFileLines or OpenTextFileWindow. Dialogs recorded earlier are cleared in SetUp, so a
// test can count those it causes itself.
class TextFileWindowTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // The process id keeps test runs going on at the same time out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("textwin-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        xvt_test::ClearShownDialogs();
    }
    void TearDown() override
    {
        std::error_code ec;
        // Only one test creates locked.txt; the error code overload keeps its absence in the
        // others from throwing.
        std::filesystem::permissions(dir_ / "locked.txt", std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
        DialogTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const auto path = (dir_ / name).string();
        // Binary mode keeps the line endings as given, and the temporary stream closes at the end
        // of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(TextFileWindowTest, ReadsLinesOfEveryEnding)
{
    // A line end finishes a line and does not open another: "one\ntwo\n" gives two lines and
    // "\n\n" two empty ones. Text after the last line end still counts, as "four" does.
    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\ntwo\r\n\r\nfour", {"one", "two", "", "four"}},
        {"\n\n", {"", ""}},
    };
    for (const auto& c : cases) {
        // The old entry must disappear, which shows that the reader replaces the contents and does
        // not append.
        std::vector<std::string> lines{"stale"};
        std::string error;
        ASSERT_TRUE(ReadTextFileLines(Write("t.txt", c.bytes), lines, error)) << c.bytes;
        EXPECT_EQ(lines, c.lines) << c.bytes;
    }
}

TEST_F(TextFileWindowTest, MissingDirectoryAndUnreadableFilesFailWithAReason)
{
    const std::string locked = Write("locked.txt", "secret");
    chmod(locked.c_str(), 0);
    struct Case {
        std::string path;
        bool skip;
    } cases[] = {
        {(dir_ / "absent.txt").string(), false},
        {dir_.string(), false},
        {locked, geteuid() == 0},  // root reads any file
    };
    for (const auto& c : cases) {
        if (c.skip)
            continue;
        std::vector<std::string> lines;
        std::string error;
        EXPECT_FALSE(ReadTextFileLines(c.path, lines, error)) << c.path;
        EXPECT_FALSE(error.empty()) << c.path;
        EXPECT_TRUE(lines.empty()) << c.path;

        xvt_test::ClearShownDialogs();
        xvt_test::PushButton(0);
        // The same failure through the window: no window comes back, and a single error dialog
        // names the path.
        EXPECT_EQ(OpenTextFileWindow(doc_, c.path, "Support"), nullptr);
        const auto& shown = xvt_test::ShownDialogs();
        ASSERT_EQ(shown.size(), 1u) << c.path;
        EXPECT_EQ(shown[0].kind, "error");
        EXPECT_NE(shown[0].text.find(c.path), std::string::npos) << shown[0].text;
    }
}

TEST_F(TextFileWindowTest, ShowsTheFileUnderItsTitleAndIgnoresTyping)
{
    const std::string path = Write("support.txt", "Call us\r\n\r\nor write.\n");
    TTextFileWindow* window = OpenTextFileWindow(doc_, path, "Technical Support");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(xvt_test::ShownDialogs().empty());
    char title[256] = {};
    xvt_vobj_get_title(window->GetXVTWindow(), title, sizeof title);
    EXPECT_STREQ(title, "Technical Support");
    // The lines are joined by a plain newline, so the carriage returns and the final line end are
    // gone while the empty middle line stays.
    EXPECT_EQ(std::string(window->GetField()->GetText()), "Call us\n\nor write.");

    // Without the focus the keys might never reach the field, and the unchanged text would prove
    // nothing.
    xvt_scr_set_focus_vobj(window->GetField()->GetTextEdit());
    xvt_test::Key(window->GetXVTWindow(), Qt::Key_X, "x");
    xvt_test::Key(window->GetXVTWindow(), Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::string(window->GetField()->GetText()), "Call us\n\nor write.");

    // The text follows the window's size.
    RCT outer{};
    xvt_vobj_get_client_rect(window->GetXVTWindow(), &outer);
    const float before = window->GetField()->GetFrame().Width();
    EXPECT_FLOAT_EQ(before, float(outer.right - outer.left));
    // The new frame is built from the client size, 100 wider and 50 taller, so the field must grow
    // by exactly 100 in width.
    window->SetFrame(CRect(60, 60, 60 + outer.right - outer.left + 100, 60 + outer.bottom - outer.top + 50));
    QCoreApplication::processEvents();
    EXPECT_FLOAT_EQ(window->GetField()->GetFrame().Width(), before + 100);
    window->Close();
}

}  // namespace
