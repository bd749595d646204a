#pragma once
// The strip at the top of the cloning tool's window (layout 2296): the brush size, pressure and
// scale sliders with their value fields. The cloning tool reads the three values from it; its
// navigator moves the focus between the three fields.

#include "layouts/app/LayoutBindings.h"
#include "ui/ColorSwatchView.h"

class CNAV;

class CloningToolBar : public ColorSwatchView {
public:
    enum : long { kLayoutId = 2296, kBrushes = 2298, kPressure = 2312, kScale = 2326 };

    // Makes the three sliders through the view factory and binds the views of the layout.
    CloningToolBar(CSubview* enclosure, const CRect& frame);
    CloningToolBar(const CloningToolBar&) = delete;
    CloningToolBar& operator=(const CloningToolBar&) = delete;
    ~CloningToolBar() override;

    void DoCommand(long command, CObjectRWC* data) override;
    // The raised look, then the sliders at 30, 50 and 100 without notice.
    virtual void SetUp();
    // A navigator over the three value fields: Tab forward, 315 back, passing on (or wrapping) at
    // the ends. The caller keeps it.
    virtual CNAV* CreateNavigator();

    // Each slider's value, 0 when the layout lacks that slider.
    double GetBrushSize() const;
    double GetPressure() const;
    double GetScale() const;

    // The value fields, as bound or as their sliders hold them once set up.
    CView* GetBrushesField() const { return FieldOf(data_.view2304, data_.view2298); }
    CView* GetPressureField() const { return FieldOf(data_.view2318, data_.view2312); }
    CView* GetScaleField() const { return FieldOf(data_.view2332, data_.view2326); }

private:
    static CView* FieldOf(CObjectRWC* bound, CObjectRWC* slider);

    CloningTopBarData data_;
};
