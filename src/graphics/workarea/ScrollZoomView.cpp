/*
 * Maps document points to the view as origin_ + zoom_ * point, and changes those two values by
 * scrolling, panning and zooming. A pan becomes a ScrollTo, which hands whole distances to
 * ScrollBy; that moves the window's pixels and draws the exposed bands. A zoom sets zoom_, moves
 * the origin without drawing and then invalidates the visible frame. The view owns its port, whose
 * clip follows the view's global frame.
 */
#include "graphics/workarea/ScrollZoomView.h"

#include <chrono>
#include <cmath>
#include <new>

#include "framework/base/BusyCursor.h"
#include "framework/core/CViewGeometry.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"

namespace {

// Milliseconds of a monotonic clock (the feedback steps' clock).
std::int32_t ClockMs()
{
    using namespace std::chrono;
    return static_cast<std::int32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

ScrollZoomView::ScrollZoomView(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame)
{
    // A failed allocation leaves the port null, which is why the clip methods test it.
    port_ = new (std::nothrow) WorkAreaPort(this);
}

ScrollZoomView::~ScrollZoomView()
{
    delete port_;
    port_ = nullptr;
}

// Mapping.

CPoint ScrollZoomView::DocToViewPoint(const CPoint& p) const
{
    return CPoint(origin_.x + zoom_ * p.x, origin_.y + zoom_ * p.y);
}

CPoint ScrollZoomView::ViewToDocPoint(const CPoint& p) const
{
    // The inverse of DocToViewPoint, so zoom_ must not be 0. With origin 10 and zoom 2, view 30 is
    // document 10.
    return CPoint((p.x - origin_.x) / zoom_, (p.y - origin_.y) / zoom_);
}

CRect ScrollZoomView::DocToViewRect(const CRect& r) const
{
    CPoint a = DocToViewPoint(CPoint(r.left, r.top));
    CPoint b = DocToViewPoint(CPoint(r.right, r.bottom));
    return CRect(a.x, a.y, b.x, b.y);
}

CRect ScrollZoomView::ViewToDocRect(const CRect& r) const
{
    CPoint a = ViewToDocPoint(CPoint(r.left, r.top));
    CPoint b = ViewToDocPoint(CPoint(r.right, r.bottom));
    return CRect(a.x, a.y, b.x, b.y);
}

void ScrollZoomView::DrawWindowArea(const CRect& windowRect)
{
    // The units are made current before anything draws. Drawing starts at the window's top view
    // when there is one, so that other views in the area are drawn as well.
    CUnits::SetCurrent(GetUnits());
    if (CSubview* top = GetWindowView())
        top->DoDraw(windowRect);
    else
        DoDraw(windowRect);
}

void ScrollZoomView::DoDraw(const CRect& clip)
{
    // During a toolkit scroll the drawn areas are joined into one rectangle, which ScrollBy then
    // checks its bands against.
    if (scrolling_ && !clip.IsEmpty())
        drawnInScroll_ = drawnInScroll_.IsEmpty() ? clip : drawnInScroll_.Union(clip);
    CSubview::DoDraw(clip);
}

void ScrollZoomView::SetFrame(const CRect& r)
{
    CSubview::SetFrame(r);
    // Must follow the base call, since the clip is taken from the new global frame.
    ResetPortClip();
}

void ScrollZoomView::MoveOrigin(const CPoint& delta)
{
    CSubview::MoveOrigin(delta);
    ResetPortClip();
}

// Scrolling and panning.

void ScrollZoomView::ScrollTo(const CPoint& target, short redraw)
{
    // Rounds down on both sides of zero: 3.7 gives 3 and -3.2 gives -4.
    const double x = std::floor(double(target.x)), y = std::floor(double(target.y));
    const double ddx = x - origin_.x, ddy = y - origin_.y;
    // A target that is not a number, or a move no 32-bit distance holds, scrolls nowhere.
    if (!(std::fabs(ddx) <= 2147483647.0) || !(std::fabs(ddy) <= 2147483647.0))
        return;
    const auto dx = static_cast<std::int32_t>(ddx), dy = static_cast<std::int32_t>(ddy);
    if (dx != 0 || dy != 0)
        ScrollBy(dx, dy, redraw);
}

void ScrollZoomView::ScrollBy(int dx, int dy, short redraw)
{
    // The origin moves before any drawing, so the exposed bands are drawn at their new place.
    // Without redraw the caller has to see to the painting, as ZoomAround does.
    origin_.x += static_cast<float>(dx);
    origin_.y += static_cast<float>(dy);
    if (!redraw)
        return;
    WINDOW w = GetXVTWindow();
    RCT rct;
    CRectToRct(GetVisibleFrame(), &rct);
    // The toolkit has the window draw what the scroll exposes at once, in its update; a band that
    // update drew in this view is not drawn a second time.
    scrolling_ = true;
    drawnInScroll_ = CRect();
    xvt_dwin_scroll_rect(w, &rct, dx, dy);
    scrolling_ = false;
    const CRect drawn = drawnInScroll_;
    const auto drawBand = [&](const CRect& s) {
        // A band is skipped only when the area already drawn covers it whole; a partial overlap
        // draws it again.
        if (drawn.IsEmpty() || drawn.Intersection(s) != s)
            DoDraw(s);
    };
    const CRect v(rct);
    // Set when the vertical move is at least the view's height: everything is then exposed and
    // drawn at once, and no horizontal band is needed.
    bool whole = false;
    if (dy != 0) {
        // In a view 100 high, dy = 30 exposes the top 30 rows and dy = -30 the bottom 30.
        CRect s = v;
        if (dy > 0) {
            if (dy >= s.Height())
                whole = true;
            else
                s.bottom = s.top + static_cast<float>(dy);
        } else {
            if (-dy >= s.Height())
                whole = true;
            else
                s.top = s.bottom + static_cast<float>(dy);
        }
        drawBand(s);
    }
    if (dx != 0 && !whole) {
        CRect s = v;
        if (dx > 0)
            s.right = s.left + static_cast<float>(dx);
        else
            s.left = s.right + static_cast<float>(dx);
        // Leaves out the rows of the vertical band, so the corner is not drawn twice. In a 100 by
        // 100 view, dx = 10 and dy = 30 draw 100 by 30, then 10 by 70.
        if (dy > 0)
            s.top += static_cast<float>(dy);
        else if (dy < 0)
            s.bottom += static_cast<float>(dy);
        drawBand(s);
    }
}

void ScrollZoomView::BeginPan(const CPoint& pointer)
{
    // What waits to be painted is painted before the first scroll copies the window. Only the
    // paint: the drag's own moves and release stay queued for its tracker.
    if (WINDOW w = GetXVTWindow())
        xvt_dwin_update(w);
    panStart_ = pointer;
    panStartOrigin_ = origin_;
}

// Measured from the press, not from the last move, so rounding does not add up. With origin (10,
// 10) and a press at (50, 50), a pointer at (70, 45) asks for origin (30, 5).
void ScrollZoomView::PanTo(const CPoint& pointer) { ScrollTo(panStartOrigin_ + (pointer - panStart_), 1); }

void ScrollZoomView::EndPan(const CPoint& pointer) { PanTo(pointer); }

// Shortens the move d so that the origin q + d stops at a limit. With highest 384, q = 380 and d =
// 20 give 4. A start already past the limit, such as q = 390, gives 0 and is not pulled back.
float ScrollZoomView::LimitPanAxis(float d, float q, float highest, float lowest)
{
    if (d > 0 && q + d > highest) {
        d = highest - q;
        if (d < 0)
            d = 0;
    } else if (d < 0 && q + d < lowest) {
        d = lowest - q;
        if (d > 0)
            d = 0;
    }
    return d;
}

void ScrollZoomView::SetPortClip(const CRect& r)
{
    if (!port_)
        return;
    // r is in the same coordinates as the global frame and cannot widen the clip beyond it.
    CRect g = GetGlobalFrame();
    CRect c = r.Intersection(g);
    if (c.IsEmpty())
        c = CRect(0, 0, 0, 0);
    port_->SetClip(RealRect::FromCRect(c));
}

void ScrollZoomView::ResetPortClip()
{
    if (port_)
        port_->SetClip(RealRect::FromCRect(GetGlobalFrame()));
}

// Zooming.

void ScrollZoomView::ZoomAround(const CPoint& centre, float zoom, short redraw)
{
    zoom_ = zoom;
    CPoint s(zoom * centre.x, zoom * centre.y);
    CRect f = GetFrame();
    CPoint c(f.Width() / 2, f.Height() / 2);
    // Puts the document point in the middle of the frame: zoom 2, centre (30, 20) and a 200 by 100
    // frame give origin (40, 10).
    ScrollTo(c - s, 0);
    if (!redraw)
        return;
    CUnits::SetCurrent(GetUnits());
    if (WINDOW w = GetXVTWindow()) {
        RCT rct;
        CRectToRct(GetVisibleFrame(), &rct);
        xvt_dwin_invalidate_rect(w, &rct);
    }
}

void ScrollZoomView::ZoomToRect(const CRect& r)
{
    BeginBusyCursor();
    CRect d = ViewToDocRect(r);
    CRect f = GetFrame();
    // r must have width and height. The larger ratio wins, so one side of r fills the frame and
    // the other may run past it: 100 by 100 in a 400 by 300 frame gives 4 and shows 100 by 75.
    float zx = f.Width() / d.Width();
    float zy = f.Height() / d.Height();
    float z = zx > zy ? zx : zy;
    CPoint k((d.left + d.right) / 2, (d.top + d.bottom) / 2);
    BeginZoomFeedback(r, GetSizeRect());
    ZoomAround(k, z, 1);
    FinishZoomFeedback();
}

void ScrollZoomView::ZoomOutToRect(const CRect& r)
{
    BeginBusyCursor();
    CRect a = GetVisibleDocRect();
    // The reverse of ZoomToRect: what is visible now is scaled to the size of r. The position of r
    // reaches just the feedback, since the view stays centred on the same document point.
    float zx = r.Width() / a.Width();
    float zy = r.Height() / a.Height();
    float z = zx > zy ? zx : zy;
    CPoint k((a.left + a.right) / 2, (a.top + a.bottom) / 2);
    BeginZoomFeedback(GetSizeRect(), r);
    ZoomAround(k, z, 1);
    FinishZoomFeedback();
}

void ScrollZoomView::ZoomByFactorAt(const CPoint& p, float factor)
{
    CRect s = GetSizeRect();
    BeginBusyCursor();
    CRect t;
    if (factor > 1.0f) {
        // Scales the view's rectangle towards p: with factor 2, p.x = 100 and a left edge of 0,
        // the new left is 50.
        t = CRect(p.x + (s.left - p.x) / factor, p.y + (s.top - p.y) / factor, p.x + (s.right - p.x) / factor,
                  p.y + (s.bottom - p.y) / factor);
        BeginZoomFeedback(t, s);
    } else {
        t = CRect(p.x + factor * (s.left - p.x), p.y + factor * (s.top - p.y), p.x + factor * (s.right - p.x),
                  p.y + factor * (s.bottom - p.y));
        BeginZoomFeedback(s, t);
    }
    // p ends in the middle of the frame, not where it was. Its document point is worked out first,
    // with the old zoom and origin.
    ZoomAround(ViewToDocPoint(p), factor * zoom_, 1);
    FinishZoomFeedback();
}

// Zoom feedback: the hooks stay; nothing turns the animation on.

void ScrollZoomView::BeginZoomFeedback(const CRect& from, const CRect& to)
{
    // With the flag cleared, the step below returns at once and FinishZoomFeedback does not wait.
    feedbackActive_ = 0;
    feedbackFrom_ = GlobalCopy(from, this);
    feedbackTo_ = GlobalCopy(to, this);
    trailFirst_ = trailCount_ = 0;
    feedbackStep_ = 0;
    feedbackDue_ = ClockMs() + 40;
    StepRedrawProgress();
}

void ScrollZoomView::NoteAreaDrawn(const CRect&)
{
    if (!feedbackActive_ || trailFirst_ >= trailCount_)
        return;
}

void ScrollZoomView::StepRedrawProgress()
{
    if (!feedbackActive_ || ClockMs() <= feedbackDue_)
        return;
    // No animation is drawn: a due step ends the feedback.
    feedbackActive_ = 0;
}

void ScrollZoomView::FinishZoomFeedback()
{
    // A set flag would keep this loop reading the clock until the due time has passed.
    while (feedbackActive_)
        StepRedrawProgress();
}
