/*
 * Keeps one drag's state: the raw press point, and the constrained current point with its
 * modifiers, which a move replaces between OnUntrack and OnTrack so that the old feedback comes
 * off with the values it was shown with.
 */
#include "graphics/views/DragTracker.h"

void DragTracker::MouseDown(CPoint p, short button, short shift, short control) {
  mButton = button;
  mStart = p;
  OnBegin();
  Constrain(p, shift, control);
  mCurrent = p;
  mShift = shift;
  mControl = control;
  OnTrack();
}

void DragTracker::DoMouseMove(CPoint p, short, short shift, short control) {
  Constrain(p, shift, control);
  if (!HasMoved(p)) return;
  OnUntrack();
  mCurrent = p;
  mShift = shift;
  mControl = control;
  OnTrack();
}

void DragTracker::DoMouseUp(CPoint p, short button, short shift, short control) {
  // A release of another button still updates the point but leaves the drag running.
  DoMouseMove(p, button, shift, control);
  if (button != mButton) return;
  OnUntrack();
  if (IsDrag(mCurrent))
    OnDragEnd();
  else
    OnClick();
}

void DragTracker::DoCancel(short, short) {
  OnUntrack();
  OnClick();
}

bool DragTracker::IsDrag(const CPoint& p) const {
  return p.x < mStart.x - 2 || p.x > mStart.x + 2 || p.y < mStart.y - 2 || p.y > mStart.y + 2;
}
