/*
 * Builds a slider from a value track, a level bar, optional arrows and a numeric field. The base
 * ValueTrack holds the value; UpdateParts copies it to the bar and the field. Arrow steps and
 * values typed in the field are clamped, turned into a track point and passed to MoveThumbTo,
 * which refreshes the parts. SetUp creates the bar and arrows and binds the field, so it comes
 * before any use.
 */
#include "ui/ArrowSlider.h"

#include <cmath>

#include "framework/core/CViewGeometry.h"
#include "framework/views/EditField.h"

// 2.5 gives 3 and -2.5 gives -3. The limits are tested before the cast because converting a float
// outside the range of short is undefined. A NaN fails both comparisons and gives -32768.
short RoundFloatToShort(float x)
{
    if (x >= 0)
        return x < 32766.5f ? static_cast<short>(x + 0.5f) : short(32767);
    return x > -32767.5f ? static_cast<short>(x - 0.5f) : short(-32768);
}

SliderArrow::SliderArrow(ArrowSlider* slider, const CRect& frame, bool increases, float increment)
    : ArrowButton(slider, frame), slider_(slider), increases_(increases), increment_(increment)
{
}

void SliderArrow::Action()
{
    if (increases_)
        slider_->StepUp(increment_);
    else
        slider_->StepDown(increment_);
}

ArrowSlider::ArrowSlider(CSubview* enclosure, const CRect& frame) : ValueTrack(enclosure, frame) {}

// The field is not deleted, since the slider only refers to it. Before SetUp the three pointers
// are null and deleting them does nothing.
ArrowSlider::~ArrowSlider()
{
    delete first_;
    delete second_;
    delete bar_;
}

void ArrowSlider::ComputeLayout(const CRect& r)
{
    const float h = r.Height();
    thumbSize_ = h - 2;
    // All measures come from the height. For a 200 by 20 rectangle d is 10, e is 5 and w is 10, so
    // the arrows span 0 to 10 and 190 to 200 and the track 15 to 185, all in rows 5 to 15. Without
    // arrows the track spans 5 to 195.
    const float d = std::ceil(h / 2), e = std::ceil(d / 2), w = h - d;
    if (hasArrows_) {
        firstRect_ = CRect(r.left, r.top + e, r.left + w, r.bottom - e);
        secondRect_ = CRect(r.right - w, r.top + e, r.right, r.bottom - e);
        trackRect_ = CRect(r.left + e + w, r.top + e, r.right - w - e, r.bottom - e);
    } else {
        firstRect_ = secondRect_ = CRect();
        trackRect_ = CRect(r.left + e, r.top + e, r.right - e, r.bottom - e);
    }
}

void ArrowSlider::SetUp(NumericField* field, const CRect& rect, float minimum, float maximum, float step,
                        float arrowStep, long command, long undoName, short hasArrows, short vertical, COLOR face,
                        COLOR value, COLOR highlight, COLOR shadow)
{
    field_ = field;
    hasArrows_ = hasArrows;
    vertical_ = vertical;
    // Compared before the conversion to local coordinates, while both rectangles are still in the
    // enclosure's. Resize lays the parts out again only when this is set.
    matchesFrame_ = rect == GetFrame() ? 1 : 0;
    minimum_ = minimum;
    maximum_ = maximum;
    arrowStep_ = arrowStep;
    colors_[0] = face;
    colors_[1] = value;
    colors_[2] = highlight;
    colors_[3] = shadow;
    CRect local = rect;
    local.Offset(-GetFrame().left, -GetFrame().top);
    ComputeLayout(local);
    // SetUp may run again, so the old parts go first. Clearing the arrow pointers matters when the
    // new set-up has no arrows, as nothing else would replace them.
    delete first_;
    delete second_;
    delete bar_;
    first_ = second_ = nullptr;
    if (hasArrows_) {
        first_ = new SliderArrow(this, firstRect_, false, arrowStep);
        second_ = new SliderArrow(this, secondRect_, true, arrowStep);
        first_->Set(vertical ? ArrowButton::kUp : ArrowButton::kLeft, 1, face, shadow, highlight, shadow);
        second_->Set(vertical ? ArrowButton::kDown : ArrowButton::kRight, 1, face, shadow, highlight, shadow);
    }
    bar_ = new RangeView(this, trackRect_);
    // The bar counts from zero, so it gets the length of the range and UpdateParts subtracts the
    // minimum: in a range of 10 to 50, the value 30 fills 20 of 40.
    bar_->SetUp(maximum - minimum, vertical, 1, value, face, 1, highlight, shadow);
    // The track is a line through the middle of the bar, in window coordinates.
    CRect line = trackRect_;
    if (vertical) {
        line.left = line.right = (trackRect_.left + trackRect_.right) / 2;
    } else {
        line.top = line.bottom = (trackRect_.top + trackRect_.bottom) / 2;
    }
    line.Offset(GetSubviewOrigin());
    const Glue glue = vertical ? Glue{0xFF, 0x00, 0xFF, 0xFF} : Glue{0xFF, 0xFF, 0x00, 0xFF};
    ValueTrack::SetUp(&line, nullptr, nullptr, nullptr, glue, minimum, minimum, maximum, maximum, step, step, command,
                      undoName, 0, 0, face, highlight, shadow, thumbSize_, 0, face);
    HideThumb();
    UpdateParts();
}

float ArrowSlider::Clamped(float v) const
{
    if (v < minimum_)
        return minimum_;
    if (v > maximum_)
        return maximum_;
    return v;
}

float ArrowSlider::GetSliderValue()
{
    const CPoint v = GetValue();
    return PositionToValue(vertical_ ? v.y : v.x);
}

void ArrowSlider::UpdateParts()
{
    const float v = GetSliderValue();
    if (bar_)
        bar_->SetValue(v - minimum_);
    // The field is written only when it differs, so a value it already holds is not set again.
    if (field_ && field_->GetValue() != v)
        field_->SetValue(v);
}

void ArrowSlider::SetSliderValue(float v)
{
    // Clamping happens in value units, before the conversion a subclass may override. The position
    // is given for both axes, so the same call serves either orientation.
    const float p = ValueToPosition(Clamped(v));
    HideThumb();
    ValueTrack::SetValue(CPoint(p, p), 0, 0);
}

// Reads the field, clamps, and moves only if the slider's value changes. With a range of 0 to 100
// and the slider at 100, typing 150 clamps to 100: no move or notification follows, and the field
// is put back to 100.
void ArrowSlider::TakeCompanionValue(short notify, short undoable)
{
    if (!field_)
        return;
    const float v = Clamped(field_->GetValue());
    if (v == GetSliderValue()) {
        UpdateParts();  // a value outside the range shows the clamped one
        return;
    }
    const float p = ValueToPosition(v);
    MoveThumbTo(ValueToPoint(CPoint(p, p)), notify, undoable);
}

void ArrowSlider::StepUp(float d)
{
    // The last step may be shorter: from 98 with a maximum of 100, a step of 5 stops at 100.
    const float p = ValueToPosition(Clamped(GetSliderValue() + d));
    MoveThumbTo(ValueToPoint(CPoint(p, p)), 1, 1);
}

// Goes through the virtual StepUp, so a subclass that overrides StepUp changes both directions.
void ArrowSlider::StepDown(float d) { StepUp(-d); }

CView* ArrowSlider::FindMouseTarget(const CPoint& p)
{
    // A press on the bar is claimed for the slider itself, so that MouseDown here starts the drag.
    if (bar_ && bar_->GetGlobalFrame().ContainsPoint(p))
        return this;
    return ValueTrack::FindMouseTarget(p);
}

void ArrowSlider::MouseDown(CPoint p, short button, short shift, short control)
{
    if (!IsEnabled())
        return;
    // The track line was set up in window coordinates, so the point is converted before the drag
    // begins.
    LocalToGlobal(p, this);
    BeginThumbDrag(p, button, shift, control, 1);
}

void ArrowSlider::MoveThumbTo(const CPoint& point, short notify, short undoable)
{
    ValueTrack::MoveThumbTo(point, notify, undoable);
    UpdateParts();
}

void ArrowSlider::SendChangeCommand()
{
    // The parts are refreshed before the command goes out, so a receiver that reads the field
    // finds the new value. AfterChange runs once the command has been sent.
    UpdateParts();
    ValueTrack::SendChangeCommand();
    AfterChange();
}

void ArrowSlider::ThumbMoved() { UpdateParts(); }

void ArrowSlider::Show()
{
    ValueTrack::Show();
    // A field laid out elsewhere is left alone; only one directly inside the slider follows its
    // visibility.
    if (field_ && field_->GetEnclosure() == this) {
        field_->Show();
        field_->SetValue(GetSliderValue());  // an empty field shows the value too
    }
    UpdateParts();
}

void ArrowSlider::Hide()
{
    ValueTrack::Hide();
    // The field has a native window of its own, which the slider's hiding does not reach.
    if (field_ && field_->GetEnclosure() == this)
        field_->Hide();
}

void ArrowSlider::Enable()
{
    ValueTrack::Enable();
    if (field_ && field_->GetEnclosure() == this)
        field_->Enable();
}

void ArrowSlider::Resize(const CRect& frame)
{
    ValueTrack::Resize(frame);
    if (!matchesFrame_)
        return;
    // The parts are placed in slider-local coordinates, so only the new size matters and the
    // origin is zero.
    ComputeLayout(CRect(0, 0, frame.Width(), frame.Height()));
    if (first_)
        first_->SetFrame(firstRect_);
    if (second_)
        second_->SetFrame(secondRect_);
    if (bar_)
        bar_->SetFrame(trackRect_);
}

void GreyArrowSlider::SetUp(NumericField* field, const CRect& rect, float minimum, float maximum, float step,
                            float arrowStep, long command, long undoName, short hasArrows, short vertical)
{
    // The shorter SetUp hides the base's longer one, so the call has to name ArrowSlider.
    ArrowSlider::SetUp(field, rect, minimum, maximum, step, arrowStep, command, undoName, hasArrows, vertical,
                       0x0AC0C0C0u, 0x00A0A0C0u, 0x0BFFFFFFu, 0x09808080u);
}
