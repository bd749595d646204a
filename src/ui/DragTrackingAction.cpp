/*
 * Turns the tracker's pointer callbacks into toolkit-point steps of an undoable action. OnBegin
 * sets the points, OnTrack advances them, and OnDragEnd finishes the tracking and queues the
 * action with its document.
 */
#include "ui/DragTrackingAction.h"

#include <cmath>
#include <limits>

#include "framework/core/CView.h"
#include "framework/core/CWindow.h"
#include "framework/core/CommandQueue.h"
#include "framework/views/TUndoDoc.h"

namespace {

TUndoDoc* DocumentOf(CView* view) {
  CWindow* window = view ? view->GetWindow() : nullptr;
  return window ? dynamic_cast<TUndoDoc*>(window->GetDocument()) : nullptr;
}

short Low16(float v) {
  // A float beyond 32 bits (or not a number) has no truncation: it is held at the limits first.
  double t = std::isnan(v) ? 0.0 : std::trunc(double(v));
  t = std::fmax(double(std::numeric_limits<int32_t>::min()), std::fmin(double(std::numeric_limits<int32_t>::max()), t));
  // Only the low 16 bits survive: 70000.7 becomes 70000 and then 4464, while -1.5 becomes -1. A
  // value such as 1e10 is held at 2147483647 and ends as -1.
  return short(uint16_t(uint32_t(int32_t(t)) & 0xFFFFu));
}

}  // namespace

// PNT takes the vertical coordinate first, hence y before x.
PNT PointToToolkitPoint(const CPoint& p) { return PNT{Low16(p.y), Low16(p.x)}; }

CPoint ToolkitPointToPoint(const PNT& p) { return CPoint(float(p.h), float(p.v)); }

TrackingAction::TrackingAction(CView* view, bool modifiesDocument, long nameId, unsigned short priority)
    : NamedAction(DocumentOf(view), modifiesDocument, RWCString(), priority, 0), view_(view), nameId_(nameId) {}

DragTrackingAction::DragTrackingAction(CView* view, bool modifiesDocument, long nameId, unsigned short priority)
    : TrackingAction(view, modifiesDocument, nameId, priority), DragTracker(view) {}

void DragTrackingAction::OnBegin() {
  anchor = previous = current = PointToToolkitPoint(GetStartPoint());
  BeginTracking();
}

void DragTrackingAction::Constrain(CPoint& point, short, short) {
  // The round trip drops fractions even when ConstrainPoint does nothing: 12.7 comes back as 12.
  PNT p = PointToToolkitPoint(point);
  ConstrainPoint(p);
  point = ToolkitPointToPoint(p);
}

void DragTrackingAction::OnUntrack() { TrackStep(false, true); }

void DragTrackingAction::OnTrack() {
  previous = current;
  current = PointToToolkitPoint(CurrentPoint());
  TrackStep(true, true);
}

void DragTrackingAction::OnDragEnd() {
  // Must run before the hand-over, after which the queue has the action.
  EndTracking();
  HandToDocument();
}

bool DragTrackingAction::HandToDocument() {
  // Lets go of the pointer before the document can carry the action out.
  Detach();
  CommandQueue* owner = GetOwner();
  if (!owner) return false;
  owner->EnqueueCommand(this);
  return true;
}
