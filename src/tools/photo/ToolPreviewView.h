#pragma once
// Two zoomable previews of a photo side by side, the photo as it was on the left and with the
// tool's change on the right, with the zoom and drag mode panel between them at the bottom. Zooming
// or panning one preview makes the other show the same part at the same zoom.

#include "framework/core/CSubview.h"
#include "tools/photo/PreviewModePanel.h"
#include "tools/photo/XCCDynamicTarnPict.h"

class ToolPreviewView : public CSubview {
public:
    // The mode panel's choice that shows the whole photo again in both previews.
    static constexpr long kFitBoth = 15002;

    ToolPreviewView(CSubview* parent, const CRect& frame);
    ~ToolPreviewView() override = default;

    XCCDynamicTarnPict* GetLeftPreview() const { return left_; }
    XCCDynamicTarnPict* GetRightPreview() const { return right_; }
    TPreviewModePanel* GetModePanel() const { return modes_; }

    void Resize(const CRect& frame) override;
    void DoCommand(long command, CObjectRWC* data) override;

    // Both previews show the whole photo.
    void FitBoth();

private:
    void Layout();

    XCCDynamicTarnPict* left_ = nullptr;
    XCCDynamicTarnPict* right_ = nullptr;
    TPreviewModePanel* modes_ = nullptr;
};
