#pragma once
// The picture button that stands for a pop-out group of picture buttons: it shows the look of
// the group's selected button, marks itself with a small triangle at its top-right corner, and
// keeps the group placed so that it pops out from the button's middle.

#include "ui/PaletteImageButton.h"

class ItemContainerView;

class PictureFrameView : public PaletteImageButton {
public:
    PictureFrameView(CSubview* enclosure, const CPoint& position) : PaletteImageButton(enclosure, position) {}
    ~PictureFrameView() override;

    void Draw(const CRect& clip) override;
    void Resize(const CRect& frame) override;
    // The group's choice when a group is attached.
    TPictureItem* GetChoice() override;
    TrackItem* PopOutView() override;
    PaletteImageButton* ActiveButton() override;
    void TakeSelectedLook() override;

    // Attaches a pop-out group; the three values are the picture button's option and colours.
    void Attach(ItemContainerView* group, int32_t option, COLOR first, COLOR second);
    ItemContainerView* GetGroup() const { return group_; }
    void ForgetGroup(ItemContainerView* group) override;

private:
    void PlaceGroup();
    void Detach();

    ItemContainerView* group_ = nullptr;
};
