/*
 * Draws a bevelled frame with an optional fill from six stored values. SetAppearance replaces them
 * all without drawing, while SetFill changes just the fill and can redraw it. Draw lays the bevel
 * from the outside inwards, then fills what remains.
 */
#include "ui/ColorSwatchView.h"

#include <cmath>

#include "framework/core/CWindow.h"
#include "framework/core/CDrawingContext.h"

PWR_DEFINE_CLASS(ColorSwatchView, 1002, "ColorSwatchView", CSubview)

ColorSwatchView::ColorSwatchView(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame) {}

// The look comes from the member defaults, as a plain subview has none to copy.
ColorSwatchView::ColorSwatchView(const CSubview& other) : CSubview(other) {}

ColorSwatchView::ColorSwatchView(const ColorSwatchView& other) : CSubview(other) { CopyLook(other); }

// Leaves this view's look as it was; only the CSubview part is assigned.
ColorSwatchView& ColorSwatchView::operator=(const CSubview& other)
{
    CSubview::operator=(other);
    return *this;
}

ColorSwatchView& ColorSwatchView::operator=(const ColorSwatchView& other)
{
    if (this != &other) {
        CSubview::operator=(other);
        CopyLook(other);
    }
    return *this;
}

ColorSwatchView::~ColorSwatchView() = default;

void ColorSwatchView::CopyLook(const ColorSwatchView& other)
{
    SetAppearance(other.style_, other.width_, other.light_, other.dark_, other.fill_, other.fillColor_);
}

void ColorSwatchView::SetAppearance(long style, float width, COLOR light, COLOR dark, short fill, COLOR fillColor)
{
    style_ = style;
    width_ = width;
    light_ = light;
    dark_ = dark;
    fill_ = fill;
    fillColor_ = fillColor;
}

void ColorSwatchView::SetFill(short fill, COLOR fillColor, short redraw)
{
    fill_ = fill;
    fillColor_ = fillColor;
    // The bevel is unaffected by a fill change, so only the inner area is redrawn.
    if (redraw)
        RedrawArea(GetInnerFrame());
}

void ColorSwatchView::RedrawArea(const CRect& rect)
{
    if (CWindow* window = GetWindow())
        window->DoDraw(rect);
}

CRect ColorSwatchView::GetInnerRect() const
{
    // A size of 80 by 20 with width 2 gives (2,2,78,18).
    CRect r = GetSizeRect();
    r.Inflate(-width_, -width_);
    return r;
}

CRect ColorSwatchView::GetInnerFrame() const
{
    CRect r = GetInnerRect();
    r.Offset(GetSubviewOrigin());
    return r;
}

void ColorSwatchView::Draw(const CRect&)
{
    CDrawingContext dc(this);
    CRect r = GetGlobalFrame();
    auto bevel = [&](bool raised, double thickness) {
        const int t = static_cast<int>(thickness);
        if (raised)
            dc.DrawBevel(r, t, light_, dark_);
        else
            dc.DrawBevelReversed(r, t, light_, dark_);
        // Shrinks the shared rectangle so that a second band falls inside the first and the fill
        // below knows where the bevel ends.
        r.Inflate(-thickness, -thickness);
    };
    const double w = width_;
    switch (style_) {
    case kSunken:
        bevel(false, w);
        break;
    case kRaised:
        bevel(true, w);
        break;
    case kEtched:
        // Floor and ceiling split odd widths without loss: width 3 gives an outer band of 1 and an
        // inner band of 2.
        bevel(false, std::floor(w / 2));
        bevel(true, std::ceil(w / 2));
        break;
    case kRidged:
        bevel(true, std::floor(w / 2));
        bevel(false, std::ceil(w / 2));
        break;
    default:
        break;
    }
    if (!fill_)
        return;
    // GetInnerFrame is virtual, so a subclass may return another area; the intersection keeps the
    // fill off the bevel. It is empty when the border uses up the view.
    CRect area = GetInnerFrame().Intersection(r);
    if (area.IsEmpty())
        return;
    dc.SetBrushColor(fillColor_);
    // The pen matches the brush so the rectangle shows no outline of another colour.
    dc.SetPenColor(fillColor_);
    dc.DrawRect(area);
}
