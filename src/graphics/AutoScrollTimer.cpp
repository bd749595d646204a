/*
 * Decides whether a drag near a view's edge should scroll it now. No system timer runs here: Check
 * compares the clock with the next due time whenever it is called. While the pointer stays in the
 * edge band the wait between steps halves; a report from outside the band drops that state, so
 * coming back starts with the full first wait.
 */
#include "graphics/AutoScrollTimer.h"

#include <chrono>

#include "framework/core/CView.h"
#include "framework/core/CSubview.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"

namespace {
int32_t (*gClock)() = nullptr;

int32_t ProcessClock()
{
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

CUnits* UnitsOf(const CView* v)
{
    for (; v; v = v->GetEnclosure())
        if (CUnits* u = v->GetUnits())
            return u;
    return nullptr;
}

// A point of one view's window as a point of another view's window.
CPoint Translate(const CView* from, const CView* to, const CPoint& p)
{
    if (!from || !to)
        return p;
    WINDOW a = from->GetXVTWindow();
    WINDOW b = to->GetXVTWindow();
    if (!a || !b || a == b)
        return p;
    CUnits* ua = UnitsOf(from);
    CUnits* ub = UnitsOf(to);
    // Units become whole pixels for the native call and go back through the target's own units;
    // where no units are found, one unit counts as one pixel.
    PNT pnt{};
    pnt.h = static_cast<short>(ua ? ua->UnitsToPixelsX(p.x) : static_cast<long>(p.x));
    pnt.v = static_cast<short>(ua ? ua->UnitsToPixelsY(p.y) : static_cast<long>(p.y));
    xvt_vobj_translate_points(a, b, &pnt, 1);
    return ub ? CPoint(ub->PixelsToUnitsX(pnt.h), ub->PixelsToUnitsY(pnt.v)) : CPoint(pnt.h, pnt.v);
}

float Inset(float extent)
{
    // An extent of 1000 gives 50, 200 gives 16 instead of 10, and 30 gives 10: the cap at a third
    // comes last so that a small view keeps an inner area.
    float s = extent / 20;
    if (s < 16)
        s = 16;
    if (extent / 3 < s)
        s = extent / 3;
    return s;
}
}  // namespace

int32_t AutoScrollTimer::Clock() { return gClock ? gClock() : ProcessClock(); }

void AutoScrollTimer::SetClockForTests(int32_t (*clock)()) { gClock = clock; }

CRect AutoScrollTimer::GetInnerRect() const
{
    CRect f = view_ ? view_->GetVisibleFrame() : CRect();
    const float sx = Inset(f.Width());
    const float sy = Inset(f.Height());
    return CRect(f.left + sx, f.top + sy, f.right - sx, f.bottom - sy);
}

short AutoScrollTimer::IsInScrollZone(const CPoint& p) const
{
    const CRect r = GetInnerRect();
    return (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) ? 1 : 0;
}

void AutoScrollTimer::OffsetPointIntoFrame(CPoint& offset, const CPoint& p) const
{
    const CRect r = GetInnerRect();
    offset = CPoint();
    // The sign points back inside: with the inner right edge at 750, a pointer at 770 gives -20.
    if (p.x > r.right)
        offset.x = r.right - p.x;
    else if (p.x < r.left)
        offset.x = r.left - p.x;
    if (p.y > r.bottom)
        offset.y = r.bottom - p.y;
    else if (p.y < r.top)
        offset.y = r.top - p.y;
}

short AutoScrollTimer::Check(CView* source, const CPoint& point, long, long, long, CPoint& offset)
{
    const CPoint p = Translate(source, view_, point);
    if (!IsInScrollZone(p)) {
        active_ = 0;
        return 0;
    }
    const int32_t now = Clock();
    if (!active_) {
        interval_ = FirstInterval();
        nextStep_ = now + interval_;
        active_ = 1;
    }
    if (now - nextStep_ < 0)
        return 0;
    // Steps come 1000, 1500, 1750 and 1875 ms after entering the band, if reports arrive then.
    // Counting from now rather than from the passed due time keeps a late report from causing a
    // burst.
    interval_ = NextInterval(interval_);
    nextStep_ = now + interval_;
    CPoint step;
    OffsetPointIntoFrame(step, p);
    if (step.x == 0 && step.y == 0) {
        active_ = 0;
        return 0;
    }
    offset = step;
    return 1;
}
