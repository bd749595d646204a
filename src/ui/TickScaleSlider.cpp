/*
 * Draws a ruler of ticks over a value range and builds on it a slider the user moves by dragging,
 * paging or stepping. Geometry flows one way: Layout turns the frame and the fractions into
 * rectangles and margins, Recompute turns the margins into a pixel length, and PlaceThumb turns
 * the value into the thumb's rectangle, so they must run in that order. The track, thumb and
 * arrows are child views that keep no value; they call back into the slider, where SetValue clamps
 * the value and moves the thumb. Ending a thumb drag or releasing an arrow also calls
 * ValueChanged.
 */
#include "ui/TickScaleSlider.h"

#include <algorithm>
#include <cmath>

#include "framework/core/CDrawingContext.h"
#include "framework/core/CViewGeometry.h"
#include "power/CValuesRWC.h"
#include "rw/RWOrdered.h"

namespace {

// Callers that want the nearest whole pixel add 0.5 first, so halves go upward: -2.5 becomes -2.
float Floor(double v) { return float(std::floor(v)); }

void Polygon(CDrawingContext& dc, const std::vector<CPoint>& corners, short closedFilled)
{
    // The collection holds pointers to these points, not copies, so the vector must be complete
    // before the first insert and must outlive the DrawPolygon call.
    std::vector<CPointRWC> held(corners.begin(), corners.end());
    RWOrdered points;
    for (CPointRWC& p : held)
        points.insert(&p);
    dc.DrawPolygon(points, closedFilled);
}

constexpr COLOR kWhite = 0x00FFFFFF, kLightGrey = 0x00C0C0C0, kGrey = 0x00808080;

}  // namespace

// The scale.

ScaleView::ScaleView(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame) { Recompute(); }

// Stores the settings unchecked; Draw and the slider's conversions deal with empty or reversed
// ranges themselves. The minor fraction comes before the mid fraction here, the reverse of
// Configure's order.
void ScaleView::SetAll(long side, float minimum, float maximum, short flag, short uniformTicks, float fourthValue,
                           float origin, float step, long ticksPerMid, long midsPerMajor, float minorFraction,
                           float midFraction, float majorFraction, float startMargin, float endMargin)
{
    side_ = side;
    minimum_ = minimum;
    maximum_ = maximum;
    flag_ = flag;
    uniformTicks_ = uniformTicks;
    fourthValue_ = fourthValue;
    origin_ = origin;
    step_ = step;
    ticksPerMid_ = ticksPerMid;
    midsPerMajor_ = midsPerMajor;
    minorFraction_ = minorFraction;
    midFraction_ = midFraction;
    majorFraction_ = majorFraction;
    startMargin_ = startMargin;
    endMargin_ = endMargin;
    Recompute();
}

// Must run again after any change to the frame, side, margins or fractions, because drawing and
// the slider's position conversions read the results stored here.
void ScaleView::Recompute()
{
    const CRect f = GetGlobalFrame();
    const bool vertical = side_ == kRight || side_ == kLeft;
    float anchor = 0;
    switch (side_) {
    case kRight:
        anchor = f.right - 1;
        break;
    case kLeft:
        anchor = f.left;
        break;
    case kTop:
        anchor = f.top;
        break;
    default:
        anchor = f.bottom - 1;
        break;
    }
    vertical_ = vertical ? 1 : 0;
    // The 1 is taken off because the last pixel lies at right - 1 or bottom - 1. A width of 200
    // with margins of 46 leaves 200 - 1 - 92 = 107.
    scaleLength_ = (vertical ? f.Height() : f.Width()) - 1 - startMargin_ - endMargin_;
    tickSpace_ = (vertical ? f.Width() : f.Height()) - 1;
    // Each kind of tick starts at the anchor edge and reaches inward by its length.
    const double major = tickSpace_ * majorFraction_ * 0.5;
    // These are half lengths, and each fraction applies to the next longer tick. With a tick space
    // of 40 and fractions 1, 0.5 and 0.5 they are 20, 10 and 5.
    const double mid = midFraction_ * major;
    const double minor = minorFraction_ * mid;
    // Inward means toward smaller coordinates from the right and bottom edges, and toward larger
    // ones from the left and top.
    const double sign = side_ == kRight || side_ == kBottom ? -1.0 : 1.0;
    // The stored positions are tick centres, half a length in from the anchor, because DrawTick
    // centres its mark on the point it gets.
    majorPos_ = Floor(anchor + sign * major + 0.5);
    midPos_ = Floor(anchor + sign * mid + 0.5);
    minorPos_ = Floor(anchor + sign * minor + 0.5);
}

void ScaleView::SetFrame(const CRect& r)
{
    // Taken before the base call and Recompute, which replaces it; the ratio of new to old length
    // is what stretches the range.
    const float oldLength = scaleLength_;
    CSubview::SetFrame(r);
    Recompute();
    // A range of 0 to 100 over 200 pixels becomes 0 to 150 when the length grows to 300. Without
    // an earlier positive length there is no ratio, and the maximum stays.
    if (oldLength > 0 && std::isfinite(scaleLength_))
        maximum_ = minimum_ + (maximum_ - minimum_) * scaleLength_ / oldLength;
}

void ScaleView::Draw(const CRect&)
{
    const double range = double(maximum_) - minimum_;
    // Written as a negated comparison so that a NaN step is refused too. A zero range would divide
    // by zero below.
    if (!(step_ > 0) || !std::isfinite(step_) || range == 0 || !std::isfinite(range) || scaleLength_ <= 0)
        return;
    // Ticks are numbered from the origin: tick k stands for origin + k * step. A range of -25 to
    // 25 with step 10 and origin 0 gives ticks -2 to 2.
    double first = std::trunc((minimum_ - origin_) / double(step_));
    double last = std::trunc((maximum_ - origin_) / double(step_));
    // With the minimum above the maximum the numbers come out reversed, and the loop needs them
    // ascending. The position formula needs no such change, since its numerator and range are then
    // both negative.
    if (last < first)
        std::swap(first, last);
    // Checked while still in floating point, before the numbers become loop bounds, so a tiny step
    // cannot start an enormous loop.
    if (!std::isfinite(first) || !std::isfinite(last) || last - first > kMaxTicks)
        return;
    const float major = Floor(tickSpace_ * majorFraction_ + 0.5);
    const float mid = Floor(major * midFraction_ + 0.5);
    const float minor = Floor(mid * minorFraction_ + 0.5);
    const CRect f = GetGlobalFrame();
    const double start = (vertical_ ? f.top : f.left) + startMargin_;
    // With 5 ticks per mid and 2 mids per major, every 10th tick is major and the 5th between is
    // mid. Counting starts at the origin, so tick 0 is major whatever the minimum is.
    const long perMajor = ticksPerMid_ * midsPerMajor_;
    CDrawingContext dc(this);
    for (long k = long(first); k <= long(last); ++k) {
        const double v = double(k) * step_ + origin_;
        float length = minor, across = minorPos_;
        // The zero tests keep the remainder from dividing by zero; a count of zero simply turns
        // that kind of tick off. Major is tried first because a major tick's number also divides
        // by the mid count.
        if (perMajor != 0 && k % perMajor == 0)
            length = major, across = majorPos_;
        else if (ticksPerMid_ != 0 && k % ticksPerMid_ == 0)
            length = mid, across = midPos_;
        // Puts the centres of all ticks on one line; their lengths still differ. Configure
        // switches this on for the slider's diamonds.
        if (uniformTicks_)
            across = majorPos_;
        // Computed from the value in double rather than by adding up pixel steps, so rounding does
        // not build up along the scale.
        const float along = Floor((v - minimum_) * scaleLength_ / range + start + 0.5);
        const CPoint at = vertical_ ? CPoint(across, along) : CPoint(along, across);
        DrawTick(at, length, dc);
        DrawLabel(at, float(v), dc);
    }
}

void ScaleView::DrawTick(const CPoint& at, float length, CDrawingContext& dc)
{
    // An odd length cannot be split evenly, and the extra pixel goes to the far side: length 5
    // runs from -2 to +3 around the point, length 4 from -2 to +2.
    const float from = Floor(-length * 0.5 + 0.5);
    if (vertical_)
        dc.DrawLine(CPoint(at.x + from, at.y), CPoint(at.x + from + length, at.y));
    else
        dc.DrawLine(CPoint(at.x, at.y + from), CPoint(at.x, at.y + from + length));
}

// Draws nothing; Draw calls it for each tick with the tick's centre and value, so a derived scale
// can add text by overriding it.
void ScaleView::DrawLabel(const CPoint&, float, CDrawingContext&) {}

// The track.

TickSliderTrack::TickSliderTrack(TickScaleSlider* slider, const CRect& frame, short vertical, short style, COLOR face,
                                 COLOR value, COLOR highlight, COLOR shadow)
    : CView(slider, frame), slider_(slider), vertical_(vertical), style_(style), face_(face), value_(value),
      highlight_(highlight), shadow_(shadow)
{
}

void TickSliderTrack::MouseDown(CPoint p, short, short, short)
{
    // The press arrives in the track's coordinates, while PositionOf counts from the slider's
    // start edge, so the point is translated first.
    const CPoint s = Translated(p, this, slider_);
    const float along = vertical_ ? s.y : s.x;
    // Positions grow from minimum to maximum even when the minimum is the larger number, so this
    // comparison holds for reversed ranges too.
    if (along >= slider_->PositionOf(slider_->GetValue()))
        slider_->PageTowardMaximum();
    else
        slider_->PageTowardMinimum();
}

// The second press of a double click pages again, so quick clicking keeps moving the value.
void TickSliderTrack::MouseDouble(CPoint p, short button, short shift, short control)
{
    MouseDown(p, button, shift, control);
}

void TickSliderTrack::Draw(const CRect&)
{
    CDrawingContext dc(this);
    const CRect r = GetGlobalFrame();
    dc.SetPenColor(face_);
    dc.SetBrushColor(face_);
    dc.DrawRect(r);
    if (style_)
        dc.DrawBevelReversed(r, 1, highlight_, shadow_);
}

// The thumb.

TickThumbDragHandler::TickThumbDragHandler(TickSliderThumb* thumb, short button)
    : PointerDragHandler(thumb), thumb_(thumb), button_(button)
{
}

void TickThumbDragHandler::DoMouseMove(CPoint local, short, short shift, short)
{
    TickScaleSlider* slider = thumb_->GetSlider();
    // The point is translated on each move because the thumb, whose coordinates it arrives in,
    // moves during the drag. The value comes from the pointer itself with no grab offset, so the
    // thumb centres on the pointer. Shift snaps by the tick step instead of the increment.
    slider->SetValueFromPoint(Translated(local, thumb_, slider), shift != 0);
}

void TickThumbDragHandler::DoMouseUp(CPoint, short button, short, short)
{
    // Another button going up leaves the drag running.
    if (button == button_)
        thumb_->EndDrag();  // deletes this handler
}

TickSliderThumb::TickSliderThumb(TickScaleSlider* slider, const CRect& frame, long sliderSide, short style,
                                 COLOR face, COLOR pressedFace, COLOR highlight, COLOR shadow)
    : CView(slider, frame), slider_(slider), sliderSide_(sliderSide), style_(style), face_(face),
      pressedFace_(pressedFace), highlight_(highlight), shadow_(shadow)
{
}

// A drag may still be in progress when Configure or the slider's destructor removes the thumb, and
// its handler points back here.
TickSliderThumb::~TickSliderThumb() { delete handler_; }

void TickSliderThumb::MouseDown(CPoint, short button, short, short)
{
    pressed_ = 1;
    Draw(GetGlobalFrame());
    // A press without a release in between: the older handler goes.
    delete handler_;
    // Cleared before the new handler is made, so a failure there does not leave a deleted pointer
    // for the destructor.
    handler_ = nullptr;
    handler_ = new TickThumbDragHandler(this, button);
}

// Called from inside the handler's own DoMouseUp, so the caller must not touch its members
// afterwards. ValueChanged comes last, when the thumb is already drawn released and IsPressed
// gives 0.
void TickSliderThumb::EndDrag()
{
    TickThumbDragHandler* h = handler_;
    handler_ = nullptr;
    delete h;
    pressed_ = 0;
    Draw(GetGlobalFrame());
    slider_->ValueChanged();
}

void TickSliderThumb::Draw(const CRect&)
{
    const CRect r = GetGlobalFrame();
    const float L = r.left, T = r.top, R = r.right - 1, B = r.bottom - 1;
    const bool vertical = sliderSide_ == TickScaleSlider::kAtRight || sliderSide_ == TickScaleSlider::kAtLeft;
    // Half the thumb's breadth, used both as the middle and as the depth of the point, which gives
    // sloping edges at 45 degrees. A breadth of 21 gives 10.
    const float d = Floor(((vertical ? r.Height() : r.Width()) - 1) / 2);
    // The corners, going round; the end toward the scale narrows to a point in its middle.
    std::vector<CPoint> c;
    // Each list must go clockwise on screen, since the light and dark edges below are told apart
    // by direction alone.
    switch (sliderSide_) {
    case TickScaleSlider::kAtTop:  // the scale below
        c = {{L, T}, {R, T}, {R, B - d}, {L + d, B}, {L, B - d}};
        break;
    case TickScaleSlider::kAtRight:  // the scale to the left
        c = {{R, T}, {R, B}, {L + d, B}, {L, T + d}, {L + d, T}};
        break;
    case TickScaleSlider::kAtLeft:  // the scale to the right
        c = {{L, T}, {R - d, T}, {R, T + d}, {R - d, B}, {L, B}};
        break;
    default:  // the scale above
        c = {{L, B}, {L, T + d}, {L + d, T}, {R, T + d}, {R, B}};
        break;
    }
    CDrawingContext dc(this);
    dc.SetBrushColor(pressed_ ? pressedFace_ : face_);
    // Without the bevel style the outline takes the fill's colour and so does not show.
    dc.SetPenColor(style_ ? shadow_ : (pressed_ ? pressedFace_ : face_));
    Polygon(dc, c, 1);
    if (style_) {
        // Light on the edges facing up and left, dark on the others.
        for (size_t i = 0; i < c.size(); ++i) {
            const CPoint& a = c[i];
            const CPoint& b = c[(i + 1) % c.size()];
            // The corners go clockwise: edges going up or rightward face up and left.
            const bool lit = b.y < a.y || (b.y == a.y && b.x > a.x);
            dc.SetPenColor(lit ? highlight_ : shadow_);
            dc.DrawLine(a, b);
        }
    }
}

// The arrows.

TickSliderArrow::TickSliderArrow(TickScaleSlider* slider, const CRect& frame, bool towardMaximum)
    : ArrowButton(slider, frame), slider_(slider), towardMaximum_(towardMaximum)
{
}

void TickSliderArrow::Action()
{
    if (towardMaximum_)
        slider_->StepTowardMaximum();
    else
        slider_->StepTowardMinimum();
}

void TickSliderArrow::Release()
{
    // The button finishes its own release first, so ValueChanged runs with the arrow already up
    // and the value its steps reached.
    ArrowButton::Release();
    slider_->ValueChanged();
}

// The slider.

TickScaleSlider::TickScaleSlider(CSubview* enclosure, const CRect& frame) : ScaleView(enclosure, frame) {}

// The part pointers stay null, as sharing them would delete the same views twice. A copy therefore
// has no track, thumb or arrows until Configure runs on it.
TickScaleSlider::TickScaleSlider(const TickScaleSlider& other)
    : ScaleView(other), arrowFraction_(other.arrowFraction_), thumbFraction_(other.thumbFraction_),
      style_(other.style_), colors_(other.colors_)
{
}

TickScaleSlider::~TickScaleSlider() { DeleteParts(); }

// Clears each pointer after deleting, so it can run before any parts exist or twice in a row.
void TickScaleSlider::DeleteParts()
{
    for (CView** part : {reinterpret_cast<CView**>(&track_), reinterpret_cast<CView**>(&thumb_),
                         reinterpret_cast<CView**>(&firstArrow_), reinterpret_cast<CView**>(&secondArrow_)}) {
        delete *part;
        *part = nullptr;
    }
}

// Passes over ScaleView's version on purpose of the range: that one would stretch the maximum with
// the frame, while a slider's ends stay as configured. Resize does the new layout.
void TickScaleSlider::SetFrame(const CRect& r) { CSubview::SetFrame(r); }

// The range may be reversed, and std::clamp needs its lower bound first.
float TickScaleSlider::Lower() const { return std::min(minimum_, maximum_); }
float TickScaleSlider::Upper() const { return std::max(minimum_, maximum_); }

// The same mapping as the scale's drawing, but without the frame's global offset. With range 0 to
// 100, length 107 and margin 46, value 50 lies at 99 and value 100 at 153.
float TickScaleSlider::PositionOf(float v) const
{
    const double range = double(maximum_) - minimum_;
    if (range == 0)
        return Floor(startMargin_ + 0.5);
    return Floor((v - minimum_) * scaleLength_ / range + startMargin_ + 0.5);
}

// The inverse of PositionOf, without rounding or clamping: a point in the margin gives a value
// beyond the end, which SetValue then pulls back.
float TickScaleSlider::ValueAt(float position) const
{
    if (scaleLength_ <= 0)
        return minimum_;
    return float(minimum_ + (double(maximum_) - minimum_) * (position - startMargin_) / scaleLength_);
}

// Works out rectangles in the slider's own coordinates and changes no views. For a 200 by 50
// slider at the bottom with fractions 0.4 and 0.6, the arrows are 20 wide, half the thumb is 15
// and the gap is 10, so the track runs from 30 to 170 and the margin is 46.
void TickScaleSlider::Layout()
{
    const CRect f = GetFrame();
    const float w = f.Width(), h = f.Height();
    const bool vertical = sliderSide_ == kAtRight || sliderSide_ == kAtLeft;
    const float across = vertical ? w : h;
    const float arrow = Floor(arrowFraction_ * across + 0.5);
    thumbHalf_ = Floor(thumbFraction_ * across * 0.5 + 0.5);
    const float gap = Floor(arrow * 0.5 + 0.5);
    // Keeps the thumb inside the track at both ends. In the 200 wide example its centre goes from
    // 46 to 153, so it covers 31 to 61 at one end and 138 to 168 at the other.
    margin_ = gap + thumbHalf_ + arrow + 1;
    // Leaves the ticks only the depth that neither the track nor the thumb's point takes: (50 - 20
    // - 15) / 50 = 0.3.
    derivedMajorFraction_ = across > 0 ? (across - arrow - thumbHalf_) / across : 0;
    switch (sliderSide_) {
    case kAtTop:
        scaleSide_ = kBottom;
        trackRect_ = CRect(gap + arrow, 0, w - arrow - gap, arrow);
        break;
    case kAtRight:
        scaleSide_ = kLeft;
        trackRect_ = CRect(w - arrow, gap + arrow, w, h - arrow - gap);
        break;
    case kAtLeft:
        scaleSide_ = kRight;
        trackRect_ = CRect(0, gap + arrow, arrow, h - arrow - gap);
        break;
    default:
        scaleSide_ = kTop;
        trackRect_ = CRect(gap + arrow, h - arrow, w - arrow - gap, h);
        break;
    }
    if (vertical) {
        firstArrowRect_ = CRect(trackRect_.left, 0, trackRect_.right, arrow);
        secondArrowRect_ = CRect(trackRect_.left, h - arrow, trackRect_.right, h);
    } else {
        firstArrowRect_ = CRect(0, trackRect_.top, arrow, trackRect_.bottom);
        secondArrowRect_ = CRect(w - arrow, trackRect_.top, w, trackRect_.bottom);
    }
}

// Reads the scale length and start margin through PositionOf, so Recompute must have run first.
// The thumb leaves one pixel of track at the outer edge and reaches half its breadth past the
// track toward the scale.
void TickScaleSlider::PlaceThumb()
{
    const float p = PositionOf(value_), t = thumbHalf_;
    const CRect& k = trackRect_;
    switch (sliderSide_) {
    case kAtTop:
        thumbRect_ = CRect(p - t, k.top + 1, p + t, k.bottom + t);
        break;
    case kAtRight:
        thumbRect_ = CRect(k.left - t, p - t, k.right - 1, p + t);
        break;
    case kAtLeft:
        thumbRect_ = CRect(k.left + 1, p - t, k.right + t, p + t);
        break;
    default:
        thumbRect_ = CRect(p - t, k.top - t, p + t, k.bottom - 1);
        break;
    }
}

void TickScaleSlider::MoveThumb()
{
    const CRect old = thumbRect_;
    PlaceThumb();
    // A change smaller than a pixel gives the same rectangle and needs no repaint. Before
    // Configure there is no thumb to move.
    if (!thumb_ || old == thumbRect_)
        return;
    thumb_->SetFrame(thumbRect_);
    // Both places need repainting: the old one to uncover the track and ticks, the new one to show
    // the thumb.
    Invalidate(old);
    Invalidate(thumbRect_);
}

void TickScaleSlider::Configure(float minimum, float maximum, float increment, float value, long sliderSide,
                                short flag, float origin, float step, long ticksPerMid, long midsPerMajor,
                                float midFraction, float minorFraction, float fourthValue, float arrowFraction,
                                float thumbFraction, short style, const Colors& colors)
{
    increment_ = increment;
    // Any side outside the four known ones becomes the bottom.
    sliderSide_ = sliderSide >= kAtRight && sliderSide <= kAtTop ? sliderSide : kAtBottom;
    arrowFraction_ = arrowFraction;
    thumbFraction_ = thumbFraction;
    style_ = style;
    colors_ = colors;
    // Must precede SetAll, which takes the scale's side, margins and major fraction from its
    // results.
    Layout();
    SetAll(scaleSide_, minimum, maximum, flag, 1, fourthValue, origin, step, ticksPerMid, midsPerMajor,
           minorFraction, midFraction, derivedMajorFraction_, margin_, margin_);
    // Set directly, without ValueChanged, since this is setup and not a user's change. It needs
    // the new ends from SetAll.
    value_ = std::clamp(value, Lower(), Upper());
    DeleteParts();
    PlaceThumb();
    const bool vertical = sliderSide_ == kAtRight || sliderSide_ == kAtLeft;
    track_ = new TickSliderTrack(this, trackRect_, vertical ? 1 : 0, style_, colors_.trackFace, colors_.trackValue,
                                 colors_.highlight, colors_.shadow);
    thumb_ = new TickSliderThumb(this, thumbRect_, sliderSide_, style_, colors_.thumbFace, colors_.thumbPressed,
                                 colors_.highlight, colors_.shadow);
    // The first arrow is at the left or top, where positions begin, so it steps toward the
    // minimum, and the second toward the maximum.
    firstArrow_ = new TickSliderArrow(this, firstArrowRect_, false);
    secondArrow_ = new TickSliderArrow(this, secondArrowRect_, true);
    firstArrow_->Set(vertical ? ArrowButton::kUp : ArrowButton::kLeft, style_, colors_.arrowFace,
                     colors_.arrowPressed, colors_.highlight, colors_.shadow);
    secondArrow_->Set(vertical ? ArrowButton::kDown : ArrowButton::kRight, style_, colors_.arrowFace,
                      colors_.arrowPressed, colors_.highlight, colors_.shadow);
    for (CView* part : {static_cast<CView*>(track_), static_cast<CView*>(thumb_), static_cast<CView*>(firstArrow_),
                        static_cast<CView*>(secondArrow_)})
        part->Show();
}

void TickScaleSlider::Resize(const CRect& r)
{
    CSubview::Resize(r);
    // The new layout is copied into the scale's fields before Recompute, and the thumb is placed
    // only after that. The value and its range stay as they were.
    Layout();
    side_ = scaleSide_;
    startMargin_ = endMargin_ = margin_;
    majorFraction_ = derivedMajorFraction_;
    Recompute();
    PlaceThumb();
    if (track_)
        track_->SetFrame(trackRect_);
    if (thumb_)
        thumb_->SetFrame(thumbRect_);
    if (firstArrow_)
        firstArrow_->SetFrame(firstArrowRect_);
    if (secondArrow_)
        secondArrow_->SetFrame(secondArrowRect_);
}

void TickScaleSlider::SetValue(float v)
{
    // NaN fails both of the clamp's comparisons and would pass through into the value and the
    // thumb's position.
    if (std::isnan(v))
        return;
    value_ = std::clamp(v, Lower(), Upper());
    MoveThumb();
}

void TickScaleSlider::SetValueAndNotify(float v)
{
    SetValue(v);
    ValueChanged();
}

namespace {
// The value moved toward the end by the amount, not past it.
float Toward(float value, float end, float amount)
{
    const float d = end - value;
    if (std::fabs(d) <= std::fabs(amount))
        return end;
    return value + (d > 0 ? std::fabs(amount) : -std::fabs(amount));
}
}  // namespace

void TickScaleSlider::StepTowardMinimum() { SetValue(Toward(value_, minimum_, increment_)); }
void TickScaleSlider::StepTowardMaximum() { SetValue(Toward(value_, maximum_, increment_)); }

void TickScaleSlider::PageTowardMinimum()
{
    const float usable = (vertical_ ? GetFrame().Height() : GetFrame().Width()) - 1 - 2 * margin_;
    // The thumb's width is turned into an amount of value: width 30 over 107 usable pixels and a
    // range of 100 moves about 28. With no usable length there is no page.
    if (usable > 0)
        SetValue(Toward(value_, minimum_, thumbRect_.Width() * (maximum_ - minimum_) / usable));
}

void TickScaleSlider::PageTowardMaximum()
{
    const float usable = (vertical_ ? GetFrame().Height() : GetFrame().Width()) - 1 - 2 * margin_;
    if (usable > 0)
        SetValue(Toward(value_, maximum_, thumbRect_.Width() * (maximum_ - minimum_) / usable));
}

void TickScaleSlider::SetValueFromPoint(const CPoint& p, bool snapToTicks)
{
    float v = ValueAt(vertical_ ? p.y : p.x);
    const float unit = snapToTicks ? step_ : increment_;
    if (unit > 0 && std::isfinite(unit)) {
        // Rounds to the nearest whole number of units counted from the minimum: with minimum 0 and
        // unit 10, 37 becomes 40. Rounding may pass an end, as 95 to 100 in a range ending at 95,
        // and SetValue brings it back. A unit of zero or less leaves the value unsnapped.
        const double n = std::floor((double(v) - minimum_) / unit + 0.5);
        v = float(minimum_ + n * unit);
    }
    SetValue(v);
}

void TickScaleSlider::DrawTick(const CPoint& at, float length, CDrawingContext& dc)
{
    const float h = Floor(length * 0.5 + 0.5);
    const float x = at.x, y = at.y;
    Polygon(dc, {{x - h, y}, {x, y - h}, {x + h, y}, {x, y + h}}, 1);
    // Smaller diamonds have no room for shaded inner edges. A length of 8 gives a half diagonal of
    // 4 and is the first whole length to get them.
    if (h >= 4) {
        const COLOR pen = dc.GetEnvironment().GetPenColor();
        const float i = h - 1;
        dc.SetPenColor(kWhite);
        dc.DrawLine(CPoint(x - i, y), CPoint(x, y - i));
        dc.SetPenColor(kLightGrey);
        dc.DrawLine(CPoint(x, y - i), CPoint(x + i, y));
        dc.SetPenColor(kGrey);
        dc.DrawLine(CPoint(x + i, y), CPoint(x, y + i));
        dc.SetPenColor(kLightGrey);
        dc.DrawLine(CPoint(x, y + i), CPoint(x - i, y));
        // Draw uses one context for all ticks, so the pen is put back or the next diamond's
        // outline would come out light grey.
        dc.SetPenColor(pen);
    }
}
