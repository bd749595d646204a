// The Gallery's Insert and Substitute ("U") buttons of the program itself on a real X server: a
// photo chosen in the Gallery goes into the project window, and another one takes the place of the
// photo selected there.
#include <QImage>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// Where a picture of the program's resources is drawn unscaled in a window image: the centre of the
// first place where nearly all its pixels match; (-1, -1) when nowhere.
QPoint FindPicture(const QImage& shot, long id)
{
    const QImage face = QImage(QString::fromStdString(std::string(TESSALY_SOURCE_DIR) + "/resources/pictures/" +
                                                      std::to_string(id) + ".png"))
                            .convertToFormat(QImage::Format_RGB32);
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    if (face.isNull())
        return QPoint(-1, -1);
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 16 && std::abs(qGreen(a) - qGreen(b)) < 16 &&
               std::abs(qBlue(a) - qBlue(b)) < 16;
    };
    const int allowed = face.width() * face.height() / 20;
    for (int y = 0; y + face.height() <= image.height(); ++y)
        for (int x = 0; x + face.width() <= image.width(); ++x) {
            int misses = 0;
            for (int v = 0; v < face.height() && misses <= allowed; ++v) {
                const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y + v)) + x;
                const auto* want = reinterpret_cast<const QRgb*>(face.constScanLine(v));
                for (int u = 0; u < face.width() && misses <= allowed; ++u)
                    misses += !near(row[u], want[u]);
            }
            if (misses <= allowed)
                return QPoint(x + face.width() / 2, y + face.height() / 2);
        }
    return QPoint(-1, -1);
}

// Pixels of about that colour in a window image.
int CountColour(const QImage& image, int r, int g, int b)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - r) < 24 && std::abs(qGreen(p) - g) < 24 && std::abs(qBlue(p) - b) < 24;
        }
    return n;
}

// The centre of the pixels of about that colour, or (-1, -1).
QPoint CentreOf(const QImage& image, int r, int g, int b)
{
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - r) < 24 && std::abs(qGreen(p) - g) < 24 && std::abs(qBlue(p) - b) < 24)
                sx += x, sy += y, ++n;
        }
    return n ? QPoint(int(sx / n), int(sy / n)) : QPoint(-1, -1);
}

class GalleryInsertX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({{"card.jpg", "orange"}, {"red.jpg", "red"}, {"blue.jpg", "blue"}}); }

    void Click(const std::string& wid, const QPoint& p)
    {
        Xdotool("mousemove --window " + wid + " " + std::to_string(p.x()) + " " + std::to_string(p.y()) + " click 1");
    }
    // Window images until one satisfies done (at most a minute); the last one.
    template <class Done>
    QImage ShotUntil(const std::string& wid, const std::string& name, Done done)
    {
        const std::string png = (dir_ / name).string();
        SnapUntil(wid, png, [&](const std::string& file) { return done(QImage(QString::fromStdString(file))); });
        return QImage(QString::fromStdString(png));
    }
};

}  // namespace

// A photo project open beside the Gallery, whose album holds a red and a blue photo. The red one,
// clicked and inserted with Insert, shows large on the page (the thumbnail alone is small); then
// the blue one, clicked, takes its place with "U": the page shows blue and no red but the
// thumbnail's.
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

    // The blue thumbnail, then "U": the inserted photo, selected, shows blue.
    const QImage before = shot;
    int blueThumb = 0;
    QPoint blue(-1, -1);
    {
        // The blue pixels are the thumbnail's alone.
        blue = CentreOf(before, 0, 0, 255);
        blueThumb = CountColour(before, 0, 0, 255);
    }
    ASSERT_GE(blue.x(), 0);
    Click(task, blue);
    const QPoint substitute = FindPicture(before, 1295);
    ASSERT_GE(substitute.x(), 0) << "no Substitute button";
    shot = ShotUntil(task, "chosen.png", [&](const QImage& i) { return FindPicture(i, 1295).x() >= 0; });
    Click(task, substitute);
    shot = ShotUntil(task, "substituted.png", [&](const QImage& i) {
        return CountColour(i, 0, 0, 255) > blueThumb + 4 * thumbnail && CountColour(i, 255, 0, 0) < 2 * thumbnail;
    });
    EXPECT_GT(CountColour(shot, 0, 0, 255), blueThumb + 4 * thumbnail) << "the blue photo is not on the page";
    EXPECT_LT(CountColour(shot, 255, 0, 0), 2 * thumbnail) << "the red photo is still on the page";
}
