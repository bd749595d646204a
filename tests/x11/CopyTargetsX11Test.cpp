// A photo copied in a project window of the program itself on a real X server: what the X clipboard
// offers other programs (and other copies of the program) for it.
#include <sstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class CopyTargetsX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"card.jpg", "orange"}}); }
};

}  // namespace

// Select All and Copy by their keys: the clipboard names the program's own format "Scenograph 1.0"
// beside the picture of the copy.
TEST_F(CopyTargetsX11Test, ACopyOffersTheOwnFormatAndItsPicture)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the photo";
    ASSERT_TRUE(Focus(task));
    Xdotool("key ctrl+a");
    Xdotool("key ctrl+c");
    // The program serves its clipboard while the test asks for the list of its targets.
    const std::string targets = WaitOutput(
        "timeout 20 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -i 'x-tessaly-format'");
    EXPECT_NE(targets.find("name=Scenograph%201.0"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("Tessaly%20Project%20Objects"), std::string::npos) << targets;
    const std::string picture =
        WaitOutput("timeout 20 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -x 'image/png'");
    EXPECT_EQ(picture, "image/png");
    // The own format is a block of 20 bytes.
    EXPECT_EQ(WaitOutput("timeout 20 xclip -o -selection clipboard -t 'application/x-tessaly-format;name=Scenograph%201.0' "
                         "2>/dev/null | wc -c"),
              "20");
}

// The picture of a copy is drawn at the window's zoom: the photo of 160 x 120 pixels copied at 25 %
// is a picture of 40 x 30.
TEST_F(CopyTargetsX11Test, ThePictureOfACopyIsDrawnAtTheWindowsZoom)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the photo";
    ASSERT_TRUE(Focus(task));
    // View > Zoom > 25 %.
    ASSERT_NO_FATAL_FAILURE(ChooseMenuItem({"alt+v", "Down Right", "Return"}));
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the zoom";
    Xdotool("key ctrl+a");
    Xdotool("key ctrl+c");
    std::istringstream size(WaitOutput("timeout 20 xclip -o -selection clipboard -t image/png 2>/dev/null | "
                                       "gm identify -format '%w %h' png:- 2>/dev/null"));
    int width = 0, height = 0;
    size >> width >> height;
    // The sides are truncated: 40 x 30 less the rounding of the page units.
    EXPECT_NEAR(width, 40, 1);
    EXPECT_NEAR(height, 30, 1);
}
