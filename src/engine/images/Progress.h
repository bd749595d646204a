#pragma once
// Progress monitors: counts of work done, shown after a delay and refreshed at an interval.
#include <cstdint>

// Milliseconds of a monotonic clock; tests may replace the clock.
using TickClock = uint32_t (*)();
uint32_t MonotonicTicks();
void SetProgressClock(TickClock clock);  // null restores the monotonic clock
uint32_t ProgressTicks();

class TProgressMonitor {
 public:
  TProgressMonitor() = default;
  virtual ~TProgressMonitor() = default;

  virtual void Begin(uint32_t total);
  // Adds (or with absolute sets) the amount done; 0 asks the caller to stop.
  virtual int32_t Advance(uint32_t amount, int32_t absolute);
  virtual void End();
  virtual void Finish(int32_t hide);
  virtual void Idle() {}
  virtual void Show() {}
  virtual int32_t Update() { return 1; }
  virtual void Hide() {}
  virtual uint32_t InitialDelay() { return 0; }
  virtual uint32_t Interval() { return 2000; }

  uint32_t Total() const { return total; }
  uint32_t Done() const { return done; }
  bool Shown() const { return shown != 0; }

 protected:
  uint32_t total = 0;
  uint32_t done = 0;
  uint32_t nextDeadline = 0;
  int32_t shown = 0;
};

// Makes two consecutive copies look like one operation on the monitor it forwards to.
class TTwoPassProgress : public TProgressMonitor {
 public:
  explicit TTwoPassProgress(TProgressMonitor* monitor) : target(monitor) {}
  void Begin(uint32_t total) override;
  int32_t Advance(uint32_t amount, int32_t absolute) override;
  void End() override;

 private:
  TProgressMonitor* target;  // not owned
  int32_t firstPassEnded = 0;
};

// The application's shared, invisible monitor.
class TAppProgressMonitor : public TProgressMonitor {
 public:
  void Show() override {}
  int32_t Update() override { return 1; }
  void Hide() override {}
};
