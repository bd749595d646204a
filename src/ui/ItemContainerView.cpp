/*
 * Lays out a strip of picture items in a row or column, keeps one of them current and reports a
 * changed choice as commands. Three pointers carry the state: current_ is the item that is on,
 * committed_ the choice last taken over by RefreshChoice or at the start of tracking, and
 * remembered_ the item that was current when tracking began. A strip may itself pop out of a
 * button in another strip, held in outer_; its changes then pass outwards, and only a strip
 * without outer_ sends commands.
 */
#include "ui/ItemContainerView.h"

#include <algorithm>

#include "framework/core/CViewGeometry.h"
#include "ui/PaletteImageButton.h"

namespace {
PaletteImageButton* AsButton(TPictureItem* item) { return dynamic_cast<PaletteImageButton*>(item); }
}  // namespace

// Tracking.

void ContainerTrackItem::SetContainer(ItemContainerView* container)
{
    container_ = container;
    SetView(container);
}

void ContainerTrackItem::EndTracking()
{
    // RefreshChoice, called without its flag, returns early while the tracking item still has a
    // tracker, so the base class ends the tracking first.
    NestedTrackItem::EndTracking();
    if (container_)
        container_->RefreshChoice();
}

TrackItem* ContainerTrackItem::ChildAt(const CPoint& point)
{
    if (!container_)
        return nullptr;
    auto* button = AsButton(container_->FindItemAt(container_->ConvertPointToView(point, container_)));
    return button ? button->PopOutView() : nullptr;
}

bool ContainerTrackItem::TrackPoint(const CPoint& point)
{
    if (!container_)
        return false;
    TPictureItem* item = container_->FindItemAt(container_->ConvertPointToView(point, container_));
    if (!item || !item->IsEnabled())
        return false;
    // In a popped-out strip the button it belongs to is switched on as well, so the strip outside
    // follows the choice made in here.
    if (PaletteImageButton* outer = container_->outer_)
        outer->SetOn();
    item->SetOn();
    return true;
}

void ContainerTrackItem::OnTrackingBegin()
{
    if (!container_)
        return;
    container_->remembered_ = container_->current_;
    // This is the baseline for RefreshChoice: only a choice that differs from the one at the start
    // of tracking is reported. It can be a button of a nested strip, whereas remembered_ is an
    // item of this one.
    container_->committed_ = container_->current_ ? container_->current_->GetChoice() : nullptr;
}

void ContainerTrackItem::OnTrackingHeld()
{
    if (container_)
        container_->RefreshChoice(true);
}

void ContainerTrackItem::OnTrackingOutside()
{
    if (!container_)
        return;
    if (container_->committed_)
        container_->committed_->SetOn();
    else if (container_->remembered_)
        container_->remembered_->SetOn();
}

// The container.

ItemContainerView::ItemContainerView(CSubview* enclosure, const CRect& frame, ContainerTrackItem* tracking)
    : ColorSwatchView(enclosure, frame), tracking_(tracking ? tracking : new ContainerTrackItem)
{
    tracking_->SetContainer(this);
}

ItemContainerView::~ItemContainerView()
{
    // The buttons die after this strip without reaching it: the strips outside forget them, and
    // the pop-out item forgets the strip.
    if (outer_) {
        // This has to come before outer_ is cleared, because OuterContainer finds the strip
        // outside through it. That strip may have committed one of these items as its own choice.
        if (ItemContainerView* outside = OuterContainer())
            for (TPictureItem* item : items_)
                outside->ForgetChoice(item);
        PaletteImageButton* outer = outer_;
        outer_ = nullptr;
        outer->ForgetGroup(this);
    }
    delete tracking_;
    tracking_ = nullptr;
    items_.clear();
    current_ = remembered_ = committed_ = nullptr;
}

void ItemContainerView::Setup(short horizontal, long dockKind, long fitMode, float borderWidth, COLOR fill,
                              COLOR light, COLOR dark)
{
    horizontal_ = horizontal;
    // The dock kind is set last and so wins a conflict: fit mode 3 with dock kind 1 ends as fit
    // mode 0.
    SetFitMode(fitMode);
    SetDockKind(dockKind);
    SetAppearance(kRaised, borderWidth, light, dark, 1, fill);
    Arrange();
    EnableAll();
    // With nothing committed, the first selection counts as a change and is taken over. notify_ is
    // set only afterwards, so on a strip where it was still 0 this sends no commands.
    remembered_ = committed_ = nullptr;
    if (TPictureItem* first = FirstEligible())
        first->SelectAndRefresh();
    notify_ = 1;
}

void ItemContainerView::Arrange()
{
    const float w = GetBorderWidth();
    CPoint at(w, w);
    float needW = 0, needH = 0;
    for (TPictureItem* item : items_) {
        // With a border of 2 and items of 20 by 10 and 30 by 12 in a row, the items start at x 2
        // and 22, and the strip needs 54 by 16. Fit mode 1 applies the width, 2 the height, 3
        // both.
        const CRect f = item->GetFrame();
        needW = std::max(needW, at.x + f.Width() + w);
        needH = std::max(needH, at.y + f.Height() + w);
        item->Resize(CRect(at.x, at.y, at.x + f.Width(), at.y + f.Height()));
        if (horizontal_)
            at.x += f.Width();
        else
            at.y += f.Height();
    }
    CRect frame = GetFrame();
    if (fitMode_ == 1 || fitMode_ == 3)
        frame.SetWidth(needW);
    if (fitMode_ == 2 || fitMode_ == 3)
        frame.SetHeight(needH);
    // The base class is called by name because this class's own Resize calls Arrange again and
    // would recurse without end.
    CSubview::Resize(frame);
}

void ItemContainerView::Resize(const CRect& r)
{
    CSubview::Resize(r);
    Arrange();
}

TPictureItem* ItemContainerView::FirstEligible() const
{
    for (TPictureItem* item : items_)
        if (item->CanBeCurrent() && item->IsEnabled())
            return item;
    return nullptr;
}

void ItemContainerView::AddItem(TPictureItem* item)
{
    if (!item || std::find(items_.begin(), items_.end(), item) != items_.end())
        return;  // an item set up again stays where it is
    items_.push_back(item);
    if (!current_)
        if (TPictureItem* first = FirstEligible())
            first->SetOn();
}

ItemContainerView* ItemContainerView::OuterContainer() const
{
    return outer_ ? dynamic_cast<ItemContainerView*>(outer_->GetEnclosure()) : nullptr;
}

void ItemContainerView::ForgetChoice(TPictureItem* item)
{
    if (!item)
        return;
    if (remembered_ == item)
        remembered_ = nullptr;
    if (committed_ == item)
        committed_ = nullptr;
    if (ItemContainerView* outside = OuterContainer())
        outside->ForgetChoice(item);
}

void ItemContainerView::RemoveItem(TPictureItem* item)
{
    if (current_ == item)
        current_ = nullptr;
    // The committed choice may be a button in the remembered item's own pop-out strip, which the
    // comparison with item below would not catch, so both are dropped together.
    if (remembered_ == item) {
        remembered_ = nullptr;
        committed_ = nullptr;
    }
    if (committed_ == item)
        committed_ = nullptr;  // a choice that leaves is no longer the committed one
    if (ItemContainerView* outside = OuterContainer())
        outside->ForgetChoice(item);  // the strips outside may have committed it too
    if (item)
        std::erase(items_, item);
}

void ItemContainerView::SetCurrent(TPictureItem* item)
{
    if (item == current_)
        return;
    TPictureItem* previous = current_;
    // The new item is stored before the old one is switched off, so anything SetOff calls back
    // into already sees the new state.
    current_ = item;
    if (previous)
        previous->SetOff();
    if (outer_)
        outer_->TakeSelectedLook();
}

void ItemContainerView::OnItemEnabled(TPictureItem* item)
{
    if (!current_ && item)
        item->SetOn();
}

void ItemContainerView::OnItemDisabled(TPictureItem* item)
{
    if (item != current_)
        return;
    // The item must already report itself disabled, or FirstEligible could pick it again.
    current_ = nullptr;
    if (TPictureItem* first = FirstEligible())
        first->SetOn();
    if (!current_ && outer_)
        outer_->TakeSelectedLook();  // the pop-out item now stands for no button
}

TPictureItem* ItemContainerView::GetCurrentChoice() const { return current_ ? current_->GetChoice() : nullptr; }

void ItemContainerView::RefreshChoice(bool whileTracking)
{
    TPictureItem* c = GetCurrentChoice();
    if (c == committed_)
        return;
    if (!whileTracking && tracking_ && tracking_->GetTracker())
        return;
    TPictureItem* old = committed_;
    // The choice is committed before anyone is told, so a nested call with the same choice stops
    // at the comparison above.
    committed_ = c;
    if (c)
        OnChoiceChanged(c);
    // A popped-out strip leaves the commands to the strip outside, which compares its own choice
    // with what it committed. Otherwise one click would be reported at each level.
    if (outer_) {
        if (auto* outerContainer = dynamic_cast<ItemContainerView*>(outer_->GetEnclosure()))
            outerContainer->RefreshChoice();
        return;
    }
    if (!notify_)
        return;
    // The old button's command goes out before the new one's. A null choice on either side fails
    // the cast and sends nothing.
    if (PaletteImageButton* b = AsButton(old))
        b->SendDeselectCommand();
    if (PaletteImageButton* b = AsButton(c))
        b->SendSelectCommand();
}

TPictureItem* ItemContainerView::FindItemAt(const CPoint& point) const
{
    for (TPictureItem* item : items_)
        if (item->GetFrame().ContainsPoint(point))
            return item;
    return nullptr;
}

CPoint ItemContainerView::ConvertPointToView(const CPoint& point, const CView* view) const
{
    CPoint p = point;
    GlobalToLocal(p, view);
    return p;
}

void ItemContainerView::SetDockKind(long kind)
{
    dockKind_ = kind;
    switch (kind) {
    case 1: SetGlue(0xFFFFFF00); break;
    case 2: SetGlue(0xFF00FFFF); break;
    case 3: SetGlue(0xFFFF00FF); break;
    case 4: SetGlue(0x00FFFFFF); break;
    default: SetGlue(0); break;
    }
    // Kinds 1 and 2 exclude a fitted width, 3 and 4 a fitted height. Fit mode 3 is dropped whole,
    // so docking with kind 1 also ends the fitting of the height. SetFitMode resolves the same
    // conflicts the other way round.
    if ((kind == 1 || kind == 2) && (fitMode_ == 1 || fitMode_ == 3))
        fitMode_ = 0;
    if ((kind == 3 || kind == 4) && (fitMode_ == 2 || fitMode_ == 3))
        fitMode_ = 0;
}

void ItemContainerView::SetFitMode(long mode)
{
    fitMode_ = mode;
    if ((mode == 1 && (dockKind_ == 1 || dockKind_ == 2)) || (mode == 2 && (dockKind_ == 3 || dockKind_ == 4)) ||
        (mode == 3 && dockKind_ != 0))
        dockKind_ = 0;
}

void ItemContainerView::DoCommand(long command, CObjectRWC* data)
{
    // These two commands end here; neither the pop-out button nor the view's own handling sees
    // them.
    if (command == 20002 || command == 20003)
        return;
    if (outer_)
        outer_->DoCommand(command, data);
    else
        CView::DoCommand(command, data);
}

void ItemContainerView::DoDraw(const CRect& clip)
{
    ColorSwatchView::DoDraw(clip);
    // The hot child is drawn after the strip so that it lies on top, and over its whole frame,
    // even where clip covers only part of it.
    if (tracking_ && tracking_->GetHotChild())
        if (CView* hot = tracking_->GetHotChild()->GetView())
            hot->DoDraw(hot->GetGlobalFrame());
}
