#pragma once
// Small view helpers: redrawing the union of two rectangles without the empty corners of their
// bounding box, and a companion that shows and hides one view, redrawing what changed.
#include "power/CGeometry.h"
#include "ui/ViewCompanion.h"

class CView;

// Redraws every point of a and of b (view coordinates): both when they do not meet, else three
// bands (the top of the one starting higher, the middle across both, the bottom of the one ending
// lower).
void RedrawUnionBands(CView* view, const CRect& a, const CRect& b);

class ViewVisibilityToggle : public ViewCompanion {
public:
    explicit ViewVisibilityToggle(CView* target) : ViewCompanion(static_cast<CView*>(nullptr)), view_(target) {}
    ~ViewVisibilityToggle() override = default;

    bool IsShown() const;
    // Each redraws the area that changed; nothing when the view is already so.
    void Show();
    void Hide();

    bool IsOn() const override { return IsShown(); }
    void Activate() override { Show(); }
    void Deactivate() override { Hide(); }

    CView* GetView() const { return view_; }

private:
    CView* view_;
};
