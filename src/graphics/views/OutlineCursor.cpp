/*
 * Adds scrolling to the base move: the base updates the feedback first, then a scroll that
 * succeeds takes it down, shifts the start by the scrolled distance and shows it again.
 */
#include "graphics/views/OutlineCursor.h"

void OutlineCursor::DoMouseMove(CPoint p, short button, short shift, short control) {
  DragTracker::DoMouseMove(p, button, shift, control);
  DragScroller* scroller = Scroller();
  if (!scroller) return;
  const CPoint start = GetStartPoint();
  const float ax = start.x - p.x, ay = start.y - p.y;
  const bool away = ax < -5 || ax > 5 || ay < -5 || ay > 5;
  if (!away) return;
  CView* view = ScrollView();
  if (!view) return;
  CPoint delta(0, 0);
  if (!scroller->ScrollForPoint(view, CurrentPoint(), button, shift, control, &delta)) return;
  OnUntrack();
  scroller->AfterScroll(delta);
  SetStartPoint(start + delta);
  OnTrack();
}
