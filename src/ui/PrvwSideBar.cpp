/*
 * Builds the preview's side bar and maps the chosen button to a tool mode of the target work area.
 * Build makes the pan button, takes the pop-out zoom group ready-made from the shared tool panel
 * helpers and stores every button in items_. OnChoiceChanged finds the choice by its slot there,
 * so a button missing from items_ would have no effect on the tool.
 */
#include "ui/PrvwSideBar.h"

#include "graphics/workarea/PrvwPageArea.h"
#include "graphics/workarea/XWorkArea.h"
#include "framework/core/CGlobalClassLib.h"
#include "ui/PaletteImageButton.h"
#include "ui/PictureFrameView.h"
#include "ui/ToolPanelParts.h"

using namespace tool_panel;

PrvwSideBar::PrvwSideBar(CSubview* enclosure, const CRect& frame) : ItemContainerView(enclosure, frame) {}

PrvwSideBar::~PrvwSideBar() { DeleteItems(); }

void PrvwSideBar::DeleteItems()
{
    for (TPictureItem*& item : items_) {
        delete item;
        item = nullptr;
    }
    DeleteZoomGroup(this, group_);
}

void PrvwSideBar::Build(XWorkArea* target, bool withCommand)
{
    DeleteItems();
    target_ = target;

    items_[kTool3] = MakeButton(this, 10040, 10041);
    // The helper makes the group, its three buttons and the frame together; their pointers are
    // copied into the slots that DeleteItems and OnChoiceChanged go through.
    const ZoomGroup zoom = MakeZoomGroup(this);
    group_ = zoom.group;
    items_[kTool1] = zoom.zoomIn;
    items_[kTool2] = zoom.zoomOut;
    items_[kFit] = zoom.fit;
    items_[kFrame] = zoom.frame;

    if (withCommand) {
        auto* picture = new TPictureItem(this, kItemFrame);
        picture->SetUp(10003, 0, kLight, kDark, nullptr);
        items_[kPicture] = picture;
        items_[kCommand] = MakeButton(this, 10172, 10173, kMarginCommand);
        items_[kCommand]->EnableAndRefresh();
    }

    Setup(0, 3, 1, 2.0f, kFill, kLight, kDark);
    for (Item i : {kTool3, kTool1, kTool2, kFit})
        items_[i]->EnableAndRefresh();
    ResetSelection();
    Invalidate(CGlobalClassLib::GetNullRect());
}

void PrvwSideBar::ResetSelection()
{
    if (items_[kTool1])
        items_[kTool1]->SelectAndRefresh();
    if (items_[kFrame])
        items_[kFrame]->SelectAndRefresh();
}

void PrvwSideBar::SetTool(int kind)
{
    if (target_)
        target_->SetToolMode(kind, nullptr, 1);
}

void PrvwSideBar::OnChoiceChanged(TPictureItem* choice)
{
    ItemContainerView::OnChoiceChanged(choice);
    TPictureItem* chosen = choice ? choice->GetChoice() : nullptr;
    int index = -1;
    // The search stops at kCommand, so the plain picture in slot 6 is not matched; the margin
    // button gives 5, which the switch leaves alone.
    for (int i = 0; chosen && i <= kCommand; ++i)
        if (items_[i] == chosen)
            index = i;
    switch (index) {
    case kTool3:
        SetTool(3);
        break;
    case kTool1:
        SetTool(1);
        break;
    case kTool2:
        SetTool(2);
        break;
    case kFit:
        // A null target or another kind of work area skips the fitting, but the selection still
        // returns to tool 1.
        if (auto* page = dynamic_cast<PrvwPageArea*>(target_))
            page->FitToView();
        SetTool(1);
        ResetSelection();
        Invalidate(CGlobalClassLib::GetNullRect());
        break;
    default:
        break;
    }
}
