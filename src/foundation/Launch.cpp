#include "foundation/Launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::function<bool(const std::vector<std::string>&)>& Launcher()
{
    static std::function<bool(const std::vector<std::string>&)> launcher;
    return launcher;
}

}  // namespace

void SetLauncher(std::function<bool(const std::vector<std::string>&)> launcher) { Launcher() = std::move(launcher); }

bool LaunchDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return false;
    if (Launcher())
        return Launcher()(argv);
    return LaunchAndWatch(argv, 0) != kLaunchFailed;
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

int LaunchAndWatch(const std::vector<std::string>& argv, int waitMs)
{
    if (argv.empty())
        return kLaunchFailed;
    if (Launcher())
        return Launcher()(argv) ? 0 : kLaunchFailed;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // report: closed by a successful exec, a failed one writes its error into it. outcome: the
    // middle process writes how the program ended within the wait, or that it runs on.
    int report[2], outcome[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return kLaunchFailed;
    if (::pipe2(outcome, O_CLOEXEC) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return kLaunchFailed;
    }
    // Twice forked: the program is nobody's child here and leaves no zombie behind.
    const pid_t child = ::fork();
    if (child < 0) {
        for (int fd : {report[0], report[1], outcome[0], outcome[1]})
            ::close(fd);
        return kLaunchFailed;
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
        int ended = kLaunchRunning;
        for (int waited = 0;; waited += 10) {
            int status = 0;
            const pid_t r = ::waitpid(grandchild, &status, WNOHANG);
            if (r == grandchild) {
                ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
                break;
            }
            if (r < 0 && errno != EINTR)
                break;
            if (waited >= waitMs)
                break;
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
    int ended = kLaunchRunning;
    const bool told = ReadWhole(outcome[0], &ended, sizeof ended);
    ::close(outcome[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != 0 || !told)
        return kLaunchFailed;
    return ended;
}

bool OpenWithDesktop(const std::string& target)
{
    if (target.empty())
        return false;
    return LaunchDetached({"xdg-open", target});
}

int OpenWithDesktopAndWatch(const std::string& target)
{
    if (target.empty())
        return kLaunchFailed;
    return LaunchAndWatch({"xdg-open", target}, kDesktopHelperWait);
}
