// The deferred entry drawing: one request per idle tick, oldest first; a new request for a queued
// entry replaces it; an empty queue suspends and costs the idle loop nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/EntryDrawQueue.h"

namespace {

std::vector<std::string> gDrawn;

struct Entry : DeferredDrawEntry {
    explicit Entry(std::string n) : name(std::move(n)) {}
    void DrawDeferred(int32_t a, int32_t b, int32_t c) override
    {
        gDrawn.push_back(name + " " + std::to_string(a) + std::to_string(b) + std::to_string(c));
    }
    std::string name;
};

bool Running(const TimedAnimation* q)
{
    for (TimedAnimation* a = TimedAnimation::First(); a; a = a->Next())
        if (a == q)
            return true;
    return false;
}

}  // namespace

TEST(EntryDrawQueueTest, OneRequestPerTickInOrder)
{
    gDrawn.clear();
    Entry a("a"), b("b"), c("c");
    EntryDrawQueue queue;
    EXPECT_TRUE(queue.IsSuspended());
    EXPECT_FALSE(Running(&queue));
    queue.Add(&a, 1, 2, 3);
    queue.Add(&b, 4, 5, 6);
    queue.Add(&a, 7, 8, 9);  // replaces a's request, now after b's
    queue.Add(&c, 0, 0, 0);
    queue.Remove(&c);
    queue.Remove(&c);  // nothing more to withdraw
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_TRUE(Running(&queue));
    TickAnimations();
    EXPECT_EQ(gDrawn, (std::vector<std::string>{"b 456"}));
    TickAnimations();
    EXPECT_EQ(gDrawn, (std::vector<std::string>{"b 456", "a 789"}));
    EXPECT_FALSE(queue.IsSuspended());
    TickAnimations();  // finds nothing: suspends
    EXPECT_TRUE(queue.IsSuspended());
    EXPECT_FALSE(Running(&queue));
    TickAnimations();
    EXPECT_EQ(gDrawn.size(), 2u);
}
