#pragma once
// The bar across the top of the project window: holds the object attribute bar, lays out the area
// to its right and gives the window a navigator between the opacity and feathering fields.

#include "layouts/app/VarnekTopBarData.h"
#include "ui/ColorSwatchView.h"

class CNAV;
class VarnekTopBar;

// What the bar needs of the layers above it. Each subsystem fills in its own entries; an entry left
// null makes the bar skip that step.
struct VarnekTopBarHooks {
    // Editing tools: ObjectAttributeBar::SetUp(value) and ObjectAttributeBar::Relayout(flag) on view 1537.
    void (*setUpAttributeBar)(CView* attributeBar, long value) = nullptr;
    void (*relayoutAttributeBar)(CView* attributeBar, short flag) = nullptr;
    // Project window: TVarnekWin::TopBarResized on the window that holds the bar.
    void (*topBarResized)(VarnekTopBar* bar) = nullptr;
};

class VarnekTopBar : public ColorSwatchView {
    PWR_DECLARE_CLASS()
public:
    VarnekTopBar(CSubview* enclosure, const CRect& frame);
    VarnekTopBar(const VarnekTopBar&) = delete;
    VarnekTopBar& operator=(const VarnekTopBar&) = delete;
    ~VarnekTopBar() override;

    void Resize(const CRect& r) override;
    // The plain inner rectangle, starting at the right edge of the object attribute bar when there is one.
    CRect GetInnerRect() const override;
    // The right edge of the size rectangle less twice the border width.
    virtual float GetUsableWidth() const;
    // A navigator between views 1560 and 1566; the caller owns it.
    virtual CNAV* CreateNavigator();

    // Called by the project window once built: the bar's look, then the attribute bar's own set-up.
    void SetUp(long value);

    const VarnekTopBarData& GetData() const { return data_; }
    CView* GetAttributeBar() const;

    static VarnekTopBarHooks& Hooks();
    static void ResetHooks();

private:
    VarnekTopBarData data_;
};
