/*
 * Drives an outline tracker with mouse events and compares the exact order of its callbacks. The
 * tracker and its scroller write to one shared log, which shows that the outline is erased before
 * the content moves and then drawn again from the shifted start. Each test clears the log after
 * MouseDown, so only the moves under test are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/views/Fixture.h"
#include "graphics/views/OutlineCursor.h"

namespace {

using Log = std::vector<std::string>;
std::string P(const CPoint& p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

// Scrolls by (-10, 0) whenever the pointer is right of x = 250.
struct EdgeScroller : DragScroller {
  Log* log;
  explicit EdgeScroller(Log* l) : log(l) {}
  short ScrollForPoint(CView*, const CPoint& p, short, short, short, CPoint* delta) override {
    log->push_back("ask " + P(p));
    if (p.x <= 250) return 0;
    *delta = CPoint(-10, 0);
    // A nonzero return makes the tracker scroll by *delta; on a return of 0, delta is left
    // unwritten.
    return 1;
  }
  void AfterScroll(const CPoint& d) override { log->push_back("scrolled " + P(d)); }
};

struct Tracker : OutlineCursor {
  Log log;
  EdgeScroller scroller{&log};
  bool withScroller = true;
  using OutlineCursor::OutlineCursor;
  void OnTrack() override { log.push_back("draw " + P(GetStartPoint()) + "-" + P(CurrentPoint())); }
  void OnUntrack() override { log.push_back("erase"); }
  DragScroller* Scroller() override { return withScroller ? &scroller : nullptr; }
};

using OutlineCursorTest = FrameworkTest;

TEST_F(OutlineCursorTest, ScrollsOnlyAwayFromTheStartAndKeepsTheStartOnTheContent) {
  CSubview root(nullptr, CRect(0, 0, 300, 300));
  Tracker t(&root);
  t.MouseDown(CPoint(248, 100), 0, 0, 0);
  t.log.clear();
  t.HandleMouseMove(CPoint(253, 104), 0, 0, 0);  // 5 units away: not away yet, even past the edge
  EXPECT_EQ(t.log, (Log{"erase", "draw 248,100-253,104"}));
  t.log.clear();
  // The pointer is 12 units from the start and past 250, so a scroll follows: the start moves with
  // the content to 248 - 10 = 238, while the current point stays at 260.
  t.HandleMouseMove(CPoint(260, 100), 0, 0, 0);
  EXPECT_EQ(t.log, (Log{"erase", "draw 248,100-260,100", "ask 260,100", "erase", "scrolled -10,0",
                        "draw 238,100-260,100"}));
  EXPECT_EQ(t.GetStartPoint(), CPoint(238, 100));
  t.log.clear();
  t.HandleMouseMove(CPoint(240, 130), 0, 0, 0);  // away but not at the edge: asked, no scroll
  EXPECT_EQ(t.log, (Log{"erase", "draw 238,100-240,130", "ask 240,130"}));
}

TEST_F(OutlineCursorTest, WithoutAScrollerItIsAPlainDragTracker) {
  CSubview root(nullptr, CRect(0, 0, 300, 300));
  Tracker t(&root);
  t.withScroller = false;
  t.MouseDown(CPoint(100, 100), 0, 0, 0);
  t.log.clear();
  // 190 units away and past the edge, so only the null scroller prevents a scroll.
  t.HandleMouseMove(CPoint(290, 100), 0, 0, 0);
  EXPECT_EQ(t.log, (Log{"erase", "draw 100,100-290,100"}));
  EXPECT_EQ(t.GetStartPoint(), CPoint(100, 100));
}

}  // namespace
