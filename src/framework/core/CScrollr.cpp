/*
 * Shows part of a virtual area through a smaller frame and moves that area under it. Bar actions
 * and the arrow and paging keys arrive at DoHScroll or DoVScroll, which work out a limited origin,
 * hand it to ScrollTo and then bring the bars back in step. The scroll origin is 0 or negative,
 * and a bar's position is its negation. windowBars_ decides who owns the bars: own bars are
 * created, moved, printed and deleted here, while the window's are only borrowed. Own bars are
 * kept out of the subview list by creating_, so each operation on the subviews has to reach them
 * separately.
 */
#include <algorithm>

#include "framework/core/CScroller.h"
#include "framework/core/CWindow.h"
#include "framework/base/ControlRect.h"
#include "power/CEnvironment.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CScroller, 20017, "CScroller", CVirtualFrame)

std::vector<CView*> CScroller::deferred_;

namespace {
const char* const kFile = "XVTCustom/CScrollr";
}

ScrollerBar::ScrollerBar(CScroller* scroller, const CRect& frame, short orientation, long flags)
    : NScrollBar(scroller, frame, orientation, flags), scroller_(scroller)
{
}

// Nonzero orientation is horizontal, matching the 1 that SetScrollBars passes for hBar_. The type
// and control arguments are ignored, so ScrollBy can call this with a control of 0.
void ScrollerBar::DoControl(long, long, long action, long position)
{
    if (GetOrientation())
        scroller_->DoHScroll(static_cast<int>(action), position);
    else
        scroller_->DoVScroll(static_cast<int>(action), position);
}

void ScrollerBar::SetFrame(const CRect& r)
{
    CView::SetFrame(r);
    WINDOW w = GetOwnXVTWindow();
    if (!w)
        return;
    CUnits* u = scroller_->GetUnits();
    CUnits::SetCurrent(u);
    // The native control is cut to what the enclosure shows, so a bar in a nested scroller does
    // not stick out over its surroundings. The window view itself is not used for cutting.
    CRect g = GetGlobalFrame();
    if (CSubview* outer = scroller_->GetEnclosure(); outer && outer != GetWindowView())
        g.IntersectWith(outer->GetVisibleFrame());
    RCT want;
    CRectToRct(g, &want);
    PlaceControl(w, NormaliseControlRect(want, 3, 0));
    // The native range, position and thumb in pixels; the thumb never passes the end.
    const bool horizontal = GetOrientation() != 0;
    // Without units the values already count as pixels.
    auto px = [&](long units) -> long {
        if (!u)
            return units;
        return horizontal ? u->UnitsToPixelsX(static_cast<float>(units)) : u->UnitsToPixelsY(static_cast<float>(units));
    };
    long min = 0, max = 0;
    GetRange(&min, &max);
    xvt_sbar_set_range(w, HVSCROLL, static_cast<int>(px(min)), static_cast<int>(px(max)));
    int nmin = 0, nmax = 0;
    xvt_sbar_get_range(w, HVSCROLL, &nmin, &nmax);
    long pos = px(GetPosition());
    const int proportion = xvt_sbar_get_proportion(w, HVSCROLL);
    // The range is read back from the control and the position held to its end less the thumb:
    // with an end of 500 and a thumb of 120, a position of 450 becomes 380.
    if (pos > nmax - proportion)
        pos = nmax - proportion;
    xvt_sbar_set_pos(w, HVSCROLL, static_cast<int>(pos));
}

// The link is undone from both ends: this clears the scroller's pointer, and DropBars clears
// owner_ when the scroller goes first. Either may therefore be destroyed before the other.
WindowScrollBar::~WindowScrollBar()
{
    if (owner_)
        owner_->ForgetWindowBar(this);
}

void WindowScrollBar::DoControl(long, long, long action, long position)
{
    if (!owner_)
        return;
    if (GetOrientation())
        owner_->DoHScroll(static_cast<int>(action), position);
    else
        owner_->DoVScroll(static_cast<int>(action), position);
}

// The virtual area is never smaller than the frame at construction: a width of 300 asked for in a
// frame 400 wide becomes 400.
CScroller::CScroller(CSubview* enclosure, const CRect& frame, float vw, float vh)
    : CVirtualFrame(enclosure, frame, std::max(vw, frame.Width()), std::max(vh, frame.Height()))
{
}

CScroller::CScroller(CWindow* window, float vw, float vh)
    : CVirtualFrame(window, window->GetFrame(), std::max(vw, window->GetFrame().Width()),
                    std::max(vh, window->GetFrame().Height()))
{
    windowBars_ = 1;
    hBar_ = dynamic_cast<NScrollBar*>(window->GetHScrollBar());
    vBar_ = dynamic_cast<NScrollBar*>(window->GetVScrollBar());
    // Until an owner is set, a WindowScrollBar drops its actions. A window without one of the bars
    // leaves that pointer null, which the scrolling methods test for.
    for (NScrollBar* b : {hBar_, vBar_})
        if (auto* w = dynamic_cast<WindowScrollBar*>(b))
            w->SetOwner(this);
    thumbTracking_ = 0;
    SetGlue(-1);
    UpdateScrollBars();
}

// The bar pointers and pixelOrigin_ stay null in the copy; its first ScrollTo starts the pixel
// origin from its own scroll origin.
CScroller::CScroller(const CScroller& other)
    : CVirtualFrame(other), windowBars_(other.windowBars_), thumbTracking_(other.thumbTracking_)
{
    UpdateScrollBars();
}

CScroller& CScroller::operator=(const CScroller& other)
{
    if (this == &other)
        return *this;
    // Must come before windowBars_ is cleared, since DropBars reads it to choose between letting
    // go and deleting. It also discards pixelOrigin_, which belonged to the old scroll origin.
    DropBars();
    thumbTracking_ = other.thumbTracking_;
    windowBars_ = 0;
    CVirtualFrame::operator=(other);
    return *this;
}

CScroller::~CScroller()
{
    DropBars();
    // A pointer left in the shared queue would have ScrollTo draw a scroller that no longer
    // exists.
    deferred_.erase(std::remove(deferred_.begin(), deferred_.end(), this), deferred_.end());
}

// Called from the bar's destructor, so the bar is only compared by address and not used.
void CScroller::ForgetWindowBar(const NScrollBar* bar)
{
    if (hBar_ == bar)
        hBar_ = nullptr;
    if (vBar_ == bar)
        vBar_ = nullptr;
}

// Own bars are deleted; the window's bars are only let go.
void CScroller::DropBars()
{
    if (windowBars_) {
        // The owner is cleared only if it is still this scroller; another one may have taken the
        // bar since, and must go on receiving its actions.
        for (NScrollBar* b : {hBar_, vBar_})
            if (auto* w = dynamic_cast<WindowScrollBar*>(b); w && w->GetOwner() == this)
                w->SetOwner(nullptr);
    } else {
        delete hBar_;
        delete vBar_;
    }
    hBar_ = vBar_ = nullptr;
    delete pixelOrigin_;
    pixelOrigin_ = nullptr;
}

// Measured in the enclosure's units because the scroller's frame, from which the bar is
// subtracted, lies in the enclosure. Without units, pixels are used as they are.
float CScroller::BarWidth() const
{
    CUnits* u = GetEnclosure() ? GetEnclosure()->GetUnits() : GetUnits();
    long px = xvt_vobj_get_attr(NULL_WIN, ATTR_VSCROLL_WIDTH);
    return u ? u->PixelsToUnitsX(px) : static_cast<float>(px);
}

float CScroller::BarHeight() const
{
    CUnits* u = GetEnclosure() ? GetEnclosure()->GetUnits() : GetUnits();
    long px = xvt_vobj_get_attr(NULL_WIN, ATTR_HSCROLL_HEIGHT);
    return u ? u->PixelsToUnitsY(px) : static_cast<float>(px);
}

// A vertical bar costs width and a horizontal one height: a frame of 200 by 100 with both bars 16
// thick leaves 184 by 84. The flags are parameters so that SetScrollBars can ask before the bars
// exist.
CRect CScroller::ComputeVisibleArea(const CSubview*, const CRect& f, bool hBar, bool vBar) const
{
    return CRect(f.left, f.top, f.right - (vBar ? BarWidth() : 0), f.bottom - (hBar ? BarHeight() : 0));
}

CRect CScroller::GetVisibleArea() const
{
    if (windowBars_)
        return GetFrame();  // the window's bars lie outside its client area
    return ComputeVisibleArea(GetEnclosure(), GetFrame(), hBar_, vBar_);
}

// Flags passed on to the bars (the window's own bars follow the window).

void CScroller::ForOwnBars(void (CView::*op)())
{
    if (!creating_ && !windowBars_)
        for (NScrollBar* b : {hBar_, vBar_})
            if (b)
                (b->*op)();
}

void CScroller::Show()
{
    CVirtualFrame::Show();
    ForOwnBars(&CView::Show);
}

void CScroller::Hide()
{
    CVirtualFrame::Hide();
    ForOwnBars(&CView::Hide);
}

void CScroller::Enable()
{
    CVirtualFrame::Enable();
    ForOwnBars(&CView::Enable);
}

void CScroller::Disable()
{
    CVirtualFrame::Disable();
    ForOwnBars(&CView::Disable);
}

// Drawing.

void CScroller::Draw(const CRect& clip)
{
    if (windowBars_) {
        // Filling the window: clear it, unless the window's own drawing already did in the same colour.
        WINDOW w = GetXVTWindow();
        // As the update target during a scroll, the scroller is drawn directly and the window's
        // own drawing does not run first, so it must clear here even with an inherited
        // environment.
        if (w && !(UsesInheritedEnvironment() && CSwitchBoard::GetUpdateTarget() != this))
            xvt_dwin_clear(w, GetEnvironment()->GetBackgroundColor());
        CVirtualFrame::Draw(clip);
        return;
    }
    // With own bars the whole visible area, shifted by the origin, replaces the clip passed in,
    // and nothing is drawn if PrepareToDraw refuses it.
    CRect area = GetVisibleArea();
    area.Offset(GetOrigin());
    if (PrepareToDraw(area))
        CVirtualFrame::Draw(area);
}

void CScroller::SetEnclosure(CSubview* enclosure)
{
    CSubview* old = GetEnclosure();
    // Worked out before the base call, while GetEnclosure still gives the old enclosure. A null
    // enclosure counts as origin 0,0.
    CPoint delta = (enclosure ? enclosure->GetSubviewOrigin() : CPoint()) - (old ? old->GetSubviewOrigin() : CPoint());
    CVirtualFrame::SetEnclosure(enclosure);
    if (windowBars_)
        return;
    for (NScrollBar* b : {hBar_, vBar_}) {
        if (!b)
            continue;
        creating_ = true;  // re-attached, never taken for scrolled content
        b->MoveOrigin(delta);
        b->SetEnclosure(this);
        creating_ = false;
        // Setting the same frame again makes the bar place its native control at the new position;
        // creating_ is off by then.
        b->SetFrame(b->GetFrame());
    }
}

void CScroller::SetEnvironment(const CEnvironment& env, short inherited)
{
    CVirtualFrame::SetEnvironment(env, inherited);
    if (inherited || windowBars_)
        return;
    // Only bars that hold an environment of their own are given the new one; an inherited
    // environment is not passed on from here.
    for (NScrollBar* b : {hBar_, vBar_})
        if (b && !b->UsesInheritedEnvironment())
            b->SetEnvironment(env, 0);
}

void CScroller::PrintContents(const CRect& clip)
{
    CVirtualFrame::PrintContents(clip);
    if (windowBars_ || GetVisibleFrame().IsEmpty())
        return;
    // The bars are not subviews, so the base call does not print them.
    for (NScrollBar* b : {hBar_, vBar_})
        if (b)
            b->PrintContents(clip);
}

void CScroller::DoDraw(const CRect& clip)
{
    if (!IsVisible())
        return;
    CRect c = clip;
    // The null rectangle passes through uncut: ScrollTo sends it to redraw a deferred view without
    // a particular clip. Other clips are limited to the visible frame, which keeps content off the
    // bars.
    if (!(clip == CGlobalClassLib::GetNullRect()))
        c.IntersectWith(GetVisibleFrame());
    CVirtualFrame::DoDraw(c);
}

// The visible area less one pixel on each side, moved by the origin and cut by the enclosure's
// visible frame, so nested scrollers limit each other. At one unit per pixel, 184 by 84 becomes
// 182 by 82. DoDraw clips to it and ScrollTo shifts the same rectangle, so the two must agree.
CRect CScroller::GetVisibleFrame() const
{
    CRect r = GetVisibleArea();
    CUnits* u = GetUnits();
    float px = u ? u->PixelsToUnitsX(1) : 1.0f, py = u ? u->PixelsToUnitsY(1) : 1.0f;
    r = CRect(r.left + px, r.top + py, r.right - px, r.bottom - py);
    r.Offset(GetOrigin());
    if (GetEnclosure())
        r.IntersectWith(GetEnclosure()->GetVisibleFrame());
    return r;
}

// While a bar is being attached it gets the plain view origin, without the scroll offset;
// otherwise a bar made after scrolling would be displaced along with the content.
CPoint CScroller::GetSubviewOrigin() const
{
    if (creating_)
        return CView::GetSubviewOrigin();
    return CVirtualFrame::GetSubviewOrigin();
}

// Moves the scroller as a whole, bars included. ScrollTo moves just the subviews, which is why the
// bars stay in place while the content scrolls.
void CScroller::MoveOrigin(const CPoint& delta)
{
    CVirtualFrame::MoveOrigin(delta);
    if (!windowBars_)
        for (NScrollBar* b : {hBar_, vBar_})
        if (b)
            b->MoveOrigin(delta);
}

// Refusing a bar here keeps it out of the subviews, so it is neither scrolled nor counted as
// content.
void CScroller::AddSubview(CView* view)
{
    if (creating_)
        return;
    CVirtualFrame::AddSubview(view);
}

// Scrolling.

namespace {
// The new origin on one axis for a scroll-bar action; false when the action moves nothing. The origin
// runs from 0 down to min (visible extent less virtual extent); thumb positions snap to whole lines.
bool ScrolledOrigin(const NScrollBar& bar, int action, long position, bool thumbTracking, float current, float min,
                    float& out)
{
    const float line = bar.GetLineStep() > 0 ? bar.GetLineStep() : 1.0f;  // a zero step would divide by zero
    const float page = bar.GetPageStep();
    switch (action) {
    // Up raises the origin towards 0 and down lowers it towards min. With a line of 10 and min
    // -200, line down from -195 stops at -200. True is returned even at a limit; ScrollTo then
    // finds no distance to move.
    case SC_LINE_UP: out = std::min(current + line, 0.0f); return true;
    case SC_LINE_DOWN: out = std::max(current - line, min); return true;
    case SC_PAGE_UP: out = std::min(current + page, 0.0f); return true;
    case SC_PAGE_DOWN: out = std::max(current - page, min); return true;
    case SC_THUMBTRACK:
        // Without tracking, the content waits for the final SC_THUMB.
        if (!thumbTracking)
            return false;
        [[fallthrough]];
    case SC_THUMB: {
        // Adding half a line before cutting to whole lines rounds to the nearest one. With a line
        // of 10 and min -200, position 47 gives 52 and so -50, 3 gives 0, and 198 gives 203, past
        // the end, so min itself. The end is thus reachable even when it is no multiple of the
        // line.
        const float h = line / 2, p = static_cast<float>(position);
        const float t = h > p ? 0 : p + h;
        out = t <= -min ? -(line * static_cast<long>(t / line)) : min;
        return true;
    }
    default: return false;
    }
}
}  // namespace

// The lower limit is visible less virtual width, at most 0: 300 visible of 500 gives -200, and an
// area that fits cannot move. Updating the bars afterwards puts the thumb on the snapped position.
void CScroller::DoHScroll(int action, long position)
{
    float x = 0;
    if (!hBar_ || !ScrolledOrigin(*hBar_, action, position, thumbTracking_, GetScrollOrigin().x,
                                  std::min(GetVisibleArea().Width() - GetVirtualWidth(), 0.0f), x))
        return;
    ScrollTo(CPoint(x, GetScrollOrigin().y));
    UpdateScrollBars();
}

void CScroller::DoVScroll(int action, long position)
{
    float y = 0;
    if (!vBar_ || !ScrolledOrigin(*vBar_, action, position, thumbTracking_, GetScrollOrigin().y,
                                  std::min(GetVisibleArea().Height() - GetVirtualHeight(), 0.0f), y))
        return;
    ScrollTo(CPoint(GetScrollOrigin().x, y));
    UpdateScrollBars();
}

void CScroller::ScrollTo(const CPoint& newOrigin)
{
    // pixelOrigin_ records where the pixels really stand, which can differ from the stored origin
    // by a fraction. If the origin is -1 but whole pixels reached only -0.9, the missing 0.1
    // counts in the next distance, so rounding errors do not pile up.
    if (!pixelOrigin_)
        pixelOrigin_ = new CPoint(GetScrollOrigin());
    CUnits* u = GetUnits();
    float ux = newOrigin.x - pixelOrigin_->x, uy = newOrigin.y - pixelOrigin_->y;
    long dx = u ? u->UnitsToPixelsX(ux) : static_cast<long>(ux);
    long dy = u ? u->UnitsToPixelsY(uy) : static_cast<long>(uy);
    // A move that comes to no whole pixel changes nothing, not even the stored origin.
    if (dx == 0 && dy == 0)
        return;
    CPoint d(u ? u->PixelsToUnitsX(dx) : static_cast<float>(dx), u ? u->PixelsToUnitsY(dy) : static_cast<float>(dy));
    WINDOW w = GetXVTWindow();
    // Pending updates are painted first, while the content still stands where they were recorded.
    if (w)
        xvt_dwin_update(w);
    *pixelOrigin_ += d;
    // The exact origin is stored, but the subviews move by d, the distance in whole pixels, so
    // they stay aligned with the shifted screen image.
    StoreScrollOrigin(newOrigin);
    for (std::size_t i = SubviewCount(); i-- > 0;)
        SubviewAt(i)->MoveOriginAll(d);
    // Set again because the update above may have dispatched drawing, which makes the window's
    // units current.
    CUnits::SetCurrent(u);
    if (w) {
        RCT r;
        CRectToRct(GetVisibleFrame(), &r);
        // While the target is set, update events for the exposed strip draw this scroller instead
        // of the whole window, and DeferRedraw queues views. It must be cleared before the queue
        // is drawn, or those views would be deferred again.
        CSwitchBoard::SetUpdateTarget(this);
        xvt_dwin_scroll_rect(w, &r, static_cast<int>(dx), static_cast<int>(dy));
        CSwitchBoard::SetUpdateTarget(nullptr);
    }
    std::vector<CView*> views;
    // Swapping empties the shared queue first, so drawing that adds to it cannot disturb this
    // loop.
    views.swap(deferred_);
    for (CView* v : views)
        v->DoDraw(CGlobalClassLib::GetNullRect());
}

void CScroller::SetScrollOrigin(const CPoint& origin)
{
    ScrollTo(origin);
    UpdateScrollBars();
}

// Only the signs count: each nonzero axis moves by one line step, whatever the amount. The result
// is the distance really moved, positive for down or right: from -20 to -30 gives 10, and 0 at the
// end.
CPoint CScroller::ScrollBy(float dx, float dy)
{
    CPoint old = GetScrollOrigin();
    if (dx != 0 && hBar_)
        hBar_->DoControl(WC_HSCROLL, 0, dx > 0 ? SC_LINE_DOWN : SC_LINE_UP, 0);
    if (dy != 0 && vBar_)
        vBar_->DoControl(WC_VSCROLL, 0, dy > 0 ? SC_LINE_DOWN : SC_LINE_UP, 0);
    return old - GetScrollOrigin();
}

// False means the caller should draw at once, which is also the answer when there is no update
// target.
bool CScroller::DeferRedraw(CView* view)
{
    if (!dynamic_cast<CScroller*>(CSwitchBoard::GetUpdateTarget()))
        return false;
    deferred_.push_back(view);
    return true;
}

void CScroller::DoKey(const KeyEvent& key)
{
    switch (key.GetCode()) {
    case K_UP:
    case K_DOWN:
    case K_PREV:
    case K_NEXT:
        if (vBar_) {
            int action = key.GetCode() == K_UP ? SC_LINE_UP
                         : key.GetCode() == K_DOWN ? SC_LINE_DOWN
                         : key.GetCode() == K_PREV ? SC_PAGE_UP
                                                   : SC_PAGE_DOWN;
            DoVScroll(action, 0);
            vBar_->SetPosition(static_cast<long>(-GetScrollOrigin().y));
        }
        // These keys are used up even without a matching bar; they do not go on to CView.
        return;
    case K_RIGHT:
    case K_LEFT:
        if (hBar_) {
            DoHScroll(key.GetCode() == K_RIGHT ? SC_LINE_DOWN : SC_LINE_UP, 0);
            hBar_->SetPosition(static_cast<long>(-GetScrollOrigin().x));
        }
        return;
    default:
        CView::DoKey(key);
    }
}

// Bars.

void CScroller::UpdateScrollBars()
{
    // The range covers the whole virtual extent and the proportion the visible part. For 500
    // virtual and 300 visible, the last useful position is 200, matching the lowest origin of
    // -200.
    if (creating_)
        return;
    CRect vis = GetVisibleArea();
    if (hBar_) {
        hBar_->SetRange(0, static_cast<long>(GetVirtualWidth()));
        hBar_->SetPosition(static_cast<long>(-GetScrollOrigin().x));
        hBar_->SetProportion(static_cast<long>(vis.Width()));
    }
    if (vBar_) {
        vBar_->SetRange(0, static_cast<long>(GetVirtualHeight()));
        vBar_->SetPosition(static_cast<long>(-GetScrollOrigin().y));
        vBar_->SetProportion(static_cast<long>(vis.Height()));
    }
}

// The frames are relative to the scroller. With 184 by 84 visible and bars 16 thick, the vertical
// bar spans 184 to 200 across and the horizontal one 84 to 100 down, leaving the corner between
// them empty.
void CScroller::PlaceBars()
{
    CRect vis = GetVisibleArea();
    float w = vis.Width(), h = vis.Height();
    if (vBar_)
        vBar_->SetFrame(CRect(w, 0, w + BarWidth(), h));
    if (hBar_)
        hBar_->SetFrame(CRect(0, h, w, h + BarHeight()));
}

short CScroller::SetScrollBars(bool horizontal, bool vertical, short thumbTracking, float line, float page,
                               short visible, long glue)
{
    thumbTracking_ = thumbTracking;
    // Computed from the requested flags because the member bars may still be the old ones or null.
    CRect vis = ComputeVisibleArea(GetEnclosure(), GetFrame(), horizontal, vertical);
    auto make = [&](NScrollBar*& bar, bool wanted, short orientation, const CRect& frame) {
        if (windowBars_) {
            // The window's bars are neither made nor removed here, and one that is not wanted is
            // left as it is.
            if (!wanted || !bar)
                return;
        } else {
            // Own bars are always replaced, so pointers from GetHBar or GetVBar and steps set
            // earlier do not outlast this call.
            delete bar;
            bar = nullptr;
            if (!wanted)
                return;
            creating_ = true;
            bar = new ScrollerBar(this, CRect(-10, -10, 0, 0), orientation, visible ? 0 : CTL_FLAG_INVISIBLE);
            bar->SetFrame(frame);
            creating_ = false;
        }
        bar->SetSteps(line, page);
        bar->Enable();
        if (visible)
            bar->Show();
        else
            bar->Hide();
    };
    make(vBar_, vertical, 0, CRect(vis.Width(), 0, vis.Width() + BarWidth(), vis.Height()));
    make(hBar_, horizontal, 1, CRect(0, vis.Height(), vis.Width(), vis.Height() + BarHeight()));
    UpdateScrollBars();
    // The window's bars force the same glue as the window constructor. Otherwise 0 is replaced
    // once a bar exists, and other values pass unchanged.
    if (windowBars_)
        glue = -1;
    else if (glue == 0 && (hBar_ || vBar_))
        glue = static_cast<long>(0xFF000000u);
    return ShowOrHide(visible, glue);
}

// The step setters and getters need their bar to exist. Each reports a missing one with its own
// error number, 1800 to 1805, which tells which call failed.
void CScroller::SetHScrollSteps(float line, float page)
{
    if (!hBar_)
        PwrFatalError(1800, kFile, 600);
    hBar_->SetSteps(line, page);
}

void CScroller::SetVScrollSteps(float line, float page)
{
    if (!vBar_)
        PwrFatalError(1801, kFile, 610);
    vBar_->SetSteps(line, page);
}

float CScroller::GetHLineStep() const
{
    if (!hBar_)
        PwrFatalError(1802, kFile, 620);
    return hBar_->GetLineStep();
}

float CScroller::GetHPageStep() const
{
    if (!hBar_)
        PwrFatalError(1803, kFile, 630);
    return hBar_->GetPageStep();
}

float CScroller::GetVLineStep() const
{
    if (!vBar_)
        PwrFatalError(1804, kFile, 640);
    return vBar_->GetLineStep();
}

float CScroller::GetVPageStep() const
{
    if (!vBar_)
        PwrFatalError(1805, kFile, 650);
    return vBar_->GetPageStep();
}

// Frame.

void CScroller::SetFrame(const CRect& rIn)
{
    CRect r = rIn;
    CUnits* u = GetEnclosure() ? GetEnclosure()->GetUnits() : GetUnits();
    if (vBar_ && !windowBars_) {
        // The bar plus two pixels is the least width: 18 for a bar of 16. The two pixels match the
        // one-pixel inset on each side in GetVisibleFrame. Height is treated likewise below.
        long px = xvt_vobj_get_attr(NULL_WIN, ATTR_VSCROLL_WIDTH) + 2;
        float minW = u ? u->PixelsToUnitsX(px) : static_cast<float>(px);
        if (r.Width() < minW)
            r.SetWidth(minW);
    }
    if (hBar_ && !windowBars_) {
        long px = xvt_vobj_get_attr(NULL_WIN, ATTR_HSCROLL_HEIGHT) + 2;
        float minH = u ? u->PixelsToUnitsY(px) : static_cast<float>(px);
        if (r.Height() < minH)
            r.SetHeight(minH);
    }
    // Read before the base call replaces the frame, as the bars must be moved by the same
    // distance.
    CRect old = GetFrame();
    CPoint delta(r.left - old.left, r.top - old.top);
    CVirtualFrame::SetFrame(r);
    if (!windowBars_) {
        for (NScrollBar* b : {hBar_, vBar_})
            if (b)
                b->MoveOrigin(delta);
        PlaceBars();
    }
    // A larger frame can leave the origin out of range: with 500 virtual, growing from 300 to 400
    // visible raises the lower limit from -200 to -100, so an origin of -200 has to come back.
    CPoint o = ClampedOrigin(GetScrollOrigin());
    if (!(o == GetScrollOrigin()))
        ScrollTo(o);
    UpdateScrollBars();
}
