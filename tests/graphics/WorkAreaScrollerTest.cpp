#include "WorkAreaFixture.h"
#include "graphics/workarea/WorkAreaScroller.h"

namespace {

using Log = std::vector<std::string>;

// A drag in a 400 x 300 work area: past its right edge the content moves left by the overshoot,
// the rubber band's start moving with it; inside the view nothing scrolls.
struct Band : OutlineCursor {
  WorkAreaScroller scroller;
  Log* log;
  Band(XWorkArea* area, Log* l) : OutlineCursor(area), scroller(area), log(l) {}
  void OnTrack() override {
    log->push_back(std::to_string(int(GetStartPoint().x)) + "," + std::to_string(int(GetStartPoint().y)));
  }
  DragScroller* Scroller() override { return &scroller; }
};

struct WorkAreaScrollerTest : WorkAreaTest {};

TEST_F(WorkAreaScrollerTest, DraggingPastTheEdgeScrollsByTheOvershoot) {
  auto* area = new XWorkArea(root, CRect(100, 50, 500, 350));
  Log log;
  Band band(area, &log);
  const CPoint origin = area->GetPageOrigin();
  band.MouseDown(CPoint(390, 100), 0, 0, 0);
  band.HandleMouseMove(CPoint(398, 100) + CPoint(100, 50), 0, 0, 0);  // window coordinates
  EXPECT_EQ(area->GetPageOrigin(), origin);
  band.HandleMouseMove(CPoint(410, 120) + CPoint(100, 50), 0, 0, 0);
  EXPECT_EQ(area->GetPageOrigin(), origin + CPoint(-10, 0));
  EXPECT_EQ(band.GetStartPoint(), CPoint(380, 100));
  band.HandleMouseMove(CPoint(900, -200) + CPoint(100, 50), 0, 0, 0);  // at most 32 a step
  EXPECT_EQ(area->GetPageOrigin(), origin + CPoint(-42, 32));
  EXPECT_EQ(log.back(), "348,132");
}

}  // namespace
