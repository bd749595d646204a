#pragma once
// The drag tracker of the work-area tools: while the pointer is dragged more than 5 units from
// the press, it asks a scroller to scroll the view for the pointer and keeps its feedback and its
// start point with the scrolled content.
#include "graphics/views/DragTracker.h"

// Scrolls a view for a point of a drag (the work area supplies one).
class DragScroller {
 public:
  virtual ~DragScroller() = default;
  // Whether the view scrolled for the point; delta is how far its content moved.
  virtual short ScrollForPoint(CView* view, const CPoint& point, short button, short shift, short control,
                               CPoint* delta) = 0;
  // Called after a scroll with its delta.
  virtual void AfterScroll(const CPoint& delta) = 0;
};

class OutlineCursor : public DragTracker {
 public:
  explicit OutlineCursor(CView* view) : DragTracker(view) {}

  void DoMouseMove(CPoint p, short button, short shift, short control) override;
  // The scroller for this drag; none never scrolls.
  virtual DragScroller* Scroller() { return nullptr; }
  // The view offered the pointer for scrolling: the drag's own view here.
  virtual CView* ScrollView() { return GetTarget(); }
};
