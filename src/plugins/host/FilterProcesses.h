#pragma once
// The processes that run filter modules, as the program's side and the module's side share them.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A started module process and the program's end of its channel.
struct ModuleProcess {
  pid_t pid = -1;
  int socket = -1;
  std::string program;
  bool ready = false;  // it said it waits for its module
  uint32_t given = 0;  // the slots whose kept blocks went to it with its start
};

// The process started ahead when it is there for the program and still runs; else a new process.
// 0, or the failure's detail.
int32_t TakeProcess(const std::string& program, ModuleProcess* p);

// Starts the process the next run takes, unless there is one.
void StartSpare(const std::string& program);

// Ends every process below pid, also those started while it works, and those that left its
// process group (a new session): pid adopts the orphans below it.
void EndProcessesBelow(pid_t pid);

// Ends a module process with every process it started, and collects it: its wait status.
int EndProcessGroup(pid_t pid);

// The same for a process whose status is not wanted, on a thread of its own (the caller goes on);
// its channel's socket is closed after it.
void EndProcessGroupAside(pid_t pid, int socket);

// Waits until every process ended aside is ended and collected.
void AwaitProcessesEndedAside();

// The program's shared pixel blocks, one per slot, kept from run to run (a fresh mapping's first
// touches cost more than the pixels that go through it); dropped with the spare process.
class SharedPixelBlock;
SharedPixelBlock* KeptFilterBlocks();
// Drops the kept blocks when together they hold more than bytes.
void KeepFilterBlocksWithin(std::size_t bytes);
