/*
 * Turns presses on the work area into panning or zooming. Each press builds a new tracker that
 * follows the pointer and drives the work area. When the gesture ends, the tracker calls its
 * handler's EndDrag, which detaches it and parks it in finished_, because the tracker's own method
 * is still running at that moment. The maker at the end picks the handler for a mode number and
 * has to be installed before the work area can use it.
 */
#include "tools/edit/ModeHandlers.h"

#include <cmath>

#include "graphics/workarea/XWorkArea.h"
#include "projectwin/TVarnekWin.h"
#include "tools/edit/Feedback.h"
#include "xvt/xvt.h"

// Pan.

PanDragTracker::PanDragTracker(TPanModeHandler* owner, XWorkArea* area)
    : DragTracker(area), owner_(owner), area_(area)
{
}

bool PanDragTracker::AdjustCursor(CURSOR& cursor, const CPoint&, short, short, short)
{
    cursor = TPanModeHandler::kClosedHand;
    return true;
}

void PanDragTracker::OnBegin()
{
    area_->BeginPan(GetStartPoint());
    begun_ = true;
}

void PanDragTracker::OnTrack()
{
    // A track that comes before OnBegin has no pan to continue, so it is ignored.
    if (begun_)
        area_->PanTo(CurrentPoint());
}

void PanDragTracker::OnDragEnd()
{
    area_->EndPan(CurrentPoint());
    owner_->EndDrag();
}

void PanDragTracker::OnClick()
{
    area_->PanTo(GetStartPoint());
    area_->EndPan(CurrentPoint());
    owner_->EndDrag();
}

TPanModeHandler::TPanModeHandler(XWorkArea* area) : NullToolHandler(area) {}

TPanModeHandler::~TPanModeHandler() = default;

void TPanModeHandler::MouseDown(CPoint& where, short button, short shift, short control)
{
    finished_.reset();
    tracker_.reset();
    tracker_ = std::make_unique<PanDragTracker>(this, GetArea());
    tracker_->MouseDown(where, button, shift, control);
}

// Call it once for a gesture: a second call would move the now empty tracker_ over finished_ and
// so delete the parked tracker.
void TPanModeHandler::EndDrag()
{
    if (tracker_)
        tracker_->Detach();
    finished_ = std::move(tracker_);
}

// Zoom.

ZoomDragTracker::ZoomDragTracker(TZoomModeHandler* owner, XWorkArea* area)
    : DragTracker(area), owner_(owner), area_(area)
{
}

void ZoomDragTracker::OnBegin()
{
    const CPoint s = GetStartPoint();
    viewBand_ = RealRect(s.x, s.y, s.x, s.y);
    owner_->dragging = 1;
}

// Gives the band the frame's proportions by applying the larger relative movement to both axes,
// with the signs kept. In a 400 by 200 frame, a drag from (100, 50) to (200, 60) gives 0.25 and
// 0.05, so the point becomes (200, 100) and the band 100 by 50.
void ZoomDragTracker::Constrain(CPoint& p, short, short control)
{
    // drawn_ turns true at the first OnTrack, so pressing or releasing control later in the drag
    // changes nothing.
    if (!drawn_)
        pressControl_ = control;  // the press decides the direction
    const CRect f = area_->GetFrame();
    const float w = f.Width(), h = f.Height();
    // An empty frame has no proportions and would divide by zero, so the point stays as it is.
    if (!(w > 0 && h > 0))
        return;
    const CPoint s = GetStartPoint();
    float rx = (p.x - s.x) / w, ry = (p.y - s.y) / h;
    const float m = std::max(std::fabs(rx), std::fabs(ry));
    rx = rx < 0 ? -m : m;
    ry = ry < 0 ? -m : m;
    p = CPoint(s.x + rx * w, s.y + ry * h);
}

// Inverting the same frame twice restores it, so this both draws and erases. viewBand_ must not
// change between the two calls.
void ZoomDragTracker::DrawBand()
{
    if (drawn_)
        edit::InvertFrame(area_, viewBand_);
}

void ZoomDragTracker::OnTrack()
{
    const CPoint s = GetStartPoint(), c = CurrentPoint();
    viewBand_ = RealRect(s.x, s.y, c.x, c.y);
    docBand_ = edit::ViewToDoc(area_).MapRect(viewBand_);
    drawn_ = true;
    DrawBand();
}

void ZoomDragTracker::OnUntrack() { DrawBand(); }

// The owner and the control state are copied first, so nothing is read from this tracker after
// EndDrag has given it up.
void ZoomDragTracker::OnDragEnd()
{
    owner_->dragging = 0;
    const CRect band(float(viewBand_.left), float(viewBand_.top), float(viewBand_.right), float(viewBand_.bottom));
    // The rectangle's top-left corner stays the pressed point for a click.
    const CPoint s = GetStartPoint();
    // A band under 3 units either way, say 2 by 1, shrinks to an empty rectangle at the press,
    // which ZoomToRect handles as a click.
    const CRect r = band.Width() < 3.0f || band.Height() < 3.0f ? CRect(s.x, s.y, s.x, s.y) : band;
    TZoomModeHandler* owner = owner_;
    const short control = pressControl_;
    owner->EndDrag();
    owner->ZoomToRect(r, control);
}

void ZoomDragTracker::OnClick()
{
    owner_->dragging = 0;
    owner_->EndDrag();
}

TZoomModeHandler::TZoomModeHandler(XWorkArea* area, bool zoomIn) : NullToolHandler(area), zoomIn_(zoomIn ? 1 : 0) {}

TZoomModeHandler::~TZoomModeHandler() = default;

void TZoomModeHandler::MouseDown(CPoint& where, short button, short shift, short control)
{
    finished_.reset();
    tracker_.reset();
    tracker_ = std::make_unique<ZoomDragTracker>(this, GetArea());
    tracker_->MouseDown(where, button, shift, control);
}

// Control reverses the mode: zooming in with control held shows the zoom-out cursor.
short TZoomModeHandler::CursorAt(CPoint&, short, short, short control)
{
    return ZoomsIn(control) ? kZoomInCursor : kZoomOutCursor;
}

long TZoomModeHandler::StatusTipAt(CPoint&, short, short, short control)
{
    return ZoomsIn(control) ? kZoomInTip : kZoomOutTip;
}

// A repaint wipes the inverted band; without drawing it again, the next OnUntrack would draw a
// band instead of erasing one.
void TZoomModeHandler::RedrawFeedback()
{
    if (dragging && tracker_)
        tracker_->DrawBand();
}

void TZoomModeHandler::ZoomToRect(const CRect& r, short control)
{
    XWorkArea* area = GetArea();
    const bool in = ZoomsIn(control);
    if (r.Width() < 3.0f || r.Height() < 3.0f)
        area->ZoomByFactorAt(CPoint(r.left, r.top), in ? 2.0f : 0.5f);
    else if (in)
        area->ZoomToRect(r);
    else
        area->ZoomOutToRect(r);
    // The project window's status text shows the new zoom.
    if (auto* window = dynamic_cast<TVarnekWin*>(area->GetWindow()))
        window->UpdateStatusText();
}

void TZoomModeHandler::EndDrag()
{
    if (tracker_)
        tracker_->Detach();
    finished_ = std::move(tracker_);
}

// The makers.

namespace {

// Any mode other than 1, 2 or 3 gives null.
ToolHandlerInterface* MakeModeHandler(XWorkArea* area, int mode)
{
    switch (mode) {
    case 1:
        return new TZoomModeHandler(area, true);
    case 2:
        return new TZoomModeHandler(area, false);
    case 3:
        return new TPanModeHandler(area);
    default:
        return nullptr;
    }
}

}  // namespace

void InstallModeHandlers() { SetWorkAreaModeMaker(&MakeModeHandler); }
