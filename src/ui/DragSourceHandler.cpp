/*
 * Forwards each tracker step to the drag session, and guards the time in which the system's own
 * drag runs.
 */
#include "ui/DragSourceHandler.h"

void DragSourceHandler::MouseDown(CPoint p, short button, short shift, short control) {
  DragTracker::MouseDown(p, button, shift, control);
  mInSystemDrag = 0;
}

void DragSourceHandler::DoMouseMove(CPoint p, short button, short shift, short control) {
  // Comes first so that the session's target is up to date before the session is asked about a
  // system drag.
  if (mSession) mSession->Move(p);
  // Moves that reach the handler while the system drag runs are not tracked.
  if (mInSystemDrag) return;
  OutlineCursor::DoMouseMove(p, button, shift, control);
  if (mSession && mSession->ShouldStartSystemDrag(p)) {
    // Raised around the call so that moves arriving during it cannot start a second system drag.
    mInSystemDrag = 1;
    mSession->RunSystemDrag();
    mInSystemDrag = 0;
  }
}

void DragSourceHandler::OnTrack() {
  if (mSession) mSession->Track(CurrentPoint());
}

void DragSourceHandler::OnUntrack() {
  if (mSession) mSession->HideFeedback();
}

void DragSourceHandler::OnDragEnd() {
  if (mSession) mSession->Drop(CurrentPoint(), Shift(), Control());
}

void DragSourceHandler::OnClick() {
  if (mSession) mSession->End();
}

void DragSourceHandler::Constrain(CPoint& point, short shift, short control) {
  if (mSession) mSession->Constrain(point, shift, control);
}
