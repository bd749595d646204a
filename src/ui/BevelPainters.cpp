/*
 * Draws bevels as sets of one-pixel polylines. Paint finds the window through the view, asks the
 * subclass's Lines for point lists computed from the frame's edges, and draws them in the order
 * returned, so a later line wins any pixel it shares with an earlier one. Without a view or a
 * window nothing is drawn.
 */
#include "ui/BevelPainters.h"

#include "xvt/xvt.h"

namespace {

RCT Rct(const CRect& r)
{
    RCT out;
    CRectToRct(r, &out);
    return out;
}

}  // namespace

void BevelPainter::Paint()
{
    if (view_)
        Paint(view_->GetGlobalFrame());
}

void BevelPainter::Paint(const CRect& frame)
{
    WINDOW w = view_ ? view_->GetXVTWindow() : NULL_WIN;
    if (!w)
        return;
    const RCT r = Rct(frame);
    CPEN pen{};
    pen.width = 1;
    pen.pat = PAT_SOLID;
    pen.style = P_SOLID;
    xvt_dwin_set_draw_mode(w, M_COPY);
    for (const Line& line : Lines(r.top, r.left, r.bottom, r.right)) {
        pen.color = colors_[line.colour];
        xvt_dwin_set_cpen(w, &pen);
        xvt_dwin_draw_polyline(w, line.points.data(), int(line.points.size()));
    }
}

namespace {

// Takes horizontal first, while PNT stores vertical first; both are narrowed to short.
PNT P(int h, int v) { return PNT{short(v), short(h)}; }

}  // namespace

// For top 10, left 20, bottom 40, right 60, colour 3 runs (20,39), (59,39), (59,9) in horizontal,
// vertical order.
std::vector<BevelPainter::Line> BevelFramePainter::Lines(int T, int L, int B, int R) const
{
    return {{3, {P(L, B - 1), P(R - 1, B - 1), P(R - 1, T - 1)}},
            {2, {P(L + 1, B - 2), P(R - 2, B - 2), P(R - 2, T)}},
            {1, {P(L, B - 2), P(L, T), P(R - 1, T)}},
            {0, {P(L + 1, B - 3), P(L + 1, T + 1), P(R - 2, T + 1)}}};
}

std::vector<BevelPainter::Line> BevelBottomPainter::Lines(int, int L, int B, int R) const
{
    return {{3, {P(R - 1, B - 2), P(R - 1, B)}},
            {2, {P(R - 2, B - 1), P(R - 2, B)}},
            {1, {P(R - 2, B - 2), P(L, B - 2), P(L, B)}},
            {0, {P(R - 3, B - 1), P(L, B - 1)}}};
}

// The upper left corner is cut: with T and L at 0, colour 1 slants from (3,0) to (0,3).
std::vector<BevelPainter::Line> BevelTabPainter::Lines(int T, int L, int B, int R) const
{
    return {{3, {P(R - 1, T + 3), P(R - 1, B)}},
            {2, {P(R - 2, T + 1), P(R - 2, B)}},
            {1, {P(R - 3, T), P(L + 3, T), P(L, T + 3), P(L, B)}},
            {0, {P(R - 3, T + 1), P(L + 3, T + 1), P(L + 1, T + 3), P(L + 1, B)}}};
}
