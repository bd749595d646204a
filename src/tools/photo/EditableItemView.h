#pragma once
// The base of the Gallery's item views (folders and info buttons): an on/off view in the exclusive
// group of its enclosure, with a look for each state, the item's name in a label, and an edit field
// that replaces the label to rename the item. The children come from the derived view's layout and
// are found by their names ("Text", "Edit Text", "Selected", "NonSelected").

#include <cstdint>
#include <string>

#include "gallery/GalleryItemModel.h"
#include "ui/ToggleView.h"

class CNativeTextEdit;

class EditableItemView : public ToggleView {
public:
    static constexpr long kEndEdit = 8564;

    EditableItemView(CSubview* enclosure, const CRect& frame);
    ~EditableItemView() override;

    // Finds the named children (after the layout built them) and shows the item.
    virtual void BindChildren();
    // The looks for the state, the label from the item's name, the item told whether it is selected.
    virtual void RefreshLook();
    // The edit field, holding the item's name, takes the label's place.
    virtual void BeginRename();
    virtual void SetLabel(const std::string& name);

    void DoCommand(long command, CObjectRWC* data) override;
    void Show() override;
    // On the label a rename begins; on the edit field the press is the field's; then the press
    // selects.
    void MouseDown(CPoint p, short button, short shift, short control) override;
    ExclusiveGroup* CreateGroup() override;
    void DrawOn(const CRect&) override {}
    void DrawOff(const CRect&) override {}
    // Turned off (another item was chosen): an edit in progress ends first.
    void StateChanged() override;

    void SetItem(GalleryItemModel* item);
    GalleryItemModel* GetItem() const { return item_; }
    int16_t GetFlag() const { return flag_; }
    void SetFlag() { flag_ = 1; }
    CView* GetLabel() const { return label_; }
    CNativeTextEdit* GetEditField() const { return edit_; }
    bool IsRenaming() const;

private:
    void EndEdit();

    GalleryItemModel* item_ = nullptr;
    int16_t flag_ = 0;
    CView* label_ = nullptr;
    CNativeTextEdit* edit_ = nullptr;
    CView* nonSelected_ = nullptr;
    CView* selected_ = nullptr;
};
