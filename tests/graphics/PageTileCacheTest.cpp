/*
 * Tests the disk store for tile pixels on its own, then the page tile cache built on it. In the
 * cache tests Draw lays out the tiles and queues those that need rendering, RenderAll works the
 * queue off, and the fake document colours pixels by page position, so a pixel read back tells
 * which page point it shows. The render counter separates tiles restored from disk from tiles
 * rendered again. Page changes enter through the listener that the cache registers with the
 * document. The offscreen pool is shared, so the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CacheHome.h"
#include "OffscreenFixture.h"
#include "foundation/PurgeClient.h"
#include "graphics/render/PageTileCache.h"

using namespace offscreen_test;

namespace {

// A page whose pixel at page point (x, y) mm is 0xFF000000 + (x, y) packed, rendered at any scale.
struct FakeDocument : PageTileDocument {
    RealRect bounds = RealRect(0, 0, 100, 100);
    int renders = 0;
    int statusUpdates = 0;
    std::vector<IntRect> guides;
    PageTileCacheListener* listener = nullptr;

    static uint32_t PixelAt(double x, double y)
    {
        // Twelve bits each, x above y: (50, 25) gives 0xFF032019. Fractions are cut off, so at
        // zoom 2 two neighbouring pixels share a value.
        return 0xFF000000u | (uint32_t(int(x) & 0xFFF) << 12) | uint32_t(int(y) & 0xFFF);
    }
    void RenderPage(TilePixmap* p, const CPoint& topLeft, float scale, int16_t) override
    {
        ++renders;
        for (int y = 0; y < p->Height(); ++y)
            for (int x = 0; x < p->Width(); ++x)
                p->WritePixel(x, y, PixelAt(topLeft.x + x / scale, topLeft.y + y / scale));
    }
    RealRect ObjectBounds() override { return bounds; }
    void DrawGuides(TilePixmap*, const IntRect& frame, float) override { guides.push_back(frame); }
    void UpdateStatusText() override { ++statusUpdates; }
    void AddListener(PageTileCacheListener* l) override { listener = l; }
    void RemoveListener(PageTileCacheListener* l) override
    {
        if (listener == l)
            listener = nullptr;
    }
};

class CacheFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pixmaps or a budget left in the shared pool by an earlier test would change which tiles
        // get memory here.
        ResetPool();
        PurgeClientList::Reset();
    }
    void TearDown() override { ResetPool(); }
    ScopedCacheHome home;
};

std::unique_ptr<ToolkitPixmap> Filled(uint32_t value, int w = 128, int h = 128)
{
    auto p = std::make_unique<ToolkitPixmap>(w, h);
    p->Fill(p->Bounds(), value);
    return p;
}

uint32_t At(TilePixmap& p, int x, int y)
{
    uint32_t v = 0;
    p.ReadPixel(x, y, &v);
    return v;
}

// Keys lie side by side, 128 wide: key 2 spans 256 to 384 and key 3 spans 384 to 512. The area
// calls below rely on these positions.
RealRect Key(int i) { return RealRect(128.0 * i, 0, 128.0 * i + 128, 128); }

using TileDiskCacheTest = CacheFolder;

}  // namespace

TEST_F(TileDiskCacheTest, EntriesAreEightBlocksPerTile)
{
    TileDiskCache cache;
    ASSERT_NE(cache.File(), nullptr);
    cache.Setup(12, 128 * 128 * 4);
    ASSERT_EQ(cache.Entries().size(), 96u);
    // A slot is the byte offset of the entry's block in the file, here 128 * 128 * 4 = 65536 bytes
    // apart. A stamp of 0 marks a free entry.
    EXPECT_EQ(cache.Entries()[5].slot, 5 * 65536);
    EXPECT_EQ(cache.Entries()[5].stamp, 0);

    // Blocks so large that eight per tile would pass the 32-bit offsets: only reachable ones are made.
    cache.Setup(1000, 64 << 20);
    // Blocks are 2^26 bytes. Block 31 would end at 2^31, one past the largest signed 32-bit value,
    // so only blocks 0 to 30 are made.
    EXPECT_EQ(cache.Entries().size(), 31u);
    EXPECT_GE(cache.Entries().back().slot, 0);
    // A negative tile count gives an empty table.
    cache.Setup(-3, 100);
    EXPECT_TRUE(cache.Entries().empty());
}

TEST_F(TileDiskCacheTest, StoreAndLoadKeepTheOldestForReplacementAndFreeOnLoad)
{
    TileDiskCache cache;
    cache.Setup(1, 128 * 128 * 4);  // 8 entries

    auto a = Filled(0x11223344);
    a->WritePixel(127, 127, 0xCAFEF00D);
    ASSERT_TRUE(cache.Store(a.get(), Key(0), false));
    ASSERT_TRUE(cache.Store(a.get(), Key(0), true));
    EXPECT_EQ(cache.UseCounter(), 2);
    EXPECT_EQ(cache.Entries()[0].stamp, 2) << "the same key reuses its entry";
    EXPECT_EQ(cache.Entries()[1].stamp, 0);

    // Each store takes the next counter value as its stamp. Keys 1 to 7 get 3 to 9, and storing
    // key 0 once more raises it to 10, which leaves entry 1 with the lowest stamp, 3.
    for (int i = 1; i < 8; ++i)
        ASSERT_TRUE(cache.Store(Filled(0x1000 + i).get(), Key(i), false));
    ASSERT_TRUE(cache.Store(a.get(), Key(0), true));
    // All in use: the key stored longest ago (entry 1, key 1) goes.
    ASSERT_TRUE(cache.Store(Filled(0x2000).get(), Key(8), false));
    EXPECT_TRUE(cache.Entries()[1].key.ApproxEqual(Key(8)));
    int16_t incomplete = 0;
    auto back = Filled(0);
    EXPECT_FALSE(cache.Load(back.get(), Key(1), &incomplete));
    // A failed load reports the tile as incomplete, so the caller knows it still has to be
    // rendered.
    EXPECT_EQ(incomplete, 1);

    ASSERT_TRUE(cache.Load(back.get(), Key(0), &incomplete));
    EXPECT_EQ(incomplete, 1) << "stored as incomplete the second time";
    EXPECT_EQ(At(*back, 0, 0), 0x11223344u);
    EXPECT_EQ(At(*back, 127, 127), 0xCAFEF00Du);
    EXPECT_FALSE(cache.Load(back.get(), Key(0), &incomplete)) << "a load frees its entry";

    ASSERT_TRUE(cache.Load(back.get(), Key(8), &incomplete));
    // The reused entry carries nothing over from key 1: it has its own pixels and its own flag.
    EXPECT_EQ(incomplete, 0);
    EXPECT_EQ(At(*back, 64, 64), 0x2000u);

    // Touching part of a key's area is enough. The pixels stay loadable and only the flag changes,
    // whereas Forget drops the entry altogether.
    cache.MarkIncomplete(RealRect(300, 10, 301, 11));  // inside key 2
    ASSERT_TRUE(cache.Load(back.get(), Key(2), &incomplete));
    EXPECT_EQ(incomplete, 1);
    cache.Forget(RealRect(400, 0, 500, 128));  // key 3
    EXPECT_FALSE(cache.Load(back.get(), Key(3), &incomplete));
}

TEST_F(TileDiskCacheTest, DamagedOrMissingStorageNeverGivesWrongPixels)
{
    {
        TileDiskCache none{TempCacheFileRef()};
        none.Setup(1, 64 * 64 * 4);
        auto p = Filled(5, 64, 64);
        EXPECT_FALSE(none.Store(p.get(), Key(0), false));
        // With no file behind it, a failed store must leave the entry free, or a later load would
        // trust a block that was never written.
        EXPECT_EQ(none.Entries()[0].stamp, 0);
        int16_t incomplete = 0;
        EXPECT_FALSE(none.Load(p.get(), Key(0), &incomplete));
    }
    TileDiskCache cache;
    cache.Setup(1, 64 * 64 * 4);
    // A pixmap larger than a block would overwrite its neighbour's block: refused.
    EXPECT_FALSE(cache.Store(Filled(7, 128, 64).get(), Key(0), false));
    ASSERT_TRUE(cache.Store(Filled(7, 64, 64).get(), Key(0), false));
    ASSERT_TRUE(cache.Store(Filled(8, 64, 64).get(), Key(1), false));
    // The file shrinks behind the cache's back: the second block can no longer be read whole.
    MBString path;
    cache.File()->Name()->GetNativePath(path);
    // The blocks must be in the file before it is cut, since the test depends on its exact length.
    cache.File()->Flush();
    // Leaves the first block of 16384 bytes whole and 100 bytes of the second.
    ASSERT_EQ(truncate(path.CStr(), 64 * 64 * 4 + 100), 0);
    auto p = Filled(0, 64, 64);
    int16_t incomplete = 0;
    EXPECT_FALSE(cache.Load(p.get(), Key(1), &incomplete));
    EXPECT_EQ(incomplete, 1);
    // The damage to one block does not spoil the other, which lies before the cut.
    ASSERT_TRUE(cache.Load(p.get(), Key(0), &incomplete));
    EXPECT_EQ(At(*p, 63, 63), 7u);
}

namespace {

class PageTileCacheTest : public CacheFolder {
protected:
    void SetUp() override
    {
        CacheFolder::SetUp();
        // The grid is centred on the frame: (200 - 256) / 2 = -28 and (100 - 128) / 2 = -14.
        view.frame = CRect(0, 0, 200, 100);  // a grid of 2 x 1 tiles of 128 from (-28, -14)
        // At zoom 2 a tile covers 64 page units, so the first runs from page x -14 to 50 and the
        // second starts at 50.
        view.zoom = 2.0f;
        cache = std::make_unique<PageTileCache>(&view, &document);
        cache->SetTiling(128, 128, nullptr);
    }
    void TearDown() override
    {
        // The cache must go before the pool is reset, and while the document it listens to still
        // exists.
        cache.reset();
        CacheFolder::TearDown();
    }
    void RenderAll()
    {
        // The limit of 100 steps keeps a queue that never empties from hanging the test.
        for (int i = 0; i < 100 && !cache->Group()->Queue().empty(); ++i)
            cache->Group()->Step();
    }

    FakeView view;
    FakeDocument document;
    std::unique_ptr<PageTileCache> cache;
};

}  // namespace

TEST_F(PageTileCacheTest, TilesRenderThePageAndScrollingBackReadsThemFromDisk)
{
    // Room for exactly the two visible tiles, so scrolling has to reuse their pixmaps and push the
    // old contents to disk.
    OffscreenPool::Instance().SetBudget(2 * 128 * 128 * 4);
    cache->Draw(view.AreaGlobalFrame());
    ASSERT_EQ(cache->Columns(), 2);
    EXPECT_EQ(cache->DiskCache()->Entries().size(), 16u);
    RenderAll();
    const int rendered = document.renders;
    EXPECT_EQ(rendered, 2);
    uint32_t px = 0;
    // Work-area pixel (100, 50) is pixel (0, 64) of the second tile, whose page frame starts at (50, -7).
    cache->GetPixel(IntPoint(100, 50), &px);
    // Pixel (100, 50) at zoom 2 with origin (0, 0) is page point (50, 25).
    EXPECT_EQ(px, FakeDocument::PixelAt(50, 25));

    // Scroll far to the right: new tiles take the old pixmaps, whose contents go to disk.
    view.origin = CPoint(-1000, 0);
    cache->Draw(view.AreaGlobalFrame());
    EXPECT_EQ(OffscreenPool::Instance().BytesInUse(), 2u * 128 * 128 * 4) << "the budget holds";
    RenderAll();

    // And back: the tiles come from the disk cache, complete, without rendering.
    const int before = document.renders;
    view.origin = CPoint(0, 0);
    cache->Draw(view.AreaGlobalFrame());
    RenderAll();
    EXPECT_EQ(document.renders, before) << "restored from disk";
    cache->GetPixel(IntPoint(100, 50), &px);
    EXPECT_EQ(px, FakeDocument::PixelAt(50, 25));
}

TEST_F(PageTileCacheTest, AChangedPageAreaIsShownFromDiskAndThenRenderedAgain)
{
    OffscreenPool::Instance().SetBudget(2 * 128 * 128 * 4);
    cache->Draw(view.AreaGlobalFrame());
    RenderAll();
    view.origin = CPoint(-1000, 0);
    cache->Draw(view.AreaGlobalFrame());
    RenderAll();

    // The page changes under a tile that is on disk only.
    ASSERT_NE(document.listener, nullptr);
    // Lies in the first tile only, which covers page x -14 to 50; the second tile on disk stays
    // complete.
    const RealRect changed(10, 10, 11, 11);
    document.listener->Handle(1, &changed);

    const int before = document.renders;
    view.origin = CPoint(0, 0);
    cache->Draw(view.AreaGlobalFrame());
    EXPECT_EQ(cache->Group()->Queue().size(), 1u) << "only the changed tile waits for a rendering";
    RenderAll();
    EXPECT_EQ(document.renders, before + 1);

    // Without an area both visible tiles are queued again, including the one just restored from
    // disk.
    document.listener->Handle(9, nullptr);
    EXPECT_EQ(document.statusUpdates, 1);
    EXPECT_EQ(cache->Group()->Queue().size(), 2u);
}

TEST_F(PageTileCacheTest, ProgressiveTilesAreThoseOverObjectsUnlessTheModeSaysAll)
{
    document.bounds = RealRect(0, 0, 40, 40);  // only the first tile (page x -14 to 50) meets it
    cache->Draw(view.AreaGlobalFrame());
    // The second tile begins at page x 50, beyond the objects' right edge at 40, so it needs no
    // queued rendering.
    EXPECT_EQ(cache->Group()->Queue().size(), 1u);
    EXPECT_EQ(document.guides.size(), 2u) << "quick tiles and restored tiles get their guides";
    RenderAll();
    EXPECT_EQ(document.renders, 1);

    cache->SetRenderMode(1);
    // The mode change queues both tiles, also the one already rendered, which makes 1 + 2 = 3
    // renderings.
    EXPECT_EQ(cache->Group()->Queue().size(), 2u);
    RenderAll();
    EXPECT_EQ(document.renders, 3);
    cache.reset();
    EXPECT_EQ(document.listener, nullptr) << "the cache stops listening when it goes";
}
