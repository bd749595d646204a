#pragma once
// The panel of the photo-tool previews that chooses how the preview reacts to the mouse: a frame
// button standing for a row of three mode buttons, and a fourth button beside it. The preview
// asks the panel, as its mode source, which mode is on.

#include <cstdint>

#include "ui/ItemContainerView.h"

class PaletteImageButton;
class PictureFrameView;

// What a zoomable preview asks of the control that sets its mouse mode: zoom in (mode 1), zoom
// out (mode 2) or drag (mode 4).
class TPreviewModeSource {
public:
    virtual ~TPreviewModeSource() = default;
    virtual uint8_t IsModeOneOn() = 0;
    virtual uint8_t IsModeTwoOn() = 0;
    virtual uint8_t IsModeFourOn() = 0;
};

// The preview's name for the same interface.
using ZoomDragModeSource = TPreviewModeSource;

class TPreviewModePanel : public ItemContainerView, public TPreviewModeSource {
public:
    static constexpr long kThirdModeChosen = 15002;
    enum : int { kFrame = 0, kFirstMode = 1, kSecondMode = 2, kThirdMode = 3, kFourth = 4, kEntries = 5 };

    // The three layout values are the strips' fill, light and dark colours; the spacing their border.
    TPreviewModePanel(CSubview* parent, const CPoint& position, int initialIndex, short vertical, float spacing,
                      COLOR fill, COLOR light, COLOR dark);
    ~TPreviewModePanel() override;

    // Lays the panel out again and selects a table entry.
    void Select(int index, short vertical, float spacing, COLOR fill, COLOR light, COLOR dark);
    // The table index of the current choice; 1 when none matches.
    int CurrentMode() const;

    uint8_t IsModeOneOn() override { return CurrentMode() == 1; }
    uint8_t IsModeTwoOn() override { return CurrentMode() == 2; }
    uint8_t IsModeFourOn() override { return CurrentMode() == 4; }
    void OnChoiceChanged(TPictureItem* choice) override;

    PaletteImageButton* Entry(int index) const { return entries_[index]; }
    ItemContainerView* GetButtonRow() const { return row_; }

private:
    PaletteImageButton* entries_[kEntries] = {};
    ItemContainerView* row_ = nullptr;
};
