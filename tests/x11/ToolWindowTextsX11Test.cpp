// A photo tool's window drawn in the "System" face by the program itself on a real X server: each
// text of Photo > Adjust Brightness/Contrast is drawn within the place the window's layout gives it.
#include <QImage>

#include <string>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class ToolWindowTextsX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"grey.png", "gray50"}}); }
};

}  // namespace

// The texts under the previews and beside the fields: nothing of each reaches the 18 pixels right
// of its place (the window's grey there, up to the field beside it).
TEST_F(ToolWindowTextsX11Test, TheBrightnessContrastTextsStayWithinTheirPlaces)
{
    const std::string task = Start({"-N", (dir_ / "photos" / "grey.png").string()});
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    ASSERT_TRUE(WaitForColour(task, 127, 127, 127, 500)) << "no project of the photo";
    Xdotool("key ctrl+a");
    ChooseMenuItem({"alt+o", "Right", "Return"});
    const std::string tool = WaitWindow("^Brightness/Contrast$");
    ASSERT_FALSE(tool.empty()) << "no Brightness/Contrast window";
    ExpectTextsWithinTheirPlaces(tool, "tool.png",
                                 {{"Before", 98, 195, 141, 213},
                                  {"After", 403, 195, 432, 213},
                                  {"Brightness", 153, 240, 224, 258},
                                  {"Contrast", 166, 309, 220, 327}},
                                 18);
}
