// File > Open of the program itself on a real X server, from the keyboard: the photo picked in the
// dialog's file list is previewed beside it, the Preview box clears and brings back the preview,
// and a type chosen under "Open As:" is the one the photo is drawn and opened as; the file list shows
// its columns whole.
#include <QImage>
#include <QPoint>

#include <algorithm>
#include <sstream>
#include <vector>

#include "x11/ProgramX11.h"

#include <fstream>
#include <iterator>

namespace {

using namespace programx11;

class OpenDialogX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({{"orange.jpg", "orange"}});
        if (IsSkipped())
            return;
        // A PNG photo under a JPEG name: taken for a JPEG, it cannot be drawn.
        const std::string leaf = (dir_ / "photos" / "leaf.jpg").string();
        ASSERT_EQ(std::system(("gm convert -size 160x120 xc:green 'png:" + leaf + "'").c_str()), 0);
    }

    // Waits until the dialog shows that colour (shown) or no longer shows it.
    bool WaitShows(const std::string& dialog, int r, int g, int b, bool shown, const char* name)
    {
        const std::string png = (dir_ / (std::string(name) + ".png")).string();
        const bool done = SnapUntil(dialog, png, [&](const std::string& p) {
            const int n = PixelsOfColour(p, r, g, b);
            return shown ? n >= 100 : n < 5;
        });
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            fs::copy_file(png, fs::path(out) / ("open-dialog-" + std::string(name) + ".png"),
                          fs::copy_options::overwrite_existing);
        return done;
    }
};

}  // namespace

TEST_F(OpenDialogX11Test, ThePreviewFollowsTheListTheBoxAndTheTypeChosenToOpenAs)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    const std::string dialog = WaitFirst([] { return xwindows::Search("^Open$", true); });
    ASSERT_FALSE(dialog.empty()) << "no Open dialog";
    std::system(("xdotool windowfocus --sync " + dialog + " >/dev/null 2>&1").c_str());

    // The photo picked in the file list by its first letter is previewed.
    Xdotool("key shift+Tab o");
    EXPECT_TRUE(WaitShows(dialog, 255, 165, 0, true, "preview")) << "no preview of the photo";
    // After the file name, Tab reaches the Preview box: cleared, nothing is drawn; set again, the
    // photo is back.
    Xdotool("key Tab Tab space");
    EXPECT_TRUE(WaitShows(dialog, 255, 165, 0, false, "preview-off")) << "a preview with the box cleared";
    Xdotool("key space");
    EXPECT_TRUE(WaitShows(dialog, 255, 165, 0, true, "preview-on")) << "no preview with the box set again";

    // The PNG under a JPEG name is read as the PNG it is; chosen as a PNG it is too, and opens as
    // one. The preview's reading has ended before the next keys.
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the preview";
    Xdotool("key shift+Tab shift+Tab l");
    EXPECT_TRUE(WaitShows(dialog, 0, 128, 0, true, "leaf-auto")) << "the PNG under a JPEG name is not drawn";
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after the preview";
    Xdotool("key Tab Tab Tab");
    Xdotool("type --delay 20 'PN'");
    EXPECT_TRUE(WaitShows(dialog, 0, 128, 0, true, "leaf-png")) << "not drawn as the type chosen";
    Xdotool("key Return");
    EXPECT_TRUE(WaitForColour(wid, 0, 128, 0)) << "no project of the photo opened as a PNG";
}

namespace {

// Grey level of a pixel.
int Level(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return (qRed(p) + qGreen(p) + qBlue(p)) / 3;
}

// The pixels of frame lines: mid-grey vertical lines at least 40 pixels long (the edges of lists).
using Frames = std::vector<std::vector<bool>>;
Frames FrameLines(const QImage& image)
{
    Frames frame(image.width(), std::vector<bool>(image.height()));
    for (int x = 0; x < image.width(); ++x) {
        int run = 0;
        for (int y = 0; y <= image.height(); ++y) {
            const int v = y < image.height() ? Level(image, x, y) : 255;
            if (v >= 175 && v <= 195) {
                ++run;
                continue;
            }
            if (run >= 40)
                for (int k = y - run; k < y; ++k)
                    frame[x][k] = true;
            run = 0;
        }
    }
    return frame;
}

// Letters cut by a list's edge: dark pixels one or two pixels left of a frame line. Their places.
std::vector<QPoint> LettersAgainstFrames(const QImage& image, const Frames& frame)
{
    std::vector<QPoint> found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x + 2 < image.width(); ++x)
            if (Level(image, x, y) < 160 && (frame[x + 1][y] || frame[x + 2][y]))
                found.emplace_back(x, y);
    return found;
}

// Texts of a list cut short with an ellipsis: three dots (dark specks within 2 by 2 pixels, nothing
// dark around them) on one baseline, 3 to 6 pixels apart, between frame lines. Their places.
std::vector<QPoint> Ellipses(const QImage& image, const Frames& frame)
{
    const auto dark = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() && Level(image, x, y) < 180;
    };
    // A speck with its top left corner here: dark pixels within 2 by 2, none dark around them.
    const auto speck = [&](int x, int y) {
        if (!dark(x, y))
            return false;
        for (int dy = -1; dy <= 2; ++dy)
            for (int dx = -1; dx <= 2; ++dx) {
                const bool inside = dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1;
                if (!inside && dark(x + dx, y + dy))
                    return false;
            }
        return true;
    };
    std::vector<QPoint> specks, found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (speck(x, y))
                specks.emplace_back(x, y);
    const auto at = [&](int x, int y) {
        return std::any_of(specks.begin(), specks.end(), [&](const QPoint& p) {
            return std::abs(p.y() - y) <= 1 && p.x() == x;
        });
    };
    const auto framed = [&](const QPoint& p) {
        bool left = false, right = false;
        for (int x = 0; x < image.width(); ++x)
            (x < p.x() ? left : right) |= frame[x][p.y()];
        return left && right;
    };
    for (const QPoint& p : specks)
        for (int step = 3; step <= 6; ++step)
            if (at(p.x() + step, p.y()) && at(p.x() + 2 * step, p.y()) && framed(p))
                found.push_back(p);
    return found;
}

}  // namespace

// The file list shows each file's size and type whole, and in view beside its name: neither cut
// short with an ellipsis nor cut off by the list's edge.
TEST_F(OpenDialogX11Test, TheFileListShowsSizesAndTypesWhole)
{
    // A photo of some hundred kilobytes: its size has a unit and decimals ("196.07 KiB").
    const std::string noise = (dir_ / "photos" / "noise.jpg").string();
    ASSERT_EQ(std::system(("gm convert -size 600x400 plasma:fractal -quality 95 '" + noise + "'").c_str()), 0);
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    const std::string dialog = WaitFirst([] { return xwindows::Search("^Open$", true); });
    ASSERT_FALSE(dialog.empty()) << "no Open dialog";
    // The folder's files are listed (the photos' names and the sizes beside them), and the listing
    // has settled.
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after opening the dialog";
    const std::string png = (dir_ / "file-list.png").string();
    Snap(dialog, png);
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        fs::copy_file(png, fs::path(out) / "open-dialog-file-list.png", fs::copy_options::overwrite_existing);
    const QImage image = Shot(png);
    ASSERT_FALSE(image.isNull());
    const Frames frames = FrameLines(image);
    std::string places;
    for (const QPoint& p : Ellipses(image, frames))
        places += " (" + std::to_string(p.x()) + "," + std::to_string(p.y()) + ")";
    EXPECT_TRUE(places.empty()) << "texts cut short with \"...\" at" << places << " (see " << png << ")";
    places.clear();
    for (const QPoint& p : LettersAgainstFrames(image, frames))
        places += " (" + std::to_string(p.x()) + "," + std::to_string(p.y()) + ")";
    EXPECT_TRUE(places.empty()) << "letters cut by the list's edge at" << places;
    ASSERT_TRUE(Focus(dialog)) << "the dialog did not take the keys";
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Open$", dialog)) << "Esc did not close the dialog";
}

namespace {

void Put16(std::string& v, unsigned x) { v += char(x & 0xFF), v += char(x >> 8); }
void Put32(std::string& v, unsigned x) { Put16(v, x & 0xFFFF), Put16(v, x >> 16); }
void PutEntry(std::string& v, unsigned tag, unsigned type, unsigned value)
{
    Put16(v, tag), Put16(v, type), Put32(v, 1), Put32(v, value);
}

// The JPEG with the other JPEG as the thumbnail of an Exif block put after its start marker.
bool WithThumbnail(const std::string& photo, const std::string& thumbnail)
{
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string image = bytes(photo), small = bytes(thumbnail);
    if (image.size() < 4 || small.empty())
        return false;
    std::string tiff = std::string("II*\0", 4);
    Put32(tiff, 8);
    Put16(tiff, 0);  // the first directory has no entries; the second follows it
    Put32(tiff, 14);
    Put16(tiff, 3);
    PutEntry(tiff, 0x0103, 3, 6);
    PutEntry(tiff, 0x0201, 4, 14 + 2 + 3 * 12 + 4);
    PutEntry(tiff, 0x0202, 4, unsigned(small.size()));
    Put32(tiff, 0);
    tiff += small;
    std::string segment = std::string("\xFF\xE1\0\0Exif\0\0", 10) + tiff;
    const size_t length = segment.size() - 2;
    segment[2] = char(length >> 8), segment[3] = char(length & 0xFF);
    std::ofstream(photo, std::ios::binary) << image.substr(0, 2) << segment << image.substr(2);
    return true;
}

}  // namespace

// A photo of 24 million pixels that carries a thumbnail is previewed from the thumbnail, at once:
// the preview shows the thumbnail's blue, never the photo's red, and the dialog takes the next keys.
TEST_F(OpenDialogX11Test, ALargePhotoIsPreviewedFromItsThumbnail)
{
    const std::string big = (dir_ / "photos" / "big.jpg").string(), small = (dir_ / "small.jpg").string();
    ASSERT_EQ(std::system(("gm convert -size 6000x4000 xc:red -quality 90 '" + big + "'").c_str()), 0);
    ASSERT_EQ(std::system(("gm convert -size 160x107 xc:blue '" + small + "'").c_str()), 0);
    ASSERT_TRUE(WithThumbnail(big, small));
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    const std::string dialog = WaitFirst([] { return xwindows::Search("^Open$", true); });
    ASSERT_FALSE(dialog.empty()) << "no Open dialog";
    ASSERT_TRUE(WaitRest()) << "the program never came to rest after opening the dialog";
    ASSERT_TRUE(Focus(dialog)) << "the dialog did not take the keys";
    Xdotool("key shift+Tab b");
    EXPECT_TRUE(WaitShows(dialog, 0, 0, 255, true, "large-stamp")) << "not previewed from its thumbnail";
    EXPECT_LT(PixelsOfColour((dir_ / "large-stamp.png").string(), 255, 0, 0), 5) << "the whole photo was read";
    Xdotool("key Escape");
    EXPECT_TRUE(WaitGone("^Open$", dialog)) << "Esc did not close the dialog";
}
