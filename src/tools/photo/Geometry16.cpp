/*
 * Traces a rectangle's border as a closed loop of four lines; left 2 and right 10 give edges at 2
 * and 9.
 */
#include "tools/photo/Geometry16.h"

#include "framework/core/CDrawingContext.h"

void Rect16::Outline(CDrawingContext& dc) const
{
    const float l = left, t = top, r = float(right - 1), b = float(bottom - 1);
    dc.DrawLine(CPoint(l, t), CPoint(r, t));
    dc.DrawLine(CPoint(r, t), CPoint(r, b));
    dc.DrawLine(CPoint(r, b), CPoint(l, b));
    dc.DrawLine(CPoint(l, b), CPoint(l, t));
}
