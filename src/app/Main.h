#pragma once
// The program's entry: one copy per user, then the application object for the toolkit's life.

#include <cstdint>
#include <string>
#include <vector>

// The application signature: "????" at load, "TYVK" once the program starts.
uint32_t& ApplicationSignature();

// The requests a start hands to a running copy: one "[OPEN(path)]" per file argument, absolute;
// switches and files whose request would be too long are left out.
std::vector<std::string> HandOffRequests(int argc, char** argv);

// The second start's side: true when a copy runs on the socket and took the requests.
bool HandOffToRunningCopy(int argc, char** argv, const std::string& socketPath);

// The whole program: answers the process's exit code (0).
int TessalyMain(int argc, char** argv);
