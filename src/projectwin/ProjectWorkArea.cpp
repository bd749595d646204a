/*
 * Shows a project's page in its window and turns pointer input into selection. The page is drawn
 * from a tile cache fed by a ProjectPageTiles source; both are made anew for each document, and
 * the document's change messages make the view repaint. Zooming goes through SetZoom, which keeps
 * the scale within its limits, and scrolling through ScrollTo, which keeps part of the page in
 * view. When an editing companion is present it draws the selection's handles; otherwise this
 * class draws them and the marquee. The document must outlive its connection to the view, because
 * detaching calls into it.
 */
#include "projectwin/ProjectWorkArea.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "document/model/ProjectModel.h"
#include "graphics/render/PageTileCache.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "power/CUnits.h"
#include "projectwin/ProjectPageTiles.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"

namespace {

// Fills the view only while there is no tile cache, that is, without a document.
constexpr COLOR kDeskColor = 0x00A0A0A0u;

// Gives 0 by 0 without a document or model; the callers test for that before they divide.
void PageSize(const TVarnekDoc* document, float* width, float* height)
{
    double w, h;
    ProjectPageTiles::PageExtent(document ? document->GetModel() : nullptr, &w, &h);
    *width = float(w);
    *height = float(h);
}

}  // namespace

ProjectWorkArea::ProjectWorkArea(CSubview* enclosure, const CRect& frame) : XWorkArea(enclosure, frame)
{
    SetId(kViewId);
    // A virtual call made inside the base constructor would not reach the SetFrame below, so the
    // transform is built here for the first frame.
    RebuildDeviceTransform();
}

bool ProjectWorkArea::IsBusy() const
{
    const WorkAreaCompanion* tools = GetCompanion();
    return tools && tools->IsBusy();
}

// Names the base class so that the panel command goes straight to its handler.
void ProjectWorkArea::RoutePanelCommand(long command, CObjectRWC* data) { XWorkArea::DoCommand(command, data); }

void ProjectWorkArea::SetFrame(const CRect& r)
{
    XWorkArea::SetFrame(r);
    RebuildDeviceTransform();
}

void ProjectWorkArea::RebuildDeviceTransform()
{
    // The view's units are device pixels; its place in the window is taken to whole pixels.
    CUnits* units = GetUnits();
    // The factor is measured over 1000 units to lose less to rounding: 1250 pixels for 1000 units
    // give 1.25. Without units it is 1.
    const double sx = units ? units->UnitsToPixelsX(1000.0) / 1000.0 : 1.0;
    const double sy = units ? units->UnitsToPixelsY(1000.0) / 1000.0 : 1.0;
    const CRect f = GetGlobalFrame();
    // Only the offset is rounded down, not the scale: a left edge of 10.5 at 1.25 is 13.125 and
    // becomes 13. The inverse must be renewed with it, or the two directions would disagree.
    device_ = RealTransform::Affine(sx, 0, 0, sy, std::floor(f.left * sx), std::floor(f.top * sy));
    inverseDevice_ = device_.Inverse();
}

void ProjectWorkArea::Activate()
{
    XWorkArea::Activate();
    // The window in front renders more of its tiles per turn of the idle loop.
    if (tiles_)
        tiles_->AdjustQuota(true);
    if (WorkAreaCompanion* tools = GetCompanion())
        tools->SetActive(true);
}

// Undoes Activate in reverse order: the tools first, then the tile quota, the base class last.
void ProjectWorkArea::Deactivate()
{
    if (WorkAreaCompanion* tools = GetCompanion())
        tools->SetActive(false);
    if (tiles_)
        tiles_->AdjustQuota(false);
    XWorkArea::Deactivate();
}

ProjectWorkArea::~ProjectWorkArea()
{
    // The cache was given a bare pointer to the source, so it has to go first.
    tiles_.reset();
    source_.reset();
    if (document_)
        document_->RemoveObserver(this);
}

// Also serves to change or drop the document: the old one is detached and its tiles freed before
// the pointer changes. With null the view stays without tiles and the closing ZoomToFit leaves the
// zoom alone.
void ProjectWorkArea::SetDocument(TVarnekDoc* document, int width, int height)
{
    (void)width;
    (void)height;
    if (document_)
        document_->RemoveObserver(this);
    tiles_.reset();
    source_.reset();
    document_ = document;
    if (document_) {
        document_->AddObserver(this);
        source_ = std::make_unique<ProjectPageTiles>(document_);
        tiles_ = std::make_unique<PageTileCache>(this, source_.get());
        tiles_->SetTiling(kTileSize, kTileSize, nullptr);
    }
    ZoomToFit();
}

// The scale at which the page's shorter side is 8 units of the view: for a page of 210 by 297 it
// is 8 / 210, about 0.038. Without a page it is 0, which sets no lower limit.
float ProjectWorkArea::MinScale() const
{
    float w, h;
    PageSize(document_, &w, &h);
    const float side = std::min(w, h);
    return side > 0 ? 8.0f / side : 0.0f;
}

void ProjectWorkArea::SetZoom(const CPoint& pagePoint, float scale, short redraw)
{
    const float smallest = MinScale();
    if (scale > kMaxScale) {
        scale = kMaxScale;
        xvt_scr_beep();
    } else if (scale < smallest) {
        scale = smallest;
        xvt_scr_beep();
    }
    // Also stops a scale that is not a number, which passes both comparisons above.
    if (!(scale > 0))
        return;
    ZoomAround(pagePoint, scale, redraw);
    if (redraw)
        if (auto* w = dynamic_cast<TVarnekWin*>(GetWindow()))
            w->UpdateStatusText();
}

void ProjectWorkArea::ZoomAboutCentre(float scale)
{
    const CRect f = GetFrame();
    SetZoom(ViewToDocPoint(CPoint(f.Width() / 2, f.Height() / 2)), scale, 1);
}

void ProjectWorkArea::ZoomToFit()
{
    float w = GetFrame().Width(), h = GetFrame().Height();
    float pw, ph;
    PageSize(document_, &pw, &ph);
    if (!(w > 0 && h > 0) || !(pw > 0 && ph > 0))
        return;
    // The margins, 24 across and 48 down, are taken off only when the view is large enough to
    // spare them.
    if (w > 48 && h > 96) {
        h -= 48;
        w -= 24;
    }
    // The products compare w / pw with h / ph without dividing, and the smaller ratio wins. A view
    // of 624 by 848 leaves 600 by 800; for a page of 210 by 297, 178200 is not below 168000, so
    // the height decides: 800 / 297, about 2.69.
    const float scale = ph * w < pw * h ? w / pw : h / ph;
    SetZoom(CPoint(pw / 2, ph / 2), scale, 1);
}

void ProjectWorkArea::ScrollTo(const CPoint& target, short redraw)
{
    // At least 16 pixels of the page stay in view on each axis.
    float pw, ph;
    PageSize(document_, &pw, &ph);
    const CRect f = GetFrame();
    const CPoint o = GetPageOrigin();
    const float extentX = pw * GetZoom(), extentY = ph * GetZoom();
    // The limits are for the page's origin in the view: a page 420 wide on screen in a view 600
    // wide may start anywhere from -404 to 584.
    const float dx = LimitPanAxis(target.x - o.x, o.x, f.Width() - 16, 16 - extentX);
    const float dy = LimitPanAxis(target.y - o.y, o.y, f.Height() - 16, 16 - extentY);
    XWorkArea::ScrollTo(CPoint(o.x + dx, o.y + dy), redraw);
}

// Paints from the bottom up: the page, the tools' drawing, the base class's part, then the
// selection if there are no tools. Another order would let the page cover the handles.
void ProjectWorkArea::DoDraw(const CRect& clip)
{
    DrawPage(clip);
    // The selection's frames and handles are drawn only for the objects the clip reaches (a tile
    // rendered in the idle loop paints its own area only).
    WorkAreaPort* port = GetFeedbackDrawer();
    const bool limited = port && !clip.IsEmpty();
    if (limited)
        port->SetPaintArea(RealRect::FromCRect(clip));
    // With the editing tools the selection's handles are theirs.
    if (WorkAreaCompanion* tools = GetCompanion())
        tools->DrawOverPage();
    XWorkArea::DoDraw(clip);
    if (!GetCompanion())
        DrawSelectionAndMarquee(clip);
    // The port is used again outside this paint, so the limit must not stay behind.
    if (limited)
        port->ClearPaintArea();
}

// Pointer selection.

namespace {

// Pixels the pointer moves before a press becomes a marquee.
constexpr float kDragSlop = 3.0f;

// Puts the corners in order, so a drag up or to the left gives a proper rectangle too.
CRect Normalised(const CPoint& a, const CPoint& b) { return CRect::FromCorners(a, b); }

}  // namespace

// Without a chosen tool a press only records its place; whether it was a click or a marquee is
// settled by MouseMove and MouseUp.
void ProjectWorkArea::MouseDown(CPoint p, short button, short shift, short control)
{
    if (ToolChosen() || !document_) {
        XWorkArea::MouseDown(p, button, shift, control);
        return;
    }
    pressed_ = true;
    dragging_ = false;
    start_ = last_ = p;
}

void ProjectWorkArea::MouseMove(CPoint p, short button, short shift, short control)
{
    if (ToolChosen() || !document_) {
        XWorkArea::MouseMove(p, button, shift, control);
        return;
    }
    if (!pressed_)
        return;
    // A move of less than 3 on both axes still counts as a click; 2 across and 3 down starts the
    // marquee. Once started it stays one, even back at the starting point.
    if (!dragging_ && std::fabs(p.x - start_.x) < kDragSlop && std::fabs(p.y - start_.y) < kDragSlop)
        return;
    const CRect before = Normalised(start_, last_);
    dragging_ = true;
    last_ = p;
    const CRect after = Normalised(start_, last_);
    // Covers the old and the new box together, so that the old outline is wiped when the marquee
    // shrinks.
    InvalidateView(CRect(std::min(before.left, after.left), std::min(before.top, after.top),
                         std::max(before.right, after.right), std::max(before.bottom, after.bottom)));
}

void ProjectWorkArea::MouseUp(CPoint p, short button, short shift, short control)
{
    if (ToolChosen() || !document_) {
        XWorkArea::MouseUp(p, button, shift, control);
        return;
    }
    if (!pressed_)
        return;
    pressed_ = false;
    if (dragging_) {
        // Cleared before the repaint, which would otherwise draw the marquee again.
        dragging_ = false;
        last_ = p;
        const CRect box = Normalised(start_, last_);
        InvalidateView(box);
        const CPoint a = ViewToDocPoint(CPoint(box.left, box.top)), b = ViewToDocPoint(CPoint(box.right, box.bottom));
        document_->MarqueeSelect(RealRect(a.x, a.y, b.x, b.y), shift != 0);
        return;
    }
    const CPoint at = ViewToDocPoint(p);
    document_->ClickSelect(RealPoint(at.x, at.y), shift != 0);
}

void ProjectWorkArea::Notify(long code, void* data)
{
    (void)data;
    // Redraws, the selection's frame and grips included; the page is rendered again only where
    // the window is invalid.
    if (code == 1 || code == 3 || code == 9)
        InvalidateView(GetSizeRect());
    // A new page size: the scale's limits and the status text follow.
    if (code == 9) {
        // The new page is fitted to the view, so a zoom chosen earlier is lost. The status text is
        // updated separately because the fitting returns early when view or page has no size.
        ZoomToFit();
        if (auto* w = dynamic_cast<TVarnekWin*>(GetWindow()))
            w->UpdateStatusText();
    }
}

// Takes a rectangle in the view's coordinates, moves it to the window's, widens it by 8 and cuts
// it to the view, so neighbouring views are not repainted.
void ProjectWorkArea::InvalidateView(const CRect& viewRect)
{
    WINDOW win = GetXVTWindow();
    if (!win)
        return;
    const CRect frame = GetGlobalFrame();
    CRect r = viewRect;
    r.Offset(CPoint(frame.left, frame.top));
    r.Inflate(8, 8);
    r = CRect(std::max(r.left, frame.left), std::max(r.top, frame.top), std::min(r.right, frame.right),
              std::min(r.bottom, frame.bottom));
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // Rounded outwards so that partly covered pixels are included: 10.4 to 20.2 becomes 10 to 21.
    RCT rct{short(std::floor(r.top)), short(std::floor(r.left)), short(std::ceil(r.bottom)), short(std::ceil(r.right))};
    xvt_dwin_invalidate_rect(win, &rct);
}

void ProjectWorkArea::DrawSelectionAndMarquee(const CRect& windowRect)
{
    (void)windowRect;
    WINDOW win = GetXVTWindow();
    if (!win || !document_)
        return;
    if (document_->SelectionCount() > 0)
        if (WorkAreaPort* port = GetFeedbackDrawer()) {
            port->Begin();
            // Each object's frame, then the group's frame and grips.
            document_->GetSelection()->DrawSelection(*port, nullptr, 7, true);
            port->End();
        }
    if (dragging_) {
        const CRect frame = GetGlobalFrame();
        CRect box = Normalised(start_, last_);
        box.Offset(CPoint(frame.left, frame.top));
        CPEN pen{1, PAT_SOLID, P_DASH, 0x00000000u};
        CBRUSH brush{PAT_HOLLOW, 0};
        xvt_dwin_set_cpen(win, &pen);
        xvt_dwin_set_cbrush(win, &brush);
        RCT r{short(box.top), short(box.left), short(box.bottom), short(box.right)};
        xvt_dwin_draw_rect(win, &r);
    }
}

// Returns by how much the queue became shorter: 5 waiting before and 2 after give 3.
size_t ProjectWorkArea::RenderWaitingTiles()
{
    RefreshGroup* group = tiles_ ? tiles_->Group() : nullptr;
    if (!group)
        return 0;
    // Each step renders the first waiting tile and takes it off the queue; one that finds no
    // pixmap stays, so the steps are counted.
    const size_t waiting = group->Queue().size();
    for (size_t n = waiting; n > 0 && !group->Queue().empty(); --n)
        group->Step();
    // The smaller value is subtracted because the sizes are unsigned: a queue grown from 5 to 7
    // gives 0, not a huge number.
    return waiting - std::min(waiting, group->Queue().size());
}

// Handles events and renders tiles until a round renders none and the page has been drawn, but
// starts no new round after two seconds, so a tile that stays queued cannot hold the caller for
// good.
void ProjectWorkArea::DrawWaitingPage()
{
    const auto latest = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < latest) {
        xvt_app_wait_events_for(10);
        if (RenderWaitingTiles() == 0 && PageDrawn())
            break;
    }
    // On the screen before the caller takes the main thread.
    xvt_dwin_flush(GetXVTWindow());
}

void ProjectWorkArea::DrawPage(const CRect& windowRect)
{
    if (tiles_) {
        tiles_->Draw(windowRect);
        // Set only when the tiles were drawn; the plain desk below does not count as a drawn page.
        pageDrawn_ = true;
        return;
    }
    WINDOW win = GetXVTWindow();
    const CRect r = GetGlobalFrame().Intersection(windowRect);
    if (!win || r.IsPoint())
        return;
    CPEN pen{1, PAT_HOLLOW, P_SOLID, kDeskColor};
    CBRUSH brush{PAT_SOLID, kDeskColor};
    xvt_dwin_set_cpen(win, &pen);
    xvt_dwin_set_cbrush(win, &brush);
    RCT desk{short(std::floor(r.top)), short(std::floor(r.left)), short(std::ceil(r.bottom)), short(std::ceil(r.right))};
    xvt_dwin_draw_rect(win, &desk);
}
