/*
 * Runs animations from a doubly linked list that is allocated on the first insertion and deleted
 * when the last member leaves. An animation links itself when constructed and leaves the list when
 * suspended or destroyed. Each tick looks only at the head: if it is not due it goes to the back,
 * otherwise it gets its next due time and frame number and then does its work.
 */
#include "graphics/TimedAnimation.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

struct AnimationList {
    TimedAnimation* first = nullptr;
    TimedAnimation* last = nullptr;
};

AnimationList* gList = nullptr;
int16_t gBusy = 0;
int32_t (*gClock)() = nullptr;

int32_t Clock()
{
    if (gClock)
        return gClock();
    // Zero is the first call, not the program's start.
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

void SetAnimationClock(int32_t (*clock)()) { gClock = clock; }

TimedAnimation::TimedAnimation(uint32_t frameCount, int32_t interval) : frameCount_(frameCount), interval_(interval)
{
    InsertByFrameCount();
}

TimedAnimation::~TimedAnimation()
{
    if (!suspended_)
        Unlink();
}

TimedAnimation* TimedAnimation::First() { return gList ? gList->first : nullptr; }

void TimedAnimation::InsertByFrameCount()
{
    if (!gList) {
        AppendToList();
        return;
    }
    TimedAnimation* at = gList->first;
    // Stops at the first equal count, so a newcomer stands before its equals: 5 added to 8, 5, 3
    // gives 8, new 5, 5, 3.
    while (at && at->frameCount_ > frameCount_)
        at = at->next_;
    if (!at) {
        AppendToList();
        return;
    }
    next_ = at;
    previous_ = at->previous_;
    if (previous_)
        previous_->next_ = this;
    else
        gList->first = this;
    at->previous_ = this;
}

void TimedAnimation::AppendToList()
{
    if (!gList)
        gList = new AnimationList;
    previous_ = gList->last;
    next_ = nullptr;
    if (previous_)
        previous_->next_ = this;
    else
        gList->first = this;
    gList->last = this;
}

void TimedAnimation::Unlink()
{
    if (!gList)
        return;
    if (previous_)
        previous_->next_ = next_;
    else if (gList->first == this)
        gList->first = next_;
    if (next_)
        next_->previous_ = previous_;
    else if (gList->last == this)
        gList->last = previous_;
    next_ = previous_ = nullptr;
    if (!gList->first) {
        delete gList;
        gList = nullptr;
    }
}

void TimedAnimation::Rotate()
{
    // For a lone animation this deletes the list, and AppendToList allocates a new one.
    Unlink();
    AppendToList();
}

void TimedAnimation::Suspend()
{
    if (!suspended_)
        Unlink();
    suspended_ = 1;
}

void TimedAnimation::Resume()
{
    if (!suspended_)
        return;
    suspended_ = 0;
    AppendToList();
}

void TimedAnimation::SetFrameCount(uint32_t frameCount)
{
    if (!suspended_)
        Unlink();
    frameCount_ = frameCount;
    frame_ = 0;
    if (!suspended_)
        InsertByFrameCount();
}

void TimedAnimation::SetInterval(int32_t interval)
{
    // Moves the pending due time by the difference: due at 500 with interval 100 becomes 440 with
    // interval 40.
    nextDue_ += interval - interval_;
    interval_ = interval;
}

int32_t NextAnimationDue()
{
    if (!gList)
        return -1;
    const int32_t now = Clock();
    int64_t soonest = INT32_MAX;
    // The 64-bit difference cannot overflow, and overdue animations count as 0.
    for (const TimedAnimation* a = gList->first; a; a = a->next_)
        soonest = std::min(soonest, std::max<int64_t>(0, int64_t(a->nextDue_) - now));
    return static_cast<int32_t>(soonest);
}

void TickAnimations()
{
    if (gBusy || !gList)
        return;
    TimedAnimation* a = gList->first;
    if (Clock() < a->nextDue_) {
        a->Rotate();
        return;
    }
    // Counted from now, so a late tick is not followed by catch-up frames.
    a->nextDue_ = Clock() + a->interval_;
    a->frame_ += 1;
    // With 3 frames, Advance sees 1, 2, 0; the wrap also sends the animation to the back.
    if (static_cast<uint32_t>(a->frame_) >= a->frameCount_) {
        a->frame_ = 0;
        a->Rotate();
    }
    // Stops a tick started from inside Advance. The animation is not touched after Advance
    // returns.
    gBusy = 1;
    a->Advance();
    gBusy = 0;
}
