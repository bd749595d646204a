/*
 * Keeps one process-wide stop flag beside a replaceable event callback.
 */
#include "print/PrintAbort.h"

namespace {
bool gAborted = false;
std::function<void()>& Pump() {
  static std::function<void()> pump;
  return pump;
}
}  // namespace

bool PrintAbort::PumpMessages() {
  // The flag is read after the pump, so a stop set by the events just run is reported at once.
  if (!gAborted && Pump()) Pump()();
  return gAborted;
}
bool PrintAbort::Aborted() { return gAborted; }
void PrintAbort::SetAborted(bool aborted) { gAborted = aborted; }
void PrintAbort::SetPump(std::function<void()> pump) { Pump() = std::move(pump); }
