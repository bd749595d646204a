/*
 * Ties a tile's on or off state to a page found by title. InitializeSelf finds the page and hides
 * it if the tile is off; later StateChanged hands each change to the tab group, or resizes the
 * tile itself when the group is of another kind. Both looks share one background and bevel, and
 * the on look adds a dotted frame.
 */
#include "ui/BevelToggleView.h"

#include "framework/views/FilledPanel.h"

#include "framework/core/CSubview.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CEnvironment.h"
#include "rw/RWOrdered.h"
#include "xvt/xvt.h"

// Tile.

BevelToggleView::BevelToggleView(CSubview* enclosure, const CRect& frame)
    : ToggleView(enclosure, frame),
      painter_(std::make_unique<RaisedBevelDrawer>(this, 0x0BFFFFFF, 0x0AC0C0C0, 0x09808080, 0x07000000))
{
}

BevelToggleView::~BevelToggleView() = default;

ExclusiveGroup* BevelToggleView::CreateGroup() { return new TTabGroup; }

CView* BevelToggleView::FindPage() const
{
    CSubview* row = GetEnclosure();
    CSubview* outer = row ? row->GetEnclosure() : nullptr;
    if (!outer)
        return nullptr;
    const CString title = GetTitle();
    for (std::size_t i = 0; i < outer->SubviewCount(); ++i)
        if (CView* v = outer->SubviewAt(i); v && v->GetTitle() == title)
            return v;
    return nullptr;
}

void BevelToggleView::InitializeSelf()
{
    ToggleView::InitializeSelf();
    // Paired once: StateChanged uses this pointer, so a later change of title does not pair the
    // tile with another page.
    page_ = FindPage();
    if (page_ && !IsOn())
        page_->Hide();
}

void BevelToggleView::StateChanged()
{
    // The group grows the tile that turned on and shrinks the one that turned off, and records
    // their pages; a hidden tile that turns on has no page to show.
    CView* page = IsOn() && !IsVisible() ? nullptr : page_;
    if (auto* group = dynamic_cast<TTabGroup*>(GetGroup())) {
        group->TabChanged(this, page);
    } else {
        // Outside a tab group the tile changes its own frame: (10,10,50,30) becomes (8,8,52,32)
        // when on and returns when off. This relies on one call per real change, since a repeated
        // call would resize again.
        CRect f = GetFrame();
        const float d = IsOn() ? 2.0f : -2.0f;
        f.Inflate(d, d);
        Resize(f);
    }
    if (IsOn())
        if (CSubview* e = GetEnclosure())
            e->BringToFront(this);  // to the end of the list: drawn last
}

void BevelToggleView::DrawBackground(const CRect& clip)
{
    WINDOW w = GetXVTWindow();
    if (!w)
        return;
    CRect r = GetGlobalFrame();
    r.left += 2;
    r.top += 2;
    r.right -= 2;
    r = r.Intersection(clip);
    if (r.Width() > 0 && r.Height() > 0)
        FillWithBackground(*this, r);
    painter_->Draw();
}

void BevelToggleView::DrawOff(const CRect& clip) { DrawBackground(clip); }

// The right and bottom edges lie one past the last pixel, hence 4 there against 3: a frame of
// (10,10,60,40) gives (13,13,56,36), and 56 is three in from the last column, 59.
CRect BevelToggleView::GetFocusRect() const
{
    CRect g = GetGlobalFrame();
    return CRect(g.left + 3, g.top + 3, g.right - 4, g.bottom - 4);
}

void BevelToggleView::DrawOn(const CRect& clip)
{
    DrawBackground(clip);
    WINDOW w = GetXVTWindow();
    if (!w)
        return;
    RCT r;
    CRectToRct(GetFocusRect(), &r);
    xvt_dwin_set_draw_mode(w, M_COPY);
    CPEN pen{};
    pen.width = 1;
    pen.pat = PAT_SOLID;
    pen.style = P_DOT;
    pen.color = FocusColour();
    xvt_dwin_set_cpen(w, &pen);
    // The first corner is repeated because a polyline does not close itself.
    PNT points[5] = {{r.top, r.left}, {r.top, r.right}, {r.bottom, r.right}, {r.bottom, r.left}, {r.top, r.left}};
    xvt_dwin_draw_polyline(w, points, 5);
}

void BevelToggleView::RefreshIfChanged(const CRect& clip, CView* drawer)
{
    if (!IsChanged())
        return;
    // An off tile has already shrunk, so its frame alone would miss the strip it used to cover. A
    // null clip means no limit.
    CRect r = GetGlobalFrame();
    if (!IsOn())
        r.Inflate(2, 2);  // the area the on tile covered
    if (!(clip == CGlobalClassLib::GetNullRect()))
        r.IntersectWith(clip);
    // That strip lies outside the tile, so the enclosure does the drawing unless the caller names
    // a drawer.
    ToggleView::RefreshIfChanged(r, drawer ? drawer : GetEnclosure());
}
