#pragma once
// The thickness popup's chooser (view 1586, layout class "ThicknessPopupButton"): a strip of five
// picture buttons, one per line thickness, of which one is the current choice (1 to 5).

#include <cstdint>

#include "tools/photo/ThicknessPopupView.h"
#include "ui/ItemContainerView.h"

class PaletteImageButton;
class PictureFrameView;

class ThicknessChooser : public ItemContainerView, public ThicknessChooserView {
public:
    static constexpr int32_t kChoices = 5;

    ThicknessChooser(CSubview* enclosure, const CRect& frame) : ItemContainerView(enclosure, frame) {}
    ~ThicknessChooser() override;

    // Deletes an earlier build, then makes the button row on the strip's enclosure with the strip's
    // frame, its five buttons and the frame view around it.
    void Build();
    // The row's current item, when it is one of the buttons, becomes the choice.
    void TakeChoice(ItemContainerView* row);
    // A button chosen in the popped-out row reaches the strip through its frame view.
    void OnChoiceChanged(TPictureItem* choice) override;

    // The popup's operations: Refresh builds the strip, Relayout arranges it again.
    void Refresh() override { Build(); }
    int16_t GetValue() const override { return choice_; }
    void Relayout() override { Arrange(); }

    ItemContainerView* GetRow() const { return row_; }
    PictureFrameView* GetFrameView() const { return frame_; }
    PaletteImageButton* Button(int32_t i) const { return buttons_[i]; }

private:
    void DeleteParts();

    PictureFrameView* frame_ = nullptr;
    ItemContainerView* row_ = nullptr;  // a subview of the strip's enclosure
    PaletteImageButton* buttons_[kChoices] = {};
    int16_t choice_ = 1;
};
