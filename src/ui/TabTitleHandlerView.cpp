/*
 * Lays out tab titles once, in InitializeSelf, and afterwards only paints. Draw fills the
 * background, then the ledge, then the subviews, so that each covers the one before.
 */
#include "ui/TabTitleHandlerView.h"

#include <vector>

#include "xvt/xvt.h"

TabTitleHandlerView::TabTitleHandlerView(CSubview* enclosure, const CRect& frame)
    : SubviewBase(enclosure, frame),
      ledge_(std::make_unique<BevelBottomPainter>(this, 0x0BFFFFFF, 0x0AC0C0C0, 0x09808080, 0x07000000))
{
}

TabTitleHandlerView::~TabTitleHandlerView() = default;

void TabTitleHandlerView::InitializeSelf()
{
    SubviewBase::InitializeSelf();
    // Sorted by left edge; equal edges keep their list order.
    std::vector<CView*> sorted;
    // Sorting goes into a separate list because SendToBack below changes the order of the
    // subviews.
    for (std::size_t i = 0; i < SubviewCount(); ++i) {
        CView* v = SubviewAt(i);
        auto at = sorted.begin();
        while (at != sorted.end() && (*at)->GetFrame().left <= v->GetFrame().left)
            ++at;
        sorted.insert(at, v);
    }
    float x = 2.0f;
    const float bottom = GetFrame().Height() - 2.0f;
    for (CView* v : sorted) {
        // Each title goes behind the ones before it, so the leftmost ends up in front.
        SendToBack(v);
        const CRect f = v->GetFrame();
        // Heights and widths are kept: titles 60 and 80 wide take 2 to 62 and 62 to 142.
        v->Resize(CRect(x, bottom - f.Height(), x + f.Width(), bottom));
        x += f.Width();
    }
}

void TabTitleHandlerView::Draw(const CRect& clip)
{
    const WINDOW w = GetXVTWindow();
    if (w) {
        RCT r;
        CRectToRct(GetGlobalFrame().Intersection(clip), &r);
        CPEN pen{};
        pen.width = 1;
        pen.pat = PAT_SOLID;
        pen.style = P_SOLID;
        pen.color = GetEnvironment() ? GetEnvironment()->GetBackgroundColor() : COLOR_LTGRAY;
        xvt_dwin_set_draw_mode(w, M_COPY);
        xvt_dwin_set_cpen(w, &pen);
        xvt_dwin_draw_rect(w, &r);
    }
    ledge_->Paint();
    SubviewBase::Draw(clip);
}
