// Pictures of other programs brought into a project window of the program: one with transparency
// that xclip put on the X clipboard, pasted, becomes a photo whose transparent parts show white, as
// those of the same PNG read from its file; one dragged from another program and dropped on the
// page is saved after one question and shows where it was dropped.
#include <QImage>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <vector>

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

// A picture (red left half, blue right half) dragged by another program (the test program started
// again as a drag source) and dropped on the photo: the question comes at once, without the
// pointer moving again; saved, the picture shows on the page with its top left corner at the drop
// point.
TEST_F(PastedPictureX11Test, APictureDroppedFromAnotherProgramShowsWhereItWasDropped)
{
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        GTEST_SKIP() << "the test program's own path is not known";
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the photo";
    // The drop point: the middle of the photo as the window shows it (the columns and rows with at
    // least half the most orange pixels: the colour swatch of the control bar is orange too).
    const QImage page = Shot((dir_ / "wait.png").string()).convertToFormat(QImage::Format_RGB32);
    std::vector<int> columns(std::size_t(page.width())), rows(std::size_t(page.height()));
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            if (std::abs(qRed(p) - 255) < 12 && std::abs(qGreen(p) - 165) < 12 && qBlue(p) < 12)
                ++columns[std::size_t(x)], ++rows[std::size_t(y)];
        }
    const auto span = [](const std::vector<int>& counts, int* first, int* last) {
        const int most = *std::max_element(counts.begin(), counts.end());
        *first = -1;
        for (int i = 0; i < int(counts.size()); ++i)
            if (counts[std::size_t(i)] * 2 >= most && most > 0) {
                if (*first < 0)
                    *first = i;
                *last = i;
            }
    };
    int left = -1, right = -1, top = -1, bottom = -1;
    span(columns, &left, &right);
    span(rows, &top, &bottom);
    ASSERT_GT(right - left, 40);
    ASSERT_GT(bottom - top, 40);
    const QPoint drop((left + right) / 2, (top + bottom) / 2);

    // The other program, at 60 x 60 pixels in the screen's top left corner, drags a picture of 60 x 40
    // pixels.
    const std::string started =
        Output(std::string("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX TESSALY_DRAG_SOURCE=1 "
                           "TESSALY_DRAG_SOURCE_SCALE=2 '") +
               self + "' --gtest_filter=ForeignDragSource.Serve >/dev/null 2>&1 & echo $!");
    const pid_t source = pid_t(std::atol(started.c_str()));
    ASSERT_GT(source, 0);
    struct EndSource {
        pid_t pid;
        ~EndSource()
        {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    } endSource{source};
    const std::string sourceWindow = WaitFirst([] { return xwindows::Search("^drag source$", true); });
    ASSERT_FALSE(sourceWindow.empty()) << "the drag source never showed";
    // Each step once the other program has handled it and this program has handled what that
    // program sent it (the drag's positions).
    const auto step = [&](const std::string& input) {
        XdotoolNoWait(input);
        EXPECT_TRUE(PingAnswered(sourceWindow)) << input << ": the drag source did not handle it";
        EXPECT_TRUE(ProgramCaughtUp(pid_)) << input << ": the program did not handle the drag";
    };
    step("mousemove --window " + sourceWindow + " 30 30");
    step("mousedown 1");
    step("mousemove_relative 20 20");
    step("mousemove --window " + task + " " + std::to_string(drop.x() - 3) + " " + std::to_string(drop.y() - 3));
    step("mousemove --window " + task + " " + std::to_string(drop.x()) + " " + std::to_string(drop.y()));
    XdotoolNoWait("mouseup 1");
    // "You must first save the object you are pasting.": Save; then the file's name.
    ASSERT_TRUE(AnswerMessage(task, (dir_ / "question.png").string())) << "no question after the drop";
    TypeIntoDialog("^Insert$", "dropped");
    ASSERT_TRUE(WaitForColour(task, 255, 0, 0, 20)) << "the dropped picture's red half does not show";
    ASSERT_TRUE(WaitForColour(task, 0, 0, 255, 20)) << "the dropped picture's blue half does not show";
    bool saved = false;
    for (const auto& e : fs::directory_iterator(dir_ / "photos"))
        saved = saved || e.path().stem() == "dropped";
    EXPECT_TRUE(saved) << "the picture was not saved in the folder the dialog started in";
    // Its red half begins at the drop point (the red of the photo's part of the window).
    const QImage shown = Shot((dir_ / "wait.png").string()).convertToFormat(QImage::Format_RGB32);
    int redLeft = shown.width(), redTop = shown.height();
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const QRgb p = shown.pixel(x, y);
            if (qRed(p) > 230 && qGreen(p) < 25 && qBlue(p) < 25)
                redLeft = std::min(redLeft, x), redTop = std::min(redTop, y);
        }
    EXPECT_NEAR(redLeft, drop.x(), 4);
    EXPECT_NEAR(redTop, drop.y(), 4);
}
