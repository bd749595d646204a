/*
 * Maps a thumb's position on a track to a pair of stepped values and back, and runs the drags that
 * change it. The value has no field of its own: GetValue works it out from the thumb's frame, so
 * whatever moves the thumb changes the value. SetUp must come first, as it supplies the thumb,
 * track, range and steps. A press on a TrackThumb reaches BeginThumbDrag, whose ThumbDragTracker
 * moves the thumb through PlaceThumbAt and finishes in EndThumbDrag or CancelThumbDrag. A finished
 * drag becomes an undoable action if a document takes it, otherwise a plain change command.
 */
#include "ui/ValueTrack.h"

#include <cmath>
#include <utility>

#include "framework/core/CViewGeometry.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDrawingContext.h"
#include "framework/core/CGlobalClassLib.h"
#include "ui/SmallViews.h"
#include "ui/ValueTrackAction.h"

namespace {
// Counts whole steps from the start of the range, rounding halves up. With a track from 20, both
// extents 101, a range from 0 and a step of 10, p = 67 is 4.7 steps, which rounds to 5 and gives
// 50.
float AxisToValue(float p, float trackStart, float trackExtent, float rangeStart, float rangeExtent, float step)
{
    // A track without extent or a zero step would divide by zero, so the distance itself serves as
    // the step count; at the track's start that yields rangeStart.
    double n = (trackExtent > 0 && step > 0) ? ((p - trackStart) * double(rangeExtent) / trackExtent) / step
                                             : double(p - trackStart);
    n = std::floor(n + 0.5);
    return static_cast<float>(rangeStart + double(step) * n);
}

float AxisToPoint(float v, float trackStart, float trackExtent, float rangeStart, float rangeExtent)
{
    // RangeEnds makes such an empty range for a track of at most one unit; dividing by it must be
    // avoided, and one position serves every value.
    if (rangeExtent == 0)
        return trackStart;
    return static_cast<float>(trackStart + (double(v) - rangeStart) * trackExtent / rangeExtent);
}

// The value range's ends for one axis: widened so that the last position inside the track gives
// the maximum; a track of at most one unit gives the midpoint at both ends.
std::pair<float, float> RangeEnds(float minimum, float maximum, float extent)
{
    if (extent <= 1) {
        const float mid = (minimum + maximum) / 2;
        return {mid, mid};
    }
    // The last position inside the track is extent - 1, so the range is stretched to match. For 0
    // to 100 on 11 units the end becomes 110, and position 10 maps to 10 * 110 / 11 = 100.
    return {minimum, static_cast<float>(minimum + (double(maximum) - minimum) * extent / (extent - 1))};
}
}  // namespace

// ThumbDragTracker

ThumbDragTracker::ThumbDragTracker(ValueTrack* track, short slop) : DragTracker(track), track_(track), slop_(slop) {}

// The tracker's points are local to the track while ConstrainPoint works in window coordinates,
// hence the conversion both ways.
void ThumbDragTracker::Constrain(CPoint& point, short shift, short control)
{
    CPoint g = point;
    LocalToGlobal(g, track_);
    g = track_->ConstrainPoint(g, shift, control);
    point = GlobalToLocal(g, track_);
}

void ThumbDragTracker::OnUntrack() { track_->BeforeThumbDrag(); }

void ThumbDragTracker::OnTrack()
{
    CPoint g = CurrentPoint();
    LocalToGlobal(g, track_);
    track_->PlaceThumbAt(g);
    track_->ThumbDragged();
}

bool ThumbDragTracker::IsBeyondSlop(const CPoint& p) const
{
    // Without slop even a release on the spot counts as a drag, so CancelThumbDrag does not put
    // the thumb back.
    if (!slop_)
        return true;
    const CPoint s = GetStartPoint();
    // Exactly 1 unit is still a click: from a press at (10, 10), (11, 11) is within the slop and
    // (12, 10) is beyond it.
    return std::fabs(p.x - s.x) > 1 || std::fabs(p.y - s.y) > 1;
}

// Both end the tracker's life: nothing of it is touched afterwards.
void ThumbDragTracker::OnDragEnd() { track_->EndThumbDrag(); }
void ThumbDragTracker::OnClick() { track_->CancelThumbDrag(); }

// ValueTrack

ValueTrack::ValueTrack(CSubview* enclosure, const CRect& frame) : CSubview(enclosure, frame) {}

ValueTrack::~ValueTrack()
{
    delete tracker_;
    tracker_ = nullptr;
    if (ownThumb_ && thumb_)
        delete thumb_;
    thumb_ = nullptr;
}

void ValueTrack::Disable()
{
    HideThumb();
    CSubview::Disable();
}

void ValueTrack::Enable() { CSubview::Enable(); }

void ValueTrack::Draw(const CRect& clip)
{
    // Records where the thumb is painted, so that the next RedrawThumb knows which old area to
    // restore.
    if (thumb_)
        lastDrawn_ = GetThumbFrame();
    CSubview::Draw(clip);
}

// The area the thumb covers while its hot spot runs from the first to the last position inside the
// track. A track from 10 to 111, a thumb 10 wide and a hot spot at 5 give 5 to 115.
CRect ValueTrack::BoundsFromTrack(const CRect& t) const
{
    const CRect f = thumb_ ? thumb_->GetFrame() : CRect();
    const float w = f.Width(), h = f.Height();
    return CRect(t.left - hotSpot_.x, t.top - hotSpot_.y, t.right + w - hotSpot_.x - 1, t.bottom + h - hotSpot_.y - 1);
}

void ValueTrack::SetUp(const CRect* track, const CRect* thumbBounds, CView* thumb, const CPoint* hotSpot, Glue glue,
                       float minX, float minY, float maxX, float maxY, float stepX, float stepY, long command,
                       long undoName, long userWord, short thumbStyle, COLOR background, COLOR light, COLOR dark,
                       float thumbHeight, long thumbKind, COLOR thumbFill)
{
    if (ownThumb_ && thumb_) {
        delete thumb_;
        thumb_ = nullptr;
    }
    if (thumb) {
        thumb_ = thumb;
        ownThumb_ = 0;
    } else {
        auto* own = new TrackThumb(this, CRect(0, 0, thumbHeight / 2, thumbHeight));
        own->SetStyle(thumbStyle, thumbKind, thumbFill, light, dark);
        thumb_ = own;
        ownThumb_ = 1;
    }
    const CRect f = thumb_->GetFrame();
    const float w = f.Width(), h = f.Height();
    // The default hot spot is the centre rounded down: a thumbHeight of 21 makes an own thumb 10.5
    // wide with its hot spot at (5, 10).
    hotSpot_ = hotSpot ? *hotSpot : CPoint(std::floor(w / 2), std::floor(h / 2));
    // Either rectangle follows from the other through the thumb's size and hot spot, so both must
    // be known by now. The else branch reverses BoundsFromTrack.
    if (track) {
        track_ = *track;
        bounds_ = BoundsFromTrack(track_);
    } else {
        bounds_ = thumbBounds ? *thumbBounds : GetGlobalFrame();
        track_ = CRect(bounds_.left + hotSpot_.x, bounds_.top + hotSpot_.y, bounds_.right - w + hotSpot_.x + 1,
                       bounds_.bottom - h + hotSpot_.y + 1);
    }
    light_ = light;
    dark_ = dark;
    background_ = background;
    const auto [x0, x1] = RangeEnds(minX, maxX, track_.Width());
    const auto [y0, y1] = RangeEnds(minY, maxY, track_.Height());
    range_ = CRect(x0, y0, x1, y1);
    stepX_ = stepX;
    stepY_ = stepY;
    command_ = command;
    undoName_ = undoName;
    glue_ = glue;
    userWord_ = userWord;
    style_ = thumbStyle;
    BringToFront(thumb_);
    // ConstrainPoint reads the track, range and steps, so this has to follow their assignment. No
    // command is sent for this first placement.
    PutHotSpotAt(ConstrainPoint(track_.TopLeft(), 0, 0));
    if (IsEnabled()) {
        thumb_->Show();
        thumb_->Enable();
    } else {
        thumb_->Hide();
        thumb_->Disable();
    }
}

void ValueTrack::Clamp(CPoint& p, const CRect& t)
{
    if (p.x < t.left)
        p.x = t.left;
    if (p.y < t.top)
        p.y = t.top;
    if (p.x > t.right - 1)
        p.x = t.right - 1;
    if (p.y > t.bottom - 1)
        p.y = t.bottom - 1;
}

CPoint ValueTrack::ConstrainPoint(const CPoint& point, short, short)
{
    CPoint p = point;
    if (p.x < track_.left)
        p.x = track_.left;
    if (p.y < track_.top)
        p.y = track_.top;
    if (p.x >= track_.right)
        p.x = track_.right - 1;
    if (p.y >= track_.bottom)
        p.y = track_.bottom - 1;
    // The round trip through the value snaps the point to a step: on a track from 20 to 121 with
    // values 0 to 100 in steps of 10, x = 67 becomes 50 and comes back as 70.
    return ValueToPoint(PointToValue(p));
}

CPoint ValueTrack::PointToValue(const CPoint& p)
{
    return CPoint(AxisToValue(p.x, track_.left, track_.Width(), range_.left, range_.Width(), stepX_),
                  AxisToValue(p.y, track_.top, track_.Height(), range_.top, range_.Height(), stepY_));
}

CPoint ValueTrack::ValueToPoint(const CPoint& v)
{
    return CPoint(AxisToPoint(v.x, track_.left, track_.Width(), range_.left, range_.Width()),
                  AxisToPoint(v.y, track_.top, track_.Height(), range_.top, range_.Height()));
}

CRect ValueTrack::PointRectToValueRect(const CRect& r)
{
    const CPoint a = PointToValue(CPoint(r.left, r.top));
    const CPoint b = PointToValue(CPoint(r.right, r.bottom));
    return CRect(a.x, a.y, b.x, b.y);
}

CRect ValueTrack::ValueRectToPointRect(const CRect& r)
{
    const CPoint a = ValueToPoint(CPoint(r.left, r.top));
    const CPoint b = ValueToPoint(CPoint(r.right, r.bottom));
    return CRect(a.x, a.y, b.x, b.y);
}

CRect ValueTrack::GetThumbFrame()
{
    if (!thumb_)
        return CRect();
    return thumb_->GetGlobalFrame();
}

CPoint ValueTrack::GetThumbPosition()
{
    if (!thumb_)
        return track_.TopLeft();
    return GetThumbFrame().TopLeft() + hotSpot_;
}

CRect ValueTrack::GetThumbValueRect() { return PointRectToValueRect(GetThumbFrame()); }

CPoint ValueTrack::GetValue() { return PointToValue(GetThumbPosition()); }

short ValueTrack::IsThumbVisible() const { return thumb_ ? thumb_->IsVisible() : 0; }

CView* ValueTrack::DrawingRoot()
{
    if (CWindow* w = GetWindow())
        return w;
    CView* top = this;
    while (top->GetEnclosure())
        top = top->GetEnclosure();
    return top;
}

void ValueTrack::DrawWindowArea(const CRect& area) { DrawingRoot()->DoDraw(area); }

void ValueTrack::ShowThumb()
{
    if (!thumb_ || thumb_->IsVisible())
        return;
    thumb_->Show();
    DrawWindowArea(GetThumbFrame());
}

void ValueTrack::HideThumb()
{
    if (!thumb_ || !thumb_->IsVisible())
        return;
    // Hidden first, so that drawing its area paints what lies behind it.
    thumb_->Hide();
    DrawWindowArea(GetThumbFrame());
}

void ValueTrack::PutHotSpotAt(const CPoint& p)
{
    if (!thumb_)
        return;
    const CRect f = thumb_->GetFrame();
    CRect g(p.x - hotSpot_.x, p.y - hotSpot_.y, p.x - hotSpot_.x + f.Width(), p.y - hotSpot_.y + f.Height());
    thumb_->SetFrame(GlobalToLocal(g, this));
}

void ValueTrack::SetValue(const CPoint& value, short notify, short undoable)
{
    MoveThumbTo(ValueToPoint(value), notify, undoable);
}

bool ValueTrack::PostAction(const CPoint& oldValue, const CPoint& newValue)
{
    if (!ValueTrackAction::DocumentOf(this))
        return false;
    new ValueTrackAction(this, oldValue, newValue, undoName_);  // the document's queue owns it
    return true;
}

// Clamps the point to the track but does not snap it to a step. An undo step needs undoable,
// notify and an undo name together; ValueTrackAction passes 0 for both flags, so carrying it out
// does not post another.
void ValueTrack::MoveThumbTo(const CPoint& point, short notify, short undoable)
{
    CPoint p = point;
    Clamp(p, track_);
    if (!thumb_)
        return;
    // The document's action moves the thumb when it is carried out; without a history to take it,
    // the change is made at once so that it is not lost.
    if (undoable && notify && undoName_ != 0 && PostAction(GetValue(), PointToValue(p)))
        return;
    PutHotSpotAt(p);
    RedrawThumb();
    if (notify)
        SendChangeCommand();
}

void ValueTrack::PlaceThumbAtValue(const CPoint& value) { PlaceThumbAt(ValueToPoint(value)); }

// The drag's way of moving the thumb: no clamping, no command and no undo step, only the redraw
// and the ThumbMoved hook.
void ValueTrack::PlaceThumbAt(const CPoint& point)
{
    PutHotSpotAt(point);
    RedrawThumb();
    ThumbMoved();
}

void ValueTrack::SendChangeCommand()
{
    if (command_ != kNoCommand)
        DoCommand(command_, this);
}

void ValueTrack::RedrawThumb()
{
    if (!thumb_ || !thumb_->IsVisible())
        return;
    const CRect now = GetThumbFrame();
    // The old place and the new one, without the corners of their bounding box.
    if (lastDrawn_.IsEmpty())
        DrawWindowArea(now);
    else
        RedrawUnionBands(DrawingRoot(), lastDrawn_, now);
    lastDrawn_ = now;
}

void ValueTrack::BeginThumbDrag(const CPoint& point, short button, short shift, short control, short noSlop)
{
    if (!thumb_) {
        CancelThumbDrag();
        return;
    }
    // A drag still running (a second press) ends as a click before the new one starts.
    if (tracker_)
        CancelThumbDrag();
    // Kept for both endings: CancelThumbDrag moves the thumb back here, and EndThumbDrag takes the
    // old value of the undo step from it.
    dragStart_ = GetThumbPosition();
    tracker_ = new ThumbDragTracker(this, noSlop == 0 ? 1 : 0);
    CPoint local = point;
    GlobalToLocal(local, this);
    tracker_->MouseDown(local, button, shift, control);
}

void ValueTrack::CancelThumbDrag()
{
    if (!thumb_ || !tracker_)
        return;
    MoveThumbTo(dragStart_, 0, 0);
    ThumbDragTracker* t = tracker_;
    tracker_ = nullptr;
    delete t;
    RedrawThumb();
    ThumbMoved();
}

void ValueTrack::EndThumbDrag()
{
    if (!tracker_)
        return;
    ThumbDragTracker* t = tracker_;
    tracker_ = nullptr;
    delete t;
    // The thumb already stands at its new place, so the action's Do sets the same value again and
    // sends the change command; sending it here too would report the change twice.
    if (undoName_ != 0 && PostAction(PointToValue(dragStart_), GetValue()))
        return;
    SendChangeCommand();
}

void ValueTrack::Resize(const CRect& frame)
{
    if (!thumb_) {
        CSubview::Resize(frame);
        return;
    }
    // Read before track_ changes, since the value exists only as the thumb's place on the old
    // track.
    const CPoint v = GetValue();
    const CRect old = GetGlobalFrame();
    CRect now = frame;
    if (CSubview* e = GetEnclosure())
        LocalToGlobal(now, e);
    const float dl = now.left - old.left, dr = now.right - old.right;
    const float dt = now.top - old.top, db = now.bottom - old.bottom;
    if (dl == 0 && dr == 0 && dt == 0 && db == 0) {
        CSubview::Resize(frame);
        return;
    }
    float L = track_.left, R = track_.right, T = track_.top, B = track_.bottom;
    // Glued on both sides the track stretches, on one side it moves with that side, and on neither
    // it stays put in the window. If only the frame's right edge moves, by 30, a track from 20 to
    // 121 becomes 20 to 151 with both glued and 50 to 151 with just the right.
    if (glue_.left) {
        L += dl;
        if (glue_.right)
            R += dr;
    } else if (glue_.right) {
        L += dr;
        R += dr;
    }
    if (glue_.top) {
        T += dt;
        if (glue_.bottom)
            B += db;
    } else if (glue_.bottom) {
        T += db;
        B += db;
    }
    track_ = CRect(L, T, R, B);
    bounds_ = BoundsFromTrack(track_);
    CSubview::Resize(frame);
    // Comes after the base class has resized, because PutHotSpotAt converts to the track's local
    // coordinates. range_ is unchanged, so the same value maps to a new point on the new track.
    SetValue(v, 0, 0);
}

// TrackThumb

TrackThumb::TrackThumb(ValueTrack* owner, const CRect& frame)
    : CView(owner, frame, CGlobalClassLib::GetNullString()), owner_(owner)
{
}

void TrackThumb::SetStyle(short style, long kind, COLOR fill, COLOR light, COLOR dark)
{
    style_ = style;
    kind_ = kind;
    fill_ = fill;
    light_ = light;
    dark_ = dark;
}

void TrackThumb::MouseDown(CPoint p, short button, short shift, short control)
{
    if (!IsEnabled() || !owner_)
        return;
    // The press arrives local to the thumb, but BeginThumbDrag expects window coordinates. The
    // final 0 keeps the slop, so a click in place puts the thumb back where it was.
    LocalToGlobal(p, this);
    owner_->BeginThumbDrag(p, button, shift, control, 0);
}

void TrackThumb::Draw(const CRect&)
{
    CDrawingContext dc(this);
    CRect r = GetGlobalFrame();
    const CPoint c = r.Center();
    dc.SetBrushColor(fill_);
    if (style_ != 0) {
        dc.DrawBevel(r, 1, light_, dark_);
        r.Inflate(-1, -1);
        dc.SetPenColor(fill_);
        dc.DrawRect(r);
        dc.SetPenColor(dark_);
        dc.DrawLine(CPoint(c.x - 0.5, r.top + 1), CPoint(c.x - 0.5, c.y));
        dc.SetPenColor(light_);
        dc.DrawLine(CPoint(c.x + 0.5, r.top + 1), CPoint(c.x + 0.5, c.y));
    } else {
        dc.SetPenColor(0x07000000u);
        dc.DrawRect(r);
        dc.DrawLine(CPoint(c.x, r.top + 2), CPoint(c.x, c.y));
    }
}
