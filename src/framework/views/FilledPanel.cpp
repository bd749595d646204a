/*
 * Fills a panel's frame with the environment's background colour and then draws the bevel on top.
 */
#include "framework/views/FilledPanel.h"

#include "xvt/xvt.h"

PWR_DEFINE_CLASS(FilledPanel, 20960, "FilledPanel", BevelPanelView)

void FillWithBackground(CView& view, const CRect& globalRect)
{
    WINDOW w = view.GetXVTWindow();
    const CEnvironment* env = view.GetEnvironment();
    if (!w || !env)
        return;
    RCT rect;
    CRectToRct(globalRect, &rect);
    DRAW_CTOOLS tools = env->GetDrawTools();
    // The hollow pen leaves the rectangle without an outline.
    tools.pen.pat = PAT_HOLLOW;
    tools.brush.pat = PAT_SOLID;
    tools.brush.color = env->GetBackgroundColor();
    tools.mode = M_COPY;
    xvt_dwin_set_draw_ctools(w, &tools);
    xvt_dwin_draw_rect(w, &rect);
}

void FilledPanel::Draw(const CRect& clip)
{
    // Has to come first, as the fill covers the edges too.
    FillWithBackground(*this, GetGlobalFrame());
    BevelPanelView::Draw(clip);
}
