/*
 * Builds a row of picture buttons from a table of choices, and a button from which such a row pops
 * out. The base container tracks the current item; the strip turns it back into the table's value
 * through two lists kept in the same order. Build has to run before the pop-out button has a strip
 * to ask.
 */
#include "ui/PictureChoiceStrip.h"

#include "framework/core/CWindow.h"
#include "ui/PaletteImageButton.h"
#include "ui/PictureFrameView.h"

namespace {

constexpr COLOR kWhite = 0x0BFFFFFF;
constexpr COLOR kGrey = 0x09808080;
constexpr COLOR kFill = 0x0AC0C0C0;

}  // namespace

const ChoiceEntry PopupChoiceButton::kShadowChoices[4] = {
    {0, 11000, 11001}, {1, 11002, 11003}, {2, 11004, 11005}, {3, 11006, 11007}};

// The strip.

PictureChoiceStrip::PictureChoiceStrip(CSubview* enclosure, const CRect& frame, const ChoiceEntry* entries,
                                       int32_t count)
    : ItemContainerView(enclosure, frame)
{
    for (int32_t i = 0; entries && i < count; ++i) {
        values_.push_back(entries[i].value);
        auto* b = new PaletteImageButton(this, CPoint(0, 2));
        // The normal picture serves for disabled as well. Value 2 sends command 2002 when chosen;
        // 20003 means that no command is sent on leaving.
        b->SetUp(entries[i].normalId, entries[i].normalId, entries[i].selectedId, entries[i].value + kFirstCommand,
                 20003, 0, kWhite, kGrey, nullptr, nullptr, nullptr);
        buttons_.push_back(b);
    }
    Setup(0, 0, 3, 1.0f, kFill, kWhite, kGrey);
    // Set only after Setup, so that a current item chosen during set-up does not count as the
    // user's choice.
    armed_ = true;
}

PictureChoiceStrip::~PictureChoiceStrip()
{
    for (PaletteImageButton*& b : buttons_) {
        delete b;
        b = nullptr;
    }
}

void PictureChoiceStrip::OnChoiceChanged(TPictureItem* choice)
{
    ItemContainerView::OnChoiceChanged(choice);
    if (armed_)
        chosen_ = true;
}

int32_t PictureChoiceStrip::GetChosenValue() const
{
    TPictureItem* current = chosen_ ? GetCurrentItem() : nullptr;
    for (size_t i = 0; current && i < buttons_.size(); ++i)
        if (buttons_[i] == current)
            return values_[i];
    return -1;
}

// The pop-out choice button.

PopupChoiceButton::~PopupChoiceButton() { DeleteParts(); }

void PopupChoiceButton::DeleteParts()
{
    // The frame goes first: its destructor detaches it from the strip and walks the strip's items,
    // so the strip must still exist.
    delete frame_;
    frame_ = nullptr;
    delete trigger_;
    trigger_ = nullptr;
    // The strip is the window's subview; one made by an earlier build and still there goes with it.
    if (strip_ && GetWindow() && GetWindow()->HoldsSubview(strip_))
        delete strip_;
    strip_ = nullptr;
}

void PopupChoiceButton::Build()
{
    DeleteParts();
    CSubview* window = GetWindow();
    // Placed in the window so that it can extend beyond this button; without a window the button
    // itself holds it.
    auto* strip = new PictureChoiceStrip(window ? window : this, CRect(0, 0, 0, 0), kShadowChoices, 4);
    strip->Hide();  // it pops out from the frame
    frame_ = new PictureFrameView(this, CPoint(0, 0));
    frame_->Attach(strip, 0, kWhite, kGrey);
    trigger_ = new PaletteImageButton(this, CPoint(0, 0));
    trigger_->SetUp(kTriggerPicture, kTriggerPicture, kTriggerPicture, 20003, 20003, 0, kWhite, kGrey, nullptr,
                    nullptr, nullptr);
    trigger_->HideAll();
    Setup(0, 3, 1, 2.0f, kFill, kFill, kFill);
    strip_ = strip;
    SetCurrent(trigger_);
}

void PopupChoiceButton::ResetToTrigger()
{
    if (trigger_)
        SetCurrent(trigger_);
}

int32_t PopupChoiceButton::GetChoice() const { return strip_ ? strip_->GetChosenValue() : -1; }
