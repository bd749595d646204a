/*
 * Paces a progress display by deadlines on a millisecond clock. Begin sets the first deadline,
 * Advance shows the display once that has passed and then updates it at intervals, and End hides
 * it. The two-pass monitor runs two such rounds as one on its target.
 */
#include "engine/images/Progress.h"

#include <ctime>

namespace {
TickClock gClock = nullptr;
}

uint32_t MonotonicTicks() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void SetProgressClock(TickClock clock) { gClock = clock; }
uint32_t ProgressTicks() { return gClock ? gClock() : MonotonicTicks(); }

namespace {
// Wrap-safe: true when now has not reached the deadline.
bool Before(uint32_t now, uint32_t deadline) { return int32_t(now - deadline) < 0; }
}  // namespace

void TProgressMonitor::Begin(uint32_t t) {
  total = t;
  done = 0;
  nextDeadline = ProgressTicks() + InitialDelay();
  shown = 0;
}

int32_t TProgressMonitor::Advance(uint32_t amount, int32_t absolute) {
  done = absolute ? amount : done + amount;
  if (done > total) done = total;
  const uint32_t now = ProgressTicks();
  // The clock wraps after 2^32 milliseconds, about 49.7 days. The signed difference still works
  // across that: now 5 against deadline 4294967290 gives 11, so it has passed.
  if (Before(now, nextDeadline)) {
    // Finished work updates a visible display even before the deadline.
    if (done < total || !shown) return 1;
  } else if (!shown) {
    Show();
    shown = 1;
  }
  const int32_t answer = Update();
  nextDeadline = ProgressTicks() + Interval();
  return answer;
}

void TProgressMonitor::End() {
  if (shown) Hide();
  shown = 0;
}

void TProgressMonitor::Finish(int32_t hide) {
  End();
  if (hide) Hide();
}

void TTwoPassProgress::Begin(uint32_t t) {
  // The target gets both passes as one total, 200 for 100, and the second Begin leaves it running.
  if (!firstPassEnded && target) target->Begin(2 * t);
}

int32_t TTwoPassProgress::Advance(uint32_t amount, int32_t absolute) {
  return target ? target->Advance(amount, absolute) : 1;
}

void TTwoPassProgress::End() {
  if (!firstPassEnded) {
    firstPassEnded = 1;
    return;
  }
  if (target) target->End();
}
