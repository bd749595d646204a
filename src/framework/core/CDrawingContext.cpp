/*
 * Draws on a view's window in the view's own coordinates. Each shape is converted to pixels and
 * the drawing tools are set again just before it is drawn, so tools left behind by other code do
 * not matter. A current position is kept in view coordinates for chains of lines. Without a window
 * nothing is drawn.
 */
#include "framework/core/CDrawingContext.h"

#include <vector>

#include "framework/core/CView.h"
#include "power/CUnits.h"
#include "power/CValuesRWC.h"
#include "rw/RWOrdered.h"
#include "xvt/xvt.h"

// The environment is copied, so later changes to the view's own do not reach this context. The
// view's units become the current ones for CUnits as a whole and are not put back afterwards.
CDrawingContext::CDrawingContext(const CView* view) : win_(view ? view->GetXVTWindow() : NULL_WIN)
{
    if (view) {
        if (const CEnvironment* e = view->GetEnvironment())
            env_ = *e;
        if (view->GetUnits())
            CUnits::SetCurrent(view->GetUnits());
    }
}

// Converts the point as a rectangle of no size, so points and rectangle corners follow the same
// rounding.
PNT CDrawingContext::ToPixels(const CPoint& p) const
{
    CRect r(p.x, p.y, p.x, p.y);
    RCT rct;
    CRectToRct(r, &rct);
    PNT out;
    out.h = rct.left;
    out.v = rct.top;
    return out;
}

void CDrawingContext::ApplyTools()
{
    if (!win_)
        return;
    DRAW_CTOOLS t = env_.GetDrawTools();
    xvt_dwin_set_draw_ctools(win_, &t);
}

void CDrawingContext::SetClip(const CRect* clip)
{
    if (!win_)
        return;
    if (!clip) {
        xvt_dwin_set_clip(win_, nullptr);
        return;
    }
    RCT r;
    CRectToRct(*clip, &r);
    xvt_dwin_set_clip(win_, &r);
}

bool CDrawingContext::GetClip(CRect* clip) const
{
    if (!win_)
        return false;
    RCT r;
    bool has = xvt_dwin_get_clip(win_, &r) != 0;
    if (clip)
        *clip = CRect(r);
    return has;
}

void CDrawingContext::DrawLine(const CPoint& from, const CPoint& to)
{
    pos_ = from;
    LineTo(to);
}

void CDrawingContext::LineTo(const CPoint& to)
{
    if (win_) {
        ApplyTools();
        xvt_dwin_draw_set_pos(win_, ToPixels(pos_));
        xvt_dwin_draw_line(win_, ToPixels(to));
    }
    // Moves even without a window, so the position stays right for the next call.
    pos_ = to;
}

// Entries that are not CPointRWC are skipped. Filled, the points go to the toolkit as one polygon;
// otherwise n points give n - 1 lines, with no line back to the start.
void CDrawingContext::DrawPolygon(const RWOrdered& points, short closedFilled)
{
    std::vector<PNT> pts;
    for (std::size_t i = 0; i < points.entries(); ++i)
        if (auto* p = dynamic_cast<CPointRWC*>(points.at(i)))
            pts.push_back(ToPixels(p->value));
    if (pts.empty() || !win_)
        return;
    ApplyTools();
    if (closedFilled) {
        xvt_dwin_draw_polygon(win_, pts.data(), static_cast<int>(pts.size()));
    } else {
        xvt_dwin_draw_set_pos(win_, pts[0]);
        for (std::size_t i = 1; i < pts.size(); ++i)
            xvt_dwin_draw_line(win_, pts[i]);
    }
    // The list cannot be empty here, since at least one point was converted, so the index is
    // valid.
    auto* last = dynamic_cast<CPointRWC*>(points.at(points.entries() - 1));
    if (last)
        pos_ = last->value;
}

void CDrawingContext::DrawRect(const CRect& r)
{
    if (!win_)
        return;
    ApplyTools();
    RCT rct;
    CRectToRct(r, &rct);
    xvt_dwin_draw_rect(win_, &rct);
}

// Draws one nested frame per pass, left and top in light, right and bottom in dark. The tools are
// a local copy, so the environment keeps its own pen.
void CDrawingContext::DrawBevel(const CRect& r, int thickness, COLOR light, COLOR dark)
{
    if (!win_)
        return;
    RCT rc;
    CRectToRct(r, &rc);
    DRAW_CTOOLS t = env_.GetDrawTools();
    t.mode = M_COPY;
    t.pen.width = 1;
    t.pen.pat = PAT_SOLID;
    for (int i = 0; i < thickness; ++i) {
        short l = static_cast<short>(rc.left + i), tp = static_cast<short>(rc.top + i);
        // Right and bottom lie just outside the rectangle, hence the extra 1. For left 0, top 0,
        // right 10, bottom 8, the first frame runs from 0,0 to 9,7 and the second from 1,1 to 8,6.
        short rr = static_cast<short>(rc.right - 1 - i), b = static_cast<short>(rc.bottom - 1 - i);
        t.pen.color = light;
        xvt_dwin_set_draw_ctools(win_, &t);
        // PNT takes the vertical value first. The four lines form one path from the bottom left
        // corner, each starting where the last ended, so their order matters.
        xvt_dwin_draw_set_pos(win_, PNT{b, l});
        xvt_dwin_draw_line(win_, PNT{tp, l});
        xvt_dwin_draw_line(win_, PNT{tp, rr});
        t.pen.color = dark;
        xvt_dwin_set_draw_ctools(win_, &t);
        xvt_dwin_draw_line(win_, PNT{b, rr});
        xvt_dwin_draw_line(win_, PNT{b, l});
    }
}

void CDrawingContext::DrawBevelReversed(const CRect& r, int thickness, COLOR light, COLOR dark)
{
    DrawBevel(r, thickness, dark, light);
}

// Draws nothing itself; it marks the area so that the toolkit asks for a repaint.
void CDrawingContext::Invalidate(const CRect& windowRect)
{
    if (!win_)
        return;
    RCT r;
    CRectToRct(windowRect, &r);
    xvt_dwin_invalidate_rect(win_, &r);
}
