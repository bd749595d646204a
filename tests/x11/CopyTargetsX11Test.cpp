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
    EXPECT_EQ(width, 40);
    EXPECT_EQ(height, 30);
}

// A photo of 600 x 400 pixels copied at 100 % and at 50 % gives a picture of its whole pixels at
// that zoom: 600 x 400 and 300 x 200.
TEST_F(CopyTargetsX11Test, ThePictureOfACopyHasTheWholePixelsOfThePhotoAtTheZoom)
{
    const std::string wide = (dir_ / "photos" / "wide.jpg").string();
    ASSERT_EQ(std::system(("gm convert -size 600x400 xc:orange '" + wide + "'").c_str()), 0);
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "wide.jpg");
    ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the photo";
    struct Case {
        const char* zoom;  // the keys that choose the zoom in View > Zoom
        int width, height;
    };
    // The copies differ in size: each answer is waited for until the clipboard holds a new picture.
    std::string before;
    for (const Case& c : {Case{"Down Down Down Return", 600, 400}, Case{"Down Return", 300, 200}}) {
        ASSERT_TRUE(Focus(task));
        ASSERT_NO_FATAL_FAILURE(ChooseMenuItem({"alt+v", "Down Right", c.zoom}));
        ASSERT_TRUE(WaitRest()) << "the program never came to rest after the zoom";
        Xdotool("key ctrl+a");
        Xdotool("key ctrl+c");
        const std::string answer = WaitFirst([&] {
            std::string out = Output("timeout 20 xclip -o -selection clipboard -t image/png 2>/dev/null | "
                                     "gm identify -format '%w %h' png:- 2>/dev/null");
            while (!out.empty() && out.back() == '\n')
                out.pop_back();
            return out == before ? std::string() : out;
        });
        ASSERT_FALSE(answer.empty()) << "no new picture on the clipboard after the copy at " << c.zoom;
        before = answer;
        std::istringstream size(answer);
        int width = 0, height = 0;
        size >> width >> height;
        EXPECT_EQ(width, c.width) << c.zoom;
        EXPECT_EQ(height, c.height) << c.zoom;
    }
}
