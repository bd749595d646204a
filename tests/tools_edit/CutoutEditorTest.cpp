/*
 * Drives a CutoutEditor against a fake host and checks its own outline, the object's cutout and
 * the host's record of calls. Anchor clicks or highlighter strokes build a path, AddOutline joins
 * a finished one to those already there, and the object shows the result at once. Adding or
 * deleting an outline inside a cutout mode posts no action; Apply posts one, and Cancel puts the
 * object back as it was. Distances for closing, ignoring and hitting are in screen pixels, so at
 * the fixture's zoom of 2 the page distances are half the pixel figures.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CutoutHostFake.h"

namespace {

bool Near(const RealRect& a, const RealRect& b) { return a.ApproxEqual(b, 1e-6); }

// The host is declared before the editor, which keeps its address, so the host is built first and
// destroyed last.
struct EditorTest : ::testing::Test {
  FakeCutoutHost host{400, 400, 2.0};  // one screen pixel is half a page unit
  CutoutEditor editor{&host};
  // The back pointer lets the host's posted actions reach the editor as notice 3; without it the
  // editor would keep its old outline after an undoable delete outside cutout mode.
  void SetUp() override { host.editor = &editor; }
  // A straight anchor path through the points, closed by a click on the first one.
  void StraightPath(std::initializer_list<RealPoint> points) {
    // Needs three or more points, each at least 2 pixels from the one before and the later ones
    // more than 3 pixels from the first; otherwise a click is ignored or closes the path early.
    auto it = points.begin();
    editor.BeginAnchorPath(*it);
    for (++it; it != points.end(); ++it) editor.ClickAnchor(*it, false, false);
    editor.ClickAnchor(*points.begin(), false, false);
  }
};

// Each row enters one mode with both an anchor path and a stroke under way, then checks which of
// them survives. The value 42 shows that an unknown mode is stored and behaves like the inactive
// ones.
TEST_F(EditorTest, ModesTable) {
  const struct {
    int32_t mode;
    bool active;
    bool keepsTrace;
    bool keepsStroke;
    bool redraws;
  } rows[] = {
      {kCutoutPositioning, false, true, true, false}, {kCutoutShape, true, false, false, true},
      {kCutoutTrace, true, true, false, true},        {kCutoutEdit, true, false, false, true},
      {kCutoutHighlight, true, false, true, true},    {kCutoutInactive, false, true, true, true},
      {kCutoutOff, false, true, true, true},          {42, false, true, true, true},
  };
  for (const auto& row : rows) {
    FakeCutoutHost h(100, 100, 1.0);
    CutoutEditor e(&h);
    // The row's mode must differ from the current one, since setting the same mode is a no-op. The
    // off row therefore starts from inactive and the other rows from off.
    e.SetMode(row.mode == kCutoutOff ? kCutoutInactive : kCutoutOff);  // leave the start mode first
    e.BeginAnchorPath(RealPoint(10, 10));
    e.BeginStroke(RealPoint(20, 20), 3);
    // The setup calls may have redrawn or started positioning, so the counters are cleared to
    // count the mode change alone.
    h.invalidated.clear();
    h.positioningStarts = 0;
    e.SetMode(row.mode);
    EXPECT_EQ(e.Mode(), row.mode);
    EXPECT_EQ(e.IsActive(), row.active) << row.mode;
    EXPECT_EQ(e.HasStart(), row.keepsTrace) << row.mode;
    EXPECT_EQ(e.StrokeCount() == 1, row.keepsStroke) << row.mode;
    EXPECT_EQ(h.invalidated.size(), row.redraws ? 1u : 0u) << row.mode;
    EXPECT_EQ(h.positioningStarts, row.active ? 1 : 0) << row.mode;
    // The same mode again changes nothing.
    h.invalidated.clear();
    e.SetMode(row.mode);
    EXPECT_TRUE(h.invalidated.empty());
    EXPECT_EQ(h.positioningStarts, row.active ? 1 : 0);
  }
}

TEST_F(EditorTest, ApplyWithNoOutlineRecordsADeleteCutout) {
  host.object->ApplyCutoutShape(SquarePath(10, 10, 50));
  // The cutout was put straight on the object, which sends no notice, so the editor has to be told
  // to read it.
  editor.ReloadFromObject();
  editor.SetMode(kCutoutEdit);
  editor.DeleteCutoutShape();
  EXPECT_FALSE(editor.HasOutline());
  editor.Apply();
  ASSERT_EQ(host.actions.size(), 1u);
  EXPECT_FALSE(host.actions[0].set);
  EXPECT_EQ(host.actions[0].name, CutoutHost::kDeleteCutoutName);
  EXPECT_FALSE(host.object->HasCutout());
  EXPECT_EQ(editor.Mode(), kCutoutOff);
  EXPECT_EQ(host.tools.back(), 0);
  EXPECT_EQ(host.positioningApplies, 1);
  // Apply outside cutout mode does nothing.
  editor.Apply();
  EXPECT_EQ(host.actions.size(), 1u);
}

// Runs once on a bare object and once on one with a cutout, because Cancel must restore either
// state, however many outlines were added in between.
TEST_F(EditorTest, CancelAfterSeveralOutlinesRestoresTheObject) {
  for (bool hadCutout : {false, true}) {
    FakeCutoutHost h(400, 400, 2.0);
    CutoutEditor e(&h);
    h.editor = &e;
    if (hadCutout) h.object->ApplyCutoutShape(SquarePath(100, 100, 20));
    e.ReloadFromObject();
    const RealRect before = ObjectCutoutBounds(h.object);
    e.SetMode(kCutoutTrace);
    e.AddOutline(SquarePath(10, 10, 30));
    e.AddOutline(SquarePath(60, 10, 30));
    e.SetMode(kCutoutHighlight);
    e.AddOutline(SquarePath(10, 60, 30));
    // AddOutline appends a subpath instead of replacing the outline: three squares, plus the
    // original one if there was a cutout.
    EXPECT_EQ(e.Outline()->SubpathCount(), hadCutout ? 4 : 3);
    EXPECT_TRUE(h.object->HasCutout());
    EXPECT_EQ(h.tools, (std::vector<int32_t>{11, 11, 11}));  // the edit tool after each outline
    e.Cancel();
    EXPECT_TRUE(h.actions.empty());
    EXPECT_EQ(h.object->HasCutout() != 0, hadCutout);
    EXPECT_TRUE(Near(ObjectCutoutBounds(h.object), before));
    EXPECT_EQ(e.HasOutline(), hadCutout);
    EXPECT_EQ(e.Mode(), kCutoutOff);
    EXPECT_EQ(h.positioningCancels, 1);
  }
}

// In cutout mode a delete clears the object directly, with no action, so Cancel can still bring
// the outline back.
TEST_F(EditorTest, DeleteThenCancelBringsTheOutlineBack) {
  host.object->ApplyCutoutShape(SquarePath(20, 20, 40));
  editor.ReloadFromObject();
  editor.SetMode(kCutoutEdit);
  editor.DeleteCutoutShape();
  EXPECT_FALSE(host.object->HasCutout());
  EXPECT_TRUE(host.actions.empty());
  editor.Cancel();
  EXPECT_TRUE(host.object->HasCutout());
  EXPECT_TRUE(Near(ObjectCutoutBounds(host.object), RealRect(20, 20, 60, 60)));
  // Outside cutout mode the command is an undoable "Delete Cutout".
  editor.DeleteCutoutShape();
  ASSERT_EQ(host.actions.size(), 1u);
  EXPECT_EQ(host.actions[0].name, CutoutHost::kDeleteCutoutName);
  EXPECT_FALSE(host.object->HasCutout());
  EXPECT_FALSE(editor.HasOutline());  // reloaded from the object
}

// A refusal must leave both the object and the mode alone; only a yes posts the delete and leaves
// cutout mode.
TEST_F(EditorTest, RemoveAllAsksFirst) {
  host.object->ApplyCutoutShape(SquarePath(20, 20, 40));
  editor.ReloadFromObject();
  editor.SetMode(kCutoutEdit);
  host.answerOk = false;
  editor.ConfirmRemoveCutouts();
  EXPECT_EQ(host.questions, 1);
  EXPECT_TRUE(host.actions.empty());
  EXPECT_TRUE(editor.IsActive());
  host.answerOk = true;
  editor.ConfirmRemoveCutouts();
  ASSERT_EQ(host.actions.size(), 1u);
  EXPECT_EQ(host.actions[0].name, CutoutHost::kDeleteCutoutName);
  EXPECT_FALSE(editor.IsActive());
}

TEST_F(EditorTest, ClosingWithin3PixelsAndAnchorsUnder2PixelsIgnored) {
  editor.SetMode(kCutoutTrace);
  editor.BeginAnchorPath(RealPoint(10, 10));
  // ClickAnchor returns 1 while the path stays open and 0 once the click has closed it.
  EXPECT_EQ(editor.ClickAnchor(RealPoint(60, 10), false, false), 1);
  EXPECT_EQ(editor.AnchorPath()->AsBezierPath()->Count(), 1);
  // 1.9 screen pixels (0.95 page units) from the last anchor: nothing added.
  EXPECT_EQ(editor.ClickAnchor(RealPoint(60.95, 10), false, false), 1);
  EXPECT_EQ(editor.AnchorPath()->AsBezierPath()->Count(), 1);
  EXPECT_EQ(editor.ClickAnchor(RealPoint(61, 10), false, false), 1);  // 2 pixels: added
  EXPECT_EQ(editor.AnchorPath()->AsBezierPath()->Count(), 2);
  editor.RemoveLastAnchor();
  editor.ClickAnchor(RealPoint(60, 60), false, false);
  // 3.2 pixels from the first anchor: a new anchor; 2.8 pixels: closes.
  EXPECT_EQ(editor.ClickAnchor(RealPoint(10, 11.6), false, false), 1);
  EXPECT_FALSE(editor.HasOutline());
  // This point is about 1.2 page units, or 2.4 pixels, from the first anchor, but also only about
  // 1.9 pixels from the last one. Closing must therefore be tested before the rule that ignores
  // clicks near the last anchor.
  EXPECT_EQ(editor.ClickAnchor(RealPoint(10.7, 10.99), false, false), 0);
  ASSERT_TRUE(editor.HasOutline());
  EXPECT_FALSE(editor.HasStart());
  EXPECT_EQ(editor.Outline()->SubpathCount(), 1);
  EXPECT_GE(editor.Outline()->Count(), 3);
  // The comparison is exact: the outline ends on the first anchor itself, not on the point clicked
  // near it.
  EXPECT_EQ(editor.Outline()->Tail()->end, editor.Outline()->Head()->start);
  EXPECT_EQ(host.tools.back(), 11);
  EXPECT_TRUE(host.object->HasCutout());
}

TEST_F(EditorTest, APathOfFewerThan3SegmentsIsDroppedAndShiftSnaps) {
  editor.SetMode(kCutoutTrace);
  editor.BeginAnchorPath(RealPoint(10, 10));
  editor.ClickAnchor(RealPoint(50, 12), false, true);  // shift: snapped to the horizontal
  // Snapping keeps the drag's length and changes only its direction, so x becomes 10 + 40.05
  // rather than 50.
  EXPECT_EQ(editor.LastAnchor(), RealPoint(10 + std::hypot(40, 2), 10));
  // One drawn segment, or two counting the closing one, is below the minimum of three, so the
  // whole path is discarded.
  editor.CloseAnchorPath(false);
  EXPECT_FALSE(editor.HasOutline());
  EXPECT_FALSE(editor.HasStart());
  const struct {
    // The first offset, (3, 4), has length 5 and turns to the diagonal, giving about 3.54 each
    // way; the second is already vertical; the third, (-6, 0.5), turns to the horizontal with
    // length 6.02.
    RealPoint to, want;
  } snaps[] = {{{13, 14}, {10 + 5 * std::sqrt(0.5), 10 + 5 * std::sqrt(0.5)}},
               {{10, 5}, {10, 5}},
               {{4, 10.5}, {10 - std::hypot(6, 0.5), 10}}};
  for (const auto& s : snaps) {
    editor.BeginAnchorPath(RealPoint(10, 10));
    editor.UpdateRubberBand(s.to, false, true);
    EXPECT_NEAR(editor.Pointer().x, s.want.x, 1e-9);
    EXPECT_NEAR(editor.Pointer().y, s.want.y, 1e-9);
    EXPECT_EQ(editor.PointCount(), 2);
  }
}

TEST_F(EditorTest, BackspaceRemovesSegmentsAndPaths) {
  editor.SetMode(kCutoutTrace);
  editor.BeginAnchorPath(RealPoint(10, 10));
  editor.ClickAnchor(RealPoint(50, 10), false, false);
  EXPECT_EQ(editor.RemoveLastAnchor(), 0);  // one segment: the path goes
  EXPECT_FALSE(editor.HasStart());
  StraightPath({RealPoint(10, 10), RealPoint(50, 10), RealPoint(50, 50), RealPoint(10, 50)});
  // Four anchors give four segments because the closing click adds the edge back to the start.
  ASSERT_EQ(editor.Outline()->Count(), 4);
  editor.RemoveLastOutlineSegment();
  EXPECT_EQ(editor.Outline()->Count(), 3);
  // A one-segment outline goes as a whole.
  FakeCutoutHost h(100, 100, 1.0);
  CutoutEditor e(&h);
  e.SetMode(kCutoutTrace);
  auto* one = new BezierPath;
  // A single curve that starts and ends at (1, 1), so removing its one segment leaves nothing to
  // keep.
  one->MoveTo(RealPoint(1, 1), RealPoint(5, 1), RealPoint(5, 5), RealPoint(1, 1));
  e.AddOutline(ShapeRef(one));
  e.RemoveLastOutlineSegment();
  EXPECT_FALSE(e.HasOutline());
  EXPECT_FALSE(h.object->HasCutout());
}

// Notice 3 drops a half-drawn anchor path in any case, but the finished outline is reread from the
// object only outside cutout mode; inside, that would lose unapplied work. Notice 2 leaves the
// path alone.
TEST_F(EditorTest, NoticeKeepsTheOutlineInCutoutModeAndReloadsOutside) {
  editor.SetMode(kCutoutTrace);
  editor.AddOutline(SquarePath(10, 10, 30));
  editor.BeginAnchorPath(RealPoint(100, 100));
  editor.OnDocumentNotice(2);
  EXPECT_TRUE(editor.HasStart());
  editor.OnDocumentNotice(3);
  EXPECT_FALSE(editor.HasStart());
  EXPECT_TRUE(editor.HasOutline());
  editor.Cancel();
  EXPECT_FALSE(editor.HasOutline());
  host.object->ApplyCutoutShape(SquarePath(5, 5, 10));
  editor.OnDocumentNotice(3);
  EXPECT_TRUE(editor.HasOutline());
  EXPECT_TRUE(Near(editor.OutlineRef().GetBounds(), RealRect(5, 5, 15, 15)));
}

TEST_F(EditorTest, EditDragsMoveDeleteAndInsertAnchors) {
  editor.SetMode(kCutoutTrace);
  StraightPath({RealPoint(10, 10), RealPoint(50, 10), RealPoint(50, 50), RealPoint(10, 50)});
  editor.SetMode(kCutoutEdit);
  // This raw pointer is used to the end of the test, so the drags have to edit the path in place,
  // not replace it.
  BezierPath* path = editor.Outline();
  ASSERT_EQ(path->Count(), 4);
  // Far from anchors and outline: nothing; near an anchor wins over the outline.
  EXPECT_FALSE(editor.BeginPointDrag(RealPoint(30, 30)));
  EXPECT_TRUE(editor.HitAnchor(RealPoint(51, 10)));
  // About 1.4 pixels from the anchor at (50, 10): the target names the segment that ends there and
  // the one that starts there.
  const auto t = editor.FindDragTarget(RealPoint(50.5, 10.5));
  EXPECT_EQ(editor.SegmentIndex(t.in), 0);
  EXPECT_EQ(editor.SegmentIndex(t.out), 1);
  // The anchor closing the subpath joins the last and the first segment.
  const auto closing = editor.FindAnchor(RealPoint(10, 10));
  EXPECT_EQ(editor.SegmentIndex(closing.in), 3);
  EXPECT_EQ(editor.SegmentIndex(closing.out), 0);

  // Move an anchor: a corner, the control points beside it on it.
  ASSERT_TRUE(editor.BeginPointDrag(RealPoint(50, 10)));
  editor.DragPointTo(RealPoint(70, 0));
  editor.DropPoint();
  EXPECT_EQ(path->GetSegment(0)->end, RealPoint(70, 0));
  EXPECT_EQ(path->GetSegment(0)->control2, RealPoint(70, 0));
  EXPECT_EQ(path->GetSegment(1)->start, RealPoint(70, 0));
  EXPECT_EQ(path->GetSegment(1)->control1, RealPoint(70, 0));
  EXPECT_TRUE(Near(ObjectCutoutBounds(host.object), RealRect(10, 0, 70, 50)));

  // Drop it onto the next anchor (within 3 pixels): deleted.
  ASSERT_TRUE(editor.BeginPointDrag(RealPoint(70, 0)));
  // About 1.4 pixels from the anchor at (50, 50). The dragged anchor goes and its neighbours meet
  // at exactly (50, 50), not at the drop point.
  editor.DragPointTo(RealPoint(50.5, 49.5));
  editor.DropPoint();
  ASSERT_EQ(path->Count(), 3);
  EXPECT_EQ(path->GetSegment(0)->end, RealPoint(50, 50));
  EXPECT_EQ(path->GetSegment(1)->start, RealPoint(50, 50));

  // Insert on the outline only when the new point is 3 pixels from both ends.
  ASSERT_TRUE(editor.BeginPointDrag(RealPoint(30, 50)));
  // For a hit on the outline itself, the target's first segment is the one to be split, here the
  // bottom edge from (50, 50) to (10, 50).
  EXPECT_EQ(editor.SegmentIndex(editor.FindDragTarget(RealPoint(30, 50)).in), 1);
  editor.DragPointTo(RealPoint(30, 70));
  editor.DropPoint();
  ASSERT_EQ(path->Count(), 4);
  EXPECT_EQ(path->GetSegment(1)->end, RealPoint(30, 70));
  EXPECT_EQ(path->GetSegment(2)->start, RealPoint(30, 70));
  ASSERT_TRUE(editor.BeginPointDrag(RealPoint(20, 60)));
  editor.ClearDrag();  // a click: nothing inserted
  EXPECT_EQ(path->Count(), 4);
  // At 4 pixels from the anchor (10, 10) this grabs the edge, but the drop lands 1.4 pixels from
  // that anchor, too near for a new one.
  ASSERT_TRUE(editor.BeginPointDrag(RealPoint(10, 12)));  // on the left edge near its end
  editor.DragPointTo(RealPoint(10.5, 10.5));
  editor.DropPoint();
  EXPECT_EQ(path->Count(), 4);
}

TEST_F(EditorTest, HighlighterStrokePoints) {
  editor.SetMode(kCutoutHighlight);
  editor.BeginStroke(RealPoint(100, 100), 4);
  EXPECT_TRUE(editor.StrokeStarted());
  editor.FinishStroke();  // one point: nothing
  EXPECT_EQ(editor.StrokeCount(), 1);
  EXPECT_EQ(editor.AddStrokePoint(RealPoint(140, 100), 4), 1);
  // 0.9 page units are 1.8 pixels, so the point is ignored, yet the result is still 1 because the
  // stroke goes on.
  EXPECT_EQ(editor.AddStrokePoint(RealPoint(140.9, 100), 4), 1);  // under 2 pixels from the last
  EXPECT_EQ(editor.StrokeCount(), 2);
  EXPECT_EQ(editor.AddStrokePoint(RealPoint(140, 140), 5), 1);
  EXPECT_EQ(editor.StrokeCount(), 3);
  EXPECT_EQ(editor.RemoveLastStrokePoint(), 1);
  EXPECT_EQ(editor.RemoveLastStrokePoint(), 1);
  EXPECT_EQ(editor.RemoveLastStrokePoint(), 0);  // one point: the stroke is cancelled
  EXPECT_EQ(editor.StrokeCount(), 0);
  EXPECT_FALSE(editor.StrokeStarted());

  // Closing within 3 pixels of the first point, with no photo to snap to: no outline, no crash.
  editor.BeginStroke(RealPoint(100, 100), 4);
  editor.AddStrokePoint(RealPoint(140, 100), 4);
  editor.AddStrokePoint(RealPoint(140, 140), 4);
  // About 2.8 pixels from the first point, so the stroke closes and is used up even though no
  // outline comes of it.
  EXPECT_EQ(editor.AddStrokePoint(RealPoint(101, 101), 4), 0);
  EXPECT_EQ(editor.StrokeCount(), 0);
  EXPECT_FALSE(editor.HasOutline());
}

// Neighbouring pieces compute their common corners separately, so both must use the same bisector
// at the shared point or the band would show gaps.
TEST(BandQuad, PiecesShareTheirCornersAndAZeroPieceIsAPoint) {
  const RealPoint p[4] = {{0, 0}, {10, 0}, {20, 10}, {20, 30}};
  RealPoint first[4], second[4];
  CutoutEditor::BandQuad(p[0], 2, p[1], 3, nullptr, &p[2], first);
  CutoutEditor::BandQuad(p[1], 3, p[2], 2, &p[0], &p[3], second);
  EXPECT_NEAR((first[1] - second[0]).Length(), 0, 1e-12);
  EXPECT_NEAR((first[2] - second[3]).Length(), 0, 1e-12);
  // On the bisector: the corner lies on the normalised sum of both normals.
  const RealPoint n = (first[1] - p[1]).Quotient(3);
  EXPECT_NEAR(n.Length(), 1, 1e-12);
  // The pieces run at 0 and 45 degrees, so the bisecting direction is 22.5 degrees, pi / 8, and
  // its unit normal has x = -sin(pi / 8), about -0.383.
  EXPECT_NEAR(n.x, -std::sin(3.14159265358979 / 8), 1e-9);
  RealPoint q[4];
  CutoutEditor::BandQuad(p[1], 3, p[1], 3, nullptr, nullptr, q);
  for (const RealPoint& c : q) EXPECT_EQ(c, p[1]);
}

}  // namespace
