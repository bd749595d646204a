#include "ui/PictureFrameView.h"

#include <algorithm>

#include "framework/core/CViewGeometry.h"
#include "framework/core/CDrawingContext.h"
#include "power/CValuesRWC.h"
#include "rw/RWOrdered.h"
#include "ui/ItemContainerView.h"

namespace {
constexpr COLOR kBlack = 0x07000000;
constexpr COLOR kGrey = 0x09808080;

// The tracking item of the strip that holds a view, or none.
TrackItem* EnclosureTracking(const CView* view)
{
    auto* strip = dynamic_cast<ItemContainerView*>(view->GetEnclosure());
    return strip ? strip->GetTrackItem() : nullptr;
}
}  // namespace

PictureFrameView::~PictureFrameView() { Detach(); }

void PictureFrameView::Detach()
{
    if (!group_)
        return;
    ForgetGroup(group_);
}

void PictureFrameView::ForgetGroup(ItemContainerView* group)
{
    if (!group || group != group_)
        return;
    // The strip holding the frame may have committed one of the group's buttons through it.
    if (auto* strip = dynamic_cast<ItemContainerView*>(GetEnclosure()))
        for (TPictureItem* item : group->GetItems())
            strip->ForgetChoice(item);
    if (group->GetOuterItem() == this)
        group->SetOuterItem(nullptr);
    if (ContainerTrackItem* t = group->GetTrackItem())
        t->SetParent(nullptr);
    group_ = nullptr;
}

void PictureFrameView::Attach(ItemContainerView* group, int32_t option, COLOR first, COLOR second)
{
    Detach();
    group_ = group;
    if (group_) {
        group_->GetTrackItem()->SetParent(EnclosureTracking(this));
        group_->SetOuterItem(this);
    }
    TakeSelectedLook();
    if (group_)
        group_->RefreshChoice();
    SetUp(ids_[kNormal], ids_[kDisabled], ids_[kSelected], selectCommand_, deselectCommand_, option, first, second,
          pictures_[kNormal], pictures_[kDisabled], pictures_[kSelected]);
    PlaceGroup();
}

void PictureFrameView::PlaceGroup()
{
    if (!group_)
        return;
    // The frame's centre in window coordinates, then in those of the group's enclosure.
    CPoint corner = GetFrame().Center();
    if (CSubview* e = GetEnclosure())
        LocalToGlobal(corner, e);
    const CRect g = group_->GetFrame();
    if (CSubview* e = group_->GetEnclosure()) {
        GlobalToLocal(corner, e);
        // A view inside the window clips the group: one that would reach past its right or bottom
        // edge pops out further left or up instead, so that the whole group shows. (At the window's
        // own edge the group's handler moves it while it is open.)
        if (e->GetEnclosure()) {
            const CRect bounds = e->GetFrame();
            corner.x = std::max(0.0f, std::min(corner.x, bounds.Width() - g.Width()));
            corner.y = std::max(0.0f, std::min(corner.y, bounds.Height() - g.Height()));
        }
    }
    group_->Resize(CRect(corner.x, corner.y, corner.x + g.Width(), corner.y + g.Height()));
}

void PictureFrameView::Resize(const CRect& frame)
{
    PaletteImageButton::Resize(frame);
    PlaceGroup();
}

TPictureItem* PictureFrameView::GetChoice() { return group_ ? group_->GetCurrentChoice() : this; }

TrackItem* PictureFrameView::PopOutView()
{
    return group_ && IsEnabled() ? group_->GetTrackItem() : nullptr;
}

PaletteImageButton* PictureFrameView::ActiveButton()
{
    if (!group_)
        return this;
    auto* selected = dynamic_cast<PaletteImageButton*>(group_->GetCurrentItem());
    return selected ? selected->ActiveButton() : nullptr;
}

void PictureFrameView::TakeSelectedLook()
{
    auto* selected = group_ ? dynamic_cast<PaletteImageButton*>(group_->GetCurrentItem()) : nullptr;
    PaletteImageButton* button = selected ? selected->ActiveButton() : nullptr;
    if (!button) {
        SetOff();
        return;
    }
    SetNormalPicture(button->GetNormalId(), button->GetNormalPicture());
    SetDisabledPicture(button->GetDisabledId(), button->GetDisabledPicture());
    SetSelectedPicture(button->GetSelectedId(), button->GetSelectedPicture());
    SetSelectCommand(button->GetSelectCommand());
    SetDeselectCommand(button->GetDeselectCommand());
}

void PictureFrameView::Draw(const CRect& clip)
{
    PaletteImageButton::Draw(clip);
    const CRect f = GetGlobalFrame();
    RWOrdered points;
    CPointRWC tip(CPoint(f.right - 2, f.top + 6)), upper(CPoint(f.right - 6, f.top + 2)),
        lower(CPoint(f.right - 6, f.top + 10));
    points.insert(&tip);
    points.insert(&upper);
    points.insert(&lower);
    CDrawingContext dc(this);
    const COLOR c = IsEnabled() ? kBlack : kGrey;
    dc.SetPenColor(c);
    dc.SetBrushColor(c);
    dc.ModifyEnvironment().SetBrushPattern(PAT_SOLID);
    dc.DrawPolygon(points, 1);
    points.clear();
}
