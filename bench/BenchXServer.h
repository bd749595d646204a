// The program under test beside the benchmarks, and one Xvfb for a benchmark run.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace benchx {

// The program beside the benchmarks, or the one TESSALY_BENCH_PROGRAM names (another build of it,
// to compare two in one way).
inline std::filesystem::path ProgramPath()
{
    if (const char* p = std::getenv("TESSALY_BENCH_PROGRAM"); p && *p)
        return p;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tessaly";
}

// One Xvfb for the run, on the first free display it reports.
struct Server {
    pid_t pid = -1;
    std::string display;
    Server()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 3);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-br", "-noreset", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The number and its newline come in separate writes: read to the newline, or Xvfb
        // fails on the closed pipe.
        char buf[32] = {};
        size_t got = 0;
        while (got < sizeof buf - 1 && !std::memchr(buf, '\n', got)) {
            const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        close(fds[0]);
        if (got > 0)
            display = ":" + std::to_string(std::atoi(buf));
    }
    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
};

inline Server& TheServer()
{
    static Server s;
    return s;
}

// The first top-level window mapped whose name begins with `prefix`, from the root's map events
// (its substructure selected before the program was started), and its size; none once `seconds`
// have passed since `from`.
inline Window AwaitMapped(Display* d, const char* prefix, std::chrono::steady_clock::time_point from, double seconds,
                          int& width, int& height)
{
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count() < seconds) {
        if (!XPending(d)) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != MapNotify || e.xmap.override_redirect)
            continue;
        char* name = nullptr;
        if (XFetchName(d, e.xmap.window, &name) && name) {
            const bool ours = std::strncmp(name, prefix, std::strlen(prefix)) == 0;
            XFree(name);
            XWindowAttributes a;
            if (ours && XGetWindowAttributes(d, e.xmap.window, &a)) {
                width = a.width;
                height = a.height;
                return e.xmap.window;
            }
        }
    }
    return 0;
}

}  // namespace benchx
