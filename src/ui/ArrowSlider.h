#pragma once
// The program's slider: a value track over a level bar, optionally flanked by two arrow buttons,
// bound to a numeric field that shows the value. The thumb stays hidden; the bar shows the value.

#include "framework/views/ArrowButton.h"
#include "ui/RangeView.h"
#include "ui/ValueTrack.h"

class NumericField;
class ArrowSlider;

// Rounds half away from zero into 16 bits, saturating at 32767 and -32768.
short RoundFloatToShort(float x);

// An arrow of a slider: each press moves the value by the arrow step.
class SliderArrow : public ArrowButton {
public:
    SliderArrow(ArrowSlider* slider, const CRect& frame, bool increases, float increment);
    void Action() override;
    float GetIncrement() const { return increment_; }

private:
    ArrowSlider* slider_;
    bool increases_;
    float increment_;
};

class ArrowSlider : public ValueTrack {
public:
    ArrowSlider(CSubview* enclosure, const CRect& frame);
    ~ArrowSlider() override;

    // rect is in the enclosure's coordinates, like the slider's frame. The undo name may be 0.
    void SetUp(NumericField* field, const CRect& rect, float minimum, float maximum, float step, float arrowStep,
               long command, long undoName, short hasArrows, short vertical, COLOR face, COLOR value,
               COLOR highlight, COLOR shadow);

    // Clamps, then sets the value without notification; the bar and the field follow.
    virtual void SetSliderValue(float v);
    // Moves to the field's value when it differs, with the given flags.
    virtual void TakeCompanionValue(short notify, short undoable);
    // Runs after the change command was sent; empty here.
    virtual void AfterChange() {}
    virtual void StepUp(float d);
    virtual void StepDown(float d);
    // Value to slider position and back; identity here.
    virtual float ValueToPosition(float v) { return v; }
    virtual float PositionToValue(float p) { return p; }

    float GetSliderValue();
    float GetMinimum() const { return minimum_; }
    float GetMaximum() const { return maximum_; }
    float GetArrowStep() const { return arrowStep_; }
    NumericField* GetCompanionField() const { return field_; }
    RangeView* GetBar() const { return bar_; }
    SliderArrow* GetFirstArrow() const { return first_; }
    SliderArrow* GetSecondArrow() const { return second_; }
    short IsVertical() const { return vertical_; }

    // A press anywhere on the bar moves the value there and drags it.
    CView* FindMouseTarget(const CPoint& p) override;
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MoveThumbTo(const CPoint& point, short notify, short undoable) override;
    void SendChangeCommand() override;
    void ThumbMoved() override;
    void Resize(const CRect& frame) override;
    // A companion field laid out inside the slider comes and goes, and works, with it; shown, the
    // parts show the current value.
    void Show() override;
    void Hide() override;
    void Enable() override;

protected:
    // The layout of the parts for a rectangle (slider-local coordinates).
    void ComputeLayout(const CRect& rect);

private:
    void UpdateParts();
    float Clamped(float v) const;

    NumericField* field_ = nullptr;
    SliderArrow* first_ = nullptr;
    SliderArrow* second_ = nullptr;
    RangeView* bar_ = nullptr;
    CRect trackRect_, firstRect_, secondRect_;
    short matchesFrame_ = 0;
    short hasArrows_ = 1;
    short vertical_ = 0;
    float thumbSize_ = 0;
    float minimum_ = 0, maximum_ = 0, arrowStep_ = 0;
    COLOR colors_[4] = {0, 0, 0, 0};
};

// The slider that layouts create: fixed colours.
class GreyArrowSlider : public ArrowSlider {
public:
    using ArrowSlider::ArrowSlider;
    void SetUp(NumericField* field, const CRect& rect, float minimum, float maximum, float step, float arrowStep,
               long command, long undoName, short hasArrows, short vertical);
};

// Other names the photo-tool windows use for the two classes.
using SliderControl = ArrowSlider;
using ToolWindowFrame = GreyArrowSlider;
