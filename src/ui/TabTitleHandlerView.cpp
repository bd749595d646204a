#include "ui/TabTitleHandlerView.h"

#include <vector>

#include "xvt/xvt.h"

void BottomLedgeDrawer::Draw()
{
    const WINDOW w = owner_ ? owner_->GetXVTWindow() : NULL_WIN;
    if (!w)
        return;
    RCT r;
    CRectToRct(owner_->GetGlobalFrame(), &r);
    auto s = [](int v) { return static_cast<short>(v); };
    xvt_dwin_set_draw_mode(w, M_COPY);
    auto line = [w](COLOR c, PNT from, std::initializer_list<PNT> to) {
        CPEN pen{};
        pen.width = 1;
        pen.pat = PAT_SOLID;
        pen.style = P_SOLID;
        pen.color = c;
        xvt_dwin_set_cpen(w, &pen);
        xvt_dwin_draw_set_pos(w, from);
        for (PNT p : to)
            xvt_dwin_draw_line(w, p);
    };
    // Points are (vertical, horizontal).
    line(colours_[3], PNT{s(r.bottom - 2), s(r.right - 1)}, {PNT{r.bottom, s(r.right - 1)}});
    line(colours_[2], PNT{s(r.bottom - 1), s(r.right - 2)}, {PNT{r.bottom, s(r.right - 2)}});
    line(colours_[1], PNT{s(r.bottom - 2), s(r.right - 2)}, {PNT{s(r.bottom - 2), r.left}, PNT{r.bottom, r.left}});
    line(colours_[0], PNT{s(r.bottom - 1), s(r.right - 3)}, {PNT{s(r.bottom - 1), r.left}});
}

TabTitleHandlerView::TabTitleHandlerView(CSubview* enclosure, const CRect& frame)
    : SubviewBase(enclosure, frame),
      ledge_(std::make_unique<BottomLedgeDrawer>(this, 0x0BFFFFFF, 0x0AC0C0C0, 0x09808080, 0x07000000))
{
}

TabTitleHandlerView::~TabTitleHandlerView() = default;

void TabTitleHandlerView::InitializeSelf()
{
    SubviewBase::InitializeSelf();
    // Sorted by left edge; equal edges keep their list order.
    std::vector<CView*> sorted;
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
        SendToBack(v);
        const CRect f = v->GetFrame();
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
    ledge_->Draw();
    SubviewBase::Draw(clip);
}
