// The Gallery's Insert and Substitute ("U") buttons of the program itself on a real X server: a
// photo chosen in the Gallery goes into the project window, and another one takes the place of the
// photo selected there.
#include <QImage>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

class GalleryInsertX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"card.jpg", "orange"}, {"red.jpg", "red"}, {"blue.jpg", "blue"}}); }

    void Click(const std::string& wid, const QPoint& p)
    {
        Xdotool("mousemove --window " + wid + " " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
    }
    // The control bar's thumbnail of the selected photo, above the orange page.
    static int AbovePage(const QImage& image, int r, int g, int b) { return ColourAbove(image, qRgb(255, 165, 0), r, g, b); }
};

}  // namespace

// A photo project open beside the Gallery, whose album holds a red and a blue photo. The red one,
// clicked and inserted with Insert, shows large on the page (the thumbnail alone is small); then
// the blue one, clicked, takes its place with "U": the page shows blue and no red but the
// thumbnail's. The control bar's thumbnail follows the selected photo each time.
TEST_F(GalleryInsertX11Test, InsertAndSubstituteFromTheGallery)
{
    const std::string task = Start();
    ASSERT_FALSE(task.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", "card.jpg");
    ASSERT_TRUE(WaitForColour(task, 255, 165, 0)) << "no project of the photo";
    OrganiseNewAlbum("Holiday", "\"red.jpg\" \"blue.jpg\"");
    Xdotool("key ctrl+k");
    // The thumbnail is 80 by 60 pixels at most; a photo on the page is far larger.
    const int thumbnail = 80 * 60;
    QImage shot = ShotUntil(task, "gallery.png", [&](const QImage& i) {
        return CountColour(i, 255, 0, 0) > thumbnail / 2 && CountColour(i, 0, 0, 255) > thumbnail / 2 &&
               FindPicture(i, 1299).x() >= 0;
    });
    const QPoint red = CentreOf(shot, 255, 0, 0);
    ASSERT_GE(red.x(), 0) << "no red thumbnail";
    Click(task, red);
    const QPoint insert = FindPicture(shot, 1299);
    ASSERT_GE(insert.x(), 0) << "no Insert button";
    Click(task, insert);
    shot = ShotUntil(task, "inserted.png", [&](const QImage& i) { return CountColour(i, 255, 0, 0) > 4 * thumbnail; });
    EXPECT_GT(CountColour(shot, 255, 0, 0), 4 * thumbnail) << "the red photo is not on the page";
    // The bar's thumbnail button is about 35 pixels square.
    shot = ShotUntil(task, "bar-red.png", [&](const QImage& i) { return AbovePage(i, 255, 0, 0) > 400; });
    EXPECT_GT(AbovePage(shot, 255, 0, 0), 400) << "the control bar does not show the inserted photo";

    // The blue thumbnail (the only blue yet), then "U": the inserted photo, selected, shows blue.
    const QImage before = shot;
    const QPoint blue = CentreOf(before, 0, 0, 255);
    const int blueThumb = CountColour(before, 0, 0, 255);
    ASSERT_GE(blue.x(), 0);
    Click(task, blue);
    const QPoint substitute = FindPicture(before, 1295);
    ASSERT_GE(substitute.x(), 0) << "no Substitute button";
    Click(task, substitute);
    shot = ShotUntil(task, "substituted.png", [&](const QImage& i) {
        return CountColour(i, 0, 0, 255) > blueThumb + 4 * thumbnail && CountColour(i, 255, 0, 0) < 2 * thumbnail;
    });
    EXPECT_GT(CountColour(shot, 0, 0, 255), blueThumb + 4 * thumbnail) << "the blue photo is not on the page";
    EXPECT_LT(CountColour(shot, 255, 0, 0), 2 * thumbnail) << "the red photo is still on the page";
    shot = ShotUntil(task, "bar-blue.png", [&](const QImage& i) {
        return AbovePage(i, 0, 0, 255) > 400 && AbovePage(i, 255, 0, 0) < 100;
    });
    EXPECT_GT(AbovePage(shot, 0, 0, 255), 400) << "the control bar does not show the substituted photo";
    EXPECT_LT(AbovePage(shot, 255, 0, 0), 100) << "the control bar still shows the photo replaced";
}
