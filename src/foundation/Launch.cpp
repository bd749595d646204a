#include "foundation/Launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "xvt/xvt_native.h"

namespace {

std::function<bool(const std::vector<std::string>&)>& Launcher()
{
    static std::function<bool(const std::vector<std::string>&)> launcher;
    return launcher;
}

}  // namespace

void SetLauncher(std::function<bool(const std::vector<std::string>&)> launcher) { Launcher() = std::move(launcher); }

namespace {

// The process's state letter and start time from /proc; false when there is no such process.
bool ProcessStat(int pid, char* state, unsigned long long* start)
{
    if (pid <= 0)
        return false;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The name in parentheses may hold anything: the fields follow its last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    if (!(fields >> field) || field.size() != 1)
        return false;
    *state = field[0];
    // Field 3 was the state; the start time is field 22.
    for (int n = 4; n < 22; ++n)
        if (!(fields >> field))
            return false;
    return static_cast<bool>(fields >> *start);
}

}  // namespace

bool LaunchedProgram::IsRunning() const
{
    char state = 0;
    unsigned long long now = 0;
    return ProcessStat(pid, &state, &now) && now == start && state != 'Z' && state != 'X';
}

bool LaunchDetached(const std::vector<std::string>& argv, LaunchedProgram* program)
{
    if (program)
        *program = LaunchedProgram{};
    if (argv.empty())
        return false;
    if (Launcher())
        return Launcher()(argv);
    return LaunchAndWatch(argv, 0, program) != kLaunchFailed;
}

namespace {

bool ReadWhole(int fd, void* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

namespace {

// A program started by StartWatched: the middle process that waits for it, the pipe on which that
// process tells how it ended, and the program's own id.
struct Watched {
    pid_t middle = -1;
    int outcome = -1;
    pid_t started = 0;
};

// Starts the program; the middle process gives it waitMs to end (no limit when negative) and
// then writes how it ended, or that it runs on, into the pipe. False when it could not be started.
bool StartWatched(const std::vector<std::string>& argv, int waitMs, Watched* watched)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // report: closed by a successful exec, a failed one writes its error into it. outcome: the
    // middle process writes how the program ended within the wait, or that it runs on.
    int report[2], outcome[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(outcome, O_CLOEXEC) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    // Twice forked: the program is nobody's child here and leaves no zombie behind.
    const pid_t child = ::fork();
    if (child < 0) {
        for (int fd : {report[0], report[1], outcome[0], outcome[1]})
            ::close(fd);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execvp(args[0], args.data());
            const int error = errno;
            [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (grandchild < 0)
            ::_exit(1);
        ::close(report[1]);
        // The started program's id first, for its starter to know it by.
        [[maybe_unused]] const ssize_t sent = ::write(outcome[1], &grandchild, sizeof grandchild);
        int ended = kLaunchRunning;
        for (int waited = 0;; waited += 10) {
            int status = 0;
            const pid_t r = ::waitpid(grandchild, &status, waitMs < 0 ? 0 : WNOHANG);
            if (r == grandchild) {
                ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
                break;
            }
            if (r < 0 && errno != EINTR)
                break;
            if (waitMs >= 0 && waited >= waitMs)
                break;
            if (waitMs >= 0)
                ::usleep(10000);
        }
        [[maybe_unused]] const ssize_t n = ::write(outcome[1], &ended, sizeof ended);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(outcome[1]);
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    pid_t started = 0;
    if (got != 0 || !ReadWhole(outcome[0], &started, sizeof started)) {
        ::close(outcome[0]);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    *watched = Watched{child, outcome[0], started};
    return true;
}

// Reads how the program ended (blocking until the middle process tells) and ends that process.
int FinishWatched(const Watched& watched)
{
    int ended = kLaunchRunning;
    const bool told = ReadWhole(watched.outcome, &ended, sizeof ended);
    ::close(watched.outcome);
    int status = 0;
    while (::waitpid(watched.middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !told)
        return kLaunchFailed;
    return ended;
}

}  // namespace

int LaunchAndWatch(const std::vector<std::string>& argv, int waitMs, LaunchedProgram* program)
{
    if (program)
        *program = LaunchedProgram{};
    if (argv.empty())
        return kLaunchFailed;
    if (Launcher())
        return Launcher()(argv) ? 0 : kLaunchFailed;
    Watched watched;
    if (!StartWatched(argv, waitMs < 0 ? 0 : waitMs, &watched))
        return kLaunchFailed;
    const int ended = FinishWatched(watched);
    char state = 0;
    unsigned long long start = 0;
    // A program that has already ended is known as ended.
    if (program && ended == kLaunchRunning && ProcessStat(watched.started, &state, &start))
        *program = LaunchedProgram{watched.started, start};
    return ended;
}

namespace {

struct Reported {
    Watched watched;
    std::function<void(int)> ended;
    XvtSocketWatch* watch = nullptr;
};

void ReportEnd(int, void* data)
{
    auto* reported = static_cast<Reported*>(data);
    xvt_native_unwatch(reported->watch);
    const int ended = FinishWatched(reported->watched);
    const std::function<void(int)> tell = std::move(reported->ended);
    delete reported;
    if (tell)
        tell(ended);
}

}  // namespace

bool LaunchAndReport(const std::vector<std::string>& argv, std::function<void(int)> ended)
{
    if (argv.empty())
        return false;
    if (Launcher()) {
        if (!Launcher()(argv))
            return false;
        if (ended)
            ended(0);
        return true;
    }
    Watched watched;
    if (!StartWatched(argv, -1, &watched))
        return false;
    auto* reported = new Reported{watched, std::move(ended)};
    reported->watch = xvt_native_watch(watched.outcome, ReportEnd, reported);
    // Without an event loop there is nothing else to do meanwhile.
    if (!reported->watch)
        ReportEnd(watched.outcome, reported);
    return true;
}

bool OpenWithDesktop(const std::string& target)
{
    if (target.empty())
        return false;
    return LaunchDetached({"xdg-open", target});
}

bool OpenWithDesktopAndReport(const std::string& target, std::function<void(int)> ended)
{
    if (target.empty())
        return false;
    return LaunchAndReport({"xdg-open", target}, std::move(ended));
}
