/*
 * Draws an XOR outline with four corner handles around an owner view and turns a press and release
 * into a move or resize of it. The press picks the mode and selects the owner in its enclosures;
 * the release applies the whole displacement at once, since nothing follows the pointer in
 * between. The frame keeps its own rectangle in step with the owner's global frame.
 */
#include "framework/core/CWireFrame.h"

#include "framework/core/CSubview.h"
#include "framework/core/CDrawingContext.h"
#include "power/CUnits.h"

PWR_DEFINE_CLASS(CWireFrame, 20950, "CWireFrame", CView)

CWireFrame::CWireFrame(CView* owner, long) : CView(nullptr, owner ? owner->GetGlobalFrame() : CRect()), owner_(owner)
{
    if (owner)
        SetUnits(owner->GetUnits());
}

WINDOW CWireFrame::GetXVTWindow() const { return owner_ ? owner_->GetXVTWindow() : NULL_WIN; }

void CWireFrame::SetEnclosure(CSubview*)
{
    // The frame lives in window coordinates; only the owner's place matters.
    if (owner_)
        SetFrame(owner_->GetGlobalFrame());
}

void CWireFrame::Draw(const CRect&)
{
    if (!owner_)
        return;
    CDrawingContext dc(owner_);
    float m = owner_->GetUnits() ? owner_->GetUnits()->PixelsToUnitsX(6) : 6.0f;
    CRect r = GetFrame();
    dc.SetDrawMode(M_XOR);
    dc.ModifyEnvironment().SetBrushPattern(PAT_HOLLOW);
    CRect outer(r);
    // With a margin of 6 and a left edge at 10, the outline runs at 7 and the handle spans 7 to
    // 13.
    outer.Inflate(m / 2, m / 2);
    dc.DrawRect(outer);
    dc.ModifyEnvironment().SetBrushPattern(PAT_SOLID);
    const CPoint corners[] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    for (const CPoint& c : corners)
        dc.DrawRect(CRect(c.x - m / 2, c.y - m / 2, c.x + m / 2, c.y + m / 2));
}

void CWireFrame::Select(bool on)
{
    CSubview* enc = owner_ ? owner_->GetEnclosure() : nullptr;
    shown_ = on;
    for (CSubview* e = enc; e; e = e->GetEnclosure()) {
        if (on) {
            e->SetSelectedView(owner_);
            if (e == enc)
                e->AddToSelection(owner_);
        } else {
            // An enclosure that has since selected another view keeps that selection.
            if (e->GetSelectedView() == owner_)
                e->SetSelectedView(nullptr);
            e->RemoveFromSelection(owner_);
        }
    }
}

void CWireFrame::MouseDown(CPoint p, short, short, short)
{
    if (!owner_)
        return;
    float m = owner_->GetUnits() ? owner_->GetUnits()->PixelsToUnitsX(6) : 6.0f;
    CRect size = GetSizeRect();
    bool nearCorner = p.x >= size.right - m && p.y >= size.bottom - m;
    // The corner sizes only if sizing is allowed; elsewhere moving wins, and a frame that is only
    // sizable sizes from any point. In a 100 by 50 view with margin 6, the corner starts at (94,
    // 44).
    mode_ = (sizable_ && nearCorner) ? 2 : movable_ ? 1 : sizable_ ? 2 : 0;
    // A window is moved and sized by the window manager, never from inside.
    if (!owner_->GetEnclosure())
        mode_ = 0;
    press_ = p;
    Select(mode_ != 0);
}

void CWireFrame::MouseMove(CPoint, short, short, short) {}

void CWireFrame::MouseUp(CPoint p, short, short, short)
{
    if (!owner_ || mode_ == 0)
        return;
    CPoint d = p - press_;
    if (d.x == 0 && d.y == 0) {
        // A click without a drag leaves the view where it is.
        mode_ = 0;
        Select(false);
        return;
    }
    CRect f = owner_->GetFrame();
    if (mode_ == 1)
        f.Offset(d);
    else {
        f.right += d.x;
        f.bottom += d.y;
    }
    mode_ = 0;
    Select(false);
    owner_->Resize(f);
    SetFrame(owner_->GetGlobalFrame());
}
