/*
 * Draws a triangular button and runs its press cycle. MouseDown shows the pressed look, performs
 * the action at once and creates a tracker, which remembers the mouse button that began the press.
 * When that same button goes up, the tracker calls Release, which deletes the tracker and restores
 * the normal look. The button owns its tracker and keeps at most one.
 */
#include "framework/views/ArrowButton.h"

#include "framework/core/CDrawingContext.h"
#include "power/CValuesRWC.h"
#include "rw/RWOrdered.h"

PWR_DEFINE_CLASS(ArrowButton, 20961, "ArrowButton", CView)

ArrowButtonTracker::ArrowButtonTracker(ArrowButton* button) : PointerDragHandler(button), owner_(button) {}

void ArrowButtonTracker::DoMouseDown(CPoint, short button, short, short) { button_ = button; }

// Letting go of a different mouse button does not end the press. Since Release destroys the object
// this method runs on, no member may be used after it.
void ArrowButtonTracker::DoMouseUp(CPoint, short button, short, short)
{
    if (button == button_)
        owner_->Release();  // deletes this tracker
}

ArrowButton::ArrowButton(CSubview* enclosure, const CRect& frame)
    : CView(enclosure, frame, CGlobalClassLib::GetNullString())
{
}

// The pressed state and the tracker are not taken over, as they belong to a press on the other
// button.
ArrowButton::ArrowButton(const ArrowButton& o)
    : CView(o), bevelled_(o.bevelled_), direction_(o.direction_), face_(o.face_), pressedFace_(o.pressedFace_),
      highlight_(o.highlight_), shadow_(o.shadow_)
{
}

ArrowButton& ArrowButton::operator=(const ArrowButton& o)
{
    if (this != &o) {
        bevelled_ = o.bevelled_;
        direction_ = o.direction_;
        face_ = o.face_;
        pressedFace_ = o.pressedFace_;
        highlight_ = o.highlight_;
        shadow_ = o.shadow_;
        pressed_ = 0;
        CView::operator=(o);
    }
    return *this;
}

ArrowButton::~ArrowButton()
{
    delete tracker_;
    tracker_ = nullptr;
}

void ArrowButton::Set(long direction, short bevelled, COLOR face, COLOR pressedFace, COLOR highlight, COLOR shadow)
{
    direction_ = direction;
    bevelled_ = bevelled;
    face_ = face;
    pressedFace_ = pressedFace;
    highlight_ = highlight;
    shadow_ = shadow;
    pressed_ = 0;
}

void ArrowButton::Press()
{
    // Redraws only on a real change, so repeated calls cause no flicker.
    if (!pressed_) {
        pressed_ = 1;
        Draw(GetGlobalFrame());
    }
}

void ArrowButton::Unpress()
{
    if (pressed_) {
        pressed_ = 0;
        Draw(GetGlobalFrame());
    }
}

void ArrowButton::Release()
{
    ArrowButtonTracker* t = tracker_;
    // Cleared before the delete, so the button never holds a pointer to a tracker that is being
    // destroyed.
    tracker_ = nullptr;
    delete t;
    Unpress();
}

void ArrowButton::MouseDouble(CPoint p, short button, short shift, short control)
{
    // The second click of a quick pair counts as a full press, so fast clicking repeats the action
    // each time.
    MouseDown(p, button, shift, control);
}

void ArrowButton::MouseDown(CPoint p, short button, short shift, short control)
{
    Press();
    Action();
    // A press without a release in between: the older tracker goes.
    delete tracker_;
    tracker_ = nullptr;
    tracker_ = new ArrowButtonTracker(this);
    tracker_->DoMouseDown(p, button, shift, control);
}

void ArrowButton::GetCorners(CPoint out[3]) const
{
    CRect r = GetGlobalFrame();
    // Right and bottom are pulled in by one to stay inside the frame. A frame from (0, 0) to (21,
    // 11) gives R = 20, B = 10, mx = 10 and my = 5, so a down arrow has its tip at (10, 10) and
    // its base from (0, 0) to (20, 0).
    float L = r.left, T = r.top, R = r.right - 1.0f, B = r.bottom - 1.0f;
    float mx = (L + R) / 2.0f, my = (T + B) / 2.0f;
    switch (direction_) {
    case kLeft:
        out[0] = CPoint(L, my), out[1] = CPoint(R, T), out[2] = CPoint(R, B);
        break;
    case kRight:
        out[0] = CPoint(R, my), out[1] = CPoint(L, T), out[2] = CPoint(L, B);
        break;
    case kDown:
        out[0] = CPoint(mx, B), out[1] = CPoint(L, T), out[2] = CPoint(R, T);
        break;
    // Covers up as well as any direction value not listed above.
    default:
        out[0] = CPoint(mx, T), out[1] = CPoint(L, B), out[2] = CPoint(R, B);
        break;
    }
}

void ArrowButton::Draw(const CRect&)
{
    CPoint p[3];
    GetCorners(p);
    CDrawingContext dc(this);
    CEnvironment& env = dc.ModifyEnvironment();
    env.SetBrushColor(pressed_ ? pressedFace_ : face_);
    env.SetBrushPattern(PAT_SOLID);
    env.SetDrawMode(M_COPY);
    RWOrdered points;
    CPointRWC p0(p[0]), p1(p[1]), p2(p[2]);
    // The list holds addresses of these locals and does not delete them, so they must outlive the
    // DrawPolygon call.
    points.insert(&p0);
    points.insert(&p1);
    points.insert(&p2);
    env.SetPenColor(GetEnvironment()->GetPenColor());
    dc.DrawPolygon(points, 1);
    if (bevelled_) {
        dc.SetPenColor(pressed_ ? shadow_ : highlight_);
        // LineTo continues from the last end point, so the order of strokes matters. Left and up
        // arrows have one lit edge, from p[1] to the tip; the others have two, for a down arrow
        // the top and the left side.
        if (direction_ == kLeft || direction_ == kUp) {
            dc.DrawLine(p[1], p[0]);
        } else {
            dc.DrawLine(p[2], p[1]);
            dc.LineTo(p[0]);
        }
        // Starts at the tip, where both branches above ended, and closes the outline. Swapping the
        // two colours while pressed makes the button look sunken.
        dc.SetPenColor(pressed_ ? highlight_ : shadow_);
        if (direction_ == kLeft || direction_ == kUp) {
            dc.LineTo(p[2]);
            dc.LineTo(p[1]);
        } else {
            dc.LineTo(p[2]);
        }
    }
}
