#pragma once
// A companion that shows and hides one view, redrawing what changed. The view factory makes one for
// each view that a description makes hidden and hands it to the caller of the creation.

#include "framework/views/ViewCompanion.h"

class CView;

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
