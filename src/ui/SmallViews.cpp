/*
 * Redraws two overlapping rectangles as bands that do not overlap one another, and paints the
 * coloured band of the tabbed panel. The two parts are independent and keep no state.
 */
#include "ui/SmallViews.h"

#include "framework/core/CView.h"
#include "framework/core/CSubview.h"
#include "framework/core/CWindow.h"
#include "framework/core/CGlobalClassLib.h"
#include "xvt/xvt.h"

void RedrawUnionBands(CView* view, const CRect& a, const CRect& b)
{
    if (!view)
        return;
    const CRect i = a.Intersection(b);
    // Rectangles that merely share an edge have an intersection of zero size and are drawn
    // separately.
    if (i.Width() <= 0 || i.Height() <= 0) {
        view->DoDraw(a);
        view->DoDraw(b);
        return;
    }
    // Ties go to b.
    const CRect& upper = a.top < b.top ? a : b;
    const CRect& lower = a.bottom > b.bottom ? a : b;
    const float left = a.left < b.left ? a.left : b.left;
    const float right = a.right > b.right ? a.right : b.right;
    // For a from (0, 0) to (10, 10) and b from (5, 5) to (15, 15) the bands are (0, 0, 10, 5), (0,
    // 5, 15, 10) and (5, 10, 15, 15).
    view->DoDraw(CRect(upper.left, upper.top, upper.right, i.top));
    view->DoDraw(CRect(left, i.top, right, i.bottom));
    view->DoDraw(CRect(lower.left, i.bottom, lower.right, lower.bottom));
}

void XTabbedView::Draw(const CRect& clip)
{
    if (WINDOW w = GetXVTWindow()) {
        RCT r;
        CRectToRct(GetGlobalFrame(), &r);
        const auto* host = dynamic_cast<const TabbedPanelHost*>(GetWindow());
        DRAW_CTOOLS tools = GetEnvironment()->GetDrawTools();
        tools.pen.pat = PAT_HOLLOW;
        tools.brush.pat = PAT_SOLID;
        // A window that is not a TabbedPanelHost gets the plain colour.
        tools.brush.color = host && host->IsExpanded() ? kExpandedBand : kPlainBand;
        tools.mode = M_COPY;
        xvt_dwin_set_draw_ctools(w, &tools);
        RCT band{short(r.top + 2), short(r.left + 2), r.bottom, short(r.right + 2)};
        xvt_dwin_draw_rect(w, &band);
    }
    BevelPanelView::Draw(clip);
}
