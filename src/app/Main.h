#pragma once
// The program's entry: one copy per user, then the application object for the toolkit's life.

#include <cstdint>
#include <string>
#include <vector>

// The application signature: "????" at load, "TYVK" once the program starts.
uint32_t& ApplicationSignature();

// The files a start hands to a running copy: each file argument made absolute; switches are left out.
std::vector<std::string> HandOffPaths(int argc, char** argv);
// The request lines of those files (EncodeRequest: "[OPEN(path)]", escaped, long paths in pieces).
std::vector<std::string> HandOffRequests(int argc, char** argv);

// The second start's side: true when a copy runs on the socket and took the requests. What the copy
// refused goes to refused, a line a file with the reason.
bool HandOffToRunningCopy(int argc, char** argv, const std::string& socketPath, std::string* refused = nullptr);

// What the program sets up before its application runs: the toolkit's message handler, the layouts
// and the classes they name. False when the memory pool could not start (nothing runs then).
bool PrepareApplication();

// The whole program: answers the process's exit code (0; 1 when a running copy refused a file).
int TessalyMain(int argc, char** argv);
