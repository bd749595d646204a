// The limit of four projects on a real X server: with three projects open, three photos chosen at
// once in File > Open. The first opens as the fourth project; each of the other two is refused with
// the message "You must close a project window before opening a new one.", and behind the first
// message the new project already shows its photo.
#include <string>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class ProjectLimitX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"first.jpg", "orange"}, {"second.jpg", "blue"}, {"third.jpg", "green"}}); }
};

}  // namespace

TEST_F(ProjectLimitX11Test, PhotosChosenPastTheLimitAreRefusedOneByOneBehindTheNewProjectsPage)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(NewProjectByKeys());
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "\"first.jpg\" \"second.jpg\" \"third.jpg\"");
    for (const char* refused : {"second.jpg", "third.jpg"}) {
        SCOPED_TRACE(refused);
        const std::string message = WaitMessageBox(task, kPatienceSeconds * 10);
        ASSERT_FALSE(message.empty()) << "no message; shown:\n" << ShownWindows();
        // The fourth project's page, drawn before the message came.
        const std::string png = (dir_ / "behind.png").string();
        Snap(task, png);
        EXPECT_GE(PixelsOfColour(png, 255, 165, 0), 200) << "the new project's page is blank behind the message";
        ASSERT_TRUE(Focus(message));
        Xdotool("key Return");
        ASSERT_TRUE(WaitGone("^Tessaly$", message));
    }
    ASSERT_TRUE(WaitRest());
    EXPECT_TRUE(WaitMessageBox(task, 1).empty()) << "a third message came";
    const std::string png = (dir_ / "after.png").string();
    Snap(task, png);
    EXPECT_EQ(PixelsOfColour(png, 0, 0, 255), 0) << "a refused photo opened";
    EXPECT_EQ(PixelsOfColour(png, 0, 128, 0), 0) << "a refused photo opened";
}
