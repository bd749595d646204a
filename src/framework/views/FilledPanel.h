#pragma once
// A bevelled panel that first fills its whole frame with its environment's background colour.

#include "framework/views/BevelPanelView.h"

// Fills the rectangle (global coordinates) of the view's window with the view's environment's
// background colour.
void FillWithBackground(CView& view, const CRect& globalRect);

class FilledPanel : public BevelPanelView {
    PWR_DECLARE_CLASS()
public:
    FilledPanel(CSubview* enclosure, const CRect& frame) : BevelPanelView(enclosure, frame) {}
    ~FilledPanel() override = default;

    short IsMarked() const { return marked_; }
    void SetMarked(short m) { marked_ = m; }
    void Draw(const CRect& clip) override;

private:
    short marked_ = 0;
};
