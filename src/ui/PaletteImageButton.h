#pragma once
// The picture button of palettes and tool windows: a picture item showing one of three pictures
// (normal, disabled, selected) that takes part in the one-of-many choice of its item container,
// and may send a command when it becomes or stops being the current item.

#include <cstdint>

#include "engine/geometry/PictureItem.h"

class CImage;
class ItemContainerView;
class TrackItem;

class PaletteImageButton : public TPictureItem {
public:
    static constexpr long kNoCommand = 20003;
    // Visual states: what the button shows.
    enum : int32_t { kShowSelected = 0, kShowNormal = 1, kShowDisabled = 2 };

    PaletteImageButton(CSubview* enclosure, const CPoint& position);
    ~PaletteImageButton() override;

    void MouseDouble(CPoint p, short button, short shift, short control) override;
    void MouseDown(CPoint p, short button, short shift, short control) override;

    bool CanBeCurrent() override { return true; }
    void SelectAndRefresh() override;
    void EnableAndRefresh() override;
    void DisableAndRefresh() override;
    void SetOn() override;
    void SetOff() override;
    void EnableItem() override;
    void DisableItem() override;
    void ShowState(int32_t state) override;

    TPictureItem* GetChoice() override { return this; }
    virtual void SetNormalPicture(int32_t id, CImage* image);
    virtual void SetDisabledPicture(int32_t id, CImage* image);
    virtual void SetSelectedPicture(int32_t id, CImage* image);
    virtual void SetSelectCommand(long command) { selectCommand_ = command; }
    virtual void SetDeselectCommand(long command) { deselectCommand_ = command; }
    // The tracking item that opens from the button; none for a plain button.
    virtual TrackItem* PopOutView() { return nullptr; }
    virtual bool IsSelectable() { return true; }
    virtual bool IsSelected() { return IsOn(); }
    // The button the item stands for: itself for a plain button.
    virtual PaletteImageButton* ActiveButton() { return this; }
    // Takes the look of the current item of the strip that opens from it; nothing here.
    virtual void TakeSelectedLook() {}
    // The strip that opens from the button is going away; nothing here.
    virtual void ForgetGroup(ItemContainerView* group) { (void)group; }

    bool SetUp(int32_t normalId, int32_t disabledId, int32_t selectedId, long selectCommand, long deselectCommand,
               int32_t option, COLOR first, COLOR second, CImage* normal, CImage* disabled, CImage* selected);
    void SendSelectCommand();
    void SendDeselectCommand();
    // 0 when on, else 1 when enabled, else 2.
    int32_t VisualState();

    int32_t GetNormalId() const { return ids_[kNormal]; }
    int32_t GetDisabledId() const { return ids_[kDisabled]; }
    int32_t GetSelectedId() const { return ids_[kSelected]; }
    CImage* GetNormalPicture() const { return pictures_[kNormal]; }
    CImage* GetDisabledPicture() const { return pictures_[kDisabled]; }
    CImage* GetSelectedPicture() const { return pictures_[kSelected]; }
    long GetSelectCommand() const { return selectCommand_; }
    long GetDeselectCommand() const { return deselectCommand_; }
    bool OwnsPicture(int slot) const { return owned_[slot] != 0; }

    enum Slot { kNormal = 0, kDisabled = 1, kSelected = 2 };

protected:
    // Stores a picture in its slot; shows it when the slot is the one the state shows.
    void SetSlotPicture(int slot, int32_t id, CImage* image, bool showNow);
    ItemContainerView* Container() const;

    int32_t ids_[3] = {10000, 10001, 10002};
    CImage* pictures_[3] = {nullptr, nullptr, nullptr};
    long selectCommand_ = kNoCommand;
    long deselectCommand_ = kNoCommand;
    int16_t owned_[3] = {0, 0, 0};
};
