// Saving and closing a project through its window: the safe replace, read-only files, the close
// question with each answer, opening what is already open or cannot be read.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "support/ShownDialogs.h"
#include "ProjectWindowFixture.h"
#include "support/FileSizeLimit.h"

using namespace pwtest;

namespace {

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Puts one more object on the page and marks the project changed.
void Change(TVarnekDoc* doc, int n)
{
    GraphicObjectRef group(3);
    group->SetFrame(RealRect(10 + n, 10, 40 + n, 30), RealTransform());
    doc->GetModel()->GetObjectStorage()->AddChild(group);
    doc->SetModified(1);
}

std::vector<std::string> Shown(const char* kind) { return shown_dialogs::Texts(kind); }

}  // namespace

class ProjectFilesTest : public ProjectWindowTest {
protected:
    // A new project saved as name; the document.
    TVarnekDoc* Saved(const char* name)
    {
        TVarnekDoc* doc = NewProject(1);
        EXPECT_NE(doc, nullptr);
        xvt_test::PushAnswer({0, true, File(name)});
        Choose(doc, 32005);
        EXPECT_EQ(doc->GetFileName(), File(name));
        return doc;
    }
};

// A save that fails half-way keeps the old file whole, says so and leaves the project changed.
TEST_F(ProjectFilesTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    TVarnekDoc* doc = Saved("a.voxa");
    const std::string old = Bytes(File("a.voxa"));
    ASSERT_GT(old.size(), 64u);
    for (int i = 0; i < 50; ++i)
        Change(doc, i);
    xvt_test::ClearShownDialogs();
    {
        FileSizeLimit limit(old.size() / 2);
        Choose(doc, 32004);
    }
    EXPECT_EQ(Bytes(File("a.voxa")), old);
    EXPECT_FALSE(std::filesystem::exists(File("a.voxa.new")));
    EXPECT_EQ(Shown("error").size(), 1u);
    EXPECT_TRUE(doc->IsModified());

    // Without the limit the same Save goes through.
    xvt_test::ClearShownDialogs();
    Choose(doc, 32004);
    EXPECT_NE(Bytes(File("a.voxa")), old);
    EXPECT_TRUE(Shown("error").empty());
    EXPECT_FALSE(doc->IsModified());
}

// Save As into a folder that does not exist reports the failure and keeps the project's own name.
TEST_F(ProjectFilesTest, FailedSaveAsKeepsTheName)
{
    TVarnekDoc* doc = Saved("a.voxa");
    Change(doc, 1);
    xvt_test::ClearShownDialogs();
    xvt_test::PushAnswer({0, true, File("missing/b.voxa")});
    Choose(doc, 32005);
    EXPECT_EQ(doc->GetFileName(), File("a.voxa"));
    EXPECT_EQ(doc->GetTitle(), "a.voxa");
    EXPECT_EQ(Shown("error").size(), 1u);
    EXPECT_TRUE(doc->IsModified());
}

// The file box is titled "Save", for Save As and for the Save of a project that has no file yet.
// Revert to Saved, which does nothing, is never offered.
TEST_F(ProjectFilesTest, SaveBoxesAreTitledSaveAndRevertIsNotOffered)
{
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(Enabled(doc, 32006));
    Change(doc, 1);
    xvt_test::ClearShownDialogs();
    xvt_test::PushAnswer({0, false, ""});
    Choose(doc, 32004);
    xvt_test::PushAnswer({0, true, File("a.voxa")});
    Choose(doc, 32005);
    EXPECT_EQ(Shown("save"), (std::vector<std::string>{"Save", "Save"}));
    EXPECT_EQ(doc->GetFileName(), File("a.voxa"));
    Change(doc, 2);
    EXPECT_FALSE(Enabled(doc, 32006));
}

// Save of a read-only project file asks for a new name instead.
TEST_F(ProjectFilesTest, SaveOfAReadOnlyFileGoesToSaveAs)
{
    TVarnekDoc* doc = Saved("a.voxa");
    const std::string old = Bytes(File("a.voxa"));
    ::chmod(File("a.voxa").c_str(), 0444);
    Change(doc, 1);
    xvt_test::ClearShownDialogs();
    xvt_test::PushAnswer({0, true, File("b.voxa")});
    Choose(doc, 32004);
    EXPECT_EQ(Shown("save").size(), 1u);
    EXPECT_EQ(Bytes(File("a.voxa")), old);
    EXPECT_TRUE(std::filesystem::exists(File("b.voxa")));
    EXPECT_EQ(doc->GetTitle(), "b.voxa");
    EXPECT_FALSE(doc->IsModified());
}

// Closing a changed project asks; each answer does what it says, through File > Close and at quit.
TEST_F(ProjectFilesTest, CloseQuestionAnswers)
{
    struct Case {
        const char* what;
        bool atQuit;
        int button;  // 0 Save, 1 Discard, 2 Cancel
        bool closed;
        bool written;
    };
    const Case cases[] = {
        {"close, save", false, 0, true, true},    {"close, discard", false, 1, true, false},
        {"close, cancel", false, 2, false, false}, {"quit, save", true, 0, true, true},
        {"quit, discard", true, 1, true, false},   {"quit, cancel", true, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVarnekDoc* doc = Saved("a.voxa");
        const std::string old = Bytes(File("a.voxa"));
        Change(doc, 1);
        xvt_test::ClearShownDialogs();
        xvt_test::PushAnswer({c.button, true, {}});
        if (c.atQuit) {
            // The application asks each project to close before it quits.
            const short closed = doc->DoClose();
            EXPECT_EQ(closed != 0, c.closed);
            if (closed)
                delete doc;
        } else {
            Choose(doc, 32003);
            app_->ProcessQueuedMessages();
        }
        ASSERT_EQ(Shown("ask").size(), 1u);
        EXPECT_EQ(Shown("ask")[0], "Document \"a.voxa\" has changed. Save before closing?");
        EXPECT_EQ(TVarnekDoc::Count(), c.closed ? 0 : 1);
        EXPECT_EQ(Bytes(File("a.voxa")) != old, c.written);
        CloseAll();
        std::filesystem::remove(File("a.voxa"));
    }
}

// An unchanged project closes without a question.
TEST_F(ProjectFilesTest, UnchangedProjectClosesWithoutAsking)
{
    TVarnekDoc* doc = Saved("a.voxa");
    xvt_test::ClearShownDialogs();
    Choose(doc, 32003);
    app_->ProcessQueuedMessages();
    EXPECT_TRUE(Shown("ask").empty());
    EXPECT_EQ(TVarnekDoc::Count(), 0);
}

// The same project file is not opened twice; a file that cannot be read is a failure, and the
// document it was to open into is dropped by the caller.
TEST_F(ProjectFilesTest, OpenRefusesWhatIsOpenAndReportsWhatCannotBeRead)
{
    Saved("a.voxa");
    xvt_test::ClearShownDialogs();
    auto* second = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    EXPECT_FALSE(projectwin::OpenProject(second, "a.voxa", -1, File("a.voxa")));
    EXPECT_EQ(Shown("warning"), std::vector<std::string>{"File a.voxa is already open"});
    EXPECT_EQ(second->GetProjectWindow(), nullptr);
    delete second;

    std::ofstream(File("broken.voxa"), std::ios::binary) << "VOXA" << std::string(40, '\xff');
    xvt_test::ClearShownDialogs();
    auto* third = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    EXPECT_FALSE(projectwin::OpenProject(third, "broken.voxa", -1, File("broken.voxa")));
    EXPECT_EQ(Shown("error").size(), 1u);
    EXPECT_EQ(third->GetProjectWindow(), nullptr);
    delete third;
}

// What Save As wrote is handed to the Gallery; a Save As that failed hands nothing.
TEST_F(ProjectFilesTest, SaveAsHandsTheNewFileToTheGallery)
{
    static std::vector<std::string> added;
    added.clear();
    auto saved = GetProjectSaveSlots().addToGallery;
    GetProjectSaveSlots().addToGallery = [](const std::string& path, uint32_t type) {
        added.push_back(path + (type == TVarnekDoc::kProjectType ? " project" : " other"));
    };
    TVarnekDoc* doc = Saved("a.voxa");
    EXPECT_EQ(added, std::vector<std::string>{File("a.voxa") + " project"});
    xvt_test::PushAnswer({0, true, File("missing/b.voxa")});
    Choose(doc, 32005);
    EXPECT_EQ(added.size(), 1u);
    GetProjectSaveSlots().addToGallery = saved;
}
