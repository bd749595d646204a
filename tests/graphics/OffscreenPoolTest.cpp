/*
 * Checks how the pixmap pool accounts for memory and whose pixmap it takes away. Tiles are given a
 * frame and acquire pixmaps from the singleton pool, which lists them from least to most recently
 * used and counts four bytes per pixel. A 100 by 50 tile costs 20000 bytes, so the totals show how
 * many pixmaps are held. The pool and the purge client list outlive a single test, so the fixture
 * resets both before and after each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OffscreenFixture.h"
#include "foundation/PurgeClient.h"

using namespace offscreen_test;

namespace {

class OffscreenPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPool();
        PurgeClientList::Reset();
    }
    void TearDown() override
    {
        // The tiles go first, while the view and the cache they point to still exist and before
        // the pool that lists them is reset.
        tiles.clear();
        ResetPool();
        PurgeClientList::Reset();
    }

    OffscreenPool& pool = OffscreenPool::Instance();
    FakeView view;
    // Declared after the view whose address it takes and before the tiles that point to both, as
    // members are built in this order and destroyed in reverse.
    TestCache cache{&view};
    std::vector<std::unique_ptr<OffscreenTile>> tiles;

    OffscreenTile* Tile(float w, float h)
    {
        tiles.push_back(std::make_unique<OffscreenTile>(&view, &cache));
        tiles.back()->SetFrame(CRect(0, 0, w, h));
        return tiles.back().get();
    }
    // A tile holding a pooled pixmap.
    OffscreenTile* Holding(float w, float h)
    {
        OffscreenTile* t = Tile(w, h);
        pool.Acquire(t);
        EXPECT_NE(t->Pixmap(), nullptr);
        return t;
    }
};

}  // namespace

TEST_F(OffscreenPoolTest, CountsFrameBytesAndListsTilesInUseOrder)
{
    EXPECT_EQ(OffscreenPool::CostOf(*Tile(100, 50)), 20000u);
    // The fraction counts: 10.75 * 2 * 4 is 86, where cutting the width to 10 first would give 80.
    EXPECT_EQ(OffscreenPool::CostOf(*Tile(10.75f, 2)), 86u);

    pool.SetBudget(1u << 30);
    OffscreenTile* a = Holding(100, 50);
    OffscreenTile* b = Holding(100, 50);
    OffscreenTile* c = Holding(100, 50);
    EXPECT_EQ(pool.BytesInUse(), 60000u);
    EXPECT_EQ(a->Pixmap()->Width(), 100);
    EXPECT_EQ(a->Pixmap()->Height(), 50);
    // Touching moves a from the front of the list to the back, as the most recently used.
    pool.Touch(a);
    EXPECT_EQ(std::vector<OffscreenTile*>(pool.Tiles().begin(), pool.Tiles().end()),
              (std::vector<OffscreenTile*>{b, c, a}));
    EXPECT_TRUE(pool.HasPurgeClient());
    EXPECT_EQ(PurgeClientList::Count(), 1u);

    pool.Release(b);
    pool.Release(c);
    pool.Release(a);
    EXPECT_EQ(pool.BytesInUse(), 0u);
    EXPECT_FALSE(pool.HasPurgeClient());
    EXPECT_EQ(PurgeClientList::Count(), 0u);
}

TEST_F(OffscreenPoolTest, OverTheLimitTakesTheLeastRecentlyUsedIdlePixmapOfTheSameSize)
{
    pool.SetBudget(1u << 30);
    OffscreenTile* front = Holding(100, 50);
    OffscreenTile* back = Holding(100, 50);
    TilePixmap* frontPixmap = front->Pixmap();
    pool.EnableLimit(0);  // recycling from now on

    OffscreenTile* requester = Tile(100, 50);
    // With a limit of 0 the request is over it, so the pool looks from the front for an idle tile
    // of the same size. The pixmap changes hands instead of being made, and the count stays at
    // 40000.
    pool.Acquire(requester);
    EXPECT_EQ(requester->Pixmap(), frontPixmap);
    EXPECT_EQ(front->Pixmap(), nullptr);
    EXPECT_NE(back->Pixmap(), nullptr);
    EXPECT_EQ(pool.BytesInUse(), 40000u);
    EXPECT_EQ(cache.calls, (std::vector<std::string>{"save 0,0,100,50"}))
        << "the victim offers its content to its cache first";

    // Busy tiles keep their pixmaps: a new one is made and counted.
    back->SetBusy(true);
    requester->SetBusy(true);
    OffscreenTile* another = Tile(100, 50);
    // Nothing idle is left to take, so the request is met past the limit rather than refused.
    pool.Acquire(another);
    ASSERT_NE(another->Pixmap(), nullptr);
    EXPECT_NE(another->Pixmap(), back->Pixmap());
    EXPECT_EQ(pool.BytesInUse(), 60000u);
    back->SetBusy(false);
    requester->SetBusy(false);
}

TEST_F(OffscreenPoolTest, APixmapOfAnotherSizeIsNeverHandedOverAndTheCountStaysExact)
{
    pool.SetBudget(1u << 30);
    OffscreenTile* big = Holding(128, 128);
    pool.EnableLimit(0);

    OffscreenTile* small = Tile(64, 64);
    pool.Acquire(small);
    ASSERT_NE(small->Pixmap(), nullptr);
    EXPECT_NE(big->Pixmap(), nullptr) << "the larger idle pixmap stays with its tile";
    EXPECT_EQ(small->Pixmap()->Width(), 64);
    EXPECT_EQ(small->Pixmap()->Height(), 64);
    // 65536 for the big pixmap plus 16384 for the small one, 81920 in all.
    EXPECT_EQ(pool.BytesInUse(), 128u * 128 * 4 + 64u * 64 * 4);

    // A second small tile takes the first small one's pixmap, not the big one.
    OffscreenTile* small2 = Tile(64, 64);
    pool.Acquire(small2);
    EXPECT_EQ(small->Pixmap(), nullptr);
    EXPECT_EQ(small2->Pixmap()->Width(), 64);
    EXPECT_EQ(pool.BytesInUse(), 128u * 128 * 4 + 64u * 64 * 4);

    pool.Release(small2);
    pool.Release(big);
    EXPECT_EQ(pool.BytesInUse(), 0u) << "releases never wrap below zero";
}

TEST_F(OffscreenPoolTest, AFailedPixmapLeavesTheTileEmptyAndTheCountUnchanged)
{
    pool.SetBudget(1u << 30);
    Holding(10, 10);
    SetTilePixmapMaker([](int32_t, int32_t) -> TilePixmap* { return nullptr; });
    OffscreenTile* t = Tile(100, 50);
    pool.Acquire(t);
    // Cleared inside the test, because this fixture's TearDown does not do it and later tests
    // would get no pixmaps.
    SetTilePixmapMaker(nullptr);
    EXPECT_EQ(t->Pixmap(), nullptr);
    EXPECT_EQ(pool.BytesInUse(), 400u);
    EXPECT_EQ(pool.Tiles().size(), 1u);
}

TEST_F(OffscreenPoolTest, FreeUpToFreesIdleTilesFromTheFrontAndKeepsTheLast)
{
    pool.SetBudget(1u << 30);
    OffscreenTile* only = Holding(100, 50);
    // A single listed tile is also the last one, so nothing can be freed and the answer is false.
    EXPECT_FALSE(pool.FreeUpTo(1));
    EXPECT_NE(only->Pixmap(), nullptr);

    OffscreenTile* b = Holding(100, 50);
    OffscreenTile* c = Holding(100, 50);
    OffscreenTile* d = Holding(100, 50);
    b->SetBusy(true);
    // Frees `only` (20000), skips busy b, frees c: 40000 reached.
    EXPECT_TRUE(pool.FreeUpTo(25000));
    EXPECT_EQ(only->Pixmap(), nullptr);
    EXPECT_NE(b->Pixmap(), nullptr);
    EXPECT_EQ(c->Pixmap(), nullptr);
    EXPECT_NE(d->Pixmap(), nullptr);
    b->SetBusy(false);

    // True although only b's 20000 bytes are freed: the answer tells that something was freed, not
    // that the amount was reached.
    EXPECT_TRUE(pool.FreeUpTo(1u << 30));
    EXPECT_EQ(b->Pixmap(), nullptr);
    EXPECT_NE(d->Pixmap(), nullptr) << "the last listed tile is kept";
    EXPECT_EQ(pool.BytesInUse(), 20000u);
}

TEST_F(OffscreenPoolTest, BudgetChangesAndTheLimitSwitch)
{
    pool.SetBudget(1u << 30);
    OffscreenTile* a = Holding(100, 50);
    OffscreenTile* b = Holding(100, 50);
    OffscreenTile* c = Holding(100, 50);

    pool.SetBudget(100000);  // above what is in use
    EXPECT_EQ(pool.BytesInUse(), 60000u);

    // 60000 in use less 45000 leaves 15000 to free; the pixmap of a alone covers it and brings the
    // count to 40000.
    pool.SetBudget(45000);  // frees 15000 or more at once, from the front
    EXPECT_EQ(a->Pixmap(), nullptr);
    EXPECT_NE(b->Pixmap(), nullptr);
    EXPECT_EQ(pool.BytesInUse(), 40000u);

    pool.EnableLimit(0);
    EXPECT_EQ(pool.ActiveLimit(), 0u);
    EXPECT_EQ(pool.BytesInUse(), 40000u) << "switching the limit frees nothing";
    pool.EnableLimit(1);
    EXPECT_EQ(pool.ActiveLimit(), 45000u);
    EXPECT_NE(c->Pixmap(), nullptr);

    // Frees b and keeps c, the last listed, so even this call leaves 20000 in use.
    EXPECT_TRUE(pool.FreeAll());
    EXPECT_EQ(pool.BytesInUse(), 20000u);
    pool.Release(c);
    EXPECT_FALSE(pool.FreeAll());
}

// Suspending gives the idle pixmaps back (the last listed tile keeps its own) and lifts no limit
// until the pool is resumed under its budget.
TEST_F(OffscreenPoolTest, SuspendFreesIdlePixmapsAndResumeRestoresTheBudget)
{
    pool.SetBudget(100000);
    OffscreenTile* a = Holding(100, 50);
    OffscreenTile* b = Holding(100, 50);
    Holding(100, 50);
    pool.Release(a);
    pool.Release(b);
    // While suspended the active limit reads 0, but the budget is remembered and SetActive(1)
    // brings it back. The 20000 bytes of the last tile stay counted throughout.
    pool.SetActive(0);
    EXPECT_EQ(pool.ActiveLimit(), 0u);
    EXPECT_EQ(a->Pixmap(), nullptr);
    EXPECT_EQ(b->Pixmap(), nullptr);
    EXPECT_EQ(pool.BytesInUse(), 20000u);
    pool.SetActive(1);
    EXPECT_EQ(pool.ActiveLimit(), 100000u);
    EXPECT_EQ(pool.BytesInUse(), 20000u);
}

TEST_F(OffscreenPoolTest, APurgeStopsAskingWhenEveryListedTileIsBusy)
{
    pool.SetBudget(1u << 30);
    OffscreenTile* a = Holding(100, 50);
    OffscreenTile* b = Holding(100, 50);
    a->SetBusy(true);
    b->SetBusy(true);
    ASSERT_EQ(PurgeClientList::Count(), 1u);
    EXPECT_EQ(PurgeClientList::At(0)->CanFreeMore(), 0);

    // The memory pool retries while the purge answers non-zero: it must end.
    int attempts = 0;
    // The cap of 100 lets the test fail instead of hanging if the purge never answers zero; with
    // both tiles busy the first call must already do so.
    while (PurgeClientList::Purge(attempts + 1, 1 << 20) && attempts < 100)
        ++attempts;
    EXPECT_EQ(attempts, 0);

    b->SetBusy(false);
    EXPECT_EQ(PurgeClientList::At(0)->CanFreeMore(), 1);
    attempts = 0;
    while (PurgeClientList::Purge(attempts + 1, 1 << 20) && attempts < 100)
        ++attempts;
    EXPECT_EQ(attempts, 1) << "one idle pixmap freed, then nothing is left to free";
    EXPECT_EQ(b->Pixmap(), nullptr);
    a->SetBusy(false);
}
