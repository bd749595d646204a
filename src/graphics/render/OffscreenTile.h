#pragma once
// Offscreen tiles of a zoomed page and their deferred refresh. A tile owns a 32-bit pixmap of its part
// of the zoomed page, remembers the out-of-date part as a dirty page rectangle, and waits in its cache's
// refresh group until the idle loop renders it, one tile per tick.
//
// Coordinate spaces: zoomed page (tile frames), page (dirty areas: zoomed page / zoom), work area
// (zoomed page + the view's origin) and window (work area + the view's place in its window).

#include <cstdint>
#include <deque>
#include <vector>

#include "foundation/IntRect.h"
#include "power/CGeometry.h"
#include "graphics/TimedAnimation.h"
#include "xvt/xvt_defs.h"

class TilePixmap;
class TiledOffscreen;

// What tiles and tiled caches need of the view that shows them (the work area).
class OffscreenView {
public:
    virtual ~OffscreenView() = default;
    // The origin point: work-area coordinates = zoomed page coordinates + origin.
    virtual CPoint AreaOrigin() const = 0;
    virtual float AreaZoom() const = 0;
    // The view's frame in its enclosure (its width and height are the visible area).
    virtual CRect AreaFrame() const = 0;
    // The frame in window coordinates, and its top-left corner.
    virtual CRect AreaGlobalFrame() const = 0;
    virtual CPoint AreaGlobalOrigin() const { return AreaGlobalFrame().TopLeft(); }
    // The toolkit window of the view's window.
    virtual WINDOW AreaWindow() const = 0;
    // The window draws a rectangle (window coordinates) at once.
    virtual void DrawWindowArea(const CRect& windowRect) = 0;
    // Progress of a redraw: an area drawn, a step of a grid walk.
    virtual void NoteAreaDrawn(const CRect&) {}
    virtual void StepRedrawProgress() {}
};

class OffscreenItem {
public:
    explicit OffscreenItem(OffscreenView* view) : view_(view) {}
    virtual ~OffscreenItem() = default;

    OffscreenView* View() const { return view_; }
    const CRect& Frame() const { return frame_; }

    CRect PageFrame() const;
    CRect ViewFrame() const;
    CRect WindowFrame() const;
    CPoint ViewOrigin() const;
    CPoint WindowOrigin() const;
    CPoint WorkAreaOrigin() const;

protected:
    OffscreenView* view_;
    CRect frame_;
};

class OffscreenTile : public OffscreenItem {
public:
    OffscreenTile(OffscreenView* view, TiledOffscreen* owner) : OffscreenItem(view), owner_(owner) {}
    OffscreenTile(const OffscreenTile&) = delete;
    OffscreenTile& operator=(const OffscreenTile&) = delete;
    ~OffscreenTile() override;

    void SetFrame(const CRect& frame) { frame_ = frame; }

    virtual void Draw(const CRect& windowClip);
    virtual void Invalidate(const CRect& pageRect);
    virtual void ReleasePixmap();
    virtual void AcquirePixmap();

    void RenderDirty();
    void OfferToCache();
    // One pixel of the up-to-date pixmap at a tile-local point; `out` stays when there is none.
    void GetPixel(const IntPoint& point, uint32_t* out);

    TiledOffscreen* Owner() const { return owner_; }
    TilePixmap* Pixmap() const { return pixmap_; }
    bool IsClean() const { return clean_ != 0; }
    bool IsBusy() const { return busy_ != 0; }
    bool IsIdle() const { return pixmap_ && !busy_; }
    // Marks the tile as working (a busy tile keeps its pixmap when the pool looks for one to take).
    void SetBusy(bool busy) { busy_ = busy ? 1 : 0; }
    const CRect& DirtyArea() const { return dirty_; }

private:
    friend class OffscreenPool;
    // Brings the pixmap up to date; true when `redraw` (window coordinates) is to be drawn.
    bool Render(CRect* redraw);
    TiledOffscreen* owner_;
    CRect dirty_;
    TilePixmap* pixmap_ = nullptr;
    int16_t clean_ = 1;
    int16_t busy_ = 0;
    uint32_t pooledBytes_ = 0;  // what the pool counted for the pixmap
};

class RefreshTimer;

// Tiles waiting for their rendering. Active groups take turns, each rendering its quota of tiles
// (at least one) per turn; one idle-loop animation drives them all.
class RefreshGroup {
public:
    RefreshGroup();
    RefreshGroup(const RefreshGroup&) = delete;
    RefreshGroup& operator=(const RefreshGroup&) = delete;
    ~RefreshGroup();

    void Add(OffscreenTile* tile);
    void Remove(OffscreenTile* tile);
    void Step();
    static void Tick();
    // Every waiting tile rendered at once (for a modal loop ahead, which runs no idle turns).
    static void RenderAll();

    // 0 is stored as 1.
    void SetQuota(uint32_t n) { quota_ = n == 0 ? 1 : n; }
    uint32_t GetQuota() const { return quota_; }
    bool IsActive() const { return active_ != 0; }
    const std::deque<OffscreenTile*>& Queue() const { return queue_; }

    static const std::vector<RefreshGroup*>& ActiveGroups();
    static RefreshTimer* Timer();

private:
    std::deque<OffscreenTile*> queue_;
    uint32_t counter_ = 0;
    uint32_t quota_ = 0;
    int16_t active_ = 0;
};

// The idle-loop animation that ticks the refresh groups; paused while no group is active.
class RefreshTimer : public TimedAnimation {
public:
    RefreshTimer() : TimedAnimation(0, 0) {}
    void Advance() override { RefreshGroup::Tick(); }
};
