#pragma once
// Opening documents and web pages with the desktop's default program (xdg-open), given an argument
// vector, never through a shell.

#include <functional>
#include <string>
#include <vector>

// Starts the program with the arguments, detached; true when it was started (false also when the
// program cannot be found or run).
bool LaunchDetached(const std::vector<std::string>& argv);
// Starts the program detached and gives it up to waitMs to end: its exit status when it ended in
// that time (0 to 255), kLaunchRunning when it runs on, kLaunchFailed when it could not be started.
constexpr int kLaunchRunning = 256;
constexpr int kLaunchFailed = -1;
int LaunchAndWatch(const std::vector<std::string>& argv, int waitMs);
// The time the desktop's helpers (xdg-open, xdg-email) are given to say that they found no program.
constexpr int kDesktopHelperWait = 2000;

// xdg-open with the one argument (a path or an address); true when it was started.
bool OpenWithDesktop(const std::string& target);
// The same, with LaunchAndWatch's answer.
int OpenWithDesktopAndWatch(const std::string& target);

// Tests: replaces the starter (null restores it).
void SetLauncher(std::function<bool(const std::vector<std::string>&)> launcher);
