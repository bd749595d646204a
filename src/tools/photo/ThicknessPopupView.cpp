/*
 * Fills a popup from its layout and hands its value, refresh and re-layout to the chooser among
 * its children. The chooser is looked up again on each call, and without one the popup still works
 * and reports 0.
 */
#include "tools/photo/ThicknessPopupView.h"

#include "layouts/app/AppViewFactory.h"
#include "rw/RWOrdered.h"

ThicknessPopupView::ThicknessPopupView(CSubview* parent, const CRect& frame) : CSubview(parent, frame)
{
    EnsureViewFactory()->CreateSubviews(this, kLayout, 0, &binder_);
}

ThicknessChooserView* ThicknessPopupView::GetChooser() const
{
    // Gives null when the child is absent or is no chooser, so callers test the result.
    return dynamic_cast<ThicknessChooserView*>(binder_.view1586);
}

void ThicknessPopupView::Refresh()
{
    // The layout makes the picture and the chooser hidden and disabled: the popup shows them once set up.
    if (RWOrdered* children = GetSubviews())
        for (std::size_t i = 0; i < children->entries(); ++i)
            if (auto* v = dynamic_cast<CView*>(children->at(i))) {
                v->Show();
                v->Enable();
            }
    if (ThicknessChooserView* c = GetChooser())
        c->Refresh();
}

int16_t ThicknessPopupView::GetValue() const
{
    const ThicknessChooserView* c = GetChooser();
    return c ? c->GetValue() : 0;
}

void ThicknessPopupView::Resize(const CRect& frame)
{
    // The popup takes its new frame first, so the chooser arranges itself inside the new size.
    CSubview::Resize(frame);
    if (ThicknessChooserView* c = GetChooser())
        c->Relayout();
}
