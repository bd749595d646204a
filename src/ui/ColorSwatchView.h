#pragma once
// A framed view: a bevelled frame of a chosen style and width in two colours, with an optional
// filled inner area. The base of the bars and palettes that draw a panel around their controls.

#include "framework/core/CSubview.h"
#include "xvt/xvt_defs.h"

class ColorSwatchView : public CSubview {
    PWR_DECLARE_CLASS()
public:
    // Frame styles.
    enum : long { kSunken = 0, kRaised = 1, kEtched = 2, kRidged = 3 };

    ColorSwatchView(CSubview* enclosure, const CRect& frame);
    // The container part of a plain subview, with the default look.
    explicit ColorSwatchView(const CSubview& other);
    ColorSwatchView(const ColorSwatchView& other);
    ColorSwatchView& operator=(const CSubview& other);
    ColorSwatchView& operator=(const ColorSwatchView& other);
    ~ColorSwatchView() override;

    // The frame and fill; the subviews are drawn afterwards by the container.
    void Draw(const CRect& clip) override;

    // The size rectangle shrunk by the border width on every side, in the view's own coordinates.
    virtual CRect GetInnerRect() const;
    // GetInnerRect in window coordinates.
    virtual CRect GetInnerFrame() const;

    // Sets all six values of the look; no redraw.
    void SetAppearance(long style, float width, COLOR light, COLOR dark, short fill, COLOR fillColor);
    // Sets the fill; with redraw set, has the window draw the inner area at once.
    void SetFill(short fill, COLOR fillColor, short redraw);
    // Has the window that holds the view draw the given rectangle (window coordinates) at once.
    void RedrawArea(const CRect& rect);

    long GetFrameStyle() const { return style_; }
    float GetBorderWidth() const { return width_; }
    COLOR GetLightColor() const { return light_; }
    COLOR GetDarkColor() const { return dark_; }
    short IsFilled() const { return fill_; }
    COLOR GetFillColor() const { return fillColor_; }

private:
    void CopyLook(const ColorSwatchView& other);

    long style_ = kSunken;
    float width_ = 1.0f;
    COLOR light_ = 0x0BFFFFFFu;
    COLOR dark_ = 0x08404040u;
    short fill_ = 0;
    COLOR fillColor_ = 0x0AC0C0C0u;
};
