#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "OffscreenFixture.h"
#include "foundation/PurgeClient.h"
#include "graphics/TimedAnimation.h"

using namespace offscreen_test;

namespace {

class TiledOffscreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPool();
        PurgeClientList::Reset();
        OffscreenPool::Instance().SetBudget(1u << 30);
        cache.SetTiling(128, 128, nullptr);
        cache.progressive = 0;
    }
    void TearDown() override { ResetPool(); }

    FakeView view;  // 500 x 400
    TestCache cache{&view};

    void DrawAll() { cache.Draw(view.AreaGlobalFrame()); }
    std::vector<OffscreenTile*> Column(int c) const
    {
        std::vector<OffscreenTile*> out;
        for (int r = 0; r < cache.Rows(); ++r)
            out.push_back(cache.TileAt(c, r));
        return out;
    }
};

}  // namespace

TEST_F(TiledOffscreenTest, TilingHasAMinimumSizeAndAGroupOfItsOwn)
{
    FakeView v;
    TestCache c(&v);
    RefreshGroup shared;
    c.SetTiling(5, 300, &shared);
    EXPECT_EQ(c.Group(), &shared);
    EXPECT_FALSE(c.OwnsGroup());
    c.SetTiling(5, 300, nullptr);
    EXPECT_EQ(c.TileWidth(), 8);
    EXPECT_EQ(c.TileHeight(), 300);
    EXPECT_TRUE(c.OwnsGroup());
    EXPECT_NE(c.Group(), &shared);
}

TEST_F(TiledOffscreenTest, TheGridIsCentredOnTheViewAndOverhangsByLessThanATile)
{
    DrawAll();
    EXPECT_EQ(cache.Columns(), 4);
    EXPECT_EQ(cache.Rows(), 4);
    EXPECT_EQ(cache.Frame(), CRect(-6, -56, 506, 456));
    EXPECT_EQ(cache.calls.front(), "size 16");
    EXPECT_EQ(cache.TileAt(1, 2)->Frame(), CRect(122, 200, 250, 328));
    EXPECT_EQ(view.steps, 16 + 16) << "one step per tile made and one per tile drawn";
    // Every tile was drawn, so each got a pixmap and its quick rendering.
    EXPECT_EQ(cache.quickRenders, 16);
}

TEST_F(TiledOffscreenTest, ScrollingKeepsTheTilesThatStayInView)
{
    DrawAll();
    const auto col1 = Column(1), col2 = Column(2), col3 = Column(3);
    view.origin = CPoint(-5, -3);  // less than the overhang
    DrawAll();
    EXPECT_EQ(Column(1), col1);
    EXPECT_EQ(cache.Frame(), CRect(-6, -56, 506, 456));

    view.origin = CPoint(-128, 0);  // exactly one tile to the right
    DrawAll();
    EXPECT_EQ(cache.Columns(), 4);
    EXPECT_EQ(Column(0), col1);
    EXPECT_EQ(Column(1), col2);
    EXPECT_EQ(Column(2), col3);
    EXPECT_EQ(cache.Frame(), CRect(122, -56, 634, 456));
    EXPECT_EQ(cache.TileAt(3, 0)->Frame(), CRect(506, -56, 634, 72));
    for (OffscreenTile* t : Column(0))
        EXPECT_NE(t->Pixmap(), nullptr) << "kept tiles keep their pixmaps";

    view.origin = CPoint(0, 0);  // and back to the left
    DrawAll();
    EXPECT_EQ(Column(1), col1);
    EXPECT_EQ(Column(2), col2);
    EXPECT_EQ(cache.Frame(), CRect(-6, -56, 506, 456));
}

TEST_F(TiledOffscreenTest, AWiderViewAddsAColumnAndKeepsTheOthersInPlace)
{
    DrawAll();
    std::vector<std::vector<OffscreenTile*>> before;
    for (int c = 0; c < 4; ++c)
        before.push_back(Column(c));
    view.frame = CRect(0, 0, 600, 400);
    DrawAll();
    ASSERT_EQ(cache.Columns(), 5);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(Column(c), before[c]);
    EXPECT_EQ(cache.TileAt(4, 1)->Frame(), CRect(506, 72, 634, 200));
    EXPECT_EQ(cache.Frame(), CRect(-6, -56, 634, 456));
}

TEST_F(TiledOffscreenTest, ANewZoomDropsEveryTile)
{
    DrawAll();
    std::set<OffscreenTile*> old;
    for (int c = 0; c < 4; ++c)
        for (OffscreenTile* t : Column(c))
            old.insert(t);
    const uint32_t bytes = OffscreenPool::Instance().BytesInUse();
    EXPECT_EQ(bytes, 16u * 128 * 128 * 4);
    view.zoom = 2.0f;
    DrawAll();
    EXPECT_EQ(cache.Zoom(), 2.0f);
    EXPECT_EQ(std::count(cache.calls.begin(), cache.calls.end(), "size 16"), 2);
    EXPECT_EQ(OffscreenPool::Instance().BytesInUse(), bytes) << "old pixmaps went back to the pool";
    // New tiles may reuse freed addresses, so the check is on the pixmaps' count, above, and on
    // what the grid now covers.
    EXPECT_EQ(cache.Frame(), CRect(-6, -56, 506, 456));
}

TEST_F(TiledOffscreenTest, InvalidationReachesOnlyTheTilesItMeets)
{
    cache.progressive = 1;
    view.zoom = 2.0f;
    DrawAll();
    for (int c = 0; c < 4; ++c)
        for (OffscreenTile* t : Column(c))
            while (!t->IsClean())
                t->RenderDirty();

    // Left of the grid (grid starts at zoomed x -6, page x -3): at most the first column is asked.
    cache.Invalidate(CRect(-100, 0, -50, 300));
    for (int c = 0; c < 4; ++c)
        for (OffscreenTile* t : Column(c))
            EXPECT_TRUE(t->IsClean());

    // Page (100, 100, 101, 101) is zoomed (200, 200, 202, 202): tile column 1, row 2.
    cache.Invalidate(CRect(100, 100, 101, 101));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(cache.TileAt(c, r)->IsClean(), !(c == 1 && r == 2)) << c << "," << r;
    EXPECT_EQ(cache.Group()->Queue().size(), 1u);
}

TEST_F(TiledOffscreenTest, GetPixelReadsWhatTheGridShows)
{
    cache.progressive = 1;
    view.origin = CPoint(-6, -56);
    DrawAll();
    uint32_t out = 1;
    cache.GetPixel(IntPoint(-100, -100), &out);
    EXPECT_EQ(out, 1u) << "outside the grid";

    // Work-area point (130, 10) lies in the grid's column 1, row 0, and has not been rendered yet:
    // reading renders the tile first.
    const int before = cache.fullRenders;
    cache.GetPixel(IntPoint(130, 10), &out);
    EXPECT_EQ(cache.fullRenders, before + 1);
    EXPECT_EQ(out, 0xFF000000u + uint32_t(cache.fullRenders));
}

TEST_F(TiledOffscreenTest, QuotaSteps)
{
    struct Case {
        uint32_t start;
        bool more;
        uint32_t expected;
    };
    cache.AdjustQuota(true);
    EXPECT_EQ(cache.Group()->GetQuota(), 5u) << "from a new group's 0";
    const Case cases[] = {{3, false, 3}, {12, false, 7}, {6, false, 1}, {1, true, 6}, {4294967290u, true, 4294967290u}};
    for (const Case& c : cases) {
        cache.Group()->SetQuota(c.start);
        cache.AdjustQuota(c.more);
        EXPECT_EQ(cache.Group()->GetQuota(), c.expected) << c.start;
    }
}

TEST_F(TiledOffscreenTest, ATileRedrawnAfterItsRenderingMayLeaveTheGridMeanwhile)
{
    cache.progressive = 1;
    DrawAll();
    ASSERT_FALSE(cache.Group()->Queue().empty());
    // The window's drawing comes after a scroll of three tiles: the grid shifts and the tile that just
    // rendered leaves it while its rendering is being shown.
    view.onDraw = [&] {
        view.onDraw = nullptr;
        view.origin = CPoint(-3 * 128, 0);
        DrawAll();
    };
    RefreshGroup::Tick();
    EXPECT_EQ(cache.Frame().left, -6 + 3 * 128);
    for (int i = 0; i < 100 && !cache.Group()->Queue().empty(); ++i)
        RefreshGroup::Tick();
    EXPECT_TRUE(cache.Group()->Queue().empty());

    // The same when reading a pixel renders the tile first.
    cache.Invalidate(CRect(-1000, -1000, 1000, 1000));
    view.onDraw = [&] {
        view.onDraw = nullptr;
        view.origin = CPoint(0, 0);
        DrawAll();
    };
    uint32_t out = 0;
    cache.GetPixel(IntPoint(400, 10), &out);  // the grid's last column, which the scroll back drops
    EXPECT_EQ(out, 0xFF000000u + uint32_t(cache.fullRenders - 0)) << "read before the window's drawing";
    EXPECT_EQ(cache.Frame().left, -6);
}
