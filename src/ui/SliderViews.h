#pragma once
// The ready-made slider views of the object attribute bar and the cloning tool bar: each builds its
// small layout (the track area and a companion field, or a title and two end pictures) and fixes
// its range, commands and notifications.

#include "layouts/app/LayoutBindings.h"
#include "ui/ArrowSlider.h"

class BrushesSlider : public ToolWindowFrame {
public:
    enum : long { kLayoutId = 2298, kFieldCommand = 16507 };
    BrushesSlider(CSubview* enclosure, const CRect& frame);
    void SetUp();
    void DoCommand(long command, CObjectRWC* data) override;
    void AfterChange() override {}
    void StepUp(float) override {}
    void StepDown(float) override {}

private:
    BrushesSliderData binder_;
};

class PressureSlider : public ToolWindowFrame {
public:
    enum : long { kLayoutId = 2312, kFieldCommand = 16508 };
    PressureSlider(CSubview* enclosure, const CRect& frame);
    void SetUp();
    void DoCommand(long command, CObjectRWC* data) override;
    void AfterChange() override {}
    void StepUp(float) override {}
    void StepDown(float) override {}

private:
    PressureSliderData binder_;
};

class OpacitySlider : public ToolWindowFrame {
public:
    enum : long { kLayoutId = 1554, kFieldCommand = 3512, kChanged = 3511 };
    OpacitySlider(CSubview* enclosure, const CRect& frame);
    void SetUp();
    void DoCommand(long command, CObjectRWC* data) override;
    // Tells the enclosing view of the change (3511, no data).
    void AfterChange() override;
    void StepUp(float) override {}
    void StepDown(float) override {}
    // The numeric field beside the track, or none.
    CView* ValueField() const { return dynamic_cast<CView*>(binder_.view1560); }

private:
    OpacitySliderData binder_;
};

class ToolSlider : public ToolWindowFrame {
public:
    enum : long { kLayoutId = 1577, kChanged = 3508 };
    ToolSlider(CSubview* enclosure, const CRect& frame);
    // Ids of 0 leave the title and the pictures as they are.
    void SetUp(long titleId, long leftPictureId, long rightPictureId, float minimum, float maximum, float step,
               float initial);

private:
    ToolSliderData binder_;
};

// The scale slider of the Cloning window's top bar (20 % to 150 %) and the edge-feathering slider
// of the object attribute bar (0 % to 100 %); slider positions are the values rounded to 16 bits.
class ScaleSlider : public ToolWindowFrame {
public:
    enum : long { kLayoutId = 2326, kFieldCommand = 16509, kChanged = 16505 };
    ScaleSlider(CSubview* enclosure, const CRect& frame);
    void SetUp();
    // 16509 takes the field's value and then also goes on to the enclosure.
    void DoCommand(long command, CObjectRWC* data) override;
    void AfterChange() override;
    float ValueToPosition(float v) override { return RoundFloatToShort(v); }
    float PositionToValue(float p) override { return RoundFloatToShort(p); }

private:
    ScaleSliderData binder_;
};

class FeatheringSlider : public ToolWindowFrame {
public:
    enum : long { kLayoutId = 1561, kFieldCommand = 3513, kChanged = 3514 };
    FeatheringSlider(CSubview* enclosure, const CRect& frame);
    void SetUp();
    // 3513 takes the field's value and stops here.
    void DoCommand(long command, CObjectRWC* data) override;
    void AfterChange() override;
    float ValueToPosition(float v) override { return RoundFloatToShort(v); }
    float PositionToValue(float p) override { return RoundFloatToShort(p); }
    // The numeric field beside the track, or none.
    CView* ValueField() const { return dynamic_cast<CView*>(binder_.view1566); }

private:
    FeatheringSliderData binder_;
};
