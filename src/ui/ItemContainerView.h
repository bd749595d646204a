#pragma once
// A palette strip: a framed view that stacks picture items in a row or a column without gaps,
// sizes itself to them and keeps one of them as its current item, chosen by pressing and moving
// over the strip. A strip inside a pop-out item reports its changes to that item.

#include <vector>

#include "engine/geometry/PictureItem.h"
#include "ui/ColorSwatchView.h"
#include "ui/TrackItem.h"

class ItemContainerView;
class PaletteImageButton;

// The container's tracking item: the pointer over an item makes it current.
class ContainerTrackItem : public NestedTrackItem {
public:
    ~ContainerTrackItem() override = default;
    void EndTracking() override;
    TrackItem* ChildAt(const CPoint& point) override;
    bool TrackPoint(const CPoint& point) override;
    void OnTrackingBegin() override;
    void OnTrackingHeld() override;
    void OnTrackingOutside() override;
    virtual void SetContainer(ItemContainerView* container);

    ItemContainerView* GetContainer() const { return container_; }

private:
    ItemContainerView* container_ = nullptr;
};

class ItemContainerView : public ColorSwatchView, public TPictureItemContainer {
public:
    // Null for the default tracking item.
    ItemContainerView(CSubview* enclosure, const CRect& frame, ContainerTrackItem* tracking = nullptr);
    ~ItemContainerView() override;

    void DoCommand(long command, CObjectRWC* data) override;
    void DoDraw(const CRect& clip) override;
    void Resize(const CRect& r) override;

    virtual void Setup(short horizontal, long dockKind, long fitMode, float borderWidth, COLOR fill, COLOR light,
                       COLOR dark);
    virtual void Arrange();
    void AddItem(TPictureItem* item) override;
    void RemoveItem(TPictureItem* item) override;
    // The hook of a change of choice; nothing here.
    virtual void OnChoiceChanged(TPictureItem* choice) { (void)choice; }
    void TakeUpCurrentItem() override { RefreshChoice(); }

    void SetCurrent(TPictureItem* item);
    void OnItemEnabled(TPictureItem* item);
    void OnItemDisabled(TPictureItem* item);
    // Commits the current choice; while tracking runs only when asked to.
    void RefreshChoice(bool whileTracking = false);
    TPictureItem* GetCurrentChoice() const;
    TPictureItem* FindItemAt(const CPoint& point) const;
    CPoint ConvertPointToView(const CPoint& point, const CView* view) const;
    void SetDockKind(long kind);
    void SetFitMode(long mode);

    // A choice that goes away is no longer remembered or committed, here and in the strips
    // outside this one.
    void ForgetChoice(TPictureItem* item);
    // The strip that holds the pop-out item this strip opens from, or none.
    ItemContainerView* OuterContainer() const;

    // The pop-out item the strip opens from, or none.
    void SetOuterItem(PaletteImageButton* outer) { outer_ = outer; }
    PaletteImageButton* GetOuterItem() const { return outer_; }
    ContainerTrackItem* GetTrackItem() const { return tracking_; }
    TPictureItem* GetCurrentItem() const { return current_; }
    const std::vector<TPictureItem*>& GetItems() const { return items_; }
    long GetDockKind() const { return dockKind_; }
    long GetFitMode() const { return fitMode_; }
    short IsHorizontal() const { return horizontal_; }

private:
    friend class ContainerTrackItem;
    TPictureItem* FirstEligible() const;

    long dockKind_ = 0;
    long fitMode_ = 0;
    short horizontal_ = 0;
    short notify_ = 0;
    ContainerTrackItem* tracking_ = nullptr;
    std::vector<TPictureItem*> items_;
    PaletteImageButton* outer_ = nullptr;
    TPictureItem* current_ = nullptr;
    TPictureItem* remembered_ = nullptr;
    TPictureItem* committed_ = nullptr;
};
