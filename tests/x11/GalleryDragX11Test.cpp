// A photo dragged with the mouse from the Gallery into a project window on a real X server, driven
// with xdotool: the project shows it and, saved, names it; the saved file is read back with
// outside tools.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Output(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 256> buf{};
        while (fgets(buf.data(), int(buf.size()), p))
            out += buf.data();
        pclose(p);
    }
    return out;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string WaitOutput(const std::string& cmd)
{
    for (int i = 0; i < 200; ++i) {
        std::string out = Output(cmd);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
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

struct Spot {
    int count = 0;
    long x = 0, y = 0;
    int CentreX() const { return count ? int(x / count) : -1; }
    int CentreY() const { return count ? int(y / count) : -1; }
};

// The pixels of a window image near a colour, at every fourth pixel, split at a vertical line:
// those left of it and those right of it.
void Find(const std::string& png, int r0, int g0, int b0, int split, Spot* left, Spot* right)
{
    const std::string dump = Output("gm convert '" + png + "' -depth 8 txt:-");
    std::istringstream lines(dump);
    auto near = [](int a, int b) { return a - b < 24 && b - a < 24; };
    for (std::string line; std::getline(lines, line);) {
        int x = 0, y = 0, r = -1, g = -1, b = -1;
        if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) != 5 || x % 4 || y % 4)
            continue;
        if (!near(r, r0) || !near(g, g0) || !near(b, b0))
            continue;
        Spot* s = x < split ? left : right;
        ++s->count;
        s->x += x;
        s->y += y;
    }
}

class GalleryDragX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") && !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server";
        char pattern[] = "/tmp/tessaly-gallery-drag-XXXXXX";
        dir_ = mkdtemp(pattern);
        for (const char* d : {"photos", "data", "runtime"})
            fs::create_directories(dir_ / d);
        for (auto [name, colour] : {std::pair{"red.jpg", "red"}, {"blue.jpg", "blue"}}) {
            const std::string cmd = "gm convert -size 160x120 xc:" + std::string(colour) + " '" +
                                    (dir_ / "photos" / name).string() + "'";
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
    // The program without its start window.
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
        const std::string wid = WaitOutput("xdotool search --onlyvisible --name '^Tessaly' 2>/dev/null | head -1");
        Sleep(2000);
        std::system(("xdotool windowactivate --sync " + wid + " >/dev/null 2>&1 || xdotool windowfocus " + wid +
                     " >/dev/null 2>&1")
                        .c_str());
        Sleep(300);
        return wid;
    }
    void Snap(const std::string& wid, const std::string& png)
    {
        ASSERT_EQ(std::system(("xwd -silent -id " + wid + " | gm convert xwd:- 'png:" + png + "'").c_str()), 0);
    }

    fs::path dir_;
    pid_t pid_ = -1;
};

}  // namespace

TEST_F(GalleryDragX11Test, APhotoDraggedFromTheGalleryIsInsertedIntoTheProject)
{
    const std::string wid = Start();
    ASSERT_FALSE(wid.empty()) << "the task window did not appear";
    // Gallery > Open Gallery, Organize Gallery, a new album, blue.jpg added, back to the docked Gallery.
    Xdotool("key --delay 100 alt+g");
    Sleep(600);
    Xdotool("key Return");
    Sleep(2500);
    Xdotool("key --delay 100 alt+g");
    Sleep(600);
    Xdotool("key Return");
    Sleep(2000);
    Xdotool("key ctrl+b");
    Sleep(800);
    Xdotool("type --delay 40 Sky");
    Xdotool("key Return");
    Sleep(800);
    Xdotool("key ctrl+t");
    const std::string dialog = WaitOutput("xdotool search --name '^Add Photos$' 2>/dev/null | head -1");
    ASSERT_FALSE(dialog.empty()) << "no open dialog";
    Sleep(800);
    std::system(("xdotool windowfocus --sync " + dialog + " >/dev/null 2>&1").c_str());
    Xdotool("type --delay 30 blue.jpg");
    Sleep(300);
    Xdotool("key Return");
    Sleep(3000);
    Xdotool("key ctrl+k");
    Sleep(2500);
    // File > Open: red.jpg in a project window of its own.
    Xdotool("key ctrl+o");
    const std::string open = WaitOutput("xdotool search --name '^Open$' 2>/dev/null | head -1");
    ASSERT_FALSE(open.empty()) << "no open dialog";
    Sleep(800);
    std::system(("xdotool windowfocus --sync " + open + " >/dev/null 2>&1").c_str());
    Xdotool("type --delay 30 red.jpg");
    Sleep(300);
    Xdotool("key Return");
    Sleep(3000);

    // The blue thumbnail in the Gallery; the red page of the project beside it.
    const std::string before = (dir_ / "before.png").string();
    Snap(wid, before);
    Spot blue, none;
    Find(before, 0, 0, 255, 1 << 20, &blue, &none);
    ASSERT_GT(blue.count, 20) << "no thumbnail in " << before;
    Spot nearGallery, page;
    Find(before, 255, 0, 0, blue.CentreX() + 150, &nearGallery, &page);
    if (page.count < 20)  // the Gallery docked at the right
        Find(before, 255, 0, 0, blue.CentreX() - 150, &page, &nearGallery);
    ASSERT_GT(page.count, 20) << "no project page in " << before;

    // Press on the thumbnail, move in steps to the page, release.
    const int x0 = blue.CentreX(), y0 = blue.CentreY(), x1 = page.CentreX(), y1 = page.CentreY();
    Xdotool("mousemove --window " + wid + " " + std::to_string(x0) + " " + std::to_string(y0));
    Sleep(300);
    Xdotool("mousedown 1");
    for (int i = 1; i <= 10; ++i) {
        Xdotool("mousemove --window " + wid + " " + std::to_string(x0 + (x1 - x0) * i / 10) + " " +
                std::to_string(y0 + (y1 - y0) * i / 10));
        Sleep(60);
    }
    const std::string dragging = (dir_ / "dragging.png").string();
    Snap(wid, dragging);
    Xdotool("mouseup 1");
    Sleep(3000);
    const std::string after = (dir_ / "after.png").string();
    Snap(wid, after);
    if (const char* keep = std::getenv("TESSALY_X11_SHOTS"))
        for (const std::string& png : {before, dragging, after})
            fs::copy_file(png, fs::path(keep) / fs::path(png).filename(), fs::copy_options::overwrite_existing);

    // The project now shows blue on its side.
    Spot galleryBlue, projectBlue;
    Find(after, 0, 0, 255, (x0 + x1) / 2, x1 > x0 ? &galleryBlue : &projectBlue, x1 > x0 ? &projectBlue : &galleryBlue);
    EXPECT_GT(projectBlue.count, 20) << after;

    // Saved (the project has no file yet: Save asks for one), the file names the inserted photo.
    Xdotool("mousemove --window " + wid + " " + std::to_string(x1) + " " + std::to_string(y1) + " click 1");
    Sleep(500);
    Xdotool("key ctrl+s");
    const std::string save = WaitOutput("xdotool search --name '^Save' 2>/dev/null | head -1");
    ASSERT_FALSE(save.empty()) << "no save dialog";
    Sleep(800);
    std::system(("xdotool windowfocus --sync " + save + " >/dev/null 2>&1").c_str());
    const std::string project = (dir_ / "photos" / "card.tyi").string();
    Xdotool("type --delay 30 '" + project + "'");
    Sleep(300);
    Xdotool("key Return");
    for (int i = 0; i < 50 && !fs::exists(project); ++i)
        Sleep(100);
    Sleep(500);
    ASSERT_TRUE(fs::exists(project));
    const std::string strings = Output("strings -n 4 '" + project + "'");
    EXPECT_NE(strings.find("blue.jpg"), std::string::npos) << strings;
}
