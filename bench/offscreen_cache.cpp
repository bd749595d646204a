// The offscreen caches' own costs, for 128 x 128 tiles:
// - TileAcquire/recycled: a tile takes the pixmap of the least recently used idle tile (the pool over
//   its limit); TileAcquire/fresh: a new toolkit pixmap is made and the old one destroyed;
// - DiskCacheStoreLoad: one tile's content stored in the disk cache and loaded back (what scrolling
//   back to a tile costs instead of rendering it again);
// - ImageScroll: moving an 800 x 600 offscreen image's content by a few pixels in one memory move.
// links: graphics
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PurgeClient.h"
#include "graphics/render/CacheFiles.h"
#include "graphics/render/OffscreenImage.h"
#include "graphics/render/OffscreenPool.h"
#include "graphics/render/PageTileCache.h"
#include "graphics/render/TilePixmap.h"
#include "graphics/render/TiledOffscreen.h"
#include "BenchScratch.h"

namespace {

struct NoView : OffscreenView {
    CPoint AreaOrigin() const override { return {}; }
    float AreaZoom() const override { return 1.0f; }
    CRect AreaFrame() const override { return CRect(0, 0, 512, 512); }
    CRect AreaGlobalFrame() const override { return AreaFrame(); }
    WINDOW AreaWindow() const override { return NULL_WIN; }
    void DrawWindowArea(const CRect&) override {}
};

struct WhiteCache : TiledOffscreen {
    using TiledOffscreen::TiledOffscreen;
    void RenderFull(TilePixmap* p, const CRect&, const CRect&, const CRect&) override { p->Fill(p->Bounds(), 0); }
};

void TileAcquire(benchmark::State& state)
{
    const bool recycled = state.range(0) != 0;
    OffscreenPool& pool = OffscreenPool::Instance();
    pool.Reset();
    pool.SetBudget(1u << 30);
    NoView view;
    WhiteCache cache(&view);
    std::vector<std::unique_ptr<OffscreenTile>> tiles;
    for (int i = 0; i < 17; ++i) {
        tiles.emplace_back(cache.CreateTile(CRect(128.0 * i, 0, 128.0 * i + 128, 128)));
        if (i < 16)
            tiles.back()->AcquirePixmap();
    }
    OffscreenTile* current = tiles.back().get();  // the one tile without a pixmap
    if (recycled)
        pool.EnableLimit(0);
    size_t next = 0;
    for (auto _ : state) {
        if (recycled) {
            // Over the limit: the tile in need takes the least recently used idle tile's pixmap.
            OffscreenTile* victim = pool.Tiles().front();
            current->AcquirePixmap();
            current = victim;
        } else {
            OffscreenTile* t = tiles[next++ % 16].get();
            t->ReleasePixmap();
            t->AcquirePixmap();
        }
    }
    state.SetLabel(recycled ? "recycled" : "fresh");
    tiles.clear();
    pool.Reset();
}
BENCHMARK(TileAcquire)->Arg(1)->Arg(0);

void DiskCacheStoreLoad(benchmark::State& state)
{
    const std::string dir = bench_scratch::MakeFolder("offscreen");
    setenv("XDG_CACHE_HOME", dir.c_str(), 1);
    {
        TileDiskCache cache;
        cache.Setup(24, 128 * 128 * 4);
        ToolkitPixmap tile(128, 128);
        tile.Fill(tile.Bounds(), 0x00336699);
        int i = 0;
        for (auto _ : state) {
            const RealRect key(128.0 * (i % 64), 0, 128.0 * (i % 64) + 128, 128);
            ++i;
            int16_t incomplete = 0;
            cache.Store(&tile, key, false);
            benchmark::DoNotOptimize(cache.Load(&tile, key, &incomplete));
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * 2 * 128 * 128 * 4);
    }
    std::filesystem::remove_all(dir);  // the cache's files too
}
BENCHMARK(DiskCacheStoreLoad);

void ImageScroll(benchmark::State& state)
{
    std::unique_ptr<OffscreenImage> image(OffscreenImage::Create(800, 600));
    int16_t d = 3;
    for (auto _ : state) {
        benchmark::DoNotOptimize(image->Scroll(d, int16_t(-d)));
        d = int16_t(-d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 800 * 600 * 4);
}
BENCHMARK(ImageScroll);

}  // namespace

BENCHMARK_MAIN();
