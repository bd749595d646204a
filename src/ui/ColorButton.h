#pragma once
// A framed colour swatch that acts like a push button: pressed look while the mouse button is held
// on it, the action on a release over it or on a double click. The colour-picking swatch runs the
// system colour dialog as its action.

#include <cstdint>

#include "framework/core/PointerDragHandler.h"
#include "ui/ColorSwatchView.h"

class ColorButton;

// Follows a press of a colour button until its release.
class ColorButtonTracker : public PointerDragHandler {
public:
    explicit ColorButtonTracker(ColorButton* button);
    ~ColorButtonTracker() override = default;
    void DoMouseMove(CPoint local, short button, short shift, short control) override;
    void DoMouseUp(CPoint local, short button, short shift, short control) override;

private:
    ColorButton* button_;
};

class ColorButton : public ColorSwatchView {
public:
    ColorButton(CSubview* enclosure, const CRect& frame);
    ~ColorButton() override;

    void MouseDown(CPoint p, short button, short shift, short control) override;
    void MouseDouble(CPoint p, short button, short shift, short control) override;
    virtual void Clicked() = 0;

    // The colour as a 4-byte value: blue in bits 0-7, green 8-15, red 16-23.
    void SetColor(uint32_t color, float width, COLOR light, COLOR dark);
    uint32_t GetColor() const { return color_; }
    void SetBevel(long style, short redraw);
    void ShowPressed();
    void ShowReleased();
    short IsPressed() const { return pressed_; }
    ColorButtonTracker* GetTracker() const { return tracker_; }

private:
    friend class ColorButtonTracker;
    // The release of a tracked press: inside runs the action.
    void EndPress(bool inside);

    uint32_t color_ = 0;
    short pressed_ = 0;
    ColorButtonTracker* tracker_ = nullptr;
    // The last release ran the action: the double click that follows it is the same gesture.
    bool actedOnRelease_ = false;
};

// The toolkit colour of a 4-byte colour value (colour number 0).
COLOR ToolkitColor(uint32_t color);

// The swatch that picks a colour with the system colour dialog, then sends its command. The
// swatches share one table of 16 custom colours, kept under "UserGeneric"/"UserColors".
class ColorDialogSwatch : public ColorButton {
public:
    ColorDialogSwatch(CSubview* enclosure, const CRect& frame);
    ~ColorDialogSwatch() override;

    void Clicked() override { Pick(); }
    // Runs the dialog; on OK stores and shows the colour and sends the command. False when cancelled.
    bool Pick();
    short IsColorChosen() const { return chosen_; }

    // The shared custom colours (Windows order).
    static uint32_t* CustomColors();

private:
    short chosen_ = 0;
};

// The name the layouts give the same swatch.
using ShadowColorSwatch = ColorDialogSwatch;
