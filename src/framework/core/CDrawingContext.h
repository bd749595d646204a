/*
 * Bundles a window handle, an environment and a position for drawing one view. Callers set pen,
 * brush and mode first, either through the setters or through ModifyEnvironment, and then issue
 * lines, rectangles, polygons and bevels. The settings go into the context's own environment
 * member, so they last as long as the context does, which callers usually make on the stack inside
 * a Draw method.
 */
#pragma once
// Draws for one view into its window, in window coordinates and the view's units.

#include "power/CEnvironment.h"
#include "power/CGeometry.h"
#include "xvt/xvt_defs.h"

class CView;
class RWOrdered;

class CDrawingContext {
public:
    explicit CDrawingContext(const CView* view);
    CDrawingContext(const CDrawingContext&) = delete;
    CDrawingContext& operator=(const CDrawingContext&) = delete;
    ~CDrawingContext() = default;

    const CEnvironment& GetEnvironment() const { return env_; }
    // A reference into the context, so it must not be kept beyond it. It gives access to settings
    // with no setter here, such as the brush pattern.
    CEnvironment& ModifyEnvironment() { return env_; }
    void SetPenColor(COLOR c) { env_.SetPenColor(c); }
    void SetPenWidth(short w) { env_.SetPenWidth(w); }
    void SetPenPattern(PAT_STYLE p) { env_.SetPenPattern(p); }
    void SetPenStyle(PEN_STYLE s) { env_.SetPenStyle(s); }
    void SetBrushColor(COLOR c) { env_.SetBrushColor(c); }
    void SetDrawMode(DRAW_MODE m) { env_.SetDrawMode(m); }

    void SetClip(const CRect* clip);
    bool GetClip(CRect* clip) const;

    void DrawLine(const CPoint& from, const CPoint& to);
    void LineTo(const CPoint& to);
    // Points are CPointRWC; closed and filled when the flag is set.
    void DrawPolygon(const RWOrdered& points, short closedFilled);
    void DrawRect(const CRect& r);
    void DrawBevel(const CRect& r, int thickness, COLOR light, COLOR dark);
    void DrawBevelReversed(const CRect& r, int thickness, COLOR light, COLOR dark);
    void Invalidate(const CRect& windowRect);

    WINDOW GetXVTWindow() const { return win_; }
    PNT ToPixels(const CPoint& p) const;

private:
    void ApplyTools();

    WINDOW win_;
    CEnvironment env_;
    CPoint pos_;
};
