// The guarded list: messages handed in from any thread, delivered one per pass in order, none lost
// when a listener pumps events while a message is delivered.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/GuardedList.h"

namespace {

const MessageKind kNumbered(nullptr);

struct Numbered : ListenerMessage {
    Numbered(int n, int* alive) : n(n), alive(alive) { ++*alive; }
    ~Numbered() override { --*alive; }
    const MessageKind* GetKind() const override { return &kNumbered; }
    int n;
    int* alive;
};

// Records the numbers it hears; during hears it runs the hook (as a listener pumping events does).
struct Recorder : Listener {
    bool Handle(const PSmartPtr& message) override
    {
        seen.push_back(static_cast<Numbered*>(message.Get())->n);
        if (during)
            during();
        return handles;
    }
    std::vector<int> seen;
    std::function<void()> during;
    bool handles = true;
};

struct Source : Broadcaster {
    void Send(int n, int* alive) { Broadcast(PSmartPtr(new Numbered(n, alive))); }
};

}  // namespace

// Three messages heard before the next pass come out one per pass, in order; the broadcaster's
// other listeners hear them at once.
TEST(GuardedListTest, OneMessagePerPassInOrder)
{
    int alive = 0;
    {
        Source source;
        GuardedList list;
        Recorder direct, later;
        list.ListenTo(&source);
        direct.ListenTo(&source);
        later.ListenTo(&list);
        for (int n = 1; n <= 3; ++n)
            source.Send(n, &alive);
        EXPECT_EQ(direct.seen, (std::vector<int>{1, 2, 3}));
        EXPECT_TRUE(later.seen.empty());
        EXPECT_EQ(list.Pending(), 3u);
        for (int pass = 1; pass <= 3; ++pass) {
            GuardedList::RunAll();
            EXPECT_EQ(later.seen.size(), size_t(pass));
        }
        EXPECT_EQ(later.seen, (std::vector<int>{1, 2, 3}));
        GuardedList::RunAll();
        EXPECT_EQ(later.seen.size(), 3u);
        EXPECT_EQ(alive, 0);  // delivered messages are released
    }
    EXPECT_EQ(alive, 0);
}

// A listener that pumps events while it handles a message: the passes inside deliver nothing of
// the same list, a message heard meanwhile waits for a later pass, and none is lost.
TEST(GuardedListTest, ReentryKeepsOrderAndLosesNothing)
{
    int alive = 0;
    Source source;
    GuardedList list;
    Recorder r;
    list.ListenTo(&source);
    r.ListenTo(&list);
    source.Send(1, &alive);
    source.Send(2, &alive);
    int nested = 0;
    r.during = [&] {
        if (nested++ == 0) {
            source.Send(3, &alive);
            GuardedList::RunAll();
            GuardedList::RunAll();
        }
    };
    GuardedList::RunAll();
    EXPECT_EQ(r.seen, (std::vector<int>{1}));
    while (list.Pending() > 0)
        GuardedList::RunAll();
    EXPECT_EQ(r.seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(alive, 0);
}

// Messages nobody handles are released after their pass; a deleted list leaves the chain with the
// messages it held released; a null message is ignored.
TEST(GuardedListTest, UnhandledAndDeleted)
{
    int alive = 0;
    Source source;
    Recorder r;
    r.handles = false;
    const size_t before = GuardedList::Count();
    auto* first = new GuardedList;
    {
        GuardedList second;
        first->ListenTo(&source);
        second.ListenTo(&source);
        r.ListenTo(&second);
        source.Send(1, &alive);
        source.Send(2, &alive);
        EXPECT_EQ(GuardedList::Count(), before + 2);
        GuardedList::RunAll();
        EXPECT_EQ(r.seen, (std::vector<int>{1}));
        EXPECT_EQ(alive, 1);  // 1 went by in both lists, unhandled; 2 waits in both
        EXPECT_FALSE(second.Handle(PSmartPtr()));
        EXPECT_EQ(second.Pending(), 1u);
    }
    EXPECT_EQ(alive, 1);  // still in the first list
    delete first;
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(GuardedList::Count(), before);
    GuardedList::RunAll();
    source.Send(3, &alive);  // no list hears it any more
    EXPECT_EQ(alive, 0);
}

// Four threads hand in a thousand messages each while the event thread delivers: all arrive, each
// thread's in its order.
TEST(GuardedListTest, MessagesFromManyThreads)
{
    std::atomic<int> alive{0};
    struct Counted : ListenerMessage {
        Counted(int t, int n, std::atomic<int>* a) : t(t), n(n), a(a) { ++*a; }
        ~Counted() override { --*a; }
        const MessageKind* GetKind() const override { return &kNumbered; }
        int t, n;
        std::atomic<int>* a;
    };
    struct Collector : Listener {
        bool Handle(const PSmartPtr& m) override
        {
            auto* c = static_cast<Counted*>(m.Get());
            got[c->t].push_back(c->n);
            return true;
        }
        std::vector<int> got[4];
    } collector;
    GuardedList list;
    collector.ListenTo(&list);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < 1000; ++n)
                list.Receive(PSmartPtr(new Counted(t, n, &alive)));
        });
    size_t delivered = 0;
    while (delivered < 4000) {
        if (list.RunOne())
            ++delivered;
        else
            std::this_thread::yield();
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t) {
        ASSERT_EQ(collector.got[t].size(), 1000u);
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ(collector.got[t][size_t(n)], n);
    }
    EXPECT_EQ(alive.load(), 0);
}
