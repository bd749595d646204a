/*
 * Builds the picture buttons and the pop-out zoom group of a tool panel, and deletes that group
 * again. The group normally lives in the panel's enclosure, not in the panel, which is why it has
 * its own delete function.
 */
#include "ui/ToolPanelParts.h"

#include "ui/ItemContainerView.h"
#include "ui/PaletteImageButton.h"
#include "ui/PictureFrameView.h"

namespace tool_panel {

const CRect kItemFrame(0, 2.0f, 37.0f, 34.0f);

PaletteImageButton* MakeButton(CSubview* in, int32_t normal, int32_t selected, long command)
{
    auto* b = new PaletteImageButton(in, kItemFrame.TopLeft());
    b->SetUp(normal, normal, selected, command, 20003, 0, kLight, kDark, nullptr, nullptr, nullptr);
    return b;
}

ZoomGroup MakeZoomGroup(ItemContainerView* panel)
{
    ZoomGroup z;
    // A panel without an enclosure holds the group itself.
    z.group = new ItemContainerView(panel->GetEnclosure() ? panel->GetEnclosure() : panel, kItemFrame);
    z.zoomIn = MakeButton(z.group, 10042, 10043);
    z.zoomOut = MakeButton(z.group, 10044, 10045);
    z.fit = MakeButton(z.group, 10166, 10167);
    z.group->Setup(1, 0, 3, 2.0f, kFill, kLight, kDark);
    z.group->Hide();
    auto* frame = new PictureFrameView(panel, kItemFrame.TopLeft());
    frame->Attach(z.group, 0, kLight, kDark);
    z.frame = frame;
    return z;
}

void DeleteZoomGroup(ItemContainerView* panel, ItemContainerView*& group)
{
    // The pointer may be stale, so it is only compared with the enclosure's subviews before the
    // delete. It is nulled in either case, which makes a second call harmless.
    if (group && panel->GetEnclosure() && panel->GetEnclosure()->HoldsSubview(group))
        delete group;
    group = nullptr;
}

}  // namespace tool_panel
