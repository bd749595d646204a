// A large JPEG opened with File > Open or named on the command line, on a real X server: the
// project window shows a reduced picture of it while its working copy is made, the full picture
// afterwards (not an undoable step), and Esc during the copy leaves the photo unopened; a photo
// its Exif orientation turns opens upright.
#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

#include "x11/ProgramX11.h"

namespace {

using namespace programx11;

// Columns two pixels wide, light and dark orange by turns: orange (255, 165, 0) when seen reduced.
constexpr int kLight[3] = {255, 215, 0};
constexpr int kDark[3] = {255, 115, 0};

class LargePhotoX11Test : public ProgramX11Test {
protected:
    void SetUp() override
    {
        SetUpPhotos({});
        if (IsSkipped())
            return;
        WriteColumns("big.jpg", 2);
        // The working copy waits at its first step until the test has seen the reduced picture.
        std::ofstream{dir_ / "hold"};
        env_.emplace_back("TESSALY_HOLD_WORKING_COPY", (dir_ / "hold").string());
    }
    void ReleaseCopy() { fs::remove(dir_ / "hold"); }

    // A 6000 x 4000 photo of columns `wide` pixels wide, light and dark orange by turns (or the
    // two colours given), in the photos folder; its colour sampled at `sampling` ("1x1": every
    // pixel, "2x2": one in four).
    void WriteColumns(const std::string& name, int wide, const std::string& sampling = "1x1",
                      const int* light = kLight, const int* dark = kDark)
    {
        const fs::path ppm = dir_ / "columns.ppm";
        {
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n6000 4000\n255\n";
            std::string row;
            for (int x = 0; x < 6000; ++x)
                for (int c = 0; c < 3; ++c)
                    row += char((x / wide) % 2 ? dark[c] : light[c]);
            for (int y = 0; y < 4000; ++y)
                out.write(row.data(), std::streamsize(row.size()));
        }
        const std::string cmd = "gm convert '" + ppm.string() + "' -quality 95 -sampling-factor " + sampling + " '" +
                                (dir_ / "photos" / name).string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        fs::remove(ppm);
    }

    // Whether the image cache holds the photo's finished working copy (a copy being made has a
    // hidden side name until it is complete).
    bool HasWorkingCopy(const std::string& stem = "big") const
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_ / "data/Tessaly/Image Cache", ec))
            if (e.path().filename().string().rfind(stem + "_", 0) == 0)
                return true;
        return false;
    }

    // Waits (at most five minutes: reading and reducing the photo takes a loaded machine more than a
    // minute) for the photo's picture in the middle of the window, taking window images as fast as they
    // come; whether the working copy was still unfinished when the image that first showed the
    // picture was taken (looked at just before taking it).
    ::testing::AssertionResult ShownBeforeTheCopyEnded(const std::string& wid)
    {
        const std::string png = (dir_ / "first.png").string();
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (std::chrono::steady_clock::now() < end) {
            const bool copied = HasWorkingCopy();
            Snap(wid, png);
            if (CountMiddle(png, {{255, 165, 0}})[0] > 2000)
                return copied ? ::testing::AssertionFailure() << "the photo showed only once its working copy was made"
                              : ::testing::AssertionSuccess();
        }
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            fs::copy_file(png, fs::path(out) / "large-photo-first.png", fs::copy_options::overwrite_existing);
        return ::testing::AssertionFailure() << "no picture of the photo";
    }

    // Pixels of about each colour in the middle 400 x 300 of a window image, every pixel.
    std::vector<int> CountMiddle(const std::string& png, const std::vector<std::array<int, 3>>& colours)
    {
        const QImage image = Shot(png);
        const QImage middle = image.copy((image.width() - 400) / 2, (image.height() - 300) / 2, 400, 300);
        std::vector<int> n;
        for (const auto& c : colours)
            n.push_back(CountColour(middle, c[0], c[1], c[2]));
        return n;
    }

    // Once the copy is made, Ctrl+Z leaves the photo where it is, and at 400 % its columns show:
    // the full picture, not the reduced one enlarged.
    void ExpectFullPictureOnceCopied(const std::string& wid)
    {
        ReleaseCopy();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!HasWorkingCopy() && std::chrono::steady_clock::now() < end)
            Sleep(200);
        ASSERT_TRUE(HasWorkingCopy()) << "the working copy was not made";
        Xdotool("key ctrl+z");
        // View > Zoom > 400 %.
        ChooseMenuItem({"alt+v", "Down Right", "Down Down Down Down Down Down Return"});
        const std::string png = (dir_ / "zoomed.png").string();
        const bool columns = SnapUntil(wid, png, [&](const std::string& p) {
            const std::vector<int> n =
                CountMiddle(p, {{kLight[0], kLight[1], kLight[2]}, {kDark[0], kDark[1], kDark[2]}});
            return n[0] > 5000 && n[1] > 5000;
        });
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            fs::copy_file(png, fs::path(out) / "large-photo-zoomed.png", fs::copy_options::overwrite_existing);
        EXPECT_TRUE(columns) << "the photo's own columns do not show at 400 % (undone, or still the reduced picture)";
    }

    // File > Open of the photo, typed into the dialog.
    void OpenBigPhoto()
    {
        Xdotool("key ctrl+o");
        TypeIntoDialog("^Open$", (dir_ / "photos" / "big.jpg").string());
    }
};

}  // namespace

TEST_F(LargePhotoX11Test, TheReducedPictureShowsDuringTheCopyAndTheFullOneAfterWithoutAnUndoStep)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OpenBigPhoto();
    // The reduced picture is on screen while the working copy is still being made.
    ASSERT_TRUE(ShownBeforeTheCopyEnded(wid));
    ExpectFullPictureOnceCopied(wid);
}

// Named on the command line, the photo's reduced picture is made while the program starts.
TEST_F(LargePhotoX11Test, APhotoNamedOnTheCommandLineShowsReducedFirstToo)
{
    const std::string wid = Start({"-N", (dir_ / "photos" / "big.jpg").string()});
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    ASSERT_TRUE(ShownBeforeTheCopyEnded(wid));
    ExpectFullPictureOnceCopied(wid);
}

// The photo stored on its side with an Exif segment that turns it upright (a quarter to the right)
// opens upright: its page and picture taller than wide, once opened as while its copy is made.
TEST_F(LargePhotoX11Test, APhotoTurnedByItsExifOrientationOpensUpright)
{
    const fs::path photo = dir_ / "photos" / "big.jpg";
    std::string jpeg;
    {
        std::ifstream in(photo, std::ios::binary);
        jpeg.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A Motorola-order block of one entry: Orientation 6.
    const std::string exif("\xFF\xE1\x00\x22" "Exif\0\0" "MM\0\x2A\0\0\0\x08" "\0\x01"
                           "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0" "\0\0\0\0", 36);
    std::ofstream(photo, std::ios::binary) << jpeg.substr(0, 2) << exif << jpeg.substr(2);
    ReleaseCopy();
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OpenBigPhoto();
    // The photo's orange, reduced, spans more rows than columns (4000 x 6000 upright); the colour
    // well's orange is too small to count.
    int w = 0, h = 0;
    const std::string png = (dir_ / "turned.png").string();
    const bool upright = SnapUntil(wid, png, [&](const std::string& p) {
        const QImage image = Quartered(Shot(p));
        std::vector<int> columns(size_t(image.width()), 0), rows(size_t(image.height()), 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                if (std::abs(qRed(c) - 255) < 24 && std::abs(qGreen(c) - 165) < 24 && qBlue(c) < 24)
                    ++columns[size_t(x)], ++rows[size_t(y)];
            }
        const auto many = [](int n) { return n >= 30; };
        w = int(std::count_if(columns.begin(), columns.end(), many));
        h = int(std::count_if(rows.begin(), rows.end(), many));
        return HasWorkingCopy() && w > 30 && h * 10 > w * 13;
    });
    if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
        fs::copy_file(png, fs::path(out) / "large-photo-turned.png", fs::copy_options::overwrite_existing);
    EXPECT_TRUE(upright) << "the photo shows " << w << " x " << h << " (quartered pixels), not upright";
}

namespace {

// Columns 12 pixels wide in two oranges 30 levels apart, as a photo's edges are, their colour
// sampled one pixel in four: a picture reduced further than the fitted one and enlarged shows them
// otherwise than the working copy does.
class LargePhotoFittedX11Test : public LargePhotoX11Test {
protected:
    void SetUp() override
    {
        LargePhotoX11Test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        static constexpr int kWarm[3] = {230, 150, 40}, kWarmer[3] = {230, 180, 40};
        WriteColumns("columns.jpg", 12, "2x2", kWarm, kWarmer);
    }

    static QImage Middle(const QImage& image)
    {
        return image.copy((image.width() - 400) / 2, (image.height() - 300) / 2, 400, 300);
    }
    // Whether the photo fills the middle.
    static bool Photo(const QImage& image)
    {
        const QImage m = Middle(image);
        int n = 0;
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x) {
                const QRgb p = m.pixel(x, y);
                n += qRed(p) > 200 && qBlue(p) < 80;
            }
        return n > 400 * 300 * 9 / 10;
    }
    // Pixels of two pictures more than 8 levels apart in a channel.
    static int Apart(const QImage& a, const QImage& b)
    {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                n += std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                     std::abs(qBlue(p) - qBlue(q)) > 8;
            }
        return n;
    }
    // The window's middle once the photo fills it and the program is at rest (null: never).
    QImage Shown(const std::string& wid, const std::string& name)
    {
        if (ShotUntil(wid, name, Photo).isNull() || !WaitRest())
            return QImage();
        return Middle(ShotUntil(wid, name, Photo));
    }
    // The middle once the working copy is made (null: never).
    QImage Settled(const std::string& wid)
    {
        ReleaseCopy();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!HasWorkingCopy("columns") && std::chrono::steady_clock::now() < end)
            Sleep(200);
        if (!HasWorkingCopy("columns"))
            return QImage();
        return Shown(wid, "settled.png");
    }
    void Keep(const QImage& image, const std::string& name)
    {
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            image.save(QString(out) + "/" + QString::fromStdString(name));
    }
};

}  // namespace

// Opened in the running program, the photo shows first coarse (reduced further and enlarged),
// then in its fitted picture while the working copy is still made, and that fitted picture is the
// one the window settles on once the copy is made (at most 1 % of the middle's pixels more than 8
// levels apart in a channel).
TEST_F(LargePhotoFittedX11Test, OpenedInTheRunningProgramACoarsePictureShowsFirstThenTheFittedOneTheWindowSettlesOn)
{
    // The fitted picture waits until the test has seen the coarse one.
    const fs::path holdFitted = dir_ / "hold-fitted";
    std::ofstream{holdFitted};
    env_.emplace_back("TESSALY_HOLD_FITTED_PICTURE", holdFitted.string());
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    Xdotool("key ctrl+o");
    TypeIntoDialog("^Open$", (dir_ / "photos" / "columns.jpg").string());
    const QImage coarse = Shown(wid, "coarse.png");
    ASSERT_FALSE(coarse.isNull()) << "the coarse picture did not show";
    fs::remove(holdFitted);
    ASSERT_TRUE(WaitRest());
    const QImage fitted = Shown(wid, "fitted.png");
    ASSERT_FALSE(fitted.isNull()) << "the fitted picture did not show";
    EXPECT_FALSE(HasWorkingCopy("columns")) << "(held: the pictures seen so far are the reduced ones)";
    const QImage settled = Settled(wid);
    ASSERT_FALSE(settled.isNull()) << "the working copy was not made";
    Keep(coarse, "large-photo-coarse-middle.png");
    Keep(fitted, "large-photo-fitted-middle.png");
    Keep(settled, "large-photo-settled-middle.png");
    const int all = fitted.width() * fitted.height();
    EXPECT_GT(Apart(coarse, settled), all / 100) << "the first picture was not a coarser one";
    EXPECT_LE(Apart(fitted, settled), all / 100) << Apart(fitted, settled)
                                                 << " pixels of the middle changed once the copy was made";
}

// Named on the command line, the photo's picture decoded while the program starts is followed by
// its fitted picture before the working copy is made: the one the window settles on.
TEST_F(LargePhotoFittedX11Test, NamedOnTheCommandLineTheFittedPictureShowsBeforeTheCopy)
{
    const std::string wid = Start({"-N", (dir_ / "photos" / "columns.jpg").string()});
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    const QImage fitted = Shown(wid, "fitted.png");
    ASSERT_FALSE(fitted.isNull()) << "the photo did not show";
    EXPECT_FALSE(HasWorkingCopy("columns")) << "(held: the picture seen is a reduced one)";
    const QImage settled = Settled(wid);
    ASSERT_FALSE(settled.isNull()) << "the working copy was not made";
    Keep(fitted, "large-photo-start-fitted-middle.png");
    Keep(settled, "large-photo-start-settled-middle.png");
    const int all = fitted.width() * fitted.height();
    EXPECT_LE(Apart(fitted, settled), all / 100) << Apart(fitted, settled)
                                                 << " pixels of the middle changed once the copy was made";
}

TEST_F(LargePhotoX11Test, EscDuringTheCopyLeavesThePhotoUnopened)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    OpenBigPhoto();
    ASSERT_TRUE(ShownBeforeTheCopyEnded(wid)) << "(so Esc could not stop the copy)";
    // Held until Esc stops it.
    Xdotool("key Escape");
    // The project window goes with its reduced picture; no working copy is left.
    const std::string png = (dir_ / "stopped.png").string();
    EXPECT_TRUE(SnapUntil(wid, png, [&](const std::string& p) {
        return CountMiddle(p, {{255, 165, 0}})[0] == 0;
    })) << "the photo stayed open";
    EXPECT_FALSE(HasWorkingCopy());
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "data/Tessaly/Image Cache", ec))
        EXPECT_EQ(e.path().filename().string().find("big"), std::string::npos) << e.path();
}
