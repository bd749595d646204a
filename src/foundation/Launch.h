#pragma once
// Opening documents and web pages with the desktop's default program (xdg-open), given an argument
// vector, never through a shell.

#include <functional>
#include <string>
#include <vector>

// Starts the program with the arguments, detached; true when it was started (false also when the
// program cannot be found or run).
bool LaunchDetached(const std::vector<std::string>& argv);
// xdg-open with the one argument (a path or an address).
bool OpenWithDesktop(const std::string& target);

// Tests: replaces the starter (null restores it).
void SetLauncher(std::function<bool(const std::vector<std::string>&)> launcher);
