#pragma once
// Scrolls a work area while a tool drags past its edge: the view moves by how far the pointer
// lies outside it (at most a step at a time), as far as the view lets itself be scrolled.
#include "graphics/views/OutlineCursor.h"

class ScrollZoomView;

class WorkAreaScroller : public DragScroller {
 public:
  static constexpr float kMaxStep = 32;

  explicit WorkAreaScroller(ScrollZoomView* area) : area_(area) {}
  short ScrollForPoint(CView* view, const CPoint& point, short button, short shift, short control,
                       CPoint* delta) override;
  void AfterScroll(const CPoint&) override {}

 private:
  ScrollZoomView* area_;
};
