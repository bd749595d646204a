/*
 * Runs fixed-interval xvt timers and keeps each one in a shared list from construction to
 * destruction, so that stopping or starting all of them also reaches those not running at the
 * moment.
 */
#include "gallery/ViewTimer.h"

#include <algorithm>
#include <vector>

#include "xvt/xvt.h"

namespace {

// Every existing timer in creation order; the list does not own them.
std::vector<TViewTimer*>& Timers()
{
    static std::vector<TViewTimer*> timers;
    return timers;
}

}  // namespace

TViewTimer::TViewTimer(long interval, WINDOW window) : interval_(interval), window_(window)
{
    Start();
    Timers().push_back(this);
}

TViewTimer::~TViewTimer()
{
    auto& t = Timers();
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
    Stop();
}

void TViewTimer::Start()
{
    // An id of -1 means stopped; creating again over a live id would lose the only handle to the
    // running timer.
    if (id_ == -1)
        id_ = xvt_timer_create(window_, interval_);
}

void TViewTimer::Stop()
{
    if (id_ == -1)
        return;
    xvt_timer_destroy(id_);
    id_ = -1;
}

void StopAllTimers()
{
    for (TViewTimer* t : std::vector<TViewTimer*>(Timers()))
        t->Stop();
}

void StartAllTimers()
{
    for (TViewTimer* t : std::vector<TViewTimer*>(Timers()))
        t->Start();
}
