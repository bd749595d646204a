#pragma once
// A view and a tiled cache for offscreen tests: the view records what it is asked to draw, the
// cache renders each tile in a colour of its own and counts its calls.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/render/OffscreenPool.h"
#include "graphics/render/TiledOffscreen.h"
#include "graphics/render/TilePixmap.h"

namespace offscreen_test {

struct FakeView : OffscreenView {
    CPoint origin;
    float zoom = 1.0f;
    CRect frame{0, 0, 500, 400};
    CPoint globalOrigin;
    WINDOW window = NULL_WIN;
    std::vector<CRect> drawn;     // DrawWindowArea
    std::vector<CRect> noted;     // NoteAreaDrawn
    int steps = 0;

    CPoint AreaOrigin() const override { return origin; }
    float AreaZoom() const override { return zoom; }
    CRect AreaFrame() const override { return frame; }
    CRect AreaGlobalFrame() const override
    {
        return CRect(globalOrigin.x, globalOrigin.y, globalOrigin.x + frame.Width(), globalOrigin.y + frame.Height());
    }
    CPoint AreaGlobalOrigin() const override { return globalOrigin; }
    WINDOW AreaWindow() const override { return window; }
    std::function<void()> onDraw;  // runs when the window is asked to draw
    void DrawWindowArea(const CRect& r) override
    {
        drawn.push_back(r);
        if (onDraw)
            onDraw();
    }
    void NoteAreaDrawn(const CRect& r) override { noted.push_back(r); }
    void StepRedrawProgress() override { ++steps; }
};

// Full renderings fill a tile with 0xFF000000 + a running number; quick ones are the base's white.
struct TestCache : TiledOffscreen {
    explicit TestCache(OffscreenView* v) : TiledOffscreen(v) {}
    int16_t progressive = 1;
    int fullRenders = 0;
    int quickRenders = 0;
    int restoreAnswer = -1;  // -1: the base's quick rendering
    std::vector<std::string> calls;

    int16_t IsProgressive(const CRect&, const CRect&) override { return progressive; }
    void RenderFull(TilePixmap* pixmap, const CRect& frame, const CRect&, const CRect&) override
    {
        ++fullRenders;
        pixmap->Fill(pixmap->Bounds(), 0xFF000000u + uint32_t(fullRenders));
        calls.push_back("full " + Name(frame));
    }
    void RenderQuick(TilePixmap* pixmap, const CRect& frame, const CRect& p, const CRect& d) override
    {
        ++quickRenders;
        TiledOffscreen::RenderQuick(pixmap, frame, p, d);
        calls.push_back("quick " + Name(frame));
    }
    int32_t RestorePixmap(TilePixmap* pixmap, const CRect& frame) override
    {
        calls.push_back("restore " + Name(frame));
        if (restoreAnswer < 0)
            return TiledOffscreen::RestorePixmap(pixmap, frame);
        return restoreAnswer;
    }
    void SaveToCache(TilePixmap*, const CRect& frame, bool incomplete) override
    {
        calls.push_back(std::string(incomplete ? "save-incomplete " : "save ") + Name(frame));
    }
    void ForgetCache(const CRect& frame) override { calls.push_back("forget " + Name(frame)); }
    void SizeCache(int32_t n) override { calls.push_back("size " + std::to_string(n)); }

    static std::string Name(const CRect& r)
    {
        return std::to_string(int(r.left)) + "," + std::to_string(int(r.top)) + "," + std::to_string(int(r.right)) +
               "," + std::to_string(int(r.bottom));
    }
};

inline void ResetPool() { OffscreenPool::Instance().Reset(); }

}  // namespace offscreen_test
