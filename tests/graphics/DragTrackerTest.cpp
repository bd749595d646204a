/*
 * Drives a DragTracker with mouse events and compares the order of its callbacks with an expected
 * log. A press gives begin and track; a move or release takes the old feedback away with untrack
 * before tracking the new point. How far the release lies from the press decides between click and
 * drag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/views/Fixture.h"
#include "graphics/views/DragTracker.h"

namespace {

struct Recorder : DragTracker {
  std::vector<std::string> log;
  bool snapToTens = false;
  using DragTracker::DragTracker;
  void OnBegin() override { log.push_back("begin"); }
  void OnTrack() override { log.push_back("track " + P(CurrentPoint())); }
  void OnUntrack() override { log.push_back("untrack"); }
  void OnDragEnd() override { log.push_back("drag"); }
  // Calls the base after logging, so the tracker's own click handling still runs.
  void OnClick() override {
    log.push_back("click");
    DragTracker::OnClick();
  }
  // Integer division drops the last digit: 104,106 becomes 100,100.
  void Constrain(CPoint& p, short, short) override {
    if (snapToTens) p = CPoint(float(int(p.x) / 10 * 10), float(int(p.y) / 10 * 10));
  }
  static std::string P(const CPoint& p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }
};

using DragTrackerTest = FrameworkTest;
using Log = std::vector<std::string>;

TEST_F(DragTrackerTest, ClickDragAndOtherButtons) {
  CSubview root(nullptr, CRect(0, 0, 300, 300));
  // A release 2 off in both directions is still a click, while 3 along one axis makes a drag.
  struct Case { CPoint release; short button; Log tail; } cases[] = {
      {CPoint(102, 98), 0, {"untrack", "track 102,98", "untrack", "click", "track 102,98"}},
      {CPoint(103, 100), 0, {"untrack", "track 103,100", "untrack", "drag"}},
      {CPoint(110, 100), 1, {"untrack", "track 110,100"}},  // another button ends nothing
  };
  for (const Case& c : cases) {
    Recorder t(&root);
    t.MouseDown(CPoint(100, 100), 0, 0, 0);
    EXPECT_EQ(t.log, (Log{"begin", "track 100,100"}));
    t.log.clear();
    t.HandleMouseUp(c.release, c.button, 0, 0);  // through the window's handler path
    EXPECT_EQ(t.log, c.tail);
    EXPECT_EQ(t.GetStartPoint(), CPoint(100, 100));
  }
}

TEST_F(DragTrackerTest, MovesOntoTheCurrentPointAndEscape) {
  CSubview root(nullptr, CRect(0, 0, 300, 300));
  Recorder t(&root);
  t.snapToTens = true;
  t.MouseDown(CPoint(104, 106), 0, 0, 0);
  EXPECT_EQ(t.log, (Log{"begin", "track 100,100"}));
  t.log.clear();
  // 108,101 snaps to 100,100, where the tracker already is, so nothing is redrawn.
  t.HandleMouseMove(CPoint(108, 101), 0, 1, 0);  // constrained onto the current point
  EXPECT_TRUE(t.log.empty());
  t.HandleMouseMove(CPoint(121, 101), 0, 1, 0);
  EXPECT_EQ(t.log, (Log{"untrack", "track 120,100"}));
  EXPECT_EQ(t.Shift(), 1);
  t.log.clear();
  // Cancelling reports a click although the point has moved well past the click distance.
  t.DoCancel(0, 0);
  EXPECT_EQ(t.log, (Log{"untrack", "click", "track 120,100"}));
}

}  // namespace
