// The work area over a page of ten 12-megapixel photos (4000 x 3000 each, two columns of five), drawn
// through 128-pixel offscreen tiles into a 1024 x 768 toolkit window:
// - ScrollStep: one 10-pixel scroll step with warm tiles (the idle refresh runs outside the timing);
// - ScrollRefresh: the idle refresh after one 10-pixel step, until no tile waits;
// - ZoomStep / ZoomRefresh: a zoom in or out by 2 around the centre (drawing the view at once with
//   the quick tiles), then the idle refresh until every tile is rendered.
// Counters: pool bytes in use (the most seen) against the pool's budget; one scroll run has a budget
// smaller than the grid of tiles.
// The photos are computed per pixel (a cheap pattern), so that the figures are those of the work area
// and its tiles rather than of a photo decoder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/core/CController.h"
#include "framework/core/CSubview.h"
#include "graphics/render/OffscreenPool.h"
#include "graphics/render/TilePixmap.h"
#include "graphics/render/TiledOffscreen.h"
#include "graphics/workarea/XWorkArea.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"
#include "xvt/xvt_test.h"

namespace {

constexpr int kPhotoW = 4000, kPhotoH = 3000, kGap = 200;
constexpr int kPageW = 2 * kPhotoW + 3 * kGap, kPageH = 5 * kPhotoH + 6 * kGap;
constexpr uint32_t kBudget = 48u << 20;

uint32_t PagePixel(int x, int y)
{
    if (x < 0 || y < 0 || x >= kPageW || y >= kPageH)
        return 0x00FFFFFF;
    const int cx = (x - kGap) / (kPhotoW + kGap), cy = (y - kGap) / (kPhotoH + kGap);
    const int px = x - kGap - cx * (kPhotoW + kGap), py = y - kGap - cy * (kPhotoH + kGap);
    if (x < kGap || y < kGap || px >= kPhotoW || py >= kPhotoH)
        return 0x00FFFFFF;
    const uint32_t r = uint32_t(px * 255 / kPhotoW), g = uint32_t(py * 255 / kPhotoH);
    const uint32_t b = uint32_t(((px >> 5) ^ (py >> 5)) & 1 ? 200 : 60) ^ uint32_t(cx * 37 + cy * 11);
    return (r << 16) | (g << 8) | (b & 0xFF);
}

struct PageTiles : TiledOffscreen {
    explicit PageTiles(OffscreenView* view) : TiledOffscreen(view) {}
    int16_t IsProgressive(const CRect&, const CRect&) override { return 1; }
    void RenderFull(TilePixmap* pixmap, const CRect& tileFrame, const CRect&, const CRect&) override
    {
        const double z = View()->AreaZoom();
        bool more = true;
        for (int32_t i = 0; more; ++i) {
            IntRect strip;
            uint8_t* first = nullptr;
            long stride = 0;
            more = pixmap->GetStrip(i, pixmap->Bounds(), &strip, &first, &stride);
            if (!first)
                continue;
            for (int32_t y = strip.top; y < strip.bottom; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(first + (y - strip.top) * stride);
                const int py = int(std::floor((tileFrame.top + y + 0.5) / z));
                for (int32_t x = strip.left; x < strip.right; ++x)
                    row[x - strip.left] = PagePixel(int(std::floor((tileFrame.left + x + 0.5) / z)), py);
            }
        }
    }
};

struct PageArea : XWorkArea {
    PageTiles tiles;
    PageArea(CSubview* enclosure, const CRect& frame) : XWorkArea(enclosure, frame), tiles(this)
    {
        tiles.SetTiling(128, 128, nullptr);
    }
    void Draw(const CRect& clip) override { tiles.Draw(clip); }
};

long Quiet(WINDOW, EVENT*) { return 0; }

// One window with its work area for the whole run.
struct Scene {
    WINDOW win = NULL_WIN;
    CSubview* root = nullptr;
    PageArea* area = nullptr;
    uint32_t peakBytes = 0;

    Scene()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        xvt_test::EnsureApp();
        CGlobalClassLib::ResetIds();
        CUnits::SetCurrent(nullptr);
        auto* lib = new CGlobalClassLib;
        lib->SetControllerMgr(new CControllerMgr);
        RCT r{0, 0, 768, 1024};
        win = xvt_win_create(W_DOC, &r, "bench", 0, NULL_WIN, 0, EM_ALL, Quiet, 0);
        root = new CSubview(nullptr, CRect(0, 0, 1024, 768));
        root->SetOwnXVTWindow(win);
        OffscreenPool::Instance().SetBudget(kBudget);
        area = new PageArea(root, CRect(0, 0, 1024, 768));
    }
    void Refresh()
    {
        peakBytes = std::max(peakBytes, OffscreenPool::Instance().BytesInUse());
        while (!RefreshGroup::ActiveGroups().empty()) {
            RefreshGroup::Tick();
            peakBytes = std::max(peakBytes, OffscreenPool::Instance().BytesInUse());
        }
    }
    // Shows the page at the zoom with page point (x, y) at the top-left corner, every tile rendered.
    void Show(float zoom, float x, float y)
    {
        area->ZoomAround(CPoint(x + 512 / zoom, y + 384 / zoom), zoom, 0);
        area->DoDraw(area->GetGlobalFrame());
        Refresh();
    }
    void Report(benchmark::State& state)
    {
        state.counters["pool_peak_MB"] = double(peakBytes) / (1 << 20);
        state.counters["budget_MB"] = double(OffscreenPool::Instance().Budget()) / (1 << 20);
    }
};

Scene& TheScene()
{
    static Scene* s = new Scene;
    return *s;
}

// The 10-pixel step of a sweep down the page and back at zoom range(0) / 100.
CPoint NextStep(Scene& s, int* direction)
{
    const CPoint o = s.area->GetPageOrigin();
    const float z = s.area->GetZoom();
    const float bottom = -(kPageH * z - 768);
    if (o.y - 10 < bottom)
        *direction = 1;
    else if (o.y + 10 > 0)
        *direction = -1;
    return CPoint(o.x, o.y + 10.0f * *direction);
}

// range(0): zoom in hundredths; range(1): the pool's budget in MB.
void ScrollStep(benchmark::State& state)
{
    Scene& s = TheScene();
    OffscreenPool::Instance().SetBudget(uint32_t(state.range(1)) << 20);
    s.peakBytes = 0;
    s.Show(float(state.range(0)) / 100, 0, 0);
    int direction = -1;
    for (auto _ : state) {
        s.area->ScrollTo(NextStep(s, &direction), 1);
        state.PauseTiming();
        s.Refresh();
        state.ResumeTiming();
    }
    s.Report(state);
    OffscreenPool::Instance().SetBudget(kBudget);
}

void ScrollRefresh(benchmark::State& state)
{
    Scene& s = TheScene();
    s.Show(float(state.range(0)) / 100, 0, 0);
    int direction = -1;
    for (auto _ : state) {
        state.PauseTiming();
        s.area->ScrollTo(NextStep(s, &direction), 1);
        state.ResumeTiming();
        s.Refresh();
    }
    s.Report(state);
}

// Zooms in and out by 2 around the view's centre; refresh = true times the idle refresh instead.
void Zoom(benchmark::State& state, bool refresh)
{
    Scene& s = TheScene();
    s.Show(0.125f, 0, 0);
    bool in = true;
    for (auto _ : state) {
        if (refresh)
            state.PauseTiming();
        const CPoint centre = s.area->ViewToDocPoint(CPoint(512, 384));
        s.area->ZoomAround(centre, s.area->GetZoom() * (in ? 2.0f : 0.5f), 1);
        s.area->DoDraw(s.area->GetGlobalFrame());
        in = !in;
        if (refresh)
            state.ResumeTiming();
        else
            state.PauseTiming();
        s.Refresh();
        if (!refresh)
            state.ResumeTiming();
    }
    s.Report(state);
}

void ZoomStep(benchmark::State& state) { Zoom(state, false); }
void ZoomRefresh(benchmark::State& state) { Zoom(state, true); }

BENCHMARK(ScrollStep)->Args({25, 48})->Args({100, 48})->Args({25, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(ScrollRefresh)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(ZoomStep)->Unit(benchmark::kMillisecond);
BENCHMARK(ZoomRefresh)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
