#pragma once
// The program itself on a real X server, driven with xdotool as a user drives it: its data files,
// photos and run-time folder in a temporary folder, started without its start window; the Gallery
// opened, organised and filled through its real dialogs; window images read from the X server.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "x11/CommandOutput.h"
#include "x11/Patience.h"
#include "x11/Ping.h"
#include "x11/Pixels.h"
#include "x11/XWindows.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace programx11 {

namespace fs = std::filesystem;

inline std::string Output(const std::string& cmd) { return CommandOutput(cmd); }

inline void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits for a command's output to be non-empty (at most kPatienceSeconds: the program may be slow on a
// busy machine); the output without its line ends.
inline std::string WaitOutput(const std::string& cmd, int seconds = kPatienceSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        std::string out = Output(cmd);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        if (!out.empty() || std::chrono::steady_clock::now() > end)
            return out;
        Sleep(100);
    }
}

// Waits (at most kPatienceSeconds) for a look at the server to give something; its first line, empty when
// nothing came.
template <class Look>
std::string WaitFirst(Look look, int seconds = kPatienceSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const std::string out = look();
        if (!out.empty() || std::chrono::steady_clock::now() > end)
            return out.substr(0, out.find('\n'));
        Sleep(50);
    }
}

// Window images the running test has taken, by the file each is written to once its wait is over:
// the looks of a wait are judged in memory, and the file keeps the last one for tools and failures.
inline std::map<std::string, QImage>& TakenShots()
{
    static std::map<std::string, QImage> shots;
    return shots;
}
// The image last taken under that file's name, else the file as read.
inline QImage Shot(const std::string& png)
{
    const auto& shots = TakenShots();
    const auto it = shots.find(png);
    return it != shots.end() ? it->second : QImage(QString::fromStdString(png));
}

class ProgramX11Test : public ::testing::Test {
protected:
    ProgramX11Test() { DrivenProgram() = &pid_; }
    ~ProgramX11Test() override { DrivenProgram() = nullptr; }
    // Photos of one colour each, 160 by 120, in the photos folder: (file name, colour name).
    void SetUpPhotos(const std::vector<std::pair<std::string, std::string>>& photos)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") && !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server";
        char pattern[] = "/tmp/tessaly-program-x11-XXXXXX";
        dir_ = mkdtemp(pattern);
        for (const char* d : {"photos", "data", "config", "config/Tessaly", "runtime", "home"})
            fs::create_directories(dir_ / d);
        SilenceCueCards();
        // The user keeps the photos in the pictures folder, where the file dialogs start.
        {
            std::ofstream dirs(dir_ / "config/user-dirs.dirs");
            dirs << "XDG_PICTURES_DIR=\"" << (dir_ / "photos").string() << "\"\n";
        }
        // A run-time folder is the user's alone.
        fs::permissions(dir_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        for (const auto& [name, colour] : photos) {
            const std::string cmd = "gm convert -size 160x120 xc:" + colour + " '" + (dir_ / "photos" / name).string() + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            // The X server drops an ended program's windows when it notices the closed connection:
            // the next test's searches by title must not find them.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
            while (!ProgramWindowList(".", false).empty() &&
                   std::chrono::steady_clock::now() < end)
                Sleep(50);
        }
        // A test that stopped halfway may have left a button or a modifier key down on the server:
        // the next test's clicks and keys are its own.
        if (const unsigned held = xwindows::HeldInput()) {
            std::string up;
            for (int b = 1; b <= 5; ++b)
                if (held & (0x80u << b))
                    up += " mouseup " + std::to_string(b);
            for (const auto& [bit, key] : {std::pair{0x1u, "Shift_L Shift_R"}, std::pair{0x4u, "Control_L Control_R"},
                                            std::pair{0x8u, "Alt_L Alt_R"}, std::pair{0x40u, "Super_L Super_R"}})
                if (held & bit)
                    up += std::string(" keyup ") + key;
            if (!up.empty())
                XdotoolNoWait(up.substr(1));
        }
        if (!dir_.empty())
            fs::remove_all(dir_);
        TakenShots().clear();
    }

    // A shell command listing the program's windows that `xdotool search` finds with these options,
    // keeping only those that name the program's process (xdotool's --pid lets through windows
    // that name none, such as the test program's own).
    // What the program shows: each visible window's id, type and title, a line each (for a failure's message).
    std::string ShownWindows() const
    {
        return Output("for w in $(" + ProgramWindows("--onlyvisible") +
                      "); do echo \"$w $(xprop -id $w _NET_WM_WINDOW_TYPE 2>/dev/null | sed 's/.*= //') "
                      "$(xdotool getwindowname $w 2>/dev/null)\"; done") +
               "titled, shown or not:\n" +
               Output("for w in $(" + ProgramWindows("--name .") + "); do echo \"$w '$(xdotool getwindowname $w 2>/dev/null)' " +
                      "$(xwininfo -id $w 2>/dev/null | grep -E 'Map State|Absolute upper-left' | tr -s ' \\n' ' ')\"; done") +
               "managed: " + Output("xprop -root _NET_CLIENT_LIST 2>/dev/null");
    }
    // The program's windows that match (see xwindows::Search), one id a line, asked in this process.
    std::string ProgramWindowList(const std::string& title, bool onlyVisible) const
    {
        return pid_ > 0 ? xwindows::Search(title, onlyVisible, pid_) : std::string();
    }
    // The first line of a list of ids, without its line end.
    static std::string FirstLine(const std::string& lines, int skip = 0)
    {
        std::istringstream in(lines);
        std::string line;
        for (int i = 0; i <= skip; ++i)
            if (!std::getline(in, line))
                return {};
        return line;
    }
    std::string ProgramWindows(const std::string& options) const
    {
        const std::string pid = std::to_string(pid_);
        return "for w in $(xdotool search --pid " + pid + " " + options + " 2>/dev/null); do [ \"$(xdotool getwindowpid $w " +
               "2>/dev/null)\" = " + pid + " ] && echo $w; done";
    }

    // The program's environment in a child process: the photos' folder as working folder, the
    // data files and run-time folder in the test's folder.
    void EnterProgramEnvironment()
    {
        ::chdir((dir_ / "photos").c_str());
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
        if (fs::exists(dir_ / "bin"))
            ::setenv("PATH", ((dir_ / "bin").string() + ":" + std::getenv("PATH")).c_str(), 1);
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        // A home of its own: the photo folder and whatever else the program keeps there stay in the
        // test's folder.
        ::setenv("HOME", home_.empty() ? (dir_ / "home").c_str() : home_.c_str(), 1);
        for (const auto& [name, value] : env_)
            ::setenv(name.c_str(), value.c_str(), 1);
        // A file-size limit set on the running program (prlimit) makes its writes fail, as on a
        // full disk, instead of ending it.
        ::signal(SIGXFSZ, SIG_IGN);
    }
    void Exec(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv{const_cast<char*>(program_.c_str())};
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program_.c_str(), argv.data());
        _exit(127);
    }

    // Starts the program as a user starts it from a terminal, with these arguments (by default only
    // -N: no start window), in the photos' folder, with its data files in the test's folder;
    // answers its task window.
    std::string Start(const std::vector<std::string>& arguments = {"-N"})
    {
        pid_ = fork();
        if (pid_ == 0) {
            if (inChild_)
                inChild_();
            EnterProgramEnvironment();
            Exec(arguments);
        }
        // A sanitized build's start on a loaded machine can take a minute; a program that ended
        // instead is reported at once, with how it ended.
        std::string wid;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (wid.empty()) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ADD_FAILURE() << "the program ended before its window showed: "
                              << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                    : "signal " + std::to_string(WTERMSIG(status)));
                return {};
            }
            wid = FirstLine(ProgramWindowList("^Tessaly", true));
            if (wid.empty() && std::chrono::steady_clock::now() > end)
                return {};
            if (wid.empty())
                Sleep(100);
        }
        // The window shows before the start has ended (menus, services, the scanners' listing):
        // keys wait until the program has come to rest.
        if (!wid.empty() && !WaitRest())
            ADD_FAILURE() << "the program never came to rest after its start";
        // The first window seen may have been one the start showed for a while (its splash): the
        // task window is the one shown now.
        if (!wid.empty())
            wid = WaitFirst([&] { return ProgramWindowList("^Tessaly", true); });
        // The keys go to the task window, or to a message the program shows at its start.
        if (!wid.empty() && !Focus(wid, std::to_string(pid_)))
            ADD_FAILURE() << "the program did not take the key focus";
        return wid;
    }

    // Another start of the program with these arguments, as a user makes it while the first runs:
    // its exit code and what it wrote to its error output (-1 when it did not end within 20 s).
    std::pair<int, std::string> StartAgain(const std::vector<std::string>& arguments)
    {
        int err[2];
        if (::pipe(err) != 0)
            return {-1, "no pipe"};
        const pid_t child = fork();
        if (child == 0) {
            ::dup2(err[1], 2);
            ::close(err[0]);
            ::close(err[1]);
            EnterProgramEnvironment();
            Exec(arguments);
        }
        ::close(err[1]);
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            pollfd p{err[0], POLLIN, 0};
            if (std::chrono::steady_clock::now() > end || ::poll(&p, 1, 100) < 0)
                break;
            if (p.revents == 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(err[0], buffer, sizeof buffer);
            if (n <= 0)
                break;  // the start ended and closed its output
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(err[0]);
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 200 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
            Sleep(100);
        if (ended != child) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return {-1, text};
        }
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }

    // Gives the window the key focus and waits (at most kPatienceSeconds) until it has it (or, given a
    // process id, until a window of that process has it): keys sent afterwards reach it.
    static bool Focus(const std::string& wid, const std::string& pid = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        for (;;) {
            std::system(("xdotool windowactivate --sync " + wid + " >/dev/null 2>&1 || xdotool windowfocus --sync " +
                         wid + " >/dev/null 2>&1")
                            .c_str());
            const std::string focus = xwindows::FocusedWindow();
            if (focus == wid + "\n")
                return true;
            if (!pid.empty() && !focus.empty() && std::to_string(xwindows::WindowPid(focus)) == pid)
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            Sleep(100);
        }
    }

    // Waits (at most kPatienceSeconds) until the window has the key focus, without giving it: a window the
    // program shows takes the keys a moment after it is on the screen.
    static bool WaitFocus(const std::string& wid)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (xwindows::FocusedWindow() != wid + "\n") {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Sleep(50);
        }
        return true;
    }

    // Waits (at most kPatienceSeconds) until the program has been at rest for a second: ten tenths of
    // a second in a row, in each of which it used under a tenth of that time on the processor,
    // counted from whenever its work ended (not from the next whole second). A program that works on
    // and on never has them; the work it does on idle time, drawing or a timer's step, takes a tenth
    // that is not at rest and starts the count again. On a loaded machine a program with work to do
    // may get little of a processor: a tenth in which its threads ran or waited for one for half of
    // it or more is not at rest either (a program at rest that wakes now and then waits far less).
    bool WaitRest()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        auto then = std::chrono::steady_clock::now();
        auto times = SchedulerTimes();
        for (int quiet = 0; quiet < 10;) {
            if (then > end || !times)
                return false;
            Sleep(100);
            const auto now = std::chrono::steady_clock::now();
            const auto timesNow = SchedulerTimes();
            if (!timesNow)
                return false;
            const auto ran = timesNow->first - times->first, waited = timesNow->second - times->second;
            // A thread that ended takes its times with it: that tenth is not counted as rest.
            const bool rest = ran >= ran.zero() && waited >= waited.zero() && ran * 10 < now - then &&
                              (ran + waited) * 2 < now - then;
            quiet = rest ? quiet + 1 : 0;
            then = now;
            times = timesNow;
        }
        return true;
    }
    // The time the program's threads have run, and waited to run, so far (the scheduler's counts),
    // summed; none when the program is gone.
    std::optional<std::pair<std::chrono::nanoseconds, std::chrono::nanoseconds>> SchedulerTimes() const
    {
        std::error_code ec;
        const fs::path tasks = "/proc/" + std::to_string(pid_) + "/task";
        long long ran = 0, waited = 0;
        bool any = false;
        for (const auto& task : fs::directory_iterator(tasks, ec)) {
            std::ifstream in(task.path() / "schedstat");
            long long r = 0, w = 0;
            if (in >> r >> w) {
                ran += r;
                waited += w;
                any = true;
            }
        }
        if (!any)
            return std::nullopt;
        return std::make_pair(std::chrono::nanoseconds(ran), std::chrono::nanoseconds(waited));
    }
    // Processor time of the program, in clock ticks.
    long CpuTicks()
    {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 1; in >> field; ++i) {
            if (i == 14)
                utime = std::stol(field);
            if (i == 15) {
                stime = std::stol(field);
                break;
            }
        }
        return utime + stime;
    }

    // The user has ticked "Don't show this card again" on every cue card (the program's settings of
    // the test's own folder): the cards do not stand between the tests' keys and their windows.
    void SilenceCueCards()
    {
        FILE* f = std::fopen((dir_ / "config/Tessaly/user.reg").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("TessalyRegistry 1\nkey =Software\\Tessaly\\Tessaly\\CueCards =\n", f);
        for (const char* tag : {"aaaa", "aaab", "aaac", "aaad", "aaae"})
            std::fprintf(f, "val =%s 3 =0000\n", tag);
        std::fputs("end\n", f);
        std::fclose(f);
    }

    // An "xdg-open" of the test's own, found first: it writes its arguments, one line each, into
    // the file "opened" of the test's folder.
    void RecordDesktopOpens()
    {
        fs::create_directories(dir_ / "bin");
        const fs::path script = dir_ / "bin" / "xdg-open";
        FILE* f = std::fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n", (dir_ / "opened").c_str());
        std::fclose(f);
        fs::permissions(script, fs::perms::owner_all);
    }

    // The first item of the menu that the keys open, chosen once the menu is on screen (or the menu
    // closed, with "Escape"); returns once the menu has gone (the program then works on the item
    // before it reads later keys).
    void ChooseFirstItem(const std::string& keys, const std::string& choice = "Return")
    {
        ChooseMenuItem({keys, choice});
    }

    // File > New, its canvas dialog taken as it stands with Return; returns once the program rests
    // with the new project.
    void NewProjectByKeys()
    {
        ChooseMenuItem({"alt+f", "n"});
        const std::string canvas = WaitWindow("^New...$");
        ASSERT_FALSE(canvas.empty()) << "no canvas dialog; shown:\n" << ShownWindows();
        ASSERT_TRUE(WaitFocus(canvas)) << "the canvas dialog did not take the keys";
        Xdotool("key Return");
        ASSERT_TRUE(WaitGone("^New...$", canvas)) << "Return did not close the canvas dialog";
        ASSERT_TRUE(WaitRest()) << "the program never came to rest after File > New";
    }
    // Keys through the program's menus, a step at a time: each step but the last opens a menu (of the
    // bar, the next one along, or a submenu) and the next step goes once that menu is on the screen;
    // the last chooses the item (or closes the menus), and the call returns once every menu the
    // steps opened has gone. Keys sent before their menu shows can reach the window under it, or a
    // menu that the program rebuilds as it opens.
    void ChooseMenuItem(const std::vector<std::string>& steps)
    {
        std::vector<std::string> opened;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const std::string before = Popups();
            Xdotool("key " + steps[i]);
            if (i + 1 == steps.size())
                break;
            const std::string menu = WaitPopup(before);
            ASSERT_FALSE(menu.empty()) << steps[i] << " opened no menu";
            opened.push_back(menu);
        }
        for (const std::string& menu : opened)
            ASSERT_TRUE(WaitGone("^Tessaly$", menu)) << "a menu stayed open after " << steps.back();
    }

    // The program's untitled windows on the screen (its menus, a list box's list, its task window:
    // the toolkit names them after the program), one id a line.
    std::string Popups() const { return ProgramWindowList("^Tessaly$", true); }
    // Picks the type at that place of the Save dialog's type list (0: the first), by a click on the
    // list and the arrow keys once it is open; returns once the list has gone.
    void PickType(const std::string& dialog, int downs)
    {
        int width = 0, height = 0;
        std::istringstream geometry(Output("xdotool getwindowgeometry " + dialog));
        for (std::string line; std::getline(geometry, line);)
            if (line.find("Geometry:") != std::string::npos)
                std::sscanf(line.c_str() + line.find(':') + 1, "%dx%d", &width, &height);
        ASSERT_GT(height, 100);
        const std::string before = Popups();
        Xdotool("mousemove --window " + dialog + " " + std::to_string(width / 2) + " " + std::to_string(height - 24) + " click 1");
        const std::string list = WaitPopup(before);
        ASSERT_FALSE(list.empty()) << "the type list did not open";
        std::string keys = "key";
        for (int i = 0; i < downs; ++i)
            keys += " Down";
        Xdotool(keys + " Return");
        ASSERT_TRUE(WaitGone("^Tessaly$", list)) << "the type list stayed open";
    }
    // Waits (at most kPatienceSeconds) for an untitled window of the program that is not among `before`
    // (what Popups() gave before the input that opens it); its id, empty when none came.
    std::string WaitPopup(const std::string& before) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        // A tooltip of the window under a resting pointer is untitled too: it is no menu.
        std::string tips;
        for (;;) {
            std::istringstream shown(Popups());
            for (std::string id; std::getline(shown, id);) {
                if (id.empty() || ("\n" + before + tips).find("\n" + id + "\n") != std::string::npos)
                    continue;
                if (Output("xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null").find("TOOLTIP") != std::string::npos) {
                    tips += id + "\n";
                    continue;
                }
                return id;
            }
            if (std::chrono::steady_clock::now() > end)
                return {};
            Sleep(50);
        }
    }

    // Gallery > Open Gallery, then Gallery > Organize Gallery.
    void OpenAndOrganiseGallery()
    {
        // Each command has been carried out (the Gallery shown, its menu changed) before the next keys.
        ChooseFirstItem("alt+g");
        EXPECT_TRUE(WaitRest()) << "the program never came to rest after Open Gallery";
        ChooseFirstItem("alt+g");
        EXPECT_TRUE(WaitRest()) << "the program never came to rest after Organize Gallery";
    }

    // Gallery > Open Gallery, then Gallery > Organize Gallery, a new album titled by typing, and
    // photos typed into the name field of the open dialog that Add Photos shows; returns once the
    // thumbnail database holds a thumbnail of each photo (they are made on idle time).
    void OrganiseNewAlbum(const std::string& title, const std::string& typedNames)
    {
        OpenAndOrganiseGallery();
        Xdotool("key ctrl+b");
        Xdotool("type --delay 40 " + title);
        Xdotool("key Return");
        Xdotool("key ctrl+t");
        TypeIntoDialog("^Add Photos$", typedNames);
        const std::size_t photos = std::max<std::size_t>(1, std::count(typedNames.begin(), typedNames.end(), '"') / 2);
        const fs::path thumbs = dir_ / "data" / "Tessaly" / "ThumbFile";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        std::error_code ec;
        while (!(fs::file_size(thumbs, ec) >= photos * 80 * 60 * 3 && !ec) && std::chrono::steady_clock::now() < end)
            Sleep(100);
    }

    // The task window: the program's widest window titled "Tessaly" (a window of the start that
    // goes away, and message boxes, are smaller), waited for.
    static std::string TaskWindow()
    {
        return WaitFirst([] {
            std::istringstream shown(xwindows::Search("^Tessaly$", true));
            std::string widest;
            int most = 599;
            for (std::string id; std::getline(shown, id);) {
                const int width = xwindows::WindowWidth(id);
                if (width > most || (width == most && id > widest))
                    widest = id, most = width;
            }
            return widest;
        });
    }
    // A visible window whose title matches, waited for (at most kPatienceSeconds); its id.
    static std::string WaitWindow(const std::string& title)
    {
        return WaitFirst([&] { return xwindows::Search(title, true); });
    }
    // Waits (at most kPatienceSeconds) until no visible window has the title (with id: until that one is gone).
    static bool WaitGone(const std::string& title, const std::string& id = {})
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        for (;;) {
            const std::string shown = xwindows::Search(title, true);
            if (id.empty() ? shown.empty() : !xwindows::Listed(shown, id))
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            Sleep(50);
        }
    }
    // A message box of the program, a window titled "Tessaly" beside the task window, waited for at
    // most tenths of a second; its id, empty when none came.
    static std::string WaitMessageBox(const std::string& task, int tenths)
    {
        std::string box;
        for (int i = 0; i < tenths && box.empty(); ++i) {
            std::istringstream in(xwindows::Search("^Tessaly$", true));
            for (std::string id; std::getline(in, id);)
                if (!id.empty() && id != task)
                    box = id;
            if (box.empty())
                Sleep(100);
        }
        return box;
    }
    // A message box of the program, its picture kept in the file, answered by Return; false when none
    // came.
    bool AnswerMessage(const std::string& task, const std::string& png)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        for (;;) {
            // A window shown for a moment on the way to the message (a progress window) may come
            // first: the message is the window that stays while the program rests, waiting for the
            // answer.
            if (WaitMessageBox(task, kPatienceSeconds * 10).empty())
                return false;
            WaitRest();
            const std::string box = WaitMessageBox(task, kPatienceSeconds * 10);
            if (box.empty())
                return false;
            std::system(("xdotool windowactivate --sync " + box + " >/dev/null 2>&1 || xdotool windowfocus --sync " + box +
                         " >/dev/null 2>&1")
                            .c_str());
            if (SnapWhileShown("^Tessaly$", box, png)) {
                Xdotool("key Return");
                return WaitGone("^Tessaly$", box);
            }
            // The window went before its image was taken: the message comes after it.
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "no image of window " << box << ", which went";
                return false;
            }
        }
    }
    // A window image taken while the window (of that title) is on the screen; false once it has gone.
    bool SnapWhileShown(const std::string& title, const std::string& wid, const std::string& png)
    {
        while (!Take(wid, png))
            if (!xwindows::Listed(xwindows::Search(title, true), wid))
                return false;
        Write(png);
        return true;
    }
    // The key opens a menu of the program, and Esc closes it again: the window takes its keys.
    bool MenuOpensAndCloses(const std::string& key)
    {
        const std::string before = Popups();
        Xdotool("key " + key);
        const std::string menu = WaitPopup(before);
        if (menu.empty())
            return false;
        Xdotool("key Escape");
        return WaitGone("^Tessaly$", menu);
    }
    // A popup menu of the program on screen (its X window's id), waited for: the program's windows
    // named "Tessaly" after its task window.
    std::string WaitMenu()
    {
        return WaitFirst([&] { return FirstLine(ProgramWindowList("^Tessaly$", true), 1); });
    }

    // Types a text into the dialog whose title matches, once it is shown and has the key focus (at
    // most kPatienceSeconds each), and confirms it.
    void TypeIntoDialog(const std::string& title, const std::string& text)
    {
        const std::string dialog = WaitWindow(title);
        ASSERT_FALSE(dialog.empty()) << "no dialog " << title;
        ASSERT_TRUE(Focus(dialog)) << "the dialog " << title << " did not take the key focus";
        // The dialog may still be listing its folder: its Return takes the name as typed, not a
        // completion offered meanwhile.
        Xdotool("type --delay 30 '" + text + "'");
        Xdotool("key Return");
    }

    // Pixels of about that colour in a window image reduced to a quarter (each the mean of a square
    // of 4 x 4).
    static int PixelsOfColour(const std::string& png, int r, int g, int b)
    {
        return CountColour(Quartered(Shot(png)), r, g, b);
    }
    // Waits (at most kPatienceSeconds) until the window shows at least `least` pixels of about that colour on a
    // grid of every fourth pixel (a photo shown in a project window, which is inside the task window).
    bool WaitForColour(const std::string& wid, int r, int g, int b, int least = 50)
    {
        const std::string png = (dir_ / "wait.png").string();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (std::chrono::steady_clock::now() < end) {
            Grab(wid, png);
            if (PixelsOfColour(png, r, g, b) >= least) {
                Write(png);
                return true;
            }
            Sleep(100);
        }
        Write(png);
        return false;
    }

    // A window image, taken again while the window is not shown (a menu or progress window of the
    // program closing over it may hold the server's answer back for a moment).
    void Snap(const std::string& wid, const std::string& png)
    {
        Grab(wid, png);
        Write(png);
    }
    // Snap without writing the file.
    void Grab(const std::string& wid, const std::string& png)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        while (!Take(wid, png)) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "no image of window " << wid;
            Sleep(20);
        }
    }
    // The window's image kept under png's name (Shot); false when the window is not shown.
    static bool Take(const std::string& wid, const std::string& png)
    {
        QImage image = xwindows::Picture(wid);
        if (image.isNull())
            return false;
        TakenShots()[png] = std::move(image);
        return true;
    }
    // The image last taken under png's name written to that file (quickly compressed).
    static void Write(const std::string& png)
    {
        const auto it = TakenShots().find(png);
        if (it != TakenShots().end()) {
            EXPECT_TRUE(it->second.save(QString::fromStdString(png), "PNG", 90)) << "could not write " << png;
        }
    }

    // Window images taken until one satisfies done (at most kPatienceSeconds: the program may be slow on a
    // busy machine, but it does get there); the last image taken is left in png.
    template <class Done>
    bool SnapUntil(const std::string& wid, const std::string& png, Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceSeconds);
        for (;;) {
            if (Take(wid, png) && done(png)) {
                Write(png);
                return true;
            }
            if (std::chrono::steady_clock::now() > end) {
                Write(png);
                return false;
            }
            Sleep(100);
        }
    }
    // SnapUntil on images: the last one taken (in the test's folder under that name).
    template <class Done>
    QImage ShotUntil(const std::string& wid, const std::string& name, Done done)
    {
        const std::string png = (dir_ / name).string();
        SnapUntil(wid, png, [&](const std::string& file) { return done(Shot(file)); });
        return Shot(png);
    }

    // A text's place in a window, as its layout gives it.
    struct TextPlace {
        const char* text;
        int left, top, right, bottom;
    };
    // Each text is drawn in its place and nothing of it reaches the `clear` pixels right of it: once
    // every text is drawn, from the last shot of the window (the test's folder under that name).
    void ExpectTextsWithinTheirPlaces(const std::string& wid, const std::string& name,
                                      const std::vector<TextPlace>& places, int clear)
    {
        const auto dark = [](const QImage& image, int left, int top, int right, int bottom) {
            int n = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    const QRgb p = image.pixel(x, y);
                    n += qRed(p) < 128 && qGreen(p) < 128 && qBlue(p) < 128;
                }
            return n;
        };
        const QImage shot = ShotUntil(wid, name, [&](const QImage& image) {
            for (const TextPlace& p : places)
                if (image.width() < p.right + clear || image.height() < p.bottom ||
                    dark(image, p.left, p.top, p.right, p.bottom) < 30)
                    return false;
            return true;
        });
        for (const TextPlace& p : places) {
            ASSERT_GE(dark(shot, p.left, p.top, p.right, p.bottom), 30) << p.text << ": not drawn";
            EXPECT_EQ(dark(shot, p.right, p.top, p.right + clear, p.bottom), 0) << p.text << ": drawn past its place";
        }
    }

    // The program's machine settings of the section "Paths": (name, text value) pairs, in the
    // settings file the program reads at start.
    void WriteSettings(const std::vector<std::pair<std::string, std::string>>& paths)
    {
        fs::create_directories(dir_ / "config" / "Tessaly");
        std::string text = "TessalyRegistry 1\nkey = =\nkey =Software =\nkey =Software\\Tessaly =TYPrefData\n"
                           "key =Software\\Tessaly\\Paths =TYPrefData\n";
        for (const auto& [name, value] : paths) {
            std::string escaped, hex;
            for (char c : name)
                escaped += c == ' ' ? std::string("%20") : std::string(1, c);
            static const char digits[] = "0123456789abcdef";
            for (unsigned char c : value + '\0') {
                hex += digits[c >> 4];
                hex += digits[c & 15];
            }
            text += "val =" + escaped + " 1 =" + hex + "\n";
        }
        text += "end\n";
        FILE* f = std::fopen((dir_ / "config" / "Tessaly" / "machine.reg").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

    // The example filter module Invert in the plug-in folder that the settings name, under a
    // category of its own: the folder's categories come first in the Photo menu, before those of
    // the examples installed with the program, and Invert is the only item of its own. From the
    // project window: alt+o Right Down Down Down Down Down Down Right Return.
    void InstallOwnInverter()
    {
        fs::create_directories(dir_ / "plugins");
        std::ifstream in(std::string(TESSALY_PLUGIN_DIR) + "/Invert.8bf", std::ios::binary);
        std::string module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string category = "Color Effects", own = "Own Inverters";
        static_assert(sizeof("Color Effects") == sizeof("Own Inverters"));
        bool renamed = false;
        for (auto at = module.find(category); at != std::string::npos; at = module.find(category, at)) {
            module.replace(at, own.size(), own);
            renamed = true;
        }
        ASSERT_TRUE(renamed) << "no category in the module";
        std::ofstream(dir_ / "plugins" / "Invert.8bf", std::ios::binary) << module;
        fs::permissions(dir_ / "plugins" / "Invert.8bf", fs::perms::owner_all);
        WriteSettings({{"Plug-ins Directory", (dir_ / "plugins").string()}});
    }

    // Prlimit's file-size limit of the running program: a write past `bytes` fails (0: every write
    // of a file), as on a full disk; off lifts it.
    void LimitFiles(bool on, long bytes = 0)
    {
        // Set once the program is at rest: the work it still does from before (a photo's working
        // copy being written) would fail too.
        if (on) {
            ASSERT_TRUE(WaitRest()) << "the program never came to rest before the limit";
        }
        const std::string cmd = "prlimit --pid " + std::to_string(pid_) + " --fsize=" +
                                (on ? std::to_string(bytes) + ":unlimited" : std::string("unlimited"));
        ASSERT_EQ(Output(cmd + " 2>&1; echo $?"), "0\n") << cmd;
    }

    fs::path dir_;
    pid_t pid_ = -1;
    std::string program_ = TESSALY_PROGRAM;  // the program started
    std::string home_;                       // the home folder it is given; empty: the test folder's "home"
    std::function<void()> inChild_;          // run in the program's process before its start
    // More environment for the program.
    std::vector<std::pair<std::string, std::string>> env_;
};

}  // namespace programx11
