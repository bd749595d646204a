/*
 * Keeps a level bar's rectangles in step with its value and paints them. Layout insets the frame
 * by the bevel and derives the filled part from GetFraction. SetValue only stores the value and
 * invalidates a strip through UpdateValue; valueRect_ keeps the old level until Draw lays the bar
 * out again, and that old level is what the next strip is measured from.
 */
#include "ui/RangeView.h"

#include "framework/core/CDrawingContext.h"

namespace {
// Collapses an inverted rectangle to zero size, as happens when the bevel is wider than half the
// frame or the value is negative.
void Correct(CRect& r)
{
    if (r.top > r.bottom)
        r.top = r.bottom;
    if (r.right < r.left)
        r.right = r.left;
}
}  // namespace

RangeView::RangeView(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame) { Layout(); }

RangeView::RangeView(const RangeView& other) : CSubview(other) { CopyLook(other); }

RangeView& RangeView::operator=(const RangeView& other)
{
    if (this != &other) {
        CSubview::operator=(other);
        CopyLook(other);
    }
    return *this;
}

void RangeView::CopyLook(const RangeView& o)
{
    // The rectangles are not copied, because they depend on each bar's own frame; Draw computes
    // them afresh.
    maximum_ = o.maximum_;
    value_ = 0;
    vertical_ = o.vertical_;
    bevelled_ = o.bevelled_;
    background_ = o.background_;
    valueColor_ = o.valueColor_;
    highlight_ = o.highlight_;
    shadow_ = o.shadow_;
    bevelWidth_ = o.bevelWidth_;
}

void RangeView::SetUp(float maximum, short vertical, short bevelled, COLOR valueColor, COLOR background,
                      float bevelWidth, COLOR highlight, COLOR shadow)
{
    maximum_ = maximum;
    vertical_ = vertical;
    bevelled_ = bevelled;
    valueColor_ = valueColor;
    background_ = background;
    bevelWidth_ = bevelWidth;
    highlight_ = highlight;
    shadow_ = shadow;
    value_ = 0;
    Layout();
}

float RangeView::GetFraction() const { return maximum_ == 0 ? value_ : value_ / maximum_; }

CRect RangeView::ValueRectFor(const CRect& inner) const
{
    // A vertical bar fills upwards from the bottom, a horizontal one from the left: a fraction of
    // 0.25 in an inner width of 200 puts the right edge 50 from the left.
    CRect r = inner;
    const float f = GetFraction();
    if (vertical_)
        r.top = r.bottom - f * inner.Height();
    else
        r.right = r.left + f * inner.Width();
    Correct(r);
    return r;
}

void RangeView::Layout()
{
    inner_ = GetGlobalFrame();
    inner_.Inflate(-bevelWidth_, -bevelWidth_);
    Correct(inner_);
    valueRect_ = ValueRectFor(inner_);
}

void RangeView::SetValue(float v)
{
    // A maximum of 0 makes the value its own fraction (the percent field's "50 %" of 0.5): no limit then.
    if (maximum_ != 0 && v > maximum_)
        v = maximum_;
    // Compared after the limit is applied, so pushing further against the maximum causes no
    // redraw.
    if (v == value_)
        return;
    value_ = v;
    UpdateValue();
}

void RangeView::UpdateValue()
{
    // The strip reaches one unit past both ends of the change so that no edge is left behind. With
    // the level drawn up to 50, a move to 80 invalidates 49 to 81; a further move to 60 before
    // drawing adds 49 to 61, still measured from 50.
    const CRect now = ValueRectFor(inner_);
    const CRect& old = valueRect_;
    CRect strip;
    if (vertical_) {
        if (now.top < old.top)
            strip = CRect(inner_.left, now.top - 1, inner_.right, old.top + 1);
        else
            strip = CRect(inner_.left, old.top - 1, inner_.right, now.top + 1);
    } else {
        if (now.right > old.right)
            strip = CRect(old.right - 1, inner_.top, now.right + 1, inner_.bottom);
        else
            strip = CRect(now.right - 1, inner_.top, old.right + 1, inner_.bottom);
    }
    CDrawingContext dc(this);
    dc.Invalidate(strip);
}

void RangeView::Draw(const CRect& clip)
{
    CDrawingContext dc(this);
    const CRect frame = GetGlobalFrame();
    const int bevel = static_cast<int>(bevelWidth_);
    if (bevelled_)
        dc.DrawBevel(frame, bevel, highlight_, shadow_);
    else
        dc.DrawBevel(frame, bevel, dc.GetEnvironment().GetPenColor(), dc.GetEnvironment().GetPenColor());
    // Must come before the two fills: it brings valueRect_ up to the current value and frame.
    Layout();
    CRect rest = inner_;
    if (vertical_)
        rest.bottom = valueRect_.top;
    else
        rest.left = valueRect_.right;
    Correct(rest);
    auto fill = [&](const CRect& r, COLOR c) {
        if (r.IsEmpty())
            return;
        dc.SetPenColor(c);
        dc.SetBrushColor(c);
        dc.DrawRect(r);
    };
    fill(rest, background_);
    fill(valueRect_, valueColor_);
    CSubview::Draw(clip);
}
