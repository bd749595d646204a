#pragma once
// A scale of tick marks over a value range, and a slider on such a scale: a track, a thumb that
// holds a value between the scale's ends, and two arrow buttons. A reusable control; the program's
// own sliders are the value tracks.

#include "framework/views/ArrowButton.h"
#include "framework/core/CSubview.h"
#include "framework/core/PointerDragHandler.h"

class CDrawingContext;

class ScaleView : public CSubview {
public:
    // The edge the ticks start from.
    enum Side : long { kRight = 0, kBottom = 1, kLeft = 2, kTop = 3 };

    ScaleView(CSubview* enclosure, const CRect& frame);
    ScaleView(const ScaleView& other) = default;
    ~ScaleView() override = default;

    void Draw(const CRect& clip) override;
    // Keeps the distance between ticks on screen: the maximum follows the new length.
    void SetFrame(const CRect& r) override;
    // A line of the length, centred on the point, across the scale.
    virtual void DrawTick(const CPoint& at, float length, CDrawingContext& dc);
    virtual void DrawLabel(const CPoint& at, float value, CDrawingContext& dc);
    // The lengths and the ticks' across positions from the frame and the side.
    virtual void Recompute();

    // All settings at once, then Recompute.
    void SetAll(long side, float minimum, float maximum, short flag, short uniformTicks, float fourthValue,
                float origin, float step, long ticksPerMid, long midsPerMajor, float minorFraction, float midFraction,
                float majorFraction, float startMargin, float endMargin);

    long GetSide() const { return side_; }
    float GetMinimum() const { return minimum_; }
    float GetMaximum() const { return maximum_; }
    float GetScaleOrigin() const { return origin_; }
    float GetStep() const { return step_; }
    float GetStartMargin() const { return startMargin_; }
    float GetScaleLength() const { return scaleLength_; }
    float GetTickSpace() const { return tickSpace_; }
    short IsVertical() const { return vertical_; }
    float GetMajorPosition() const { return majorPos_; }
    float GetMidPosition() const { return midPos_; }
    float GetMinorPosition() const { return minorPos_; }

    // Where the drawing stops: more ticks than this draw none.
    static constexpr long kMaxTicks = 100000;

protected:
    long side_ = kBottom;
    float minimum_ = 0.0f;
    float maximum_ = 100.0f;
    short flag_ = 1;
    short uniformTicks_ = 0;
    float fourthValue_ = 4.0f;
    float origin_ = 0.0f;
    float step_ = 10.0f;
    long ticksPerMid_ = 5;
    long midsPerMajor_ = 2;
    float minorFraction_ = 0.5f;
    float midFraction_ = 0.5f;
    float majorFraction_ = 1.0f;
    float startMargin_ = 0.0f;
    float endMargin_ = 0.0f;
    float scaleLength_ = 0.0f;
    float tickSpace_ = 0.0f;
    short vertical_ = 0;
    float majorPos_ = 0.0f, midPos_ = 0.0f, minorPos_ = 0.0f;
};

class TickScaleSlider;

// The track: a press pages the value toward the press point.
class TickSliderTrack : public CView {
public:
    TickSliderTrack(TickScaleSlider* slider, const CRect& frame, short vertical, short style, COLOR face,
                    COLOR value, COLOR highlight, COLOR shadow);
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MouseDouble(CPoint p, short button, short shift, short control) override;
    void Draw(const CRect& clip) override;

private:
    TickScaleSlider* slider_;
    short vertical_, style_;
    COLOR face_, value_, highlight_, shadow_;
};

class TickSliderThumb;

// Moves the thumb with the pointer until the pressing button is released.
class TickThumbDragHandler : public PointerDragHandler {
public:
    TickThumbDragHandler(TickSliderThumb* thumb, short button);
    void DoMouseMove(CPoint local, short button, short shift, short control) override;
    void DoMouseUp(CPoint local, short button, short shift, short control) override;

private:
    TickSliderThumb* thumb_;
    short button_;
};

// The thumb: a rectangle whose end toward the scale narrows to a point.
class TickSliderThumb : public CView {
public:
    TickSliderThumb(TickScaleSlider* slider, const CRect& frame, long sliderSide, short style, COLOR face,
                    COLOR pressedFace, COLOR highlight, COLOR shadow);
    ~TickSliderThumb() override;
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void Draw(const CRect& clip) override;

    short IsPressed() const { return pressed_; }
    TickScaleSlider* GetSlider() const { return slider_; }
    // The drag has ended: the handler is gone.
    void EndDrag();

private:
    TickScaleSlider* slider_;
    long sliderSide_;
    short style_;
    COLOR face_, pressedFace_, highlight_, shadow_;
    short pressed_ = 0;
    TickThumbDragHandler* handler_ = nullptr;
};

// An arrow: each press steps the value once toward its end.
class TickSliderArrow : public ArrowButton {
public:
    TickSliderArrow(TickScaleSlider* slider, const CRect& frame, bool towardMaximum);
    void Action() override;
    void Release() override;

private:
    TickScaleSlider* slider_;
    bool towardMaximum_;
};

class TickScaleSlider : public ScaleView {
public:
    // The side of the frame the slider lies along; the scale is on the other side.
    enum : long { kAtRight = 0, kAtBottom = 1, kAtLeft = 2, kAtTop = 3 };

    TickScaleSlider(CSubview* enclosure, const CRect& frame);
    // Copies the fractions, the style and the colours; not the value, the increment or the parts.
    TickScaleSlider(const TickScaleSlider& other);
    TickScaleSlider& operator=(const TickScaleSlider&) = delete;
    ~TickScaleSlider() override;

    void SetFrame(const CRect& r) override;
    void Resize(const CRect& r) override;
    // A diamond instead of a line.
    void DrawTick(const CPoint& at, float length, CDrawingContext& dc) override;

    virtual void StepTowardMinimum();
    virtual void StepTowardMaximum();
    virtual void PageTowardMinimum();
    virtual void PageTowardMaximum();
    // The point in the slider's coordinates; snapped to the ticks or to the increment.
    virtual void SetValueFromPoint(const CPoint& p, bool snapToTicks);
    virtual void SetValueAndNotify(float v);
    // Runs after a change the user made is complete; empty here.
    virtual void ValueChanged() {}
    virtual float GetValue() const { return value_; }
    // Held within the scale's ends; the thumb follows.
    virtual void SetValue(float v);

    struct Colors {
        COLOR trackFace = 0x0AC0C0C0, trackValue = 0x030000FF, thumbFace = 0x0AC0C0C0, thumbPressed = 0x0BFFFFFF,
              arrowFace = 0x0AC0C0C0, arrowPressed = 0x08404040, highlight = 0x0BFFFFFF, shadow = 0x09808080;
    };
    // Sets the slider up and makes its parts (any earlier ones go).
    void Configure(float minimum, float maximum, float increment, float value, long sliderSide, short flag,
                   float origin, float step, long ticksPerMid, long midsPerMajor, float midFraction,
                   float minorFraction, float fourthValue, float arrowFraction, float thumbFraction, short style,
                   const Colors& colors);

    // The value's position along the slider, from the frame's start edge.
    float PositionOf(float v) const;
    float ValueAt(float position) const;
    long GetSliderSide() const { return sliderSide_; }
    float GetIncrement() const { return increment_; }
    float GetArrowFraction() const { return arrowFraction_; }
    float GetThumbFraction() const { return thumbFraction_; }
    short GetStyle() const { return style_; }
    const Colors& GetColors() const { return colors_; }
    const CRect& GetTrackRect() const { return trackRect_; }
    const CRect& GetThumbRect() const { return thumbRect_; }
    const CRect& GetFirstArrowRect() const { return firstArrowRect_; }
    const CRect& GetSecondArrowRect() const { return secondArrowRect_; }
    TickSliderTrack* GetTrack() const { return track_; }
    TickSliderThumb* GetThumb() const { return thumb_; }
    TickSliderArrow* GetFirstArrow() const { return firstArrow_; }
    TickSliderArrow* GetSecondArrow() const { return secondArrow_; }

private:
    void Layout();
    void PlaceThumb();
    void MoveThumb();
    void DeleteParts();
    float Lower() const;
    float Upper() const;

    float arrowFraction_ = 0.4f;
    float thumbFraction_ = 0.6f;
    short style_ = 1;
    Colors colors_;
    float value_ = 50.0f;
    float increment_ = 1.0f;
    long sliderSide_ = kAtBottom;
    long scaleSide_ = kTop;
    float margin_ = 0.0f;
    float derivedMajorFraction_ = 1.0f;
    float thumbHalf_ = 0.0f;
    CRect trackRect_, thumbRect_, firstArrowRect_, secondArrowRect_;
    TickSliderTrack* track_ = nullptr;
    TickSliderThumb* thumb_ = nullptr;
    TickSliderArrow* firstArrow_ = nullptr;
    TickSliderArrow* secondArrow_ = nullptr;
};
