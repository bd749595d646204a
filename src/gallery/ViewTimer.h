#pragma once
// A toolkit timer of a fixed interval on one window. Every timer is listed, so that all can be
// stopped at once (around a scan, at shutdown) and started again.

#include "xvt/xvt_defs.h"

class TViewTimer {
public:
    // Starts the timer at once.
    TViewTimer(long interval, WINDOW window);
    TViewTimer(const TViewTimer&) = delete;
    TViewTimer& operator=(const TViewTimer&) = delete;
    virtual ~TViewTimer();

    // Both do nothing when the timer is already running, or stopped. A timer the toolkit refuses
    // stays stopped; the next Start tries again.
    void Start();
    void Stop();
    bool IsRunning() const { return id_ != -1; }
    long GetId() const { return id_; }
    long GetInterval() const { return interval_; }
    WINDOW GetWindow() const { return window_; }

private:
    long interval_;
    long id_ = -1;
    WINDOW window_;
};

void StopAllTimers();
void StartAllTimers();
