/*
 * Splits a press between two classes. The button holds the direction, the colours and the pressed
 * state, while its tracker, a drag handler pointing back at it, holds the number of the mouse
 * button. Action() is pure virtual, so a concrete button must supply it, whereas Release() may be
 * left as it is.
 */
#pragma once
// A small bevelled triangle that performs an action on every press.

#include "framework/core/CView.h"
#include "framework/core/PointerDragHandler.h"

class ArrowButton;

// Ends the press when the same mouse button is released, wherever the pointer is.
class ArrowButtonTracker : public PointerDragHandler {
public:
    explicit ArrowButtonTracker(ArrowButton* button);
    void DoMouseDown(CPoint local, short button, short shift, short control) override;
    void DoMouseUp(CPoint local, short button, short shift, short control) override;
    short GetButton() const { return button_; }

private:
    // Plain back pointer; it does not keep the button alive.
    ArrowButton* owner_;
    short button_ = 0;
};

class ArrowButton : public CView {
    PWR_DECLARE_CLASS()
public:
    // The numbering runs clockwise from left, so adding 1 modulo 4 gives the next quarter turn:
    // kDown (3) leads back to kLeft (0).
    enum { kLeft = 0, kUp = 1, kRight = 2, kDown = 3 };

    ArrowButton(CSubview* enclosure, const CRect& frame);
    ArrowButton(const ArrowButton& other);
    ArrowButton& operator=(const ArrowButton& other);
    ~ArrowButton() override;

    void Set(long direction, short bevelled, COLOR face, COLOR pressedFace, COLOR highlight, COLOR shadow);
    void Press();
    void Unpress();

    void MouseDouble(CPoint p, short button, short shift, short control) override;
    void MouseDown(CPoint p, short button, short shift, short control) override;
    void Draw(const CRect& clip) override;

    // Takes no arguments, so an override reads GetDirection() to tell which way the arrow points.
    virtual void Action() = 0;
    virtual void Release();

    short IsPressed() const { return pressed_; }
    long GetDirection() const { return direction_; }
    ArrowButtonTracker* GetTracker() const { return tracker_; }
    // The triangle's corners, apex first, in window coordinates.
    void GetCorners(CPoint out[3]) const;

private:
    short bevelled_ = 1;
    long direction_ = kUp;
    COLOR face_ = COLOR_LTGRAY;
    COLOR pressedFace_ = COLOR_DKGRAY;
    COLOR highlight_ = COLOR_WHITE;
    COLOR shadow_ = COLOR_GRAY;
    short pressed_ = 0;
    ArrowButtonTracker* tracker_ = nullptr;
};
