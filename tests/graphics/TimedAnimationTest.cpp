#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/TimedAnimation.h"

namespace {

int32_t gNow = 0;
int32_t FakeClock() { return gNow; }
std::string gRan;

struct Anim : TimedAnimation {
    Anim(char n, uint32_t frames, int32_t interval) : TimedAnimation(frames, interval), name(n) {}
    char name;
    bool suspendSelf = false;
    void Advance() override
    {
        gRan += name;
        if (suspendSelf)
            Suspend();
    }
};

std::string ListOrder()
{
    std::string s;
    for (TimedAnimation* a = TimedAnimation::First(); a; a = a->Next())
        s += static_cast<Anim*>(a)->name;
    return s;
}

class TimedAnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNow = 1000;
        gRan.clear();
        SetAnimationClock(FakeClock);
    }
    void TearDown() override { SetAnimationClock(nullptr); }
};

}  // namespace

TEST_F(TimedAnimationTest, ListIsOrderedByFrameCountAndResumedAnimationsGoLast)
{
    Anim a('a', 1, 0), b('b', 3, 0), c('c', 3, 0), d('d', 0, 0);
    EXPECT_EQ(ListOrder(), "cbad");
    c.Suspend();
    c.Suspend();
    EXPECT_EQ(ListOrder(), "bad");
    c.Resume();
    EXPECT_EQ(ListOrder(), "badc");
    b.SetFrameCount(0);
    EXPECT_EQ(ListOrder(), "abdc") << "reinserted before the animations of its count";
}

TEST_F(TimedAnimationTest, ZeroIntervalAnimationsTakeTurnsAndRoundsKeepTheirPlace)
{
    {
        Anim a('a', 0, 0), b('b', 0, 0);
        for (int i = 0; i < 4; ++i)
            TickAnimations();
        EXPECT_EQ(gRan, "baba");
    }
    EXPECT_EQ(TimedAnimation::First(), nullptr);

    gRan.clear();
    Anim a('a', 3, 0), b('b', 0, 0);  // a stays first for a round of three frames
    for (int i = 0; i < 5; ++i)
        TickAnimations();
    EXPECT_EQ(gRan, "aaaba");
}

TEST_F(TimedAnimationTest, AnAnimationRunsOnlyWhenDueAndMaySuspendItself)
{
    Anim slow('s', 0, 50), fast('f', 0, 0);
    slow.SetFrameCount(1);  // first in the list
    TickAnimations();       // due at once
    TickAnimations();       // fast
    TickAnimations();       // slow is not due: rotated, nothing runs
    EXPECT_EQ(gRan, "sf");
    gNow += 50;
    TickAnimations();  // fast
    TickAnimations();  // slow, now due
    EXPECT_EQ(gRan, "sffs");

    fast.suspendSelf = true;
    TickAnimations();
    EXPECT_TRUE(fast.IsSuspended());
    EXPECT_EQ(ListOrder(), "s");
}

// The idle loop sleeps until the soonest animation is due, and not at all while none runs.
TEST_F(TimedAnimationTest, NextDueIsTheSoonestOfTheRunningAnimations)
{
    EXPECT_EQ(NextAnimationDue(), -1);
    {
        Anim slow('s', 5, 300), fast('f', 5, 40);
        EXPECT_EQ(NextAnimationDue(), 0) << "new animations are due at once";
        for (int i = 0; i < 3; ++i)
            TickAnimations();  // f runs, is not yet due again and goes back, then s runs
        EXPECT_EQ(gRan, "fs");
        EXPECT_EQ(NextAnimationDue(), 40);
        gNow += 30;
        EXPECT_EQ(NextAnimationDue(), 10);
        fast.Suspend();
        EXPECT_EQ(NextAnimationDue(), 270);
        gNow += 500;
        EXPECT_EQ(NextAnimationDue(), 0);
    }
    EXPECT_EQ(NextAnimationDue(), -1);
}
