#include "foundation/Launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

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
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A pipe closed by a successful exec: a failed one writes its error into it.
    int report[2], started[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(started, O_CLOEXEC) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    // Twice forked: the program is nobody's child here and leaves no zombie behind.
    const pid_t child = ::fork();
    if (child < 0) {
        for (int fd : {report[0], report[1], started[0], started[1]})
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
        // The started program's id, for its starter to know it by.
        [[maybe_unused]] const ssize_t n = ::write(started[1], &grandchild, sizeof grandchild);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    ::close(started[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    pid_t grandchild = 0;
    ssize_t idBytes;
    while ((idBytes = ::read(started[0], &grandchild, sizeof grandchild)) < 0 && errno == EINTR) {
    }
    ::close(started[0]);
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
    if (ok && program && idBytes == sizeof grandchild && grandchild > 0) {
        char state = 0;
        unsigned long long start = 0;
        // A program that has already ended is known as ended.
        if (ProcessStat(grandchild, &state, &start))
            *program = LaunchedProgram{grandchild, start};
    }
    return ok;
}

bool OpenWithDesktop(const std::string& target)
{
    if (target.empty())
        return false;
    return LaunchDetached({"xdg-open", target});
}
