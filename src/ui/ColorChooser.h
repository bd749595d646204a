#pragma once
// The colour control of the object attribute bar: a swatch that picks the object colour, two
// labels and a toggle that makes the selected object act as a filter. Both user actions reach the
// enclosing views as command 3505 with the undo name's string id as data; the last colour chosen
// is kept under "Colors"/"ColorChooserColor".

#include <cstdint>

#include "framework/core/CSubview.h"
#include "layouts/app/LayoutBindings.h"

class CButton;
class ColorDialogSwatch;

class ColorChooser : public CSubview {
public:
    enum : long { kChanged = 3505, kFilterPressed = 3512 };
    enum : long { kSwatchId = 1540, kColorLabelId = 1780, kFilterLabelId = 1781, kFilterButtonId = 1542 };

    ColorChooser(CSubview* enclosure, const CRect& frame);
    ~ColorChooser() override = default;

    void DoCommand(long command, CObjectRWC* data) override;
    // The swatch and the filter button are laid out hidden and off: they come and go, and work,
    // with the chooser.
    void Show() override;
    void Enable() override;
    void Disable() override;

    // Reads the remembered colour, shows it with the filter off, and registers the help hints.
    void LoadColor();
    void SetColor(uint32_t color);
    uint32_t GetColor() const;
    short IsFilterOn() const { return filter_; }
    void SetFilter(short on);

    ColorDialogSwatch* GetSwatch() const { return swatch_; }
    CButton* GetFilterButton() const { return filterButton_; }
    // The undo name's id handed with the last command.
    int32_t GetLastUndoName() const { return undoName_; }

private:
    void SetFilterHint(short on);

    ColorChooserData binder_;
    ColorDialogSwatch* swatch_ = nullptr;
    CButton* filterButton_ = nullptr;
    short filter_ = 0;
    int32_t undoName_ = 0;
};
