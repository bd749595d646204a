/*
 * Keeps two photo previews on the same part at the same zoom, with a mode panel between them at
 * the bottom. The previews report zooming and panning as commands to this view, and DoCommand
 * copies the sender's origin and zoom to the other one. Layout places all three children from the
 * view's own size.
 */
#include "tools/photo/ToolPreviewView.h"

ToolPreviewView::ToolPreviewView(CSubview* parent, const CRect& frame) : CSubview(parent, frame)
{
    modes_ = new TPreviewModePanel(this, CPoint(242, 96), 1, 0, 0, 0x0AC0C0C0u, 0x0BFFFFFFu, 0x09808080u);
    left_ = new XCCDynamicTarnPict(this, CRect(0, 0, 237, 178), nullptr, 0, XCCDynamicTarnPict::DefaultColors(),
                                   XCCDynamicTarnPict::DefaultMatrix(), nullptr);
    right_ = new XCCDynamicTarnPict(this, CRect(296, 0, 534, 178), nullptr, 0, XCCDynamicTarnPict::DefaultColors(),
                                    XCCDynamicTarnPict::DefaultMatrix(), nullptr);
    // Layout uses the three children without null tests, so it runs after they are made.
    Layout();
}

void ToolPreviewView::Resize(const CRect& frame)
{
    CSubview::Resize(frame);
    Layout();
}

void ToolPreviewView::Layout()
{
    const CRect own = GetFrame();
    const float W = own.Width(), H = own.Height();
    const CRect panel = modes_->GetFrame();
    // The gap must be read before anything moves. The left preview is then placed with the same
    // gap, so repeated resizing does not change it.
    const float w = panel.Width(), h = panel.Height();
    // The gap as the panel and the left preview stood.
    const float gap = panel.left - left_->GetFrame().right;
    // Halves are cut to whole numbers: a width of 534 and a panel of 54 give 267 - 27 = 240.
    const float left = float(int(W / 2) - int(w / 2));
    const CRect placed(left, H - h, left + w, H);
    // Resized, not only given a frame, so that the panel's buttons move with it.
    if (placed != panel)
        modes_->Resize(placed);
    left_->Resize(CRect(0, 0, placed.left - gap, H));
    right_->Resize(CRect(placed.right + gap, 0, W, H));
    Invalidate(CRect(0, 0, W, H));
}

void ToolPreviewView::FitBoth()
{
    for (XCCDynamicTarnPict* p : {right_, left_})
        if (p)
            p->SetView(CPoint(0, 0), p->GetFitZoom(), 1);
}

void ToolPreviewView::DoCommand(long command, CObjectRWC* data)
{
    switch (command) {
    // These two commands end here and do not go on to CSubview.
    case 20002:
    case 20003:
        return;
    case XCCDynamicTarnPict::kZoomed:
    case XCCDynamicTarnPict::kPanned: {
        XCCDynamicTarnPict* other = nullptr;
        if (data == left_)
            other = right_;
        else if (data == right_)
            other = left_;
        if (!other)
            return;
        // data was matched against the two previews above, so its type is known.
        auto* sender = static_cast<XCCDynamicTarnPict*>(data);
        other->SetView(sender->GetImageOrigin(), sender->GetZoom(), 1);
        return;
    }
    case kFitBoth:
        FitBoth();
        return;
    default:
        CSubview::DoCommand(command, data);
    }
}
