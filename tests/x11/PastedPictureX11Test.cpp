// A picture with transparency that another program (xclip) put on the X clipboard, pasted into a
// project window of the program: it becomes a photo whose transparent parts show white, as those of
// the same PNG read from its file.
#include <QImage>

#include <signal.h>

#include <sstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

class PastedPictureX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"card.jpg", "orange"}}); }

};

}  // namespace

// The left half of the picture is wholly transparent (black underneath), the right half blue at half
// opacity: pasted, the photo shows white and a light blue, and nothing black.
TEST_F(PastedPictureX11Test, APastedPictureShowsItsTransparentPartsWhite)
{
    if (std::system("command -v xclip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xclip is not installed";
    const std::string png = (dir_ / "clip.png").string();
    QImage picture(160, 120, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, x < 80 ? qRgba(0, 0, 0, 0) : qRgba(0, 0, 255, 128));
    ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
    // xclip serves the clipboard until the test ends it.
    const std::string xclip = Output("xclip -quiet -selection clipboard -t image/png -i '" + png + "' >/dev/null 2>&1 & echo $!");
    const pid_t server = pid_t(std::atol(xclip.c_str()));
    ASSERT_GT(server, 0);
    struct EndServer {
        pid_t pid;
        ~EndServer() { ::kill(pid, SIGTERM); }
    } endServer{server};

    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the photo";
    const std::string shot = (dir_ / "window.png").string();
    Snap(task, shot);
    const int black = PixelsOfColour(shot, 0, 0, 0);
    ASSERT_TRUE(Focus(task));
    Xdotool("key ctrl+v");
    // "You must first save the object you are pasting.": Save; then the file's name.
    ASSERT_TRUE(AnswerMessage(task, (dir_ / "question.png").string())) << "no question before the paste";
    TypeIntoDialog("^Insert$", "pasted");
    ASSERT_TRUE(WaitForColour(task, 127, 127, 255, 20)) << "the half-transparent blue is not laid over white";
    Snap(task, shot);
    // The selection's frame and handles are black too; the transparent half would be thousands.
    EXPECT_LT(PixelsOfColour(shot, 0, 0, 0), black + 500) << "the transparent half shows black";
}
