// Commands that arrive without what they need give an error, not a crash; an invalid file gets its
// own message.
#include <fstream>

#include "ProjectWindowFixture.h"

using namespace pwtest;

namespace {

std::vector<std::string> Errors()
{
    std::vector<std::string> out;
    for (const auto& s : xvt_test::ShownDialogs())
        if (s.kind == "error")
            out.push_back(s.text);
    return out;
}

}  // namespace

class ProjectMendsTest : public ProjectWindowTest {
protected:
    void TearDown() override
    {
        GetProjectToolSlots() = ProjectToolSlots{};
        ProjectWindowTest::TearDown();
    }
};

// A photo-tool command reaches the document although no photo is selected (the menu item is
// disabled, a shortcut or a stale menu can still send it): an error, and no tool is opened.
TEST_F(ProjectMendsTest, PhotoToolWithoutAPictureIsAnError)
{
    int opened = 0;
    GetProjectToolSlots().openPhotoTool = [&](TVarnekDoc*, long, const GraphicObjectRef&) { ++opened; };
    TVarnekDoc* doc = NewProject(1);
    ASSERT_NE(doc, nullptr);
    GraphicObjectRef shape(3);
    shape->SetFrame(RealRect(10, 10, 30, 30), RealTransform());
    doc->GetModel()->GetObjectStorage()->AddChild(shape);
    for (long command : {7539L, 7537L, 256L, 224L}) {
        SCOPED_TRACE(command);
        for (bool selectShape : {false, true}) {
            if (selectShape)
                doc->SelectAll();
            else
                doc->DeselectAll();
            xvt_test::ClearShownDialogs();
            doc->DoMenuCommand(command, 0, 0);
            EXPECT_EQ(Errors(), std::vector<std::string>{"Select one photo to use this tool."});
        }
    }
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(Enabled(doc, 7539));
}

// A filter command for a document that has no window on the desktop: an error, no filter run.
TEST_F(ProjectMendsTest, FilterWithoutAWindowIsAnError)
{
    int applied = 0;
    GetProjectToolSlots().applyFilter = [&](TVarnekWin*, long, const std::string&) { ++applied; };
    auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    for (long command : {10606L, 10900L, 11206L, 11207L}) {
        xvt_test::ClearShownDialogs();
        doc->DoMenuCommand(command, 0, 0);
        EXPECT_EQ(Errors(), std::vector<std::string>{"Filters can be applied only to a photo in a project window."})
            << command;
    }
    EXPECT_EQ(applied, 0);
    delete doc;
}

// The open dialog names a file that is not a valid project file: the message says so, with the
// file's name, instead of calling its type unknown.
TEST_F(ProjectMendsTest, InvalidFileGetsItsOwnMessage)
{
    std::ofstream(File("photo.voxa"), std::ios::binary) << "not a project";
    auto* doc = static_cast<TVarnekDoc*>(projectwin::MakeProjectDocument(app_));
    xvt_test::ClearShownDialogs();
    xvt_test::PushAnswer({0, true, File("photo.voxa")});
    EXPECT_FALSE(doc->DoOpen());
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("File photo.voxa is not a valid ", 0), 0u) << errors[0];
    EXPECT_EQ(doc->GetProjectWindow(), nullptr);
    delete doc;
}
