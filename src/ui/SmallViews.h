#pragma once
// Small view helpers: redrawing the union of two rectangles without the empty corners of their
// bounding box, and the tabbed panel with its coloured band.
#include "framework/views/BevelPanelView.h"
#include "power/CGeometry.h"

class CView;

// Redraws at once, through the view's own drawing (window coordinates, as its DoDraw takes them),
// every point of a and of b: both when they do not meet, else three bands (the top of the one
// starting higher, the middle across both, the bottom of the one ending lower).
void RedrawUnionBands(CView* view, const CRect& a, const CRect& b);

// A window that shows its tabbed panel in one of two looks (the Gallery window: whether its
// organising mode is on).
class TabbedPanelHost {
public:
    virtual ~TabbedPanelHost() = default;
    virtual short IsExpanded() const = 0;
};

// The bevelled panel of the tabs (view 1101): a band in the host window's colour, two pixels right
// of and below the frame, behind the bevel and the panel's views.
class XTabbedView : public BevelPanelView {
public:
    static constexpr COLOR kExpandedBand = 0x98C8C8;
    static constexpr COLOR kPlainBand = 0xA0A0C0;

    XTabbedView(CSubview* enclosure, const CRect& frame) : BevelPanelView(enclosure, frame) {}
    ~XTabbedView() override = default;
    void Draw(const CRect& clip) override;
};
