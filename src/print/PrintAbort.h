#pragma once
// The process-wide stop state of the print job (one job at a time): the abort window's Cancel sets
// it, long rendering loops poll it by pumping the pending events.
#include <functional>

namespace PrintAbort {
// Unless stopped, runs the pending events once; answers whether the user has stopped.
bool PumpMessages();
bool Aborted();
void SetAborted(bool aborted);
// What one pump does (the job installs the toolkit's; empty runs nothing).
void SetPump(std::function<void()> pump);
}  // namespace PrintAbort
