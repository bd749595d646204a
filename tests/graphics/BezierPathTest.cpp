/*
 * Checks path editing, distance, offsetting, outline export, drawing and storage with coordinates
 * small enough to work out by hand. The editing calls return the segment count after the call,
 * which also shows whether a call was refused. A segment stores its own start as well as its end,
 * so several tests look at whether neighbours still agree, or set them apart on purpose to see
 * which point is used.
 */
#include <gtest/gtest.h>

#include "RecordingPort.h"
#include "../engine/ArchiveFixture.h"
#include "graphics/objects/BezierPath.h"

namespace {

RealPoint P(double x, double y) { return {x, y}; }

BezierPath* Square(double side) {
  BezierPath* p = BezierPath::MakeRectangle(RealRect(0, 0, side, side));
  return p;
}

TEST(BezierPathTest, BuildingAndEditing) {
  BezierPath path;
  // An empty path has no current point to continue from, so nothing is added and the count stays
  // 0; MoveTo below then makes the first segment.
  EXPECT_EQ(path.CurveTo(P(1, 1), P(2, 2), P(3, 3)), 0);
  EXPECT_EQ(path.MoveTo(P(0, 0), P(2, 2), P(8, 2), P(10, 0)), 1);
  EXPECT_EQ(path.CurveTo(P(12, 0), P(14, 0), P(20, 0)), 2);
  EXPECT_EQ(path.GetSegment(1)->start, P(10, 0));
  EXPECT_EQ(path.SmoothCurveTo(P(25, 5), P(30, 0)), 3);
  EXPECT_EQ(path.GetSegment(2)->control1, P(26, 0));  // mirror of (14, 0) about (20, 0)

  BezierPath smooth;
  smooth.MoveTo(P(0, 0), P(1, 1), P(8, 2), P(10, 0));
  smooth.SmoothCurveTo(P(15, 1), P(20, 0));
  // Mirror of (8, 2) about the joint (10, 0): 2 * 10 - 8 = 12 and 2 * 0 - 2 = -2.
  EXPECT_EQ(smooth.GetSegment(1)->control1, P(12, -2));

  // An index past the end changes nothing and returns the old count.
  EXPECT_EQ(path.DeleteSegment(5), 3);
  EXPECT_EQ(path.DeleteSegment(0), 2);
  // The segment that opened the figure is gone, so the new head must take over the mark.
  EXPECT_EQ(path.Head()->startsSubpath, 1);
  EXPECT_EQ(path.Head()->start, P(10, 0));  // neighbours keep their points

  // Segment 1 ran from (20, 0) to (30, 0); it becomes two segments that share (25, 3).
  EXPECT_EQ(path.InsertPoint(1, P(25, 3)), 3);
  EXPECT_EQ(path.GetSegment(1)->end, P(25, 3));
  EXPECT_EQ(path.GetSegment(2)->start, P(25, 3));
  EXPECT_EQ(path.Tail()->end, P(30, 0));
  // Index 3 is one past the last of three segments, so no point is added.
  EXPECT_EQ(path.InsertPoint(3, P(0, 0)), 3);
}

TEST(BezierPathTest, StraightnessAndDistance) {
  BezierSegment s;
  s.start = P(0, 0);
  s.control1 = P(1, 1);
  s.control2 = P(3, 3);
  s.end = P(4, 4);
  s.UpdateStraight();
  EXPECT_EQ(s.straight, 1);
  // The setter has to refresh the straight flag itself; UpdateStraight is not called again here.
  s.SetControl1(P(1, 2));
  EXPECT_EQ(s.straight, 0);

  // With controls on the ends the cubic is the line (0, 0)-(4, 0). The point (-3, 4) lies beyond
  // its start, so the distance is to that end: sqrt(9 + 16) = 5. The arch peaks at 3/4 * 10 = 7.5,
  // hence 20 - 7.5 = 12.5.
  const RealPoint a = P(0, 0), b = P(4, 0);
  EXPECT_DOUBLE_EQ(DistanceToCubic(P(2, 5), a, a, b, b, 0.01), 5);
  EXPECT_DOUBLE_EQ(DistanceToCubic(P(-3, 4), a, a, b, b, 0.01), 5);
  // A curved arch: the nearest point of (0, 0)-(0, 10)-(10, 10)-(10, 0) to its centre top.
  EXPECT_NEAR(DistanceToCubic(P(5, 20), P(0, 0), P(0, 10), P(10, 10), P(10, 0), 1e-4), 12.5, 1e-3);
}

TEST(BezierPathTest, OffsetSquareMovesEveryEdge) {
  BezierPath* square = Square(10);
  BezierPath* out = square->OffsetPath(-2);  // the normal (-v.y, v.x) of a clockwise square points in
  BezierPath* in = square->OffsetPath(2);
  EXPECT_EQ(out->Count(), 4);
  EXPECT_EQ(out->SubpathCount(), 1);
  const RealRect o = out->GetBounds(), i = in->GetBounds();
  for (auto [got, want] : {std::pair{o, RealRect(-2, -2, 12, 12)}, std::pair{i, RealRect(2, 2, 8, 8)}}) {
    EXPECT_NEAR(got.left, want.left, 1e-9);
    EXPECT_NEAR(got.top, want.top, 1e-9);
    EXPECT_NEAR(got.right, want.right, 1e-9);
    EXPECT_NEAR(got.bottom, want.bottom, 1e-9);
  }
  // Neighbours meet at the corners.
  for (BezierSegment* s = out->Head(); s->next; s = s->next) EXPECT_TRUE(s->end.ApproxEqual(s->next->start, 1e-9));
  // The closing corner has no next link, so the loop above does not reach it.
  EXPECT_TRUE(out->Tail()->end.ApproxEqual(out->Head()->start, 1e-9));
  ShapeRef same(square);
  // A zero offset gives back the same reference, not an equal copy.
  EXPECT_EQ(ShapeRef::FromOffsetPath(same, 0), same);
  delete out;
  delete in;
}

TEST(BezierPathTest, OutlineMarksFigureEnds) {
  BezierPath path;
  path.MoveTo(P(0, 0), P(0, 0), P(1, 0), P(1, 0));
  path.CurveTo(P(1, 0), P(1, 1), P(1, 1));
  path.MoveTo(P(5, 5), P(5, 5), P(6, 5), P(6, 5));
  OutlineSegment* o = path.ToOutline();
  ASSERT_TRUE(o && o->next && o->next->next);
  // The mark sits on the last segment of a figure that another one follows; the final figure's end
  // stays 0.
  EXPECT_EQ(o->endsSubpath, 0);
  EXPECT_EQ(o->next->endsSubpath, 1);
  EXPECT_EQ(o->next->next->endsSubpath, 0);
  EXPECT_EQ(o->next->p[6], 1.0f);
  EXPECT_EQ(o->next->p[7], 1.0f);
  FreeOutline(o);
}

TEST(BezierPathTest, DrawingUsesCurrentPointForStraightSegments) {
  BezierPath path;
  path.MoveTo(P(0, 0), P(0, 0), P(10, 0), P(10, 0));
  // A straight segment that does not start a figure is drawn from the current point.
  BezierSegment* second = nullptr;
  path.CurveTo(P(10, 0), P(10, 10), P(10, 10));
  second = path.Tail();
  // Now the stored start differs from the previous end (10, 0), so the recorded line tells which
  // one was used.
  second->start = P(50, 50);
  RecordingPort port;
  path.Draw(port, 1, nullptr);
  ASSERT_EQ(port.lines.size(), 2u);
  EXPECT_EQ(port.lines[1].a, IntPoint(10, 0));
  EXPECT_EQ(port.begins, 1);
  EXPECT_EQ(port.ends, 1);
}

class BezierStorageTest : public ArchiveTest {};

TEST_F(BezierStorageTest, VersionsAndCopies) {
  BezierPath path;
  path.MoveTo(P(0.5, 1), P(2, 3), P(4, 5), P(6, 7.25));
  path.CurveTo(P(8, 9), P(10, 11), P(12, 13));
  path.SetFlag(0x0102);
  for (const std::string v : {"0001", "0002"}) {
    const uint32_t version = v == "0002" ? ChunkTag("0002") : ChunkTag("0001");
    WriteChunk("p", [&](ChunkArchive& a) { path.Serialize(&a, version); });
    const auto body = Body("p");
    // int32 count, then eight reals and an int16 per segment, and the flag from "0002" on.
    EXPECT_EQ(body[3], 2);
    // The flag's two bytes differ, so this also pins their order, high byte first.
    EXPECT_EQ(body.back() == 0x02 && body[body.size() - 2] == 0x01, v == "0002") << v;
    BezierPath back;
    back.MoveTo(P(9, 9), P(9, 9), P(9, 9), P(9, 9));  // replaced
    EXPECT_EQ(ReadChunk("p", [&](ChunkArchive& a) {
      back.Serialize(&a, version);
      // Nothing left over means the reader took the layout of the version it was given.
      EXPECT_EQ(a.Remaining(), 0u);
    }), 0);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Head()->end, P(6, 7.25));
    EXPECT_EQ(back.Tail()->start, P(6, 7.25));
    EXPECT_EQ(back.Tail()->startsSubpath, 0);
    EXPECT_EQ(back.Flag(), v == "0002" ? 0x0102 : 0);
  }
  // A clone resets each later start to the previous end and keeps the flag.
  path.Tail()->start = P(100, 100);
  Shape* clone = path.Clone();
  EXPECT_EQ(clone->AsBezierPath()->Tail()->start, P(6, 7.25));
  EXPECT_EQ(clone->AsBezierPath()->Flag(), 0x0102);
  delete clone;
}

}  // namespace
