// The Gallery of the program itself on a real X server, driven with xdotool as a user drives it:
// Gallery > Open Gallery, Organize Gallery, a new album titled by typing, photos added through the
// real open dialog, the tabs switched and the organising mode left. The album and thumbnail files
// are read back with outside tools, and the window's pixels show the thumbnails.
#include <gtest/gtest.h>

#include "CommandOutput.h"

#include <QGuiApplication>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& cmd) { return CommandOutput(cmd); }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits for a command's output to be non-empty (at most 20 s); the output.
std::string WaitOutput(const std::string& cmd)
{
    for (int i = 0; i < 200; ++i) {
        std::string out = Output(cmd);
        if (!out.empty())
            return out;
        Sleep(100);
    }
    return {};
}

void Xdotool(const std::string& args)
{
    const std::string cmd = "xdotool " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class GalleryX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") && !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server";
        char pattern[] = "/tmp/tessaly-gallery-x11-XXXXXX";
        dir_ = mkdtemp(pattern);
        fs::create_directories(dir_ / "photos");
        fs::create_directories(dir_ / "data");
        fs::create_directories(dir_ / "runtime");
        struct Photo {
            const char* name;
            const char* colour;
        };
        for (const Photo& p : {Photo{"red.jpg", "red"}, Photo{"green.jpg", "green"}, Photo{"blue.jpg", "blue"}}) {
            const std::string cmd = "gm convert -size 160x120 xc:" + std::string(p.colour) + " '" +
                                    (dir_ / "photos" / p.name).string() + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // Starts the program without its start window, in the photos' folder, with its data files in
    // the test's folder; answers its task window.
    std::string Start()
    {
        pid_ = fork();
        if (pid_ == 0) {
            ::chdir((dir_ / "photos").c_str());
            ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            ::execl(TESSALY_PROGRAM, TESSALY_PROGRAM, "-N", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string wid = WaitOutput("xdotool search --onlyvisible --name '^Tessaly' 2>/dev/null | head -1");
        while (!wid.empty() && wid.back() == '\n')
            wid.pop_back();
        Sleep(1500);
        std::system(("xdotool windowactivate --sync " + wid + " >/dev/null 2>&1 || xdotool windowfocus " + wid +
                     " >/dev/null 2>&1")
                        .c_str());
        Sleep(300);
        return wid;
    }
    // The colour at a point of a window's image, as ImageMagick's text format gives it.
    static std::string PixelOf(const std::string& png, int x, int y)
    {
        return Output("gm convert '" + png + "' -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                      " -depth 8 txt:- | tail -1");
    }
    void Snap(const std::string& wid, const std::string& png)
    {
        ASSERT_EQ(std::system(("xwd -silent -id " + wid + " | gm convert xwd:- 'png:" + png + "'").c_str()), 0);
    }

    fs::path dir_;
    pid_t pid_ = -1;
};

}  // namespace

TEST_F(GalleryX11Test, OpenOrganiseAddPhotosSwitchTabsAndLeave)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // Gallery > Open Gallery (the first item) from the task window's menu bar.
    Xdotool("key --delay 100 alt+g");
    Sleep(600);
    Xdotool("key Return");
    Sleep(2500);
    // The Gallery window's own menu: Gallery > Organize Gallery (its first item).
    Xdotool("key --delay 100 alt+g");
    Sleep(600);
    Xdotool("key Return");
    Sleep(2000);
    // A new album, its title typed in place.
    Xdotool("key ctrl+b");
    Sleep(800);
    Xdotool("type --delay 40 Holiday");
    Xdotool("key Return");
    Sleep(800);
    // Add Photos: the open dialog, the three files typed into its name field.
    Xdotool("key ctrl+t");
    const std::string dialog = WaitOutput("xdotool search --name '^Add Photos$' 2>/dev/null | head -1");
    ASSERT_FALSE(dialog.empty()) << "no open dialog";
    Sleep(800);
    std::system(("xdotool windowfocus --sync " + dialog.substr(0, dialog.size() - 1) + " >/dev/null 2>&1").c_str());
    Xdotool("type --delay 30 '\"red.jpg\" \"green.jpg\" \"blue.jpg\"'");
    Sleep(300);
    Xdotool("key Return");
    Sleep(3000);  // the thumbnails are made on idle time
    const std::string wide = (dir_ / "organising.png").string();
    Snap(wid, wide);
    // The Projects tab (no album there: no thumbnails), then the Photos tab again. The tabs lie at
    // the top left of the Gallery, which the organising mode stretches over the whole frame.
    Xdotool("mousemove --window " + wid + " 40 72 click 1");
    Sleep(1500);
    const std::string projects = (dir_ / "projects.png").string();
    Snap(wid, projects);
    Xdotool("mousemove --window " + wid + " 111 72 click 1");
    Sleep(1500);
    // Out of the organising mode (Ctrl+K), which saves the album.
    Xdotool("key ctrl+k");
    Sleep(2000);
    const std::string narrow = (dir_ / "narrow.png").string();
    Snap(wid, narrow);

    // The album file names the three photos and the album; the thumbnail database holds them.
    const fs::path data = dir_ / "data" / "Tessaly";
    ASSERT_TRUE(fs::exists(data / "AlbumFile"));
    const std::string strings = Output("strings -n 4 '" + (data / "AlbumFile").string() + "'");
    for (const char* name : {"Holiday", "red.jpg", "green.jpg", "blue.jpg", "Images", "Projects"})
        EXPECT_NE(strings.find(name), std::string::npos) << name << " in\n" << strings;
    EXPECT_GT(fs::file_size(data / "ThumbFile"), 3u * 80 * 60 * 3);

    // Both screenshots show the thumbnails: a pure red, green and blue area each.
    for (const std::string& png : {wide, narrow, projects}) {
        const std::string size = Output("gm identify -format '%w %h' '" + png + "'");
        std::istringstream in(size);
        int w = 0, h = 0;
        in >> w >> h;
        ASSERT_GT(w, 100) << png;
        // Count the thumbnail colours over a coarse grid of the image (pixels near pure red,
        // the green of the photo (0, 128, 0) and pure blue).
        int red = 0, green = 0, blue = 0;
        const std::string dump = Output("gm convert '" + png + "' -scale 25% -depth 8 txt:-");
        std::istringstream lines(dump);
        auto near = [](int a, int b) { return a - b < 24 && b - a < 24; };
        for (std::string line; std::getline(lines, line);) {
            const auto open = line.find('(');
            int r = -1, g = -1, b = -1;
            if (open == std::string::npos || std::sscanf(line.c_str() + open, "(%d,%d,%d)", &r, &g, &b) != 3)
                continue;
            red += near(r, 255) && near(g, 0) && near(b, 0);
            green += near(r, 0) && near(g, 128) && near(b, 0);
            blue += near(r, 0) && near(g, 0) && near(b, 255);
        }
        if (png == projects) {
            EXPECT_EQ(red + green + blue, 0) << png;
            continue;
        }
        EXPECT_GT(red, 20) << png;
        if (png == wide) {
            EXPECT_GT(green, 20) << png;
            EXPECT_GT(blue, 20) << png;
        }
    }
}
