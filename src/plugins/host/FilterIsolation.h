#pragma once
// Running a filter module in a process of its own: the program that hosts it there, and how long a
// working module may stay silent before it is ended.
#include <string>

// The program that runs modules ("tessaly-filter" beside the running program unless set).
void SetFilterProcessProgram(const std::string& path);
std::string FilterProcessProgram();

// Milliseconds a module may work without calling back before it is ended (60 s unless set; 0 for
// the default). Its own dialog, while shown, keeps it alive.
void SetFilterModuleTimeout(int milliseconds);

// Ends the process started ahead for the next run, if any (when the filters stop being offered).
void EndSpareFilterProcess();

// Waits up to milliseconds for the process started ahead for the next run to be ready for its
// module; false when there is none, or it is not ready by then (one that ended is dropped).
bool AwaitSpareFilterProcess(int milliseconds);

// The module process's side: runs the one module the program sends over the channel (descriptor
// given as "--filter-channel N"); the process's exit status.
int RunFilterProcess(int argc, char** argv);
