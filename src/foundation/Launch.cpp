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
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A pipe closed by a successful exec: a failed one writes its error into it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    // Twice forked: the program is nobody's child here and leaves no zombie behind.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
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
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

bool OpenWithDesktop(const std::string& target)
{
    if (target.empty())
        return false;
    return LaunchDetached({"xdg-open", target});
}
