/*
 * Works out how far a dragged point lies outside the item's frame and shifts the attached view
 * along with the drag.
 */
#include "gallery/AlbumSectionItem.h"

#include "framework/core/CView.h"

CPoint OffsetIntoRect(const CRect& rect, const CPoint& point)
{
    // With an axis from 10 to 50, 4 gives 6, 57 gives -7 and 30 gives 0.
    auto axis = [](float low, float high, float v) { return v < low ? low - v : v > high ? high - v : 0.0f; };
    return CPoint(axis(rect.left, rect.right, point.x), axis(rect.top, rect.bottom, point.y));
}

bool AlbumSectionItem::IsKind(const char*) const { return false; }

CPoint AlbumSectionItem::DragOffset(const CPoint& point) const { return OffsetIntoRect(frame_, point); }

void AlbumSectionItem::MoveAttachedView(const CPoint& point)
{
    if (!attached_)
        return;
    CRect f = attached_->GetFrame();
    f.Offset(CPoint(-point.x, -point.y));
    attached_->SetFrame(f);
}
