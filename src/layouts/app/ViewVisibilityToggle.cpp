/*
 * Switches one view between shown and hidden, asking for a redraw only when the state changes; a
 * null view reads as hidden and is left alone.
 */
#include "layouts/app/ViewVisibilityToggle.h"

#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CSubview.h"
#include "framework/core/CView.h"

bool ViewVisibilityToggle::IsShown() const { return view_ && view_->IsVisible(); }

void ViewVisibilityToggle::Show()
{
    if (!view_ || view_->IsVisible())
        return;
    view_->Show();
    view_->Invalidate(CGlobalClassLib::GetNullRect());
}

void ViewVisibilityToggle::Hide()
{
    if (!view_ || !view_->IsVisible())
        return;
    // The area the view covered, redrawn by its enclosure once it is hidden.
    const CRect covered = view_->GetFrame();
    view_->Hide();
    // A view without an enclosure is hidden with no redraw asked for here.
    if (CSubview* enclosure = view_->GetEnclosure())
        enclosure->Invalidate(covered);
}
