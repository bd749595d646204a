#include "framework/views/FilledPanel.h"

#include "xvt/xvt.h"

PWR_DEFINE_CLASS(FilledPanel, 20960, "FilledPanel", BevelPanelView)

void FilledPanel::Draw(const CRect& clip)
{
    RCT rect;
    CRectToRct(GetGlobalFrame(), &rect);
    const CEnvironment* env = GetEnvironment();
    DRAW_CTOOLS tools = env->GetDrawTools();
    tools.pen.pat = PAT_HOLLOW;
    tools.brush.pat = PAT_SOLID;
    tools.brush.color = env->GetBackgroundColor();
    tools.mode = M_COPY;
    if (WINDOW w = GetXVTWindow()) {
        xvt_dwin_set_draw_ctools(w, &tools);
        xvt_dwin_draw_rect(w, &rect);
    }
    BevelPanelView::Draw(clip);
}
