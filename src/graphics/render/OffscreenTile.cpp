/*
 * Keeps tiles of a zoomed page up to date and on screen. Invalidate gathers the outdated area and
 * queues the tile with its owner; later a timer tick reaches the front tile of the first active
 * group, which renders into its pixmap and has its window area drawn. Draw does not wait for that:
 * it blits the pixmap as it stands and tells the owner whether it is current. Pixmaps come from
 * the shared pool, and the busy flag keeps them from being taken while a tile works. The groups
 * share one list of active groups and one timer, paused when none is active.
 */
#include "graphics/render/OffscreenTile.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/Geometry.h"
#include "graphics/render/OffscreenPool.h"
#include "graphics/render/TiledOffscreen.h"
#include "graphics/render/TilePixmap.h"

namespace {

// The common part of two rectangles, touching edges included; 0, 0, 0, 0 when they do not meet.
CRect Overlap(const CRect& a, const CRect& b)
{
    const float l = std::max(a.left, b.left), t = std::max(a.top, b.top);
    const float r = std::min(a.right, b.right), bo = std::min(a.bottom, b.bottom);
    if (r < l || bo < t)
        return CRect();
    return CRect(l, t, r, bo);
}

// The common part, empty when they do not overlap with an area.
CRect Clip(const CRect& a, const CRect& b)
{
    const CRect r = Overlap(a, b);
    return r.IsEmpty() ? CRect() : r;
}

struct RefreshState {
    std::vector<RefreshGroup*> inactive;
    std::vector<RefreshGroup*> active;
    int groupCount = 0;
    RefreshTimer* timer = nullptr;
};

RefreshState& State()
{
    // Never destroyed, like the pool: groups may go after static destruction.
    static auto* state = new RefreshState;
    return *state;
}

void Erase(std::vector<RefreshGroup*>& v, RefreshGroup* g) { v.erase(std::remove(v.begin(), v.end(), g), v.end()); }

}  // namespace

// ---- OffscreenItem

CRect OffscreenItem::PageFrame() const
{
    // Undoes the zoom: at zoom 2, a frame from 512 to 768 covers 256 to 384 on the page. A zoom of
    // 0 leaves the frame unscaled rather than dividing by it.
    const float z = view_ ? view_->AreaZoom() : 1.0f;
    if (!(z != 0))
        return frame_;
    return CRect(frame_.left / z, frame_.top / z, frame_.right / z, frame_.bottom / z);
}

CRect OffscreenItem::ViewFrame() const
{
    CRect r = frame_;
    if (view_)
        r.Offset(view_->AreaOrigin());
    return r;
}

CRect OffscreenItem::WindowFrame() const
{
    CRect r = ViewFrame();
    if (view_)
        r.Offset(view_->AreaGlobalOrigin());
    return r;
}

CPoint OffscreenItem::ViewOrigin() const { return frame_.TopLeft() + WorkAreaOrigin(); }

CPoint OffscreenItem::WindowOrigin() const
{
    return view_ ? ViewOrigin() + view_->AreaGlobalOrigin() : ViewOrigin();
}

CPoint OffscreenItem::WorkAreaOrigin() const { return view_ ? view_->AreaOrigin() : CPoint(); }

// ---- OffscreenTile

OffscreenTile::~OffscreenTile()
{
    // An outdated tile may still be waiting in a queue that holds plain pointers, so it must leave
    // before it is gone.
    if (owner_ && !clean_)
        owner_->UnqueueTile(this);
    ReleasePixmap();
    // A pixmap the owner could not take back (no owner) still goes back to the pool.
    if (pixmap_)
        OffscreenPool::Instance().Release(this);
}

void OffscreenTile::Invalidate(const CRect& pageRect)
{
    const CRect r = Overlap(pageRect, PageFrame());
    if (r.IsPoint())
        return;
    // Only the change from clean to outdated queues the tile, so repeated calls do not queue it
    // twice. Later areas just widen the dirty rectangle: (0, 0, 10, 10) and (50, 50, 60, 60)
    // become (0, 0, 60, 60).
    if (clean_) {
        dirty_ = r;
        clean_ = 0;
        if (owner_)
            owner_->QueueTile(this);
        else
            RenderDirty();
    } else {
        dirty_ = dirty_.Union(r);
    }
}

void OffscreenTile::RenderDirty()
{
    CRect area;
    OffscreenView* view = view_;
    // Last: drawing the window may shift the grid and delete this tile.
    if (Render(&area))
        view->DrawWindowArea(area);
}

bool OffscreenTile::Render(CRect* redraw)
{
    // Set before a pixmap is sought, so that freeing memory meanwhile passes this tile over.
    busy_ = 1;
    if (pixmap_)
        OffscreenPool::Instance().Touch(this);
    else
        AcquirePixmap();
    // Without a pixmap the tile stays outdated and queued, to be tried again on a later turn.
    // AcquirePixmap may have just widened the dirty area to the whole tile, which the calls below
    // then receive.
    bool draw = false;
    if (pixmap_ && owner_) {
        const CRect p = PageFrame();
        if (!owner_->IsProgressive(frame_, p))
            owner_->RenderQuick(pixmap_, frame_, p, dirty_);
        else
            owner_->RenderFull(pixmap_, frame_, p, dirty_);
        owner_->UnqueueTile(this);
        clean_ = 1;
        if (view_) {
            *redraw = Clip(WindowFrame(), view_->AreaGlobalFrame());
            draw = !redraw->IsEmpty();
        }
    }
    busy_ = 0;
    return draw;
}

void OffscreenTile::AcquirePixmap()
{
    if (pixmap_ || !owner_)
        return;
    OffscreenPool::Instance().Acquire(this);
    // The pool may fail to provide a pixmap; callers test for it again.
    if (!pixmap_)
        return;
    const CRect p = PageFrame();
    // A new pixmap has no content of this tile yet. Quick tiles are drawn right here; others are
    // restored from the cache, and a non-zero answer marks the whole tile outdated.
    if (!owner_->IsProgressive(frame_, p))
        owner_->RenderQuick(pixmap_, frame_, p, dirty_);
    else if (owner_->RestorePixmap(pixmap_, frame_))
        Invalidate(p);
}

void OffscreenTile::Draw(const CRect& windowClip)
{
    CRect r = Clip(WindowFrame(), windowClip);
    if (view_)
        r = Clip(r, view_->AreaGlobalFrame());
    const RealRect rr = RealRect::FromCRect(r);
    busy_ = 1;
    if (pixmap_)
        OffscreenPool::Instance().Touch(this);
    else
        AcquirePixmap();
    if (!rr.IsEmpty() && owner_ && pixmap_) {
        // Window coordinates minus the tile's window origin give pixmap coordinates: with the
        // origin at (100, 50), the area (120, 60, 150, 90) is read from (20, 10, 50, 40).
        const CPoint o = WindowOrigin();
        const RealRect source = RealRect::Raw(rr.left - o.x, rr.top - o.y, rr.right - o.x, rr.bottom - o.y);
        owner_->Blit(pixmap_, IntRect::FromRealRect(source), view_ ? view_->AreaWindow() : NULL_WIN,
                     IntRect::FromRealRect(rr), clean_);
    }
    busy_ = 0;
    if (view_)
        view_->NoteAreaDrawn(r);
}

void OffscreenTile::OfferToCache()
{
    if (!pixmap_ || busy_ || !owner_)
        return;
    // Quick tiles can be drawn again at once, so their cached copy is dropped. Others are saved
    // with a flag telling whether part of them is outdated. The pixmap itself stays with the tile.
    const CRect p = PageFrame();
    if (!owner_->IsProgressive(frame_, p))
        owner_->ForgetCache(frame_);
    else
        owner_->SaveToCache(pixmap_, frame_, clean_ == 0);
}

void OffscreenTile::ReleasePixmap()
{
    // Saving comes first because Release deletes the pixmap.
    OfferToCache();
    if (pixmap_ && !busy_ && owner_)
        OffscreenPool::Instance().Release(this);
}

void OffscreenTile::GetPixel(const IntPoint& point, uint32_t* out)
{
    if (pixmap_)
        OffscreenPool::Instance().Touch(this);
    else
        AcquirePixmap();
    CRect area;
    // An outdated tile is rendered first, so that the pixel read is current.
    const bool redraw = !clean_ && Render(&area);
    if (pixmap_)
        pixmap_->ReadPixel(point.x, point.y, out);
    // Last, as in RenderDirty: the window's drawing may delete this tile.
    if (redraw)
        view_->DrawWindowArea(area);
}

// ---- RefreshGroup

RefreshGroup::RefreshGroup()
{
    RefreshState& s = State();
    s.inactive.push_back(this);
    // The first group creates the shared timer, paused; the last one to go deletes it.
    if (s.groupCount++ == 0) {
        s.timer = new RefreshTimer;
        s.timer->Suspend();
    }
}

RefreshGroup::~RefreshGroup()
{
    RefreshState& s = State();
    if (active_) {
        Erase(s.active, this);
        if (s.active.empty() && s.timer)
            s.timer->Suspend();
    } else {
        Erase(s.inactive, this);
    }
    if (s.groupCount-- == 1) {
        delete s.timer;
        s.timer = nullptr;
    }
}

void RefreshGroup::Add(OffscreenTile* tile)
{
    // Duplicates are not looked for, and Remove takes out only the first match, so a tile must be
    // added once until removed.
    queue_.push_back(tile);
    if (active_)
        return;
    RefreshState& s = State();
    Erase(s.inactive, this);
    s.active.push_back(this);
    if (s.active.size() == 1 && s.timer)
        s.timer->Resume();
    counter_ = 0;
    active_ = 1;
}

void RefreshGroup::Remove(OffscreenTile* tile)
{
    auto it = std::find(queue_.begin(), queue_.end(), tile);
    if (it != queue_.end())
        queue_.erase(it);
    // A group that still has tiles keeps its turn; an emptied one moves to the inactive list and
    // may pause the timer.
    if (!queue_.empty() || !active_)
        return;
    RefreshState& s = State();
    Erase(s.active, this);
    if (s.active.empty() && s.timer)
        s.timer->Suspend();
    s.inactive.push_back(this);
    active_ = 0;
}

void RefreshGroup::Step()
{
    if (queue_.empty())
        return;
    counter_ += 1;
    queue_.front()->RenderDirty();
}

void RefreshGroup::Tick()
{
    RefreshState& s = State();
    if (s.active.empty())
        return;
    RefreshGroup* g = s.active.front();
    g->Step();
    // The step may have emptied the group and made it inactive; it must not be put back among the
    // active ones then. With a quota of 3, a group renders three tiles in three ticks before going
    // to the back. The initial quota of 0 behaves like 1.
    if (g->active_ && g->counter_ >= g->quota_) {
        g->counter_ = 0;
        Erase(s.active, g);
        s.active.push_back(g);
    }
}

void RefreshGroup::RenderAll()
{
    // Each turn renders one tile and takes it off its queue; the bound stops a tile that stays queued.
    std::size_t tiles = 0;
    for (RefreshGroup* g : State().active)
        tiles += g->queue_.size();
    // With 5 waiting tiles, at most 11 turns are made.
    for (std::size_t turn = 0; !State().active.empty() && turn <= 2 * tiles; ++turn)
        Tick();
}

const std::vector<RefreshGroup*>& RefreshGroup::ActiveGroups() { return State().active; }

RefreshTimer* RefreshGroup::Timer() { return State().timer; }
