/*
 * Builds the mode panel and reports which of its buttons is chosen. The frame and the fourth
 * button sit in the panel, while the three mode buttons sit in a row attached to the frame. The
 * index in entries_ ties it together: it picks a button's pictures, is what Select takes, and is
 * what CurrentMode answers to the preview's questions.
 */
#include "tools/photo/PreviewModePanel.h"

#include "ui/PictureFrameView.h"
#include "xvt/xvt.h"

namespace {
constexpr COLOR kWhite = 0x0BFFFFFF;
constexpr COLOR kGrey = 0x09808080;

// Normal and selected picture of each button entry.
constexpr int32_t kPictures[5][2] = {{0, 0}, {15010, 15011}, {15012, 15013}, {15016, 15017}, {15014, 15015}};

// Takes an index from 1 to 4; the zeros at index 0 are not used, as the frame there is a
// PictureFrameView made by the constructor.
PaletteImageButton* MakeButton(CSubview* in, int entry)
{
    auto* b = new PaletteImageButton(in, CPoint(0, 0));
    const int32_t first = kPictures[entry][0], second = kPictures[entry][1];
    b->SetUp(first, first, second, 20003, 20003, 0, kWhite, kGrey, nullptr, nullptr, nullptr);
    return b;
}
}  // namespace

TPreviewModePanel::TPreviewModePanel(CSubview* parent, const CPoint& position, int initialIndex, short vertical,
                                     float spacing, COLOR fill, COLOR light, COLOR dark)
    : ItemContainerView(parent, CRect(position.x, position.y, position.x + 1, position.y + 1))
{
    // The row pops out beside the panel, so it lives in the panel's enclosure, which draws it
    // unclipped by the panel's own frame.
    row_ = new ItemContainerView(parent ? parent : this, CRect(0, 2.0, 37.0, 34.0));
    for (int i = kFirstMode; i <= kThirdMode; ++i)
        entries_[i] = MakeButton(row_, i);
    row_->Setup(vertical ? 0 : 1, 0, 3, spacing, fill, light, dark);
    row_->Hide();  // it pops out from the frame
    auto* frame = new PictureFrameView(this, CPoint(0, 0));
    entries_[kFrame] = frame;
    frame->Attach(row_, 0, kWhite, kGrey);
    entries_[kFourth] = MakeButton(this, kFourth);
    // Comes last, because it needs the entries filled and the row attached to the frame.
    Select(initialIndex, vertical, spacing, fill, light, dark);
}

TPreviewModePanel::~TPreviewModePanel()
{
    // The buttons go before the row that encloses three of them. The row is deleted here only when
    // it lives in the parent and so is not one of the panel's own subviews.
    for (PaletteImageButton*& entry : entries_) {
        delete entry;
        entry = nullptr;
    }
    if (row_ && row_->GetEnclosure() != this)
        delete row_;
    row_ = nullptr;
}

void TPreviewModePanel::Select(int index, short vertical, float spacing, COLOR fill, COLOR light, COLOR dark)
{
    Setup(vertical ? 0 : 1, 0, 3, spacing, fill, light, dark);
    // An index out of range still lays the panel out again but leaves the choice alone.
    if (index >= 0 && index < kEntries && entries_[index]) {
        if (index >= kFirstMode && index <= kThirdMode)
            entries_[kFrame]->SetOn();  // the row's choice is the frame's
        entries_[index]->SelectAndRefresh();
    }
    if (WINDOW w = GetXVTWindow()) {
        RCT r;
        CRectToRct(GetGlobalFrame(), &r);
        xvt_dwin_invalidate_rect(w, &r);
    }
}

int TPreviewModePanel::CurrentMode() const
{
    TPictureItem* choice = GetCurrentChoice();
    for (int i = 0; i < kEntries; ++i)
        if (choice && entries_[i] == choice)
            return i;
    // With no choice the panel counts as being in mode 1. A result of 0 or 3 makes all three
    // IsMode methods answer no.
    return 1;
}

void TPreviewModePanel::OnChoiceChanged(TPictureItem* choice)
{
    // Only the third mode is announced, to the enclosing view; the others are found by asking
    // CurrentMode.
    if (choice && choice == entries_[kThirdMode])
        if (CSubview* view = GetEnclosure())
            view->DoCommand(kThirdModeChosen, this);
}
