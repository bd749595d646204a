// The project window's tiles kept on disk, in the program itself on a real X server under xdotool:
// tiles scrolled out of view go to the "TSFO" file of the user's private cache folder, a scroll back
// at the same zoom reads them from it, and the file goes with the program.
#include <QImage>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "x11/ProgramX11.h"
#include "x11/WindowPictures.h"

namespace {

using namespace programx11;

class WorkAreaDiskCacheX11Test : public ProgramX11Test {
protected:
    void SetUp() override { SetUpPhotos({}); }
};

}  // namespace

TEST_F(WorkAreaDiskCacheX11Test, TilesScrolledBackAreReadFromTheCacheFileWhichGoesAtExit)
{
    const fs::path photo = dir_ / "photos" / "halves.png";
    const std::string make =
        "gm convert -size 1000x300 xc:red -size 1000x300 xc:blue +append '" + photo.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    ASSERT_FALSE(Start({"-N", photo.string()}).empty()) << "the task window did not appear";
    const std::string task = TaskWindow();
    ASSERT_TRUE(WaitForColour(task, 255, 0, 0)) << "no project of the photo";
    const fs::path folder = dir_ / "cache" / "Tessaly";
    const auto cacheFiles = [&] {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().filename().string().rfind("TSFO", 0) == 0)
                files.push_back(e.path());
        return files;
    };
    ASSERT_EQ(cacheFiles().size(), 1u) << "no cache file in " << folder;
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << "the folder is not private";

    // View > Zoom > 400 %, then the hand tool of the palette.
    Focus(task);
    ChooseMenuItem({"alt+v", "Down Right", "Down Down Down Down Down Down Return"});
    QPoint hand(-1, -1), centre;
    const std::string png = (dir_ / "zoomed.png").string();
    const auto keep = [&](const std::string& name) {
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            fs::copy_file(png, fs::path(out) / ("cache-" + name + ".png"), fs::copy_options::overwrite_existing);
    };
    SnapUntil(task, png, [&](const std::string& f) {
        const QImage image = Shot(f);
        hand = FindPicture(image, 10040);
        centre = QPoint(image.width() / 2, image.height() / 2);
        return hand.x() >= 0 && CountColour(image, 255, 0, 0) > 100000;
    });
    keep("zoomed");
    ASSERT_GE(hand.x(), 0) << "no hand tool";
    ASSERT_GT(CountColour(Shot(png), 255, 0, 0), 100000) << "not zoomed in";
    // The hand chosen once: a click on it while it is chosen does not choose it again, and a drag
    // would then move the photo.
    Xdotool("mousemove --window " + task + " " + std::to_string(hand.x()) + " " + std::to_string(hand.y()) + " click 1");
    // Drags of the hand, until the window shows what `done` looks
    // for.
    const auto dragUntil = [&](int dx, const std::function<bool(const QImage&)>& done) {
        keep("before-drag" + std::to_string(dx));
        for (int i = 0; i < 12; ++i) {
            std::string steps;
            for (int s = 1; s <= 8; ++s)
                steps += " mousemove --window " + task + " " + std::to_string(centre.x() + dx * s / 8) + " " +
                         std::to_string(centre.y());
            Xdotool("mousemove --window " + task + " " + std::to_string(centre.x()) + " " +
                    std::to_string(centre.y()) + " mousedown 1" + steps + " mouseup 1");
            Snap(task, png);
            if (done(Shot(png))) {
                keep("drag" + std::to_string(dx));
                return true;
            }
        }
        const bool seen = SnapUntil(task, png, [&](const std::string& f) { return done(Shot(f)); });
        keep("drag" + std::to_string(dx));
        return seen;
    };
    // The red part goes out of view to the left, and a drag further: its tiles leave the window's
    // grid (a tile wider than the view) and are written to the file.
    int beyond = 0;
    ASSERT_TRUE(dragUntil(-500, [&](const QImage& image) {
        const auto files = cacheFiles();
        if (CountColour(image, 255, 0, 0) < 1000 && files.size() == 1 && fs::file_size(files[0]) > 0)
            ++beyond;
        return beyond >= 2;
    })) << "the tiles scrolled away were not kept in the cache file";
    // Every pixel the file holds made green (the same bytes in either order of red and blue).
    {
        const fs::path file = cacheFiles()[0];
        const auto size = fs::file_size(file);
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(out.is_open()) << file;
        const char green[4] = {0, char(0xFF), 0, 0};
        for (std::uintmax_t i = 0; i + 4 <= size; i += 4)
            out.write(green, 4);
        ASSERT_TRUE(out.good());
    }
    // And back: the red part's place shows what the file holds (at least a whole tile of it).
    EXPECT_TRUE(dragUntil(500, [](const QImage& image) { return CountColour(image, 0, 255, 0) > 128 * 128; }))
        << "the tiles scrolled back were not read from the cache file";

    // The project closed without saving (Discard, Tab from Save, when it asks), then File > Exit:
    // the program ends and its cache file goes with it.
    Xdotool("key ctrl+w");
    if (const std::string box = WaitMessageBox(task, 300); !box.empty()) {
        Focus(box);
        Xdotool("key Tab space");
        ASSERT_TRUE(WaitGone("^Tessaly$", box)) << "the question stayed";
    }
    Focus(TaskWindow());
    Xdotool("key --delay 100 alt+f x");
    bool ended = false;
    for (int i = 0; i < kPatienceSeconds * 10 && !ended; ++i) {
        ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
        if (!ended)
            Sleep(100);
    }
    if (!ended)
        if (const char* out = std::getenv("TESSALY_SCREENSHOTS"))
            Snap(TaskWindow(), std::string(out) + "/cache-exit.png");
    ASSERT_TRUE(ended) << "the program did not end";
    pid_ = 0;
    EXPECT_TRUE(cacheFiles().empty()) << "the cache file outlived the program";
}
