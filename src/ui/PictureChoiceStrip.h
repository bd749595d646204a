#pragma once
// A row of picture buttons, one per choice, each sending command 2000 + its value when chosen; and
// the pop-out choice button of a tool window, a framed trigger that opens such a strip.
#include <cstdint>
#include <vector>

#include "ui/ItemContainerView.h"

class PaletteImageButton;
class PictureFrameView;

// One choice: its value and the pictures of its button, normal and selected.
struct ChoiceEntry {
    int32_t value;
    int32_t normalId;
    int32_t selectedId;
};

class PictureChoiceStrip : public ItemContainerView {
public:
    static constexpr long kFirstCommand = 2000;

    PictureChoiceStrip(CSubview* enclosure, const CRect& frame, const ChoiceEntry* entries, int32_t count);
    ~PictureChoiceStrip() override;

    // The value of the button that is the strip's current item; -1 before any choice.
    int32_t GetChosenValue() const;
    void OnChoiceChanged(TPictureItem* choice) override;
    int32_t Count() const { return int32_t(buttons_.size()); }
    PaletteImageButton* Button(int32_t i) const { return buttons_[size_t(i)]; }

private:
    std::vector<PaletteImageButton*> buttons_;
    std::vector<int32_t> values_;
    // The set-up's first current item is no choice yet.
    bool armed_ = false;
    bool chosen_ = false;
};

class PopupChoiceButton : public ItemContainerView {
public:
    // The shadow window's four choices.
    static const ChoiceEntry kShadowChoices[4];
    static constexpr int32_t kTriggerPicture = 11013;

    PopupChoiceButton(CSubview* enclosure, const CRect& frame) : ItemContainerView(enclosure, frame) {}
    ~PopupChoiceButton() override;

    // Makes the strip (in the view's window), the frame that shows it and the trigger; a second
    // build replaces all three.
    void Build();
    // Makes the trigger the current item again.
    void ResetToTrigger();
    // The strip's chosen value; -1 before any choice or without a strip.
    int32_t GetChoice() const;

    PictureChoiceStrip* GetStrip() const { return strip_; }
    PictureFrameView* GetFrameView() const { return frame_; }
    PaletteImageButton* GetTrigger() const { return trigger_; }

private:
    void DeleteParts();

    PictureFrameView* frame_ = nullptr;
    PaletteImageButton* trigger_ = nullptr;
    PictureChoiceStrip* strip_ = nullptr;  // a subview of the window
};
