#pragma once
// Work spread over the passes of the idle loop: every running animation stands in one list, and each
// main-loop pass advances at most one frame of the first animation that is due.

#include <cstdint>

class TimedAnimation {
public:
    // Links the animation into the list (ordered by descending frame count).
    TimedAnimation(uint32_t frameCount, int32_t interval);
    TimedAnimation(const TimedAnimation&) = delete;
    TimedAnimation& operator=(const TimedAnimation&) = delete;
    virtual ~TimedAnimation();

    // One frame's work.
    virtual void Advance() = 0;

    void Suspend();
    // Appends a suspended animation at the end of the list.
    void Resume();
    void SetFrameCount(uint32_t frameCount);
    // Keeps the place in the list and the phase.
    void SetInterval(int32_t interval);

    bool IsSuspended() const { return suspended_ != 0; }
    uint32_t FrameCount() const { return frameCount_; }
    int32_t Frame() const { return frame_; }

    // Tests: the animations in list order.
    static TimedAnimation* First();
    TimedAnimation* Next() const { return next_; }

private:
    friend void TickAnimations();
    friend int32_t NextAnimationDue();
    void InsertByFrameCount();
    void AppendToList();
    void Unlink();
    void Rotate();

    uint32_t frameCount_;
    int32_t frame_ = 0;
    int32_t interval_;
    int32_t nextDue_ = 0;
    TimedAnimation* next_ = nullptr;
    TimedAnimation* previous_ = nullptr;
    int16_t suspended_ = 0;
};

// Called once per main-loop pass.
void TickAnimations();
// Milliseconds until the next animation is due (0 when one is due now), -1 when none runs.
int32_t NextAnimationDue();

// The process clock in milliseconds (monotonic); tests may replace it (null restores it).
void SetAnimationClock(int32_t (*clock)());
