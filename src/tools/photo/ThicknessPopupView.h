#pragma once
// The control bar's thickness popup (layout 1569): a subview whose children come from its layout;
// its value, refresh and re-layout are its thickness chooser's (child 1586).

#include <cstdint>

#include "framework/core/CSubview.h"
#include "layouts/app/LayoutBindings.h"

// What the popup asks of its chooser; the chooser strip implements it.
class ThicknessChooserView {
public:
    virtual ~ThicknessChooserView() = default;
    virtual void Refresh() = 0;
    virtual int16_t GetValue() const = 0;
    virtual void Relayout() = 0;
};

class ThicknessPopupView : public CSubview {
public:
    static constexpr long kLayout = 1569;
    // Sent up the enclosures when the user chooses a thickness.
    static constexpr long kChosen = 3517;

    ThicknessPopupView(CSubview* parent, const CRect& frame);
    ~ThicknessPopupView() override = default;

    // Builds the chooser's buttons and shows the popup's own views.
    void Refresh();
    // The chooser's value; 0 without a chooser.
    int16_t GetValue() const;
    void Resize(const CRect& frame) override;

    ThicknessChooserView* GetChooser() const;

private:
    ThicknessPopupData binder_;
};
