/*
 * Follows a tile from invalidation to the window. Invalidate records a dirty area and queues the
 * tile in its cache's refresh group; a shared timer, or a direct call to RenderDirty or GetPixel,
 * renders it, and Draw copies the visible part out, straight from the pixmap or through a shared
 * display converter. The number in each full rendering's colour tells which rendering a pixel came
 * from, while the recording pixmap and converter log their rectangles before passing on to their
 * base classes. The pool and the maker functions outlive a single test, so TearDown clears them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "OffscreenFixture.h"
#include "app/DisplayPalette.h"
#include "foundation/PurgeClient.h"
#include "graphics/TimedAnimation.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

using namespace offscreen_test;

namespace {

// A toolkit pixmap that records where it draws and may refuse to draw straight into windows.
struct RecordingPixmap : ToolkitPixmap {
    RecordingPixmap(int32_t w, int32_t h, std::vector<std::string>* log, bool direct)
        : ToolkitPixmap(w, h), log(log), direct(direct) {}
    std::vector<std::string>* log;
    bool direct;
    // False sends complete tiles through the display converter; a tile still waiting for its
    // rendering is drawn with DrawInto all the same.
    bool CanDrawInto(WINDOW) const override { return direct; }
    void DrawInto(WINDOW window, const IntRect& s, const IntRect& d, int flag) override
    {
        log->push_back("pixmap " + Text(s) + " -> " + Text(d) + " " + std::to_string(flag));
        ToolkitPixmap::DrawInto(window, s, d, flag);
    }
    static std::string Text(const IntRect& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
};

// A true-colour sink standing for the display converter, recording the rows it takes and its drawing.
struct RecordingConverter : TRgbImageSink {
    RecordingConverter(const IntRect& r, std::vector<std::string>* log) : TRgbImageSink(r), log(log) {}
    std::vector<std::string>* log;
    long WritePixelRows(const uint32_t* rows, long stride, const IntRect& strip, int dithering) override
    {
        log->push_back("rows " + RecordingPixmap::Text(strip) + " " + std::to_string(dithering));
        return TRgbImageSink::WritePixelRows(rows, stride, strip, dithering);
    }
    void DrawInWindow(const IntRect& s, WINDOW window, const IntRect& d, int dithering) override
    {
        log->push_back("converter " + RecordingPixmap::Text(s) + " -> " + RecordingPixmap::Text(d) + " " +
                       std::to_string(dithering));
        TRgbImageSink::DrawInWindow(s, window, d, dithering);
    }
};

long Quiet(WINDOW, EVENT*) { return 0; }

class OffscreenTileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPool();
        PurgeClientList::Reset();
        OffscreenPool::Instance().SetBudget(1u << 30);
        cache.SetTiling(128, 128, nullptr);
    }
    void TearDown() override
    {
        tiles.clear();
        // Makers set in a test may hold references to its local variables, which are gone once the
        // test body ends, so they must not stay installed.
        SetTilePixmapMaker(nullptr);
        SetDisplayConverterMaker(nullptr);
        ResetPool();
    }

    FakeView view;
    TestCache cache{&view};
    std::vector<std::unique_ptr<OffscreenTile>> tiles;

    OffscreenTile* Tile(TestCache& owner, float l, float t)
    {
        tiles.push_back(std::unique_ptr<OffscreenTile>(owner.CreateTile(CRect(l, t, l + 128, t + 128))));
        return tiles.back().get();
    }
    static void TickUntilIdle(int limit = 100)
    {
        // Stops when the timer is suspended, as it is once no tile is queued; the limit bounds the
        // loop if that never happens.
        for (int i = 0; i < limit && RefreshGroup::Timer() && !RefreshGroup::Timer()->IsSuspended(); ++i)
            TickAnimations();
    }
};

}  // namespace

TEST_F(OffscreenTileTest, InvalidationMarksOnlyTilesTheAreaMeetsAndMergesAreas)
{
    view.zoom = 2.0f;  // the tile at zoomed (128, 0) covers page (64, 0, 128, 64)
    struct Case {
        const char* what;
        std::vector<CRect> rects;
        bool dirty;
        CRect area;
    };
    // Sharing a stretch of edge is enough to dirty a tile, even though the clipped area (64, 10,
    // 64, 20) has no width; meeting in the single point (64, 64) is not. In the last case the
    // second rectangle is cut to (100, 30, 128, 40) before it is joined to the first.
    const Case cases[] = {
        {"inside", {CRect(70, 10, 80, 20)}, true, CRect(70, 10, 80, 20)},
        {"touching the left edge", {CRect(40, 10, 64, 20)}, true, CRect(64, 10, 64, 20)},
        {"touching only a corner", {CRect(40, 64, 64, 90)}, false, CRect()},
        {"missing", {CRect(0, 0, 30, 30)}, false, CRect()},
        {"two areas", {CRect(70, 10, 80, 20), CRect(100, 30, 200, 40)}, true, CRect(70, 10, 128, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OffscreenTile* t = Tile(cache, 128, 0);
        for (const CRect& r : c.rects)
            t->Invalidate(r);
        EXPECT_EQ(!t->IsClean(), c.dirty);
        const auto& q = cache.Group()->Queue();
        // Queued once at most: the second invalidation of the two-area case must not add the tile
        // again.
        EXPECT_EQ(std::count(q.begin(), q.end(), t), c.dirty ? 1 : 0);
        if (c.dirty) {
            EXPECT_EQ(t->DirtyArea(), c.area);
        }
        tiles.clear();
        EXPECT_TRUE(cache.Group()->Queue().empty()) << "a deleted tile leaves the queue";
    }
}

TEST_F(OffscreenTileTest, TheTimerRendersQueuedTilesAndStopsWhenNoneIsLeft)
{
    ASSERT_NE(RefreshGroup::Timer(), nullptr);
    EXPECT_TRUE(RefreshGroup::Timer()->IsSuspended());
    OffscreenTile* a = Tile(cache, 0, 0);
    OffscreenTile* b = Tile(cache, 128, 0);
    a->Invalidate(CRect(0, 0, 1000, 1000));
    b->Invalidate(CRect(0, 0, 1000, 1000));
    EXPECT_FALSE(RefreshGroup::Timer()->IsSuspended());

    // One tick renders one tile, in the order of invalidation, so b is still dirty after the
    // first.
    TickAnimations();
    EXPECT_TRUE(a->IsClean());
    EXPECT_FALSE(b->IsClean());
    TickAnimations();
    EXPECT_TRUE(b->IsClean());
    EXPECT_TRUE(RefreshGroup::Timer()->IsSuspended());
    EXPECT_EQ(cache.fullRenders, 2);
    // Each rendered tile is redrawn at once in the window.
    EXPECT_EQ(view.drawn.size(), 2u);
    EXPECT_EQ(view.drawn[1], CRect(128, 0, 256, 128));

    a->Invalidate(CRect(0, 0, 1, 1));
    EXPECT_FALSE(RefreshGroup::Timer()->IsSuspended()) << "the next invalidation starts it again";
    TickUntilIdle();
    EXPECT_EQ(cache.fullRenders, 3);
}

TEST_F(OffscreenTileTest, ActiveGroupsTakeTurnsByQuota)
{
    FakeView otherView;
    TestCache other{&otherView};
    other.SetTiling(128, 128, nullptr);
    EXPECT_EQ(cache.Group()->GetQuota(), 0u);
    // Setting a quota of 0 stores 1, although a new group starts at 0.
    cache.Group()->SetQuota(0);
    EXPECT_EQ(cache.Group()->GetQuota(), 1u);

    struct Case {
        uint32_t quota;
        std::string order;
    };
    for (const Case& c : {Case{0, "ABABAB"}, Case{3, "AAABABBB"}}) {
        SCOPED_TRACE(c.quota);
        std::string order;
        std::vector<OffscreenTile*> mine, theirs;
        for (int i = 0; i < (c.quota == 0 ? 3 : 4); ++i) {
            mine.push_back(Tile(cache, 128.0f * i, 0));
            theirs.push_back(Tile(other, 128.0f * i, 0));
        }
        // In the first case the groups hold 1 and the initial 0, and both render one tile per
        // turn. With 3 the first group renders three, the other one, then the first its fourth and
        // last, and the other its remaining three: AAABABBB.
        if (c.quota)
            cache.Group()->SetQuota(c.quota);
        for (auto* t : mine)
            t->Invalidate(CRect(0, 0, 1000, 1000));
        for (auto* t : theirs)
            t->Invalidate(CRect(0, 0, 1000, 1000));
        for (int i = 0; i < 20 && !RefreshGroup::ActiveGroups().empty(); ++i) {
            // The counter runs on across both cases, so only its change during a tick tells whose
            // tile was rendered.
            const int before = cache.fullRenders;
            RefreshGroup::Tick();
            order += cache.fullRenders != before ? 'A' : 'B';
        }
        EXPECT_EQ(order, c.order);
        // Deleted here because the second cache and its view are locals of the test and would be
        // gone when TearDown clears the tiles.
        tiles.clear();
    }
}

TEST_F(OffscreenTileTest, GetPixelRendersADirtyTileFirst)
{
    OffscreenTile* t = Tile(cache, 0, 0);
    uint32_t out = 7;
    t->GetPixel(IntPoint(5, 5), &out);
    EXPECT_EQ(cache.calls.front(), "restore 0,0,128,128") << "a progressive tile restores its new pixmap";
    EXPECT_EQ(out, 0xFF000001u) << "restoring answered that a full rendering is due; it ran before the read";

    t->Invalidate(CRect(0, 0, 10, 10));
    t->GetPixel(IntPoint(127, 127), &out);
    EXPECT_EQ(out, 0xFF000002u);
    // A value neither rendering produces, to show that the call leaves the output untouched.
    out = 7;
    t->GetPixel(IntPoint(128, 0), &out);
    EXPECT_EQ(out, 7u) << "outside the pixmap";

    cache.progressive = 0;
    OffscreenTile* quick = Tile(cache, 128, 0);
    quick->GetPixel(IntPoint(0, 0), &out);
    EXPECT_EQ(out, 0x0BFFFFFFu);
}

TEST_F(OffscreenTileTest, DrawCopiesTheCoveredPartAndConvertsOnlyCompleteTiles)
{
    std::vector<std::string> log;
    bool direct = true;
    SetTilePixmapMaker([&](int32_t w, int32_t h) -> TilePixmap* { return new RecordingPixmap(w, h, &log, direct); });
    SetDisplayConverterMaker([&](const IntRect& r, short, WINDOW) -> TToolkitImageSink* {
        return new RecordingConverter(r, &log);
    });
    view.origin = CPoint(-6, -56);
    view.globalOrigin = CPoint(10, 20);
    cache.progressive = 0;
    OffscreenTile* t = Tile(cache, 128, 128);  // window frame (132, 92, 260, 220)

    // The window frame is the tile's frame moved by both origins: 128 - 6 + 10 is 132 and 128 - 56
    // + 20 is 92. The requested area cuts it to (200, 92, 260, 100), and subtracting the frame's
    // corner gives the source (68, 0, 128, 8).
    t->Draw(CRect(200, 0, 1000, 100));
    EXPECT_EQ(log, (std::vector<std::string>{"pixmap 68,0,128,8 -> 200,92,260,100 1"}));
    EXPECT_EQ(view.noted.back(), CRect(200, 92, 260, 100));

    // A display the pixmap cannot draw on: complete tiles go through the shared converter, tiles
    // still waiting for their rendering are drawn as they are.
    log.clear();
    // Each pixmap keeps the value it was made with, so this affects u and not the pixmap t already
    // has.
    direct = false;
    OffscreenTile* u = Tile(cache, 0, 0);  // window frame (4, -36, 132, 92)
    // Here the view's global frame (10, 20, 510, 420) does the clipping: the part starts at (10,
    // 20), which is (6, 56) within the tile.
    u->Draw(CRect(0, 0, 1000, 1000));
    EXPECT_EQ(log, (std::vector<std::string>{"rows 6,56,128,128 1", "converter 6,56,128,128 -> 10,20,132,92 0"}));
    ASSERT_NE(TiledOffscreen::SharedConverter(), nullptr);

    log.clear();
    cache.progressive = 1;
    // One dirty corner makes the whole tile incomplete, so it bypasses the converter although its
    // pixmap refuses the window.
    u->Invalidate(CRect(0, 0, 5, 5));
    u->Draw(CRect(0, 0, 1000, 1000));
    EXPECT_EQ(log, (std::vector<std::string>{"pixmap 6,56,128,128 -> 10,20,132,92 0"}));
}

TEST_F(OffscreenTileTest, ATileDrawsIntoARealWindow)
{
    xvt_test::EnsureApp();
    // RCT runs top, left, bottom, right, so this window is 300 wide and 200 high like the view's
    // frame.
    RCT r{0, 0, 200, 300};
    WINDOW win = xvt_win_create(W_DOC, &r, "tiles", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
    ASSERT_NE(win, NULL_WIN);
    view.window = win;
    view.frame = CRect(0, 0, 300, 200);
    OffscreenTile* t = Tile(cache, 0, 0);
    t->Invalidate(CRect(0, 0, 128, 128));
    t->RenderDirty();
    t->Draw(CRect(0, 0, 300, 200));
    const QImage& image = xvt_test::BackingImage(win);
    // The first full rendering is 0xFF000001, and the mask drops the fourth byte. (127, 127) is
    // the tile's last pixel; x = 128 is the first column past it.
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFFu, 0x000001u);
    EXPECT_EQ(image.pixel(127, 127) & 0xFFFFFFu, 0x000001u);
    EXPECT_NE(image.pixel(128, 5) & 0xFFFFFFu, 0x000001u);

    // A pixmap the window cannot take straight goes through the program's display converter: the
    // sink of the screen's kind, whose image the window then shows.
    std::vector<std::string> log;
    SetTilePixmapMaker([&](int32_t w, int32_t h) -> TilePixmap* { return new RecordingPixmap(w, h, &log, false); });
    SetDisplayConverterMaker(&MakeDisplayConverter);
    OffscreenTile* u = Tile(cache, 128, 0);
    u->Invalidate(CRect(128, 0, 256, 128));
    u->RenderDirty();
    u->Draw(CRect(0, 0, 300, 200));
    // The streamed message is evaluated only on failure, so front() is not called on an empty log.
    EXPECT_TRUE(log.empty()) << log.front();
    ASSERT_NE(TiledOffscreen::SharedConverter(), nullptr);
    EXPECT_EQ(TiledOffscreen::SharedConverter()->GetDisplayKind(), NormaliseDisplayKind(0));
    EXPECT_EQ(TiledOffscreen::SharedConverter()->GetBounds(), IntRect(0, 0, 128, 128));
    EXPECT_EQ(image.pixel(130, 5) & 0xFFFFFFu, 0x000002u);
    EXPECT_EQ(image.pixel(255, 127) & 0xFFFFFFu, 0x000002u);
    tiles.clear();
    xvt_test::Reset();
}
