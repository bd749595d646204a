#pragma once
// The distortion tool (palette kind 22): each drag over a photo becomes one undoable stroke that
// pushes the photo's pixels along it; the control bar shows the strength slider and the button
// that takes every stroke off the photo.

#include "tools/edit/CreationTools.h"

class TDistortionTool : public TDragTool {
public:
    static constexpr int kKind = 22;

    using TDragTool::TDragTool;

    void BuildPanel() override;
    // 3508: the slider moved (its value is stored); 3509: the reset button.
    void PanelCommand(long command, void* data) override;
    long StatusTipAt(CPoint&, short, short, short) override { return 19178; }
    short CursorAt(CPoint&, short, short, short) override { return IsDragging() ? 244 : 242; }
    // The bow across the drag, then the drag base's segment.
    void DragStep(WorkAreaPort* drawer, const RealPoint& from, const RealPoint& to, int erase) override;
    // One stroke from the start to the end point with the slider's strength.
    void DragEnded(const RealPoint& from, const RealPoint& to) override;

private:
    float SliderValue() const;
};

void RegisterDistortionTool();
