// The image positioning mode of a project window in the program itself on a real X server: begun
// with the control bar's thumbnail of the selected photo, the photo dragged inside its frame shows
// beyond the frame at half strength; Cancel and Apply end the mode and the frame clips it again.
// While the mode lasts a click on the Gallery does not bring it forward; after it, it does.
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

// The orange page, the red photo on it, and the red at half strength over the orange.
constexpr int kOrange[3] = {255, 165, 0}, kRed[3] = {255, 0, 0}, kHalf[3] = {255, 82, 0};
// The Apply and Cancel buttons' pictures.
constexpr long kApplyPicture = 1251, kCancelPicture = 1253;

class ImagePositioningX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"card.jpg", "orange"}, {"red.jpg", "red"}}); }

    // The rows above the page: the project window's bars.
    static int PageTop(const QImage& image)
    {
        int top = CentreOf(image, kOrange[0], kOrange[1], kOrange[2]).y();
        while (top > 0 && CountColour(image.copy(0, top - 1, image.width(), 1), kOrange[0], kOrange[1], kOrange[2]) > 200)
            --top;
        return top;
    }
    static int Count(const QImage& image, const int (&c)[3], bool page)
    {
        const int top = std::max(PageTop(image), 0);
        const QImage part = page ? image.copy(0, top, image.width(), image.height() - top) : image.copy(0, 0, image.width(), top);
        return CountColour(part, c[0], c[1], c[2]);
    }
    void Click(const std::string& wid, const QPoint& p)
    {
        Xdotool("mousemove --window " + wid + " " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
    }
    // A drag with the left button, in steps of 10 pixels to the right.
    void DragRight(const std::string& wid, const QPoint& from, int distance)
    {
        const std::string y = " " + std::to_string(from.y());
        Xdotool("mousemove --window " + wid + " " + std::to_string(from.x()) + y + " mousedown 1");
        for (int d = 10; d <= distance; d += 10)
            Xdotool("mousemove --window " + wid + " " + std::to_string(from.x() + d) + y);
        Xdotool("mouseup 1");
    }
    // The blue of the active window's title bar (the style's).
    static bool TitleBlue(QRgb p) { return qBlue(p) - qRed(p) >= 100 && qBlue(p) >= 170 && qGreen(p) > 100 && qGreen(p) < 180; }
    // The most pixels of that blue in one of the rows at the top, in the columns from left to right
    // (a window's icon has a few; an active window's title bar, most of its width).
    static int TitleBlue(const QImage& image, int left, int right)
    {
        int most = 0;
        for (int y = 0; y < 80 && y < image.height(); ++y) {
            int n = 0;
            for (int x = std::max(left, 0); x < right && x < image.width(); ++x)
                n += TitleBlue(image.pixel(x, y));
            most = std::max(most, n);
        }
        return most;
    }
    // The left end of the active window's title bar and its row: where 40 pixels of the blue in a
    // row start.
    static QPoint TitleStart(const QImage& image)
    {
        QPoint start(-1, -1);
        for (int y = 0; y < 80 && y < image.height(); ++y)
            for (int x = 0, run = 0; x < image.width(); ++x) {
                run = TitleBlue(image.pixel(x, y)) ? run + 1 : 0;
                if (run == 40) {
                    if (start.x() < 0 || x - 39 < start.x())
                        start = QPoint(x - 39, y);
                    break;
                }
            }
        return start;
    }
    // The project of the orange photo with the red photo inserted and selected, drawn whole: the
    // image of the task window.
    QImage OpenCardWithRedPhoto(const std::string& task)
    {
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", "card.jpg");
        EXPECT_TRUE(WaitForColour(task, kOrange[0], kOrange[1], kOrange[2])) << "no project of the photo";
        Xdotool("key ctrl+i");
        TypeIntoDialog("^Insert$", "red.jpg");
        const auto shown = [](const QImage& i) { return Count(i, kRed, true) > 2000 && Count(i, kRed, false) > 400; };
        ShotUntil(task, "shown.png", shown);
        EXPECT_TRUE(WaitRest()) << "the program did not come to rest after the insert";
        return ShotUntil(task, "inserted.png", shown);
    }
};

}  // namespace

// A red photo inserted into an orange photo's project, selected. The mode begun from the bar's
// thumbnail, the photo dragged 40 pixels to the right inside its frame: beyond the frame's right
// side the red shows at half strength over the orange, the frame's left part shows the page. Cancel
// puts the photo back whole; after a second drag Apply keeps the move, and the frame clips the
// photo: nothing shows at half strength any more.
TEST_F(ImagePositioningX11Test, ThePhotoShowsBeyondItsFrameOnlyWhileItIsPositioned)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(task, kOrange[0], kOrange[1], kOrange[2])) << "no project of the photo";
    Xdotool("key ctrl+i");
    TypeIntoDialog("^Insert$", "red.jpg");
    // The photo on the page, and its thumbnail in the control bar (about 35 pixels square).
    const auto shown = [](const QImage& i) { return Count(i, kRed, true) > 2000 && Count(i, kRed, false) > 400; };
    ShotUntil(task, "shown.png", shown);
    // The page's tiles are drawn while the program is idle: the photo is whole once it rests.
    ASSERT_TRUE(WaitRest()) << "the program did not come to rest after the insert";
    QImage shot = ShotUntil(task, "inserted.png", shown);
    const int photo = Count(shot, kRed, true);
    ASSERT_GT(photo, 2000) << "the photo is not on the page";
    ASSERT_GT(Count(shot, kRed, false), 400) << "the control bar shows no thumbnail of the photo";
    // Where the photo's edges blend into the page, some pixels have the colour already.
    const int edges = Count(shot, kHalf, true);
    const QPoint thumbnail = CentreOf(shot.copy(0, 0, shot.width(), PageTop(shot)), kRed[0], kRed[1], kRed[2]);
    const QPoint centre = CentreOf(shot.copy(0, PageTop(shot), shot.width(), shot.height() - PageTop(shot)),
                                   kRed[0], kRed[1], kRed[2]) + QPoint(0, PageTop(shot));
    // The photo's height on the screen, down its middle.
    int height = 0;
    for (int y = 0; y < shot.height(); ++y)
        height += CountColour(shot.copy(centre.x(), y, 1, 1), kRed[0], kRed[1], kRed[2]);
    ASSERT_GT(height, 20);
    const int distance = 40;

    for (const long end : {kCancelPicture, kApplyPicture}) {
        SCOPED_TRACE(end == kApplyPicture ? "Apply" : "Cancel");
        Click(task, thumbnail);
        shot = ShotUntil(task, "mode.png", [](const QImage& i) {
            return FindPicture(i, kApplyPicture).x() >= 0 && FindPicture(i, kCancelPicture).x() >= 0;
        });
        const QPoint button = FindPicture(shot, end);
        ASSERT_GE(button.x(), 0) << "the control bar shows no Apply and Cancel";
        DragRight(task, centre, distance);
        shot = ShotUntil(task, "moved.png",
                         [&](const QImage& i) { return Count(i, kHalf, true) > edges + distance * height / 2; });
        EXPECT_GT(Count(shot, kHalf, true), edges + distance * height / 2) << "the photo does not show beyond its frame";

        // Cancel shows the whole photo again; Apply the part of the moved photo inside its frame.
        Click(task, button);
        const int red = end == kCancelPicture ? photo : photo - distance * height;
        shot = ShotUntil(task, "ended.png", [&](const QImage& i) {
            return Count(i, kHalf, true) < edges + height && FindPicture(i, kApplyPicture).x() < 0 &&
                   std::abs(Count(i, kRed, true) - red) < photo / 20;
        });
        EXPECT_LT(Count(shot, kHalf, true), edges + height) << "the photo still shows beyond its frame";
        EXPECT_LT(FindPicture(shot, kApplyPicture).x(), 0) << "the mode did not end";
        EXPECT_NEAR(Count(shot, kRed, true), red, photo / 20) << "the frame does not show the photo as placed";
    }
}

// The project window beside the docked Gallery, a photo positioned: a click on the Gallery leaves
// the project window in front (its title bar keeps the blue, the Gallery's gets none) and the mode
// on; once Cancel or Apply has ended the mode, the same click brings the Gallery forward.
TEST_F(ImagePositioningX11Test, TheGalleryComesForwardOnlyAfterThePositioning)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    QImage shot = OpenCardWithRedPhoto(task);
    ASSERT_GT(Count(shot, kRed, false), 400) << "the control bar shows no thumbnail of the photo";
    const QPoint thumbnail = CentreOf(shot.copy(0, 0, shot.width(), PageTop(shot)), kRed[0], kRed[1], kRed[2]);
    // The project window in front: its title bar starts right of the docked Gallery.
    const QPoint title = TitleStart(shot);
    ASSERT_GT(title.x(), 100) << "no project window beside the Gallery";
    const int galleryRight = title.x() - 8;
    const QPoint gallery(galleryRight / 2, shot.height() / 3), projectTitle(title.x() + 200, title.y());
    ASSERT_LT(TitleBlue(shot, 0, galleryRight), 40) << "the Gallery is in front from the start";

    for (const long end : {kCancelPicture, kApplyPicture}) {
        SCOPED_TRACE(end == kApplyPicture ? "Apply" : "Cancel");
        Click(task, thumbnail);
        shot = ShotUntil(task, "mode.png", [](const QImage& i) {
            return FindPicture(i, kApplyPicture).x() >= 0 && FindPicture(i, kCancelPicture).x() >= 0;
        });
        const QPoint button = FindPicture(shot, end);
        ASSERT_GE(button.x(), 0) << "the control bar shows no Apply and Cancel";
        // The click has been handled once the program rests.
        Click(task, gallery);
        ASSERT_TRUE(WaitRest()) << "the program did not come to rest after the click on the Gallery";
        shot = ShotUntil(task, "clicked.png", [](const QImage&) { return true; });
        EXPECT_LT(TitleBlue(shot, 0, galleryRight), 40) << "the Gallery came forward during the positioning";
        EXPECT_GT(TitleBlue(shot, galleryRight, shot.width()), 200) << "the project window is not in front";
        EXPECT_GE(FindPicture(shot, end).x(), 0) << "the mode ended";

        Click(task, FindPicture(shot, end).x() >= 0 ? FindPicture(shot, end) : button);
        ShotUntil(task, "ended.png", [](const QImage& i) { return FindPicture(i, kApplyPicture).x() < 0; });
        Click(task, gallery);
        EXPECT_TRUE(SnapUntil(task, (dir_ / "forward.png").string(), [&](const std::string& png) {
            return TitleBlue(Shot(png), 0, galleryRight) > galleryRight / 2;
        })) << "a click on the Gallery after the positioning did not bring it forward";
        // The project window in front again, the photo still selected.
        Click(task, projectTitle);
        EXPECT_TRUE(SnapUntil(task, (dir_ / "back.png").string(), [&](const std::string& png) {
            const QImage i = Shot(png);
            return TitleBlue(i, 0, galleryRight) < 40 && Count(i, kRed, false) > 400;
        })) << "the project window did not come forward again with its photo selected";
    }
}
