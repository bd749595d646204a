// A large JPEG on screen, on a real X server (Xvfb, started here), whole processes: a 24- and a
// 100-megapixel photo opened with File > Open in the running program (the clock starts at the
// Return that confirms the dialog: no start-up in the time), and named on the command line (the
// clock starts at the spawn: the start-up in the time). Each to the photo's first pixels in the
// task window (most of the window's middle in its tone) and to its final fitted picture: the
// earliest moment from which every later picture of the window's middle is the one the window
// settles on once the working copy is made (at most 1 % of its pixels more than 8 levels apart in
// a channel); the last change of those pixels at all is printed beside it. The anchor, in the same
// iteration and in turns with ours: `vipsthumbnail` making a picture of the task window's size from
// the same file, a whole process, as its users run it (shrink on load, then a resize). Goals: the
// final picture at most vipsthumbnail's time, the first pixels at most half of it (ratios over
// vipsthumbnail: the medians of the iterations' ratios; < 1 is faster). At least 7 iterations a case.
// Run the release build pinned to two cores: taskset -c 2,3 build/release/bench/bench_photo_on_screen.
// TESSALY_BENCH_PROGRAM names another build of the program to time instead.
// pkg-config: x11 xtst libjpeg
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <jpeglib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchScratch.h"
#include "BenchXServer.h"
#include "Median.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

using benchx::ProgramPath;
using benchx::Server;
using benchx::TheServer;

// A photo-like JPEG of 24 (6000 x 4000) or about 100 megapixels (12240 x 8160), quality 90,
// warm-toned (red well above blue everywhere, which the program's grey window never is), with
// stripes that a picture reduced too far shows otherwise. Made once.
std::string LargePhoto(int megapixels)
{
    const std::string p = bench_scratch::Path("photo" + std::to_string(megapixels) + ".jpg");
    struct stat st {};
    if (stat(p.c_str(), &st) == 0)
        return p;
    fs::create_directories(fs::path(p).parent_path());
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f)
        return p;
    const int w = megapixels >= 100 ? 12240 : 6000, h = megapixels >= 100 ? 8160 : 4000;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            uint8_t* q = row.data() + size_t(x) * 3;
            q[0] = uint8_t(std::clamp(200 + x * 50 / w + n, 0, 255));
            q[1] = uint8_t(std::clamp(60 + y * 100 / h + ((x + y) / 40 % 2) * 30 + n, 0, 255));
            q[2] = uint8_t(std::clamp(20 + (x / 90 % 2) * 30 + n, 0, 255));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return p;
}

// A rectangle of a window's pixels (0xRRGGBB), or nothing.
std::vector<uint32_t> Grab(Display* d, Window w, int x, int y, int width, int height)
{
    std::vector<uint32_t> out;
    XImage* image = XGetImage(d, w, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.resize(size_t(width) * size_t(height));
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            uint32_t p;
            if (direct)
                std::memcpy(&p, image->data + size_t(j) * size_t(image->bytes_per_line) + size_t(i) * 4, 4);
            else
                p = uint32_t(XGetPixel(image, i, j));
            out[size_t(j) * size_t(width) + size_t(i)] = p & 0xFFFFFF;
        }
    XDestroyImage(image);
    return out;
}

// Pixels of the photo's tone.
int Warm(const std::vector<uint32_t>& px)
{
    int n = 0;
    for (uint32_t p : px) {
        const int r = int(p >> 16 & 255), b = int(p & 255);
        n += r > 150 && r - b > 100;
    }
    return n;
}

// The share of two pictures' pixels more than 8 levels apart in a channel (1: all, or unlike sizes).
double Apart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1;
    size_t apart = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int(a[i] >> s & 255) - int(b[i] >> s & 255)) > 8) {
                ++apart;
                break;
            }
    return double(apart) / double(a.size());
}

// Whether two pictures are the same but for at most 1 % of their pixels more than 8 levels apart.
bool AboutSame(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    return Apart(a, b) <= 0.01;
}

struct Times {
    double firstMs = -1, finalMs = -1, lastChangeMs = -1;
    double firstApart = 1;  // the share of the first picture's pixels unlike the final one's
    int width = 0, height = 0;  // the task window's
};

// The program, started in folders of its own; its task window (the first mapped top-level window
// titled "Tessaly") and size.
struct Program {
    pid_t pid = -1;
    fs::path dir;
    Window task = 0;
    int width = 0, height = 0;

    bool Start(Display* d, const std::string& display, const std::vector<std::string>& args, Clock::time_point* t0)
    {
        dir = bench_scratch::MakeFolder("photo-screen");
        fs::create_directories(dir / "sane");
        std::ofstream(dir / "sane" / "dll.conf") << "";
        std::vector<std::string> env = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "HOME=" + dir.string(),
                                        "XDG_RUNTIME_DIR=" + dir.string(), "XDG_CONFIG_HOME=" + dir.string(),
                                        "XDG_DATA_HOME=" + dir.string(), "XDG_CACHE_HOME=" + dir.string(),
                                        "PATH=/usr/bin:/bin", "SANE_CONFIG_DIR=" + (dir / "sane").string()};
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> a = args;
        a.insert(a.begin(), {ProgramPath().string(), "-N"});
        std::vector<char*> argv;
        for (std::string& s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        XSync(d, False);
        *t0 = Clock::now();
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
            pid = -1;
            return false;
        }
        task = benchx::AwaitMapped(d, "Tessaly", *t0, 120, width, height);
        XSelectInput(d, DefaultRootWindow(d), NoEventMask);
        return task != 0;
    }
    // Whether the image cache holds the photo's finished working copy.
    bool Copied(const std::string& photo) const
    {
        const std::string stem = fs::path(photo).stem().string() + "_";
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir / "Tessaly" / "Image Cache", ec))
            if (e.path().filename().string().rfind(stem, 0) == 0)
                return true;
        return false;
    }
    ~Program()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty())
            fs::remove_all(dir);
    }
};

// From t0 (the open's start): the window's middle watched until the working copy is made and the
// middle has not changed for a second; the first pixels, the final picture and the last change.
// A dialog may still cover the window (the Open dialog previews the photo): no pixels count while
// it shows.
bool Shows(Display* d, Window w)
{
    XWindowAttributes a;
    return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// The window's middle, where the photo shows.
std::vector<uint32_t> Middle(Display* d, const Program& p)
{
    return Grab(d, p.task, p.width / 4, p.height / 3, p.width / 2, p.height / 3);
}

// before: the middle as it was before the open (the dialog over it).
Times Watch(Display* d, const Program& p, const std::string& photo, Clock::time_point t0, std::string* error,
            Window dialog = 0, std::vector<uint32_t> before = {})
{
    Times t;
    t.width = p.width;
    t.height = p.height;
    struct Seen {
        double ms;
        std::vector<uint32_t> px;
    };
    std::vector<Seen> seen;
    Clock::time_point copied{};

    while (Ms(t0, Clock::now()) < 300000) {
        std::vector<uint32_t> px = Middle(d, p);
        const double ms = Ms(t0, Clock::now());
        if (px.empty())
            break;
        if (dialog && !Shows(d, dialog))
            dialog = 0;
        // What the dialog shows is not the window's, nor what it left on the screen until the
        // window draws there again.
        if (dialog || (!before.empty() && px == before))
            px.assign(px.size(), 0);
        else
            before.clear();
        // The photo fills most of the middle (a dialog's preview of it is far smaller).
        if (t.firstMs < 0 && size_t(Warm(px)) * 10 >= px.size() * 6)
            t.firstMs = ms;
        if (seen.empty() || px != seen.back().px)
            seen.push_back({ms, std::move(px)});
        if (copied == Clock::time_point{} && p.Copied(photo))
            copied = Clock::now();
        if (copied != Clock::time_point{} && t.firstMs >= 0 && Ms(copied, Clock::now()) > 1000 &&
            ms - seen.back().ms > 1000)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    if (t.firstMs < 0 || copied == Clock::time_point{}) {
        *error = t.firstMs < 0 ? "the photo did not show" : "the working copy was not made";
        return t;
    }
    const std::vector<uint32_t>& settled = seen.back().px;
    for (const Seen& s : seen)
        if (s.ms >= t.firstMs) {
            t.firstApart = Apart(s.px, settled);
            break;
        }
    t.lastChangeMs = seen.back().ms;
    t.finalMs = t.lastChangeMs;
    for (size_t i = seen.size(); i-- > 0 && AboutSame(seen[i].px, settled);)
        t.finalMs = seen[i].ms;
    return t;
}

// One start of the program: with the photo on its command line (the clock from the spawn), or
// without, the photo then opened with File > Open (the clock from the dialog's Return).
Times OursOnce(const std::string& photo, bool commandLine, std::string* error)
{
    Times t;
    Server& server = TheServer();
    Display* d = server.display.empty() ? nullptr : XOpenDisplay(server.display.c_str());
    if (!d) {
        *error = "no Xvfb";
        return t;
    }
    XSetErrorHandler(IgnoreXErrors);  // a window gone while looked at
    {
        Program p;
        Clock::time_point t0;
        std::vector<std::string> args;
        if (commandLine)
            args.push_back(photo);
        if (!p.Start(d, server.display, args, &t0)) {
            *error = "the task window did not appear";
        } else if (commandLine) {
            t = Watch(d, p, photo, t0, error);
        } else {
            // Settled, then File > Open with the photo's name typed into its dialog.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const std::string x = "DISPLAY=" + server.display + " xdotool ";
            std::system((x + "windowfocus --sync " + std::to_string(p.task) + " >/dev/null 2>&1").c_str());
            std::system((x + "key ctrl+o").c_str());
            Window dialog = 0;
            const std::string wait = x + "search --sync --onlyvisible --name '^Open$' 2>/dev/null";
            if (std::FILE* found = popen(wait.c_str(), "r")) {
                unsigned long id = 0;
                if (std::fscanf(found, "%lu", &id) == 1)
                    dialog = Window(id);
                pclose(found);
            }
            std::system((x + "windowfocus --sync " + std::to_string(dialog) + " >/dev/null 2>&1").c_str());
            std::system((x + "type --delay 5 '" + photo + "'").c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            const KeyCode enter = XKeysymToKeycode(d, XK_Return);
            const std::vector<uint32_t> before = Middle(d, p);
            t0 = Clock::now();
            XTestFakeKeyEvent(d, enter, True, CurrentTime);
            XTestFakeKeyEvent(d, enter, False, CurrentTime);
            XFlush(d);
            t = Watch(d, p, photo, t0, error, dialog, before);
        }
    }
    XCloseDisplay(d);
    return t;
}

// vipsthumbnail making a picture of width x height from the photo, a whole process: its
// milliseconds, or -1.
double VipsThumbnailOnce(const std::string& photo, int width, int height)
{
    const std::string out = bench_scratch::Path("thumbnail.jpg");
    std::vector<std::string> args = {"vipsthumbnail", photo, "--size",
                                     std::to_string(width) + "x" + std::to_string(height), "-o", out};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const Clock::time_point t0 = Clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = Ms(t0, Clock::now());
    std::remove(out.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// Args: the photo's megapixels; 1 named on the command line, 0 opened with File > Open.
void BM_PhotoOnScreen(benchmark::State& state)
{
    if (!fs::exists(ProgramPath())) {
        state.SkipWithError("the tessaly program is not built beside the benchmarks");
        return;
    }
    const std::string photo = LargePhoto(int(state.range(0)));
    const bool commandLine = state.range(1) != 0;
    std::vector<double> first, final, last, vips, firstOver, finalOver, lastOver, apart;
    int turn = 0, width = 1280, height = 1024;
    for (auto _ : state) {
        Times t;
        double v = -1;
        for (int k = 0; k < 2; ++k) {
            if ((k + turn) % 2 == 0) {
                std::string error;
                t = OursOnce(photo, commandLine, &error);
                if (t.finalMs < 0) {
                    state.SkipWithError(error.c_str());
                    return;
                }
                width = t.width, height = t.height;
            } else if ((v = VipsThumbnailOnce(photo, width, height)) < 0) {
                state.SkipWithError("vipsthumbnail failed or is not installed (scripts/deps.sh bench)");
                return;
            }
        }
        ++turn;
        apart.push_back(100 * t.firstApart);
        first.push_back(t.firstMs), final.push_back(t.finalMs), last.push_back(t.lastChangeMs), vips.push_back(v);
        firstOver.push_back(t.firstMs / v), finalOver.push_back(t.finalMs / v), lastOver.push_back(t.lastChangeMs / v);
        state.SetIterationTime(t.finalMs / 1000);
    }
    state.counters["first_ms"] = Median(first);
    state.counters["final_ms"] = Median(final);
    state.counters["last_change_ms"] = Median(last);
    state.counters["vipsthumbnail_ms"] = Median(vips);
    state.counters["first_over_vips"] = Median(firstOver);
    state.counters["final_over_vips"] = Median(finalOver);
    state.counters["last_change_over_vips"] = Median(lastOver);
    state.counters["first_unlike_final_pct"] = Median(apart);
    std::printf("%d MP, %s: first pixels %.0f ms, final picture %.0f ms, last change %.0f ms; vipsthumbnail %dx%d "
                "%.0f ms; over vipsthumbnail: first %.2f (goal <= 0.5), final %.2f (goal <= 1.0), last change %.2f; "
                "the first picture's pixels unlike the final one's: %.1f %%\n",
                int(state.range(0)), commandLine ? "command line, with the start-up" : "File > Open",
                Median(first), Median(final), Median(last), width, height, Median(vips), Median(firstOver),
                Median(finalOver), Median(lastOver), Median(apart));
}
BENCHMARK(BM_PhotoOnScreen)
    ->ArgNames({"MP", "command_line"})
    ->Args({24, 0})
    ->Args({100, 0})
    ->Args({24, 1})
    ->Args({100, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
