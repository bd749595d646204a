/*
 * Fills a tool panel with picture buttons and turns the user's choice into a tool mode of the
 * target work area. Build puts one tool button in the panel itself and three in a hidden sibling
 * group, which the picture button in the panel pops out. A choice arrives in OnChoiceChanged, is
 * matched against the held items and ends in SetTool. The panel holds plain pointers to the items
 * and the group, and DeleteItems releases them before a rebuild and at destruction.
 */
#include "ui/PreviewToolPanel.h"

#include "graphics/workarea/PreviewPageView.h"
#include "graphics/workarea/XWorkArea.h"
#include "classlib/CGlobalClassLib.h"
#include "ui/PaletteImageButton.h"
#include "ui/PictureFrameView.h"

namespace {

constexpr COLOR kWhite = 0x0BFFFFFF;
constexpr COLOR kGrey = 0x09808080;
constexpr COLOR kFill = 0x0AC0C0C0;
const CRect kItemFrame(0, 2.0f, 37.0f, 34.0f);

PaletteImageButton* MakeButton(CSubview* in, int32_t normal, int32_t selected, long command = 20003)
{
    // A button left at the default command 20003 takes effect through OnChoiceChanged; the margin
    // button passes a command of its own.
    auto* b = new PaletteImageButton(in, kItemFrame.TopLeft());
    b->SetUp(normal, normal, selected, command, 20003, 0, kWhite, kGrey, nullptr, nullptr, nullptr);
    return b;
}

bool Holds(const CSubview* enclosure, const CView* view)
{
    // Only addresses are compared, so the view is not dereferenced and may already be gone; a null
    // enclosure holds nothing.
    for (std::size_t i = 0; enclosure && i < enclosure->SubviewCount(); ++i)
        if (enclosure->SubviewAt(i) == view)
            return true;
    return false;
}

}  // namespace

PreviewToolPanel::PreviewToolPanel(CSubview* enclosure, const CRect& frame) : ItemContainerView(enclosure, frame) {}

PreviewToolPanel::~PreviewToolPanel() { DeleteItems(); }

void PreviewToolPanel::DeleteItems()
{
    for (TPictureItem*& item : items_) {
        delete item;
        item = nullptr;
    }
    // The group lives in the panel's enclosure, which may already have deleted it while closing
    // the window: only a group still listed there is deleted here.
    if (group_ && Holds(GetEnclosure(), group_))
        delete group_;
    group_ = nullptr;
}

void PreviewToolPanel::Build(XWorkArea* target, bool withCommand)
{
    // Clearing first lets Build run again on a filled panel, and leaves the command and picture
    // slots null when withCommand is false.
    DeleteItems();
    target_ = target;

    items_[kTool3] = MakeButton(this, 10040, 10041);
    // The group pops out beside the panel, so it is a sibling of the panel, drawn unclipped by it.
    group_ = new ItemContainerView(GetEnclosure() ? GetEnclosure() : this, kItemFrame);
    items_[kTool1] = MakeButton(group_, 10042, 10043);
    items_[kTool2] = MakeButton(group_, 10044, 10045);
    items_[kFit] = MakeButton(group_, 10166, 10167);
    group_->Setup(1, 0, 3, 2.0f, kFill, kWhite, kGrey);
    group_->Hide();
    auto* frame = new PictureFrameView(this, kItemFrame.TopLeft());
    items_[kFrame] = frame;
    frame->Attach(group_, 0, kWhite, kGrey);

    if (withCommand) {
        auto* picture = new TPictureItem(this, kItemFrame);
        picture->SetUp(10003, 0, kWhite, kGrey, nullptr);
        items_[kPicture] = picture;
        items_[kCommand] = MakeButton(this, 10172, 10173, kMarginCommand);
        items_[kCommand]->EnableAndRefresh();
    }

    Setup(0, 3, 1, 2.0f, kFill, kWhite, kGrey);
    for (Item i : {kTool3, kTool1, kTool2, kFit})
        items_[i]->EnableAndRefresh();
    ResetSelection();
    Invalidate(CGlobalClassLib::GetNullRect());
}

void PreviewToolPanel::ResetSelection()
{
    if (items_[kTool1])
        items_[kTool1]->SelectAndRefresh();
    if (items_[kFrame])
        items_[kFrame]->SelectAndRefresh();
}

void PreviewToolPanel::SetTool(int kind)
{
    if (target_)
        target_->SetToolMode(kind, nullptr, 1);
}

void PreviewToolPanel::OnChoiceChanged(TPictureItem* choice)
{
    ItemContainerView::OnChoiceChanged(choice);
    // When the picture button is chosen, its GetChoice gives the group's selected button, so the
    // search below finds the real tool and not the frame.
    TPictureItem* chosen = choice ? choice->GetChoice() : nullptr;
    int index = -1;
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
        if (auto* page = dynamic_cast<PreviewPageView*>(target_))
            page->FitToView();
        // Fitting is a single action, not a lasting mode, so the panel goes back to tool 1 and
        // shows that button as selected.
        SetTool(1);
        ResetSelection();
        Invalidate(CGlobalClassLib::GetNullRect());
        break;
    default:
        break;
    }
}
