#include "tools/photo/ThicknessChooser.h"

#include "ui/PaletteImageButton.h"
#include "ui/PictureFrameView.h"

namespace {

constexpr COLOR kWhite = 0x0BFFFFFF;
constexpr COLOR kGrey = 0x09808080;
constexpr COLOR kLightGrey = 0x0AC0C0C0;

// The button row: each change of its current item goes to the chooser.
class ThicknessRow : public ItemContainerView {
public:
    ThicknessRow(CSubview* enclosure, const CRect& frame, ThicknessChooser* chooser)
        : ItemContainerView(enclosure, frame), chooser_(chooser)
    {
    }
    void OnChoiceChanged(TPictureItem* choice) override
    {
        ItemContainerView::OnChoiceChanged(choice);
        chooser_->TakeChoice(this);
    }

private:
    ThicknessChooser* chooser_;
};

// The outermost view (the window) above a view.
CSubview* Outermost(CSubview* view)
{
    while (view && view->GetEnclosure())
        view = view->GetEnclosure();
    return view;
}

}  // namespace

ThicknessChooser::~ThicknessChooser() { DeleteParts(); }

void ThicknessChooser::DeleteParts()
{
    delete frame_;
    frame_ = nullptr;
    // The buttons go with their row, the row with the window unless it is still there.
    CSubview* window = Outermost(this);
    if (row_ && window && window->HoldsSubview(row_))
        delete row_;
    row_ = nullptr;
    for (PaletteImageButton*& b : buttons_)
        b = nullptr;
}

void ThicknessChooser::Build()
{
    // A rebuild keeps the choice: the new row shows it as its current button.
    const int16_t kept = choice_;
    DeleteParts();
    // The row pops out over the page: it is the window's, as the tool palette's groups are, not
    // the popup's, which would cut it to the bar.
    auto* row = new ThicknessRow(Outermost(this), GetFrame(), this);
    for (int32_t i = 0; i < kChoices; ++i) {
        auto* b = new PaletteImageButton(row, CPoint(0, 0));
        const int32_t normal = 10300 + 2 * i;
        b->SetUp(normal, normal, normal + 1, 20003, 20003, 0, kWhite, kGrey, nullptr, nullptr, nullptr);
        buttons_[i] = b;
    }
    row->Setup(0, 0, 3, 2.0f, kLightGrey, kWhite, kGrey);
    row->Hide();
    row_ = row;
    frame_ = new PictureFrameView(this, CPoint(0, 0));
    frame_->Attach(row, 0, kWhite, kGrey);
    Setup(1, 3, 1, 2.0f, kLightGrey, kWhite, kGrey);
    if (kept >= 1 && kept <= kChoices && buttons_[kept - 1])
        row->SetCurrent(buttons_[kept - 1]);
    choice_ = kept;
}

void ThicknessChooser::OnChoiceChanged(TPictureItem* choice)
{
    ItemContainerView::OnChoiceChanged(choice);
    TakeChoice(row_);
}

void ThicknessChooser::TakeChoice(ItemContainerView* row)
{
    TPictureItem* current = row ? row->GetCurrentItem() : nullptr;
    for (int32_t i = 0; current && i < kChoices; ++i)
        if (buttons_[i] && static_cast<TPictureItem*>(buttons_[i]) == current) {
            const bool changed = choice_ != i + 1;
            choice_ = int16_t(i + 1);
            if (changed)
                ItemContainerView::DoCommand(ThicknessPopupView::kChosen, nullptr);
            return;
        }
}
