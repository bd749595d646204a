/*
 * Checks the order in which a purge calls its clients, and that clients leave the list when they
 * are destroyed. Clients join the list on construction, so the tests never register them by hand.
 * Each fake client logs its calls to gCalls, which the tests compare with the expected sequence.
 * The list and the log are shared by all tests here, so the fixture resets them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PurgeClient.h"

namespace {

std::vector<std::string> gCalls;

struct Client : PurgeClient {
    std::string name;
    int32_t frees;
    int32_t can;
    Client(std::string n, int32_t f, int32_t c) : name(std::move(n)), frees(f), can(c) {}
    int32_t FreeMemory(int32_t attempt, int32_t bytes) override
    {
        // The arguments go into the log too, so the expected strings also show that Purge passes
        // them on unchanged.
        gCalls.push_back("free " + name + " " + std::to_string(attempt) + " " + std::to_string(bytes));
        return frees;
    }
    int32_t CanFreeMore() override
    {
        gCalls.push_back("can " + name);
        return can;
    }
};

class PurgeClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PurgeClientList::Reset();
        gCalls.clear();
    }
    void TearDown() override { PurgeClientList::Reset(); }
};

}  // namespace

TEST_F(PurgeClientTest, EveryClientFreesNewestFirstAndIsAskedForMoreUntilOneAnswers)
{
    struct Answers {
        int32_t frees, can;
    };
    struct Case {
        std::vector<Answers> clients;  // in construction order: a, b, c
        std::vector<std::string> calls;
        int32_t result;
    };
    // FreeMemory runs for every client, newest first, but CanFreeMore is asked only while no
    // client has answered with a nonzero value. In the fourth case b says it can free more, so a
    // is still told to free but is not asked. In the last case c frees something at once, so
    // nobody is asked.
    const Case cases[] = {
        {{}, {}, 0},
        {{{0, 0}, {0, 0}}, {"free b 3 64", "can b", "free a 3 64", "can a"}, 0},
        {{{0, 1}, {0, 0}}, {"free b 3 64", "can b", "free a 3 64", "can a"}, 1},
        {{{0, 1}, {0, 1}, {0, 0}}, {"free c 3 64", "can c", "free b 3 64", "can b", "free a 3 64"}, 1},
        {{{0, 0}, {0, 0}, {1, 1}}, {"free c 3 64", "free b 3 64", "free a 3 64"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Client>> clients;
        for (std::size_t i = 0; i < c.clients.size(); ++i)
            clients.push_back(
                std::make_unique<Client>(std::string(1, char('a' + i)), c.clients[i].frees, c.clients[i].can));
        gCalls.clear();
        EXPECT_EQ(PurgeClientList::Purge(3, 64), c.result);
        EXPECT_EQ(gCalls, c.calls);
    }
    // Each case's clients die with their vector, so nothing is left over from one case to the
    // next.
    EXPECT_EQ(PurgeClientList::Count(), 0u);
}

TEST_F(PurgeClientTest, ClientsLeaveTheListWhenDestroyedEvenDuringAPurge)
{
    auto* a = new Client("a", 0, 0);
    auto* b = new Client("b", 0, 0);
    auto* c = new Client("c", 0, 0);
    ASSERT_EQ(PurgeClientList::Count(), 3u);
    EXPECT_EQ(PurgeClientList::At(0), c);
    delete b;
    EXPECT_EQ(PurgeClientList::Count(), 2u);
    // With b gone, a moves up from index 2 to 1, and an index past the end gives null.
    EXPECT_EQ(PurgeClientList::At(1), a);
    EXPECT_EQ(PurgeClientList::At(2), nullptr);

    // A client that gives up everything, itself included, while it frees.
    struct SelfDeleting : PurgeClient {
        int32_t FreeMemory(int32_t, int32_t) override
        {
            gCalls.push_back("free self");
            // Works only for an object made with new, and no member may be touched afterwards.
            delete this;
            return 0;
        }
        int32_t CanFreeMore() override
        {
            gCalls.push_back("can self");
            return 1;
        }
    };
    new SelfDeleting;
    EXPECT_EQ(PurgeClientList::Purge(1, 8), 0);
    EXPECT_EQ(PurgeClientList::Count(), 2u);
    EXPECT_EQ(gCalls.front(), "free self");
    // The object is gone by then, so Purge must not ask it. Its answer of 1 would also have turned
    // the result above from 0 into 1.
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "can self"), 0);
    delete a;
    delete c;
}
