/*
 * Draws a panel's raised edge as four two-segment lines, dark ones at the bottom and right, light
 * ones at the left and top. The panel creates the drawer with its four colours, hands it every
 * Draw call and deletes it at the end.
 */
#include "framework/views/BevelPanelView.h"

#include "xvt/xvt.h"

PWR_DEFINE_CLASS(BevelPanelView, 20959, "BevelPanelView", SubviewBase)

void RaisedBevelDrawer::Draw()
{
    WINDOW w = view_ ? view_->GetXVTWindow() : NULL_WIN;
    if (!w)
        return;
    RCT r;
    CRectToRct(view_->GetGlobalFrame(), &r);
    const short t = r.top, l = r.left, b = r.bottom, rt = r.right;
    xvt_dwin_set_draw_mode(w, M_COPY);
    // Takes horizontal before vertical, while PNT is filled vertical first, hence the swapped
    // pairs.
    auto line = [w](COLOR c, short h0, short v0, short h1, short v1, short h2, short v2) {
        CPEN pen{};
        pen.width = 1;
        pen.pat = PAT_SOLID;
        pen.style = P_SOLID;
        pen.color = c;
        xvt_dwin_set_cpen(w, &pen);
        xvt_dwin_draw_set_pos(w, PNT{v0, h0});
        xvt_dwin_draw_line(w, PNT{v1, h1});
        xvt_dwin_draw_line(w, PNT{v2, h2});
    };
    auto s = [](int v) { return static_cast<short>(v); };
    // For a frame from (0,0) to (10,10), black runs (0,9), (9,9), (9,-1) and white runs (1,7),
    // (1,1), (8,1), as horizontal, vertical.
    line(black_, l, s(b - 1), s(rt - 1), s(b - 1), s(rt - 1), s(t - 1));
    line(dark_, s(l + 1), s(b - 2), s(rt - 2), s(b - 2), s(rt - 2), t);
    line(light_, l, s(b - 2), l, t, s(rt - 1), t);
    line(white_, s(l + 1), s(b - 3), s(l + 1), s(t + 1), s(rt - 2), s(t + 1));
}

BevelPanelView::BevelPanelView(CSubview* enclosure, const CRect& frame)
    : SubviewBase(enclosure, frame),
      drawer_(new RaisedBevelDrawer(this, COLOR_WHITE, COLOR_LTGRAY, COLOR_GRAY, COLOR_BLACK))
{
}

BevelPanelView::~BevelPanelView() { delete drawer_; }

void BevelPanelView::Draw(const CRect&) { drawer_->Draw(); }
