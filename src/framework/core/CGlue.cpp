/*
 * Keeps a view at recorded distances from its enclosure's edges. Set measures the four distances,
 * and Apply later turns them into a frame through Placed and resizes the view if that frame
 * differs. Apply does not measure again.
 */
#include "framework/core/CGlue.h"

#include "framework/core/CView.h"
#include "framework/core/CSubview.h"

void CGlue::Set(long kind)
{
    if (kind != kKeep)
        kind_ = kind;
    CSubview* enc = view_ ? view_->GetEnclosure() : nullptr;
    if (!enc)
        return;
    CRect e = enc->GetSizeRect();
    CRect f = view_->GetFrame();
    left_ = f.left - e.left;
    top_ = f.top - e.top;
    right_ = e.right - f.right;
    bottom_ = e.bottom - f.bottom;
}

CRect CGlue::Placed(const CRect& e, const CRect& f) const
{
    unsigned long k = static_cast<unsigned long>(kind_) & 0xFFFFFFFFul;
    bool gBottom = (k & 0xFFu) != 0;
    bool gRight = ((k >> 8) & 0xFFu) != 0;
    bool gTop = ((k >> 16) & 0xFFu) != 0;
    bool gLeft = ((k >> 24) & 0xFFu) != 0;
    float w = f.Width(), h = f.Height();
    CRect r(e.left + left_, e.top + top_, e.right - right_, e.bottom - bottom_);
    // With left and right glued at distances 10 and 20, an enclosure grown from 100 to 150 wide
    // gives 10 to 130. With neither glued, the left distance and the width hold.
    if (!gBottom)
        r.bottom = r.top + h;
    if (!gRight)
        r.right = r.left + w;
    if (!gTop)
        r.top = r.bottom - h;
    if (!gLeft)
        r.left = r.right - w;
    return r;
}

void CGlue::Apply()
{
    if (kind_ == 0 || !view_)
        return;
    CSubview* enc = view_->GetEnclosure();
    if (!enc)
        return;
    CRect r = Placed(enc->GetSizeRect(), view_->GetFrame());
    if (r != view_->GetFrame())
        view_->Resize(r);
}
