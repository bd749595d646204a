#pragma once
// A container that draws a raised bevel along its edges.

#include "framework/views/SubviewBase.h"
#include "xvt/xvt_defs.h"

// Draws the raised bevel of a view in its window.
class RaisedBevelDrawer {
public:
    RaisedBevelDrawer(CView* view, COLOR white, COLOR light, COLOR dark, COLOR black)
        : view_(view), white_(white), light_(light), dark_(dark), black_(black)
    {
    }
    void Draw();

private:
    CView* view_;
    COLOR white_, light_, dark_, black_;
};

class BevelPanelView : public SubviewBase {
    PWR_DECLARE_CLASS()
public:
    BevelPanelView(CSubview* enclosure, const CRect& frame);
    ~BevelPanelView() override;
    void Draw(const CRect& clip) override;

private:
    RaisedBevelDrawer* drawer_;
};

using BevelPanel = BevelPanelView;
