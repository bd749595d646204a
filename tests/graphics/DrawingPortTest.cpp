/*
 * Tests drawing ports at two levels. A RecordingPort collects the integer lines left after
 * clipping and flattening, so geometry is checked without a window. TestWindowPort draws into a
 * real toolkit window, and the tests read back its tools or its pixels, comparing them with an
 * earlier image or with an untouched pixel.
 */
#include <gtest/gtest.h>

#include "RecordingPort.h"
#include "graphics/workarea/WindowDrawingPort.h"
#include "graphics/objects/BezierPath.h"
#include "platform_xvt/XvtFixture.h"

namespace {

TEST(DrawingPortTest, LineClipping) {
  RecordingPort port;
  port.SetClip(RealRect(0, 0, 20, 20));
  port.LineFromTo({-10, 5}, {10, 5});
  ASSERT_EQ(port.lines.size(), 1u);
  EXPECT_EQ(port.lines[0].a, IntPoint(0, 5));
  EXPECT_EQ(port.lines[0].b, IntPoint(10, 5));
  // Lies wholly left of the clip, so no line is added, yet the current point still moves to the
  // unclipped end.
  port.LineFromTo({-10, -10}, {-5, 30});
  EXPECT_EQ(port.lines.size(), 1u);
  EXPECT_EQ(port.Current(), RealPoint(-5, 30));
  port.LineFromTo({10, -10}, {10, 30});  // cut at both ends
  ASSERT_EQ(port.lines.size(), 2u);
  EXPECT_EQ(port.lines[1].a, IntPoint(10, 0));
  EXPECT_EQ(port.lines[1].b, IntPoint(10, 20));

  // A port whose clip was never set draws no curves or rectangles; lines shrink to (0, 0).
  struct Unclipped : RecordingPort {
    Unclipped() { SetClip(RealRect()); }
  } bare;
  bare.DrawCurve({-50, -50}, {60, -50}, {60, 60}, {-50, 60}, true);
  bare.DrawRect(RealRect(-5, -5, 5, 5), 1, 1);
  EXPECT_TRUE(bare.rects.empty());
  bare.LineFromTo({-5, -5}, {5, 5});
  // Also passes when nothing was recorded; what was recorded must have shrunk to a point.
  for (const auto& l : bare.lines) {
    EXPECT_EQ(l.a, IntPoint(0, 0));
    EXPECT_EQ(l.b, IntPoint(0, 0));
  }
}

TEST(DrawingPortTest, CurvesFlattenToShortChords) {
  RecordingPort port;
  port.SetClip(RealRect(0, 0, 1000, 1000));
  port.DrawCurve({0, 0}, {0, 300}, {300, 300}, {300, 0}, true);
  ASSERT_GT(port.lines.size(), 20u);
  EXPECT_EQ(port.lines.front().a, IntPoint(0, 0));
  EXPECT_EQ(port.lines.back().b, IntPoint(300, 0));
  // Each chord starts exactly where the one before ended, so rounding to integers leaves no gaps.
  for (size_t i = 1; i < port.lines.size(); ++i) EXPECT_EQ(port.lines[i].a, port.lines[i - 1].b);
  // A curve outside the clip costs only its box test.
  RecordingPort far;
  far.SetClip(RealRect(0, 0, 10, 10));
  // Although nothing is drawn, the current point must reach the curve's end, or a following line
  // would start in the wrong place.
  far.DrawCurve({100, 100}, {100, 400}, {400, 400}, {400, 100}, true);
  EXPECT_TRUE(far.lines.empty());
  EXPECT_EQ(far.Current(), RealPoint(400, 100));
}

// Maps coordinates unchanged, so sizes in the tests are window pixels.
struct TestWindowPort : WindowDrawingPort {
  using WindowDrawingPort::WindowDrawingPort;
  RealPoint ToDevice(const RealPoint& p) override { return p; }
  RealRect ToDeviceRect(const RealRect& r) override { return r; }
  RealRect DeviceClip() override { return RealRect(0, 0, 1000, 1000); }
};

class WindowDrawingPortTest : public XvtTest {};

TEST_F(WindowDrawingPortTest, PenKinds) {
  WINDOW w = MakeWindow();
  xvt_test::Settle();
  TestWindowPort port(w);
  // One port runs through the rows in order. The last row depends on the one before it: kind 5
  // with both high bits set must leave colour, mode and style as kind 3 set them.
  struct Case { int32_t kind; COLOR colour; DRAW_MODE mode; PEN_STYLE style; } cases[] = {
      {0, 0x07000000, M_XOR, P_SOLID},
      {1 | (1 << 30), 0x07000000, M_COPY, P_DOT},
      {2 | int32_t(1u << 31), 0x0BFFFFFF, M_COPY, P_DASH},
      {3, 0x0200FF00, M_COPY, P_SOLID},
      {5 | (1 << 30) | int32_t(1u << 31), 0x0200FF00, M_COPY, P_SOLID},  // all unchanged
  };
  for (const Case& c : cases) {
    port.SetPen(c.kind);
    EXPECT_EQ(port.Tools().pen.color, c.colour) << c.kind;
    EXPECT_EQ(port.Tools().brush.color, c.colour) << c.kind;
    EXPECT_EQ(port.Tools().mode, c.mode) << c.kind;
    EXPECT_EQ(port.Tools().pen.style, c.style) << c.kind;
  }
  xvt_vobj_destroy(w);
}

TEST_F(WindowDrawingPortTest, RubberBandTwiceRestoresTheWindowAndFrameRectPixels) {
  WINDOW w = MakeWindow();
  xvt_test::Settle();
  TestWindowPort port(w);
  port.SetClip(RealRect(0, 0, 200, 150));
  // A deep copy, so that later drawing cannot alter the image compared against.
  const QImage before = xvt_test::BackingImage(w).copy();
  BezierPath* path = BezierPath::MakeRectangle(RealRect(10, 10, 80, 60));
  path->CurveTo({100, 0}, {120, 90}, {15, 100});
  port.DrawPath(*path, 0);
  EXPECT_NE(xvt_test::BackingImage(w), before);
  // Kind 0 draws in XOR mode, so the same path drawn again flips the same pixels back.
  port.DrawPath(*path, 0);
  EXPECT_EQ(xvt_test::BackingImage(w), before);
  delete path;

  port.Begin();
  port.SetPen(1);
  // Right and bottom edges are exclusive: a 10 x 5 frame paints up to pixel 9,4 and leaves column
  // 10 and row 5 white.
  port.DeviceFrameRect(IntRect::Make(0, 0, 10, 5));
  port.End();
  const uint32_t white = Px(w, 50, 50);
  EXPECT_NE(Px(w, 0, 0), white);
  EXPECT_NE(Px(w, 9, 4), white);
  EXPECT_NE(Px(w, 9, 0), white);
  EXPECT_EQ(Px(w, 10, 0), white);
  EXPECT_EQ(Px(w, 0, 5), white);
  EXPECT_EQ(Px(w, 5, 2), white);
  xvt_vobj_destroy(w);
}

// Circle vertices beyond the toolkit's 16-bit range are clamped, not wrapped round onto the
// visible window.
TEST_F(WindowDrawingPortTest, CirclePointsAreClampedTo16Bits) {
  WINDOW w = MakeWindow();
  xvt_test::Settle();
  TestWindowPort port(w);
  const QImage before = xvt_test::BackingImage(w).copy();
  port.Begin();
  port.SetPen(1);
  // The low 16 bits of 65536 + 60 are 60, so a wrapped centre would put the circle at 60,60, in
  // plain view, and change the image.
  port.DeviceCircle(IntPoint(65536 + 60, 60), 20);
  port.End();
  EXPECT_EQ(xvt_test::BackingImage(w), before);
  port.Begin();
  port.SetPen(1);
  // The same circle at the wrapped position does show, which proves that the unchanged image above
  // means something. Its left point is at 60 - 20 = 40.
  port.DeviceCircle(IntPoint(60, 60), 20);
  port.End();
  EXPECT_NE(Px(w, 40, 60), Px(w, 60, 60));  // the circle's left point, its empty centre
  xvt_vobj_destroy(w);
}

}  // namespace
