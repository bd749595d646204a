// The program's first paint on a real X server (Xvfb, started here), whole processes: from spawning
// the program (without its start window) to its task window's complete menu bar (the band of rows
// through the bar's titles as it stands once the window has settled: every title drawn, Help too);
// the first change of those rows is given beside it. Then Gallery > Open Gallery by keys (the menu
// opened with xdotool, its first item chosen by a key sent from here) to the Gallery's first paint (the
// first change of a row across the task window at a quarter of its height, below the menu's items
// and through the Gallery, which opens docked at the left). Each with
// SANE's configuration of the machine (/etc/sane.d: every backend Debian lists, the network ones
// among them) and with none (a private configuration folder listing no backend). Goal: each first
// paint within 100 ms; printed as the goal over the time (> 1: met) and SANE's cost as the ratio of
// the two configurations. The processor time the program had used by then (all its threads, from
// /proc, in steps of 10 ms) is given beside the wall time, which a busy machine stretches. The task
// window is timed at the first start (fresh folders) and at a usual one (the folders an earlier start
// left), each against the least Qt program with the task window's frame (bench_qt_floor_window),
// started the same way in alternation: Qt's own share of the goal on this machine.
// A large photo's first pixels and final picture: bench_photo_on_screen.
// An idle program: the wake-ups of its main thread from a second after its window appears to 40 s
// after its start, against xlogo's in the same seconds; goal: none.
// Run the release build: build/release/bench/bench_app_first_paint.
// pkg-config: x11 xtst
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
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
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchScratch.h"
#include "BenchXServer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kGoalMs = 100;

using benchx::ProgramPath;
using benchx::Server;
using benchx::TheServer;

// A row of a window's pixels.
std::vector<unsigned long> Row(Display* d, Window w, int y, int width)
{
    std::vector<unsigned long> out;
    XImage* image = XGetImage(d, w, 0, y, unsigned(width), 1, AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.reserve(size_t(width));
    for (int x = 0; x < width; ++x)
        out.push_back(XGetPixel(image, x, 0));
    XDestroyImage(image);
    return out;
}

// Polls the row until it differs from `before`; the time it changed (or nothing within the limit).
bool WaitForChangeFrom(Display* d, Window w, int y, int width, const std::vector<unsigned long>& before,
                       Clock::time_point* when, double limitMs = 20000)
{
    const Clock::time_point start = Clock::now();
    while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < limitMs) {
        if (Row(d, w, y, width) != before) {
            *when = Clock::now();
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

struct Run {
    double taskMs = -1;  // to the complete menu bar
    double galleryMs = -1;
    double taskCpuMs = -1;
    double firstChangeMs = -1;  // to the first change of the bar's rows
};

// Processor time of a process so far (user and system, all threads), in milliseconds.
double ProcessCpuMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            user = std::atof(f.c_str());
        if (i == 15)
            system = std::atof(f.c_str());
    }
    return (user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// The rows through a menu bar's titles: both programs' bars are 18 rows high with a line below,
// their titles drawn in rows 3 to 15.
constexpr int kBarTop = 2, kBarRows = 16;

// The band's pixels.
std::vector<unsigned long> Band(Display* d, Window w, int width)
{
    std::vector<unsigned long> out;
    XImage* image = XGetImage(d, w, 0, kBarTop, unsigned(width), kBarRows, AllPlanes, ZPixmap);
    if (!image)
        return out;
    out.reserve(size_t(width) * kBarRows);
    for (int y = 0; y < kBarRows; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return out;
}

// Polls the band from the window's map until it has not changed for quietMs; each picture it
// showed with the time it was first seen (and the process's processor time then). The complete
// bar is the last picture: its time is the first time it was on screen. False when nothing showed.
struct BandWatch {
    Clock::time_point firstChange, complete;
    double completeCpuMs = -1;
};

bool WatchBand(Display* d, Window w, int width, pid_t pid, BandWatch* out, double quietMs = 1500,
               double limitMs = 20000)
{
    struct Seen {
        std::vector<unsigned long> pixels;
        Clock::time_point when;
        double cpuMs;
    };
    // A window not yet painted shows the black root beneath it; one painted before the first look
    // counts from that look.
    std::vector<Seen> seen;
    const Clock::time_point start = Clock::now();
    seen.push_back({std::vector<unsigned long>(size_t(width) * kBarRows, BlackPixel(d, DefaultScreen(d))), start, -1});
    Clock::time_point last = start;
    while (std::chrono::duration<double, std::milli>(Clock::now() - start).count() < limitMs) {
        std::vector<unsigned long> now = Band(d, w, width);
        const Clock::time_point t = Clock::now();
        if (now != seen.back().pixels) {
            seen.push_back({std::move(now), t, ProcessCpuMs(pid)});
            last = t;
        } else if (seen.size() > 1 && std::chrono::duration<double, std::milli>(t - last).count() >= quietMs) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (seen.size() < 2)
        return false;
    out->firstChange = seen[1].when;
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i].pixels == seen.back().pixels) {
            out->complete = seen[i].when;
            out->completeCpuMs = seen[i].cpuMs;
            break;
        }
    return true;
}

// Which program a start runs: ours, or the least Qt program with the task window's frame.
enum class Side { Ours, QtFloor };

fs::path FloorPath()
{
    return fs::read_symlink("/proc/self/exe").parent_path() / "bench_qt_floor_window";
}

// One start of the program. sane: false, a configuration folder without backends. home: the
// folders an earlier start left (a usual start), or empty for fresh ones (the first start).
Run StartOnce(bool sane, bool gallery, std::string* error, Side side = Side::Ours, const fs::path& home = {})
{
    Run run;
    Server& server = TheServer();
    if (server.display.empty()) {
        *error = "Xvfb did not start";
        return run;
    }
    Display* d = XOpenDisplay(server.display.c_str());
    if (!d) {
        *error = "no connection to Xvfb";
        return run;
    }
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    const fs::path dir = home.empty() ? fs::path(bench_scratch::MakeFolder("first-paint")) : home;
    fs::create_directories(dir / "sane");
    std::ofstream(dir / "sane" / "dll.conf") << "";
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> env = {"DISPLAY=" + server.display, "QT_QPA_PLATFORM=xcb", "HOME=" + dir.string(),
                                    "XDG_RUNTIME_DIR=" + dir.string(), "XDG_CONFIG_HOME=" + dir.string(),
                                    "XDG_DATA_HOME=" + dir.string(), "XDG_CACHE_HOME=" + dir.string(),
                                    "PATH=/usr/bin:/bin"};
    if (!sane)
        env.push_back("SANE_CONFIG_DIR=" + (dir / "sane").string());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = (side == Side::Ours ? ProgramPath() : FloorPath()).string();
    std::string a0 = program, a1 = "-N";
    char* argv[] = {a0.data(), side == Side::Ours ? a1.data() : nullptr, nullptr};

    const Clock::time_point t0 = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        *error = "spawn failed";
        XCloseDisplay(d);
        return run;
    }
    // The task window: the first top-level window titled "Tessaly" that is mapped.
    Window task = 0;
    int width = 0, height = 0;
    task = benchx::AwaitMapped(d, "Tessaly", t0, 120, width, height);
    if (!task)
        *error = "the task window did not appear";
    BandWatch bar;
    if (task && WatchBand(d, task, width, pid, &bar)) {
        run.taskCpuMs = bar.completeCpuMs;
        run.taskMs = std::chrono::duration<double, std::milli>(bar.complete - t0).count();
        run.firstChangeMs = std::chrono::duration<double, std::milli>(bar.firstChange - t0).count();
        if (gallery) {
            // Settled first, then the keys: the Gallery menu, its first item.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::string focus = "DISPLAY=" + server.display + " xdotool windowfocus --sync " +
                                      std::to_string(task) + " >/dev/null 2>&1";
            std::system(focus.c_str());
            const std::string menu = "DISPLAY=" + server.display + " xdotool key alt+g";
            std::system(menu.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            // The row as it is before the key; the key then sent through the X server's test
            // extension from this process, the clock started as it goes (no tool's own start
            // counted as the program's).
            const std::vector<unsigned long> before = Row(d, task, height / 4, width);
            const KeyCode enter = XKeysymToKeycode(d, XK_Return);
            Clock::time_point shown;
            const Clock::time_point t1 = Clock::now();
            XTestFakeKeyEvent(d, enter, True, CurrentTime);
            XTestFakeKeyEvent(d, enter, False, CurrentTime);
            XFlush(d);
            if (WaitForChangeFrom(d, task, height / 4, width, before, &shown))
                run.galleryMs = std::chrono::duration<double, std::milli>(shown - t1).count();
            else
                *error = "the Gallery did not appear";
        }
    } else if (task) {
        *error = "the task window was not painted";
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(d);
    if (home.empty())
        fs::remove_all(dir);
    return run;
}

std::map<std::string, double>& Medians()
{
    static std::map<std::string, double> m;
    return m;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Arg 0: with SANE's configuration of the machine (1) or without backends (0). Arg 1: the first
// start, in fresh folders (0), or a usual one, in the folders an earlier start left (1). Each
// iteration also starts the least Qt program with the task window's frame, the two in an order
// turned each time; the ratio is the median of the iterations' ratios.
void BM_TaskWindowFirstPaint(benchmark::State& state)
{
    if (!fs::exists(ProgramPath()) || !fs::exists(FloorPath())) {
        state.SkipWithError("the tessaly program or bench_qt_floor_window is not built beside the benchmarks");
        return;
    }
    const bool sane = state.range(0) != 0;
    const bool usual = state.range(1) != 0;
    fs::path home;
    std::string error;
    if (usual) {
        home = fs::path(bench_scratch::MakeFolder("usual-start"));
        if (StartOnce(sane, false, &error, Side::Ours, home).taskMs < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    std::vector<double> times, cpu, floor, floorCpu, over, firstChange, floorFirstChange;
    int turn = 0;
    for (auto _ : state) {
        Run runs[2];
        for (int k = 0; k < 2; ++k) {
            const int side = (k + turn) % 2;
            runs[side] = StartOnce(sane, false, &error, side == 0 ? Side::Ours : Side::QtFloor, home);
            if (runs[side].taskMs < 0) {
                state.SkipWithError(error.c_str());
                if (!home.empty())
                    fs::remove_all(home);
                return;
            }
        }
        ++turn;
        times.push_back(runs[0].taskMs);
        cpu.push_back(runs[0].taskCpuMs);
        floor.push_back(runs[1].taskMs);
        floorCpu.push_back(runs[1].taskCpuMs);
        over.push_back(runs[0].taskMs / runs[1].taskMs);
        firstChange.push_back(runs[0].firstChangeMs);
        floorFirstChange.push_back(runs[1].firstChangeMs);
        state.SetIterationTime(runs[0].taskMs / 1000);
    }
    if (!home.empty())
        fs::remove_all(home);
    const double median = Median(times);
    const std::string name = std::string("task window, ") + (sane ? "SANE" : "no SANE") + (usual ? ", usual start" : "");
    Medians()[name] = median;
    Medians()[name + ", CPU"] = Median(cpu);
    Medians()[name + ", Qt floor"] = Median(floor);
    Medians()[name + ", Qt floor CPU"] = Median(floorCpu);
    Medians()[name + ", over Qt floor"] = Median(over);
    Medians()[name + ", first change"] = Median(firstChange);
    Medians()[name + ", Qt floor first change"] = Median(floorFirstChange);
    state.counters["median_ms"] = median;
    state.counters["cpu_ms"] = Median(cpu);
    state.counters["goal_over_time"] = kGoalMs / median;
    state.counters["qt_floor_ms"] = Median(floor);
    state.counters["qt_floor_cpu_ms"] = Median(floorCpu);
    state.counters["over_qt_floor"] = Median(over);
    state.counters["first_change_ms"] = Median(firstChange);
    state.counters["qt_floor_first_change_ms"] = Median(floorFirstChange);
}
BENCHMARK(BM_TaskWindowFirstPaint)
    ->ArgNames({"sane", "usual"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// From the key that opens the Gallery to its first paint, in a program started just before (the
// scanners may still be listed in the background).
void BM_GalleryFirstPaint(benchmark::State& state)
{
    if (!fs::exists(ProgramPath())) {
        state.SkipWithError("the tessaly program is not built beside the benchmarks");
        return;
    }
    const bool sane = state.range(0) != 0;
    std::vector<double> times;
    for (auto _ : state) {
        std::string error;
        const Run run = StartOnce(sane, true, &error);
        if (run.galleryMs < 0) {
            state.SkipWithError(error.c_str());
            return;
        }
        times.push_back(run.galleryMs);
        state.SetIterationTime(run.galleryMs / 1000);
    }
    const double median = Median(times);
    Medians()[std::string("Gallery, ") + (sane ? "SANE" : "no SANE")] = median;
    state.counters["median_ms"] = median;
    state.counters["goal_over_time"] = kGoalMs / median;
}
BENCHMARK(BM_GalleryFirstPaint)->ArgName("sane")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Wake-ups of a process's main thread so far (its voluntary and involuntary context switches).
long MainThreadSwitches(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
    std::string line;
    long n = 0;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            n += std::atol(line.substr(line.find(':') + 1).c_str());
    return n;
}

// Starts program (argv) on the run's server and waits for its first mapped top-level window whose
// name begins with title; its process, or -1.
pid_t StartAndMap(Display* d, const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const char* title)
{
    std::vector<std::string> a = args, e = env;
    std::vector<char*> argv, envp;
    for (std::string& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    const Clock::time_point t0 = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - t0).count() < 120) {
        if (!XPending(d)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != MapNotify || ev.xmap.override_redirect)
            continue;
        char* name = nullptr;
        if (XFetchName(d, ev.xmap.window, &name) && name) {
            const bool match = std::strncmp(name, title, std::strlen(title)) == 0;
            XFree(name);
            if (match)
                return pid;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
}

// An idle program: the program (without SANE backends) and xlogo (the anchor: an X program that
// does nothing until an event comes) started side by side, left alone; the wake-ups of each one's
// main thread from a second after its window appears to 40 s after the start (the program's
// window icon and menus used to leave Qt's pixmap cache flushing every 10 to 30 s, each turn of the
// loop asking the X server for the pointer). Goal: none.
void BM_IdleWakes(benchmark::State& state)
{
    if (!fs::exists(ProgramPath())) {
        state.SkipWithError("the tessaly program is not built beside the benchmarks");
        return;
    }
    Server& server = TheServer();
    Display* d = server.display.empty() ? nullptr : XOpenDisplay(server.display.c_str());
    if (!d) {
        state.SkipWithError("no Xvfb");
        return;
    }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    const fs::path dir = bench_scratch::MakeFolder("idle");
    fs::create_directories(dir / "sane");
    std::ofstream(dir / "sane" / "dll.conf") << "";
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    const std::vector<std::string> env = {"DISPLAY=" + server.display, "QT_QPA_PLATFORM=xcb", "HOME=" + dir.string(),
                                          "XDG_RUNTIME_DIR=" + dir.string(), "XDG_CONFIG_HOME=" + dir.string(),
                                          "XDG_DATA_HOME=" + dir.string(), "XDG_CACHE_HOME=" + dir.string(),
                                          "PATH=/usr/bin:/bin", "SANE_CONFIG_DIR=" + (dir / "sane").string()};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const pid_t ours = StartAndMap(d, {ProgramPath().string(), "-N"}, env, "Tessaly");
        const pid_t anchor = StartAndMap(d, {"xlogo"}, env, "xlogo");
        if (ours < 0 || anchor < 0) {
            state.SkipWithError(ours < 0 ? "the program's window did not appear" : "xlogo did not start (x11-apps)");
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const Clock::time_point from = Clock::now();
            const long oursBefore = MainThreadSwitches(ours), anchorBefore = MainThreadSwitches(anchor);
            std::this_thread::sleep_until(t0 + std::chrono::seconds(40));
            const long oursWakes = MainThreadSwitches(ours) - oursBefore;
            const long anchorWakes = MainThreadSwitches(anchor) - anchorBefore;
            const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
            state.SetIterationTime(seconds);
            state.counters["seconds_watched"] = seconds;
            state.counters["ours_wakes"] = double(oursWakes);
            state.counters["xlogo_wakes"] = double(anchorWakes);
            Medians()["idle wakes, ours"] = double(oursWakes);
            Medians()["idle wakes, xlogo"] = double(anchorWakes);
        }
        for (pid_t p : {ours, anchor})
            if (p > 0) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
    }
    XCloseDisplay(d);
    fs::remove_all(dir);
}
BENCHMARK(BM_IdleWakes)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void PrintRatios()
{
    std::printf("\nFirst paint, medians (goal %.0f ms; goal over time > 1 is met):\n", kGoalMs);
    for (const auto& [name, ms] : Medians())
        if (name.find("over Qt floor") != std::string::npos)
            std::printf("  %-46s %8.2f\n", name.c_str(), ms);
        else if (name.rfind("task window", 0) == 0 || name.rfind("Gallery", 0) == 0)
            std::printf("  %-46s %8.1f ms  goal/time %.2f\n", name.c_str(), ms, kGoalMs / ms);
    const auto idleOurs = Medians().find("idle wakes, ours");
    const auto idleAnchor = Medians().find("idle wakes, xlogo");
    if (idleOurs != Medians().end() && idleAnchor != Medians().end())
        std::printf("  idle, main thread wake-ups from 1 s after the window to 40 s: ours %.0f, xlogo %.0f "
                    "(goal: ours <= xlogo, none)\n",
                    idleOurs->second, idleAnchor->second);
    for (const char* what : {"task window", "Gallery"}) {
        const auto with = Medians().find(std::string(what) + ", SANE");
        const auto without = Medians().find(std::string(what) + ", no SANE");
        if (with != Medians().end() && without != Medians().end() && without->second > 0)
            std::printf("  %s: with SANE's backends over without: %.2f\n", what, with->second / without->second);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintRatios();
    benchmark::Shutdown();
    return 0;
}
