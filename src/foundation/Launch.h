#pragma once
// Opening documents and web pages with the desktop's default program (xdg-open), given an argument
// vector, never through a shell.

#include <functional>
#include <string>
#include <vector>

// A program started detached, known by its process id and the time the process began, so that
// another process given the same id later is not taken for it.
struct LaunchedProgram {
    int pid = 0;                   // 0: not known
    unsigned long long start = 0;  // the process's start, in clock ticks after boot
    // Whether that process still runs.
    bool IsRunning() const;
};

// Starts the program with the arguments, detached; true when it was started (false also when the
// program cannot be found or run). The started process goes to program when given (its pid is 0
// when a test's starter stands in).
bool LaunchDetached(const std::vector<std::string>& argv, LaunchedProgram* program = nullptr);
// Starts the program detached and gives it up to waitMs to end: its exit status when it ended in
// that time (0 to 255), kLaunchRunning when it runs on, kLaunchFailed when it could not be started.
constexpr int kLaunchRunning = 256;
constexpr int kLaunchFailed = -1;
int LaunchAndWatch(const std::vector<std::string>& argv, int waitMs, LaunchedProgram* program = nullptr);
// Starts the program detached; true when it was started. However long it runs, ended is called
// from the event loop with its exit status (0 to 255; kLaunchFailed when that was not learnt) once
// it has ended: the desktop's helpers (xdg-open, xdg-email) say so when they found no program.
bool LaunchAndReport(const std::vector<std::string>& argv, std::function<void(int status)> ended);

// xdg-open with the one argument (a path or an address); true when it was started.
bool OpenWithDesktop(const std::string& target);
// The same, with LaunchAndReport's answer.
bool OpenWithDesktopAndReport(const std::string& target, std::function<void(int status)> ended);

// Tests: replaces the starter (null restores it).
void SetLauncher(std::function<bool(const std::vector<std::string>&)> launcher);
