/*
 * Runs a cutout session in which an outline is drawn, edited and previewed on the object, and is
 * posted as a step when the session is applied. Anchor paths and highlighter strokes are built up
 * point by point and both end in AddOutline, which feeds outline_; point drags work on copies of
 * segments and change outline_ on the drop. ShowOnObject previews the result. ReloadFromObject
 * records the object's cutout while no session is active, and Apply and Cancel put that record
 * back before the work is posted or dropped.
 */
#include "tools/edit/CutoutEditor.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/DrawingPort.h"
#include "graphics/geometry/CurveFitter.h"

namespace {

constexpr double kPi = 3.1415926535;
constexpr int32_t kInvertPen = 0;
constexpr int32_t kFeedbackStyle1 = 0x40000001;
constexpr int32_t kFeedbackStyle2 = 0x40000002;
constexpr int32_t kBandPen = 3;

double Distance(const RealPoint& a, const RealPoint& b) { return (a - b).Length(); }

bool Differs(const RealPoint& a, const RealPoint& b) {
  return std::fabs(a.x - b.x) >= 1e-12 || std::fabs(a.y - b.y) >= 1e-12;
}

// The direction from a to b turned by a quarter, (-dy, dx) over the length: (0,0) to (3,4) gives
// (-0.8, 0.6). Coinciding points give the zero vector instead of a division by zero.
RealPoint UnitNormal(const RealPoint& a, const RealPoint& b) {
  const RealPoint d = b - a;
  const double l = d.Length();
  return l > 0 ? RealPoint(-d.y / l, d.x / l) : RealPoint(0, 0);
}

// The unit vector halfway between two unit normals. Opposite normals cancel out, and then u is
// used alone.
RealPoint NormalisedSum(const RealPoint& u, const RealPoint& v) {
  const RealPoint s = u + v;
  const double l = s.Length();
  return l > 1e-12 ? s.Quotient(l) : u;
}

RealRect PointsRect(const RealPoint& a, const RealPoint& b) { return RealRect::FromPoints(a, b); }

RealRect Grown(const RealRect& r, double by) { return RealRect(r.left - by, r.top - by, r.right + by, r.bottom + by); }

// Copies the four points only, so the target keeps its place in its path's list and its subpath
// flag. The straight flag is derived from the points and has to be refreshed afterwards.
void CopyGeometry(BezierSegment* to, const BezierSegment& from) {
  to->start = from.start;
  to->control1 = from.control1;
  to->control2 = from.control2;
  to->end = from.end;
  to->UpdateStraight();
}

}  // namespace

// The tracer gets a pointer to trace_, so a traced edge and a plain rubber band are read from the
// same place.
CutoutEditor::CutoutEditor(CutoutHost* host) : host_(host), tracer_(host, &trace_) {}

BezierPath* CutoutEditor::Outline() const { return outline_.IsSet() ? outline_->AsBezierPath() : nullptr; }

BezierPath* CutoutEditor::Anchors() const { return anchorPath_.IsSet() ? anchorPath_->AsBezierPath() : nullptr; }

// The object gets its own path, so later edits of outline_ reach it only through another
// ShowOnObject. An unset or non-Bezier shape gives an unset result.
ShapeRef CutoutEditor::ObjectOutlineCopy(const ShapeRef& handle) {
  BezierPath* path = handle.IsSet() ? handle->AsBezierPath() : nullptr;
  if (!path) return ShapeRef();
  return ShapeRef(new CutoutShape(*path));
}

RealRect CutoutEditor::OutlineBounds(const ShapeRef& handle) {
  return handle.IsSet() && handle->AsBezierPath() ? handle.GetBounds() : RealRect(0, 0, 0, 0);
}

// Modes.

void CutoutEditor::SetMode(int32_t mode) {
  if (mode == mode_) return;
  mode_ = mode;
  OnModeChanged();
}

// Drops the unfinished work that does not belong to the new mode: tracing keeps its anchor path,
// highlighting keeps its stroke, and shape and edit modes keep neither. Positioning leaves active_
// as it was, while an unlisted mode ends the session.
void CutoutEditor::OnModeChanged() {
  switch (mode_) {
    case kCutoutPositioning:
      break;
    case kCutoutShape:
    case kCutoutEdit:
      active_ = 1;
      ResetTrace();
      ResetStroke();
      break;
    case kCutoutTrace:
      active_ = 1;
      ResetStroke();
      break;
    case kCutoutHighlight:
      active_ = 1;
      ResetTrace();
      break;
    default:
      active_ = 0;
      break;
  }
  if (mode_ != kCutoutPositioning) host_->InvalidateOutlineArea(OutlineBounds(outline_));
  if (active_) host_->BeginImagePositioning();
}

// The object side.

void CutoutEditor::ShowOnObject() {
  GraphicObjectRef object = host_->CutoutObject();
  if (!object.IsSet()) return;
  const RealRect before = object->GetBounds();
  // A preview only: the object changes directly and no undo step is posted. The flag and the path
  // are both checked because outline_ can be set while hasOutline_ is 0, as for a whole-frame
  // outline.
  if (hasOutline_ && HasBezierOutline())
    object->ApplyCutoutShape(ObjectOutlineCopy(outline_));
  else
    object->ClearCutout();
  host_->ObjectChanged(before, object->GetBounds());
}

void CutoutEditor::ShowSavedOnObject() {
  GraphicObjectRef object = host_->CutoutObject();
  if (!object.IsSet()) return;
  const RealRect before = object->GetBounds();
  savedState_.RestoreTo(object.Get());
  host_->ObjectChanged(before, object->GetBounds());
}

bool CutoutEditor::IsWholeFrame(const ShapeRef& outline, GraphicObject* object) {
  return object && object->IsFrameOutline(outline);
}

void CutoutEditor::TakeSavedAsOutline() {
  GraphicObjectRef object = host_->CutoutObject();
  outline_ = ObjectOutlineCopy(savedOutline_);
  // A cutout that is the whole picture frame is no outline of the user's.
  hasOutline_ = savedHasOutline_ && outline_.IsSet() && !IsWholeFrame(savedOutline_, object.Get()) ? 1 : 0;
}

// Takes a finished path into the outline. An existing outline gains it as further subpaths;
// otherwise a copy of it becomes the outline.
void CutoutEditor::AddOutline(const ShapeRef& path) {
  if (!path.IsSet() || !path->AsBezierPath()) return;
  if (hasOutline_ && HasBezierOutline()) {
    Outline()->AppendCopies(path);
  } else {
    outline_ = ShapeRef(new BezierPath(*path->AsBezierPath()));
    hasOutline_ = 1;
  }
  // Within a session the change is only previewed and Apply posts it later; outside one there is
  // no Apply to wait for, so the step is posted at once.
  if (active_) {
    ShowOnObject();
    host_->UpdateToolButtons();
    host_->SelectTool(11);
  } else {
    host_->PostSetCutout(ObjectOutlineCopy(outline_), RealTransform(), CutoutHost::kCutoutName);
  }
  ResetTrace();
  ResetStroke();
}

// Ends the session without touching the object, so callers must have settled its cutout first.
// Turning the mode off clears active_, without which ReloadFromObject would not read the object
// again.
void CutoutEditor::Finish() {
  SetMode(kCutoutOff);
  host_->SelectTool(0);
  ResetTrace();
  ResetStroke();
}

void CutoutEditor::Apply() {
  if (!active_) return;
  const RealTransform moves = host_->ApplyImagePositioning();
  // The preview is taken off before posting. A step that records the object's current cutout when
  // done, as SetCutoutAction does, then saves the one from before the session for undo.
  ShowSavedOnObject();
  if (hasOutline_ && HasBezierOutline())
    host_->PostSetCutout(ObjectOutlineCopy(outline_), moves, CutoutHost::kCutoutName);
  else
    host_->PostClearCutout(moves, CutoutHost::kDeleteCutoutName);
  Finish();
  ReloadFromObject();
}

void CutoutEditor::Cancel() {
  if (!active_) return;
  host_->CancelImagePositioning();
  ShowSavedOnObject();
  // The recorded outline replaces the edited one, so the editor matches the restored object again
  // without a step.
  TakeSavedAsOutline();
  Finish();
}

void CutoutEditor::ConfirmRemoveCutouts() {
  if (!active_) return;
  // A refusal leaves the session running with nothing changed.
  if (!host_->ConfirmRemoveCutouts()) return;
  const RealTransform moves = host_->RemoveAllMoves();
  host_->PostClearCutout(moves, CutoutHost::kDeleteCutoutName);
  Finish();
  ReloadFromObject();
}

void CutoutEditor::DeleteCutoutShape() {
  if (!active_) {
    // Nothing to delete, no step to add.
    GraphicObjectRef object = host_->CutoutObject();
    if (!object.IsSet() || !object->HasOwnCutout()) return;
    host_->PostClearCutout(RealTransform(), CutoutHost::kDeleteCutoutName);
    return;
  }
  // Measured before outline_ is replaced below, since the old outline's area has to be redrawn.
  const RealRect old = OutlineBounds(outline_);
  GraphicObjectRef object = host_->CutoutObject();
  if (object.IsSet()) {
    const RealRect before = object->GetBounds();
    object->ClearCutout();
    host_->ObjectChanged(before, object->GetBounds());
    // The object is asked what it shows now instead of assuming nothing, because it can still
    // supply an outline, such as its frame, after the clearing.
    hasOutline_ = object->HasCutout();
    const ShapeRef shape = object->GetCutoutShape();
    outline_ = shape.IsSet() && shape->AsBezierPath() ? ShapeRef(new CutoutShape(*shape->AsBezierPath())) : ShapeRef();
    // The object's shape is in its own coordinates, while outline_ is kept in page coordinates.
    if (outline_.IsSet()) outline_.TransformUnique(object->CutoutTransform());
  } else {
    hasOutline_ = 0;
    outline_ = ShapeRef();
  }
  host_->InvalidateOutlineArea(old);
}

void CutoutEditor::OnDocumentNotice(long code) {
  if (code == 3) ReloadFromObject();
}

void CutoutEditor::ReloadFromObject() {
  // During a session the recorded state must stay as it is, since Apply and Cancel restore it;
  // only the unfinished trace and stroke are dropped then.
  if (!active_) {
    GraphicObjectRef object = host_->CutoutObject();
    savedState_ = CutoutState::Of(object.Get());
    savedHasOutline_ = object.IsSet() ? object->HasCutout() : 0;
    savedOutline_ = ShapeRef();
    // Without a cutout the object's outline is its frame.
    const ShapeRef shape = object.IsSet() ? object->GetCutoutShape() : ShapeRef();
    if (shape.IsSet() && shape->AsBezierPath()) {
      // Cloned first, so that the mapping to the page does not alter the shape the object holds.
      savedOutline_ = ShapeRef(shape->Clone());
      savedOutline_.TransformUnique(object->CutoutTransform());
    }
    TakeSavedAsOutline();
  }
  ResetTrace();
  ResetStroke();
}

void CutoutEditor::RemoveLastOutlineSegment() {
  if (!hasOutline_ || !HasBezierOutline()) return;
  // Removing the last remaining segment would leave an empty path, so the whole cutout is deleted
  // instead.
  if (Outline()->Count() < 2) {
    DeleteCutoutShape();
    return;
  }
  const RealRect old = OutlineBounds(outline_);
  Outline()->DeleteSegment(Outline()->Count() - 1);
  ShowOnObject();
  host_->InvalidateOutlineArea(old);
}

void CutoutEditor::ResetTrace() {
  trace_.count = 0;
  hasStart_ = 0;
  anchorPath_ = ShapeRef();
}

void CutoutEditor::ResetStroke() {
  strokePoints_.clear();
  strokePoints_.shrink_to_fit();
  strokeWidths_.clear();
  strokeWidths_.shrink_to_fit();
  strokeStarted_ = 0;
}

// Feedback.

void CutoutEditor::DrawMarker(DrawingPort& port, const RealPoint& p, int pass) {
  port.DrawHandle(p, Pixel() * 3, pass == 1 ? 1 : 2, 1);
}

void CutoutEditor::DrawOutlinePass(DrawingPort& port, int pass) {
  const int32_t style = pass == 1 ? kFeedbackStyle1 : kFeedbackStyle2;
  // The first pass is moved one pixel along both axes and the second is drawn in place, so the two
  // styles lie side by side. Markers go through the same shift.
  const double shift = pass == 1 ? Pixel() : 0.0;
  const RealTransform t = RealTransform::Translation(shift, shift);
  const RealTransform* tp = pass == 1 ? &t : nullptr;
  if (hasOutline_ && HasBezierOutline()) port.DrawPath(*Outline(), style, tp);
  auto marker = [&](const RealPoint& p) { DrawMarker(port, t.MapPoint(p), pass); };
  switch (mode_) {
    case kCutoutTrace:
      if (Anchors()) port.DrawPath(*Anchors(), style, tp);
      if (hasStart_) marker(trace_.startPoint);
      break;
    case kCutoutEdit:
      if (hasOutline_ && HasBezierOutline())
        for (BezierSegment* s = Outline()->Head(); s; s = s->next) marker(s->start);
      break;
    case kCutoutHighlight:
      // The band is drawn in one pass only, as it uses its own pen and no shift.
      if (pass == 1) DrawBand(port);
      if (strokeStarted_) marker(strokeFirst_);
      break;
    default:
      break;
  }
}

void CutoutEditor::DrawFeedback(DrawingPort& port) {
  if (!active_) return;
  DrawOutlinePass(port, 1);
  DrawOutlinePass(port, 2);
}

// Anchor paths.

void CutoutEditor::BeginAnchorPath(const RealPoint& point) {
  // Must come first, because it also clears the start flag and the point count set below.
  ResetTrace();
  trace_.count = 1;
  trace_.points[0] = point;
  pointer_ = trace_.startPoint = lastAnchor_ = point;
  hasStart_ = 1;
  tracer_.Restart();
}

// Sets trace_ to the line from the last anchor to the pointer. A successful edge trace leaves its
// points there; a failed one falls back to a straight line of two points. Shift is ignored when
// edge is set, even if the trace fails.
void CutoutEditor::UpdateRubberBand(const RealPoint& point, bool edge, bool shift) {
  pointer_ = point;
  if (edge && tracer_.Trace(lastAnchor_, pointer_, 5)) return;
  if (shift && !edge) {
    const RealPoint d = pointer_ - lastAnchor_;
    const double length = d.Length();
    if (length > 0) {
      const double ux = d.x / length, sy = d.y < 0 ? -1.0 : 1.0, h = std::sqrt(2.0) / 2;
      RealPoint u;
      // The bounds are the cosines of 22.5 and 67.5 degrees, halfway between the eight directions,
      // and the length is kept. An offset of (3, 4) has length 5 and ux 0.6, so it becomes about
      // (3.54, 3.54); (10, 3) has ux 0.958 and becomes about (10.44, 0).
      if (ux > 0.9239)
        u = RealPoint(1, 0);
      else if (ux > 0.3827)
        u = RealPoint(h, h * sy);
      else if (ux <= -0.9239)
        u = RealPoint(-1, 0);
      else if (ux <= -0.3827)
        u = RealPoint(-h, h * sy);
      else
        u = RealPoint(0, sy);
      pointer_ = lastAnchor_ + u.Scaled(length);
    }
  }
  trace_.points[0] = lastAnchor_;
  trace_.points[1] = pointer_;
  trace_.count = 2;
}

void CutoutEditor::DrawRubberBand(DrawingPort& port) {
  if (trace_.count >= 2) {
    port.MoveToPage(trace_.points[0]);
    for (int32_t i = 1; i < trace_.count; ++i) port.LineToPage(trace_.points[i], kInvertPen);
  }
  // Three or more points come only from an edge trace, whose end is marked with a square ten
  // pixels wide.
  if (trace_.count >= 3) {
    const RealPoint last = trace_.points[trace_.count - 1];
    const double h = 5 * Pixel();
    const RealPoint a(last.x - h, last.y - h), b(last.x + h, last.y + h);
    port.MoveToPage(a);
    port.LineToPage(RealPoint(b.x, a.y), kInvertPen);
    port.LineToPage(b, kInvertPen);
    port.LineToPage(RealPoint(a.x, b.y), kInvertPen);
    port.LineToPage(a, kInvertPen);
  }
}

// Returns 0 when the click ended the path and 1 while it goes on. A click within three pixels of
// the start closes the path; one less than two pixels from the last anchor adds nothing, which
// keeps out tiny segments.
int16_t CutoutEditor::ClickAnchor(const RealPoint& point, bool edge, bool shift) {
  if (Distance(point, trace_.startPoint) < 3 * Pixel()) {
    CloseAnchorPath(edge);
    return 0;
  }
  if (Distance(point, lastAnchor_) >= 2 * Pixel()) {
    AddAnchor(point, edge, shift);
    tracer_.ClearStart();
  }
  return 1;
}

// Turns the current rubber band into path segments: one for a straight band, or the curves fitted
// through the points of a traced one. The band is computed afresh, so the result does not depend
// on an earlier pointer move.
void CutoutEditor::AddAnchor(const RealPoint& point, bool edge, bool shift) {
  UpdateRubberBand(point, edge, shift);
  if (!anchorPath_.IsSet()) anchorPath_ = ShapeRef(new BezierPath);
  BezierPath* path = Anchors();
  RealRect area;
  if (trace_.count <= 2) {
    const RealPoint a = trace_.points[0], b = trace_.points[1];
    if (path->Count() > 0)
      path->SmoothCurveTo(b, b);
    else
      path->MoveTo(a, a, b, b);
    area = PointsRect(a, b);
  } else {
    std::vector<CPoint> samples;
    samples.reserve(size_t(trace_.count));
    area = PointsRect(trace_.points[0], trace_.points[0]);
    for (int32_t i = 0; i < trace_.count; ++i) {
      samples.push_back(trace_.points[i].ToCPoint());
      area.IncludePoint(trace_.points[i]);
    }
    const CurveFitter fitter(int32_t(samples.size()), samples.data(), false, 120.0 * kPi / 180.0);
    const std::vector<CubicQuad> curves = fitter.Fit(float(2 * Pixel()));
    auto R = [](const CPoint& p) { return RealPoint(p.x, p.y); };
    for (size_t i = 0; i < curves.size(); ++i) {
      const CubicQuad& c = curves[i];
      // Later curves continue from the path's end, so only the first one needs its own start
      // point.
      if (path->Count() > 0)
        path->CurveTo(R(c.P1), R(c.P2), R(c.P3));
      else
        path->MoveTo(R(c.P0), R(c.P1), R(c.P2), R(c.P3));
    }
  }
  trace_.count = 0;
  // Read from the path and not from the click, since snapping, tracing or fitting may have ended
  // the segment elsewhere.
  if (path->Count() > 0) lastAnchor_ = path->Tail()->end;
  host_->InvalidateOutlineArea(area);
}

void CutoutEditor::CloseAnchorPath(bool edge) {
  if (!hasStart_) return;
  const RealPoint start = trace_.startPoint;
  AddAnchor(start, edge, false);
  // A traced or fitted band may stop short of the start, and a further segment then bridges the
  // gap.
  if (Differs(lastAnchor_, trace_.startPoint)) {
    const RealRect area = PointsRect(lastAnchor_, trace_.startPoint);
    Anchors()->SmoothCurveTo(trace_.startPoint, trace_.startPoint);
    host_->InvalidateOutlineArea(area);
    lastAnchor_ = trace_.startPoint;
  }
  // Fewer than three segments are not taken as an outline; CancelAnchorPath below discards them.
  if (Anchors() && Anchors()->Count() >= 3) {
    const ShapeRef path(new BezierPath(*Anchors()));
    AddOutline(path);
  }
  CancelAnchorPath();
}

// Returns 0 when no path is left. With fewer than two segments the start point goes as well, since
// an empty path would have no tail to continue from.
int16_t CutoutEditor::RemoveLastAnchor() {
  trace_.count = 0;
  BezierPath* path = Anchors();
  if (!path || path->Count() < 2) {
    CancelAnchorPath();
    return 0;
  }
  const RealRect removed = path->Tail()->GetBounds();
  path->DeleteSegment(path->Count() - 1);
  lastAnchor_ = path->Tail()->end;
  host_->InvalidateOutlineArea(removed);
  return 1;
}

void CutoutEditor::CancelAnchorPath() {
  // The bounds are needed before ResetTrace releases the path.
  const RealRect area = Anchors() && Anchors()->Count() > 0 ? anchorPath_.GetBounds() : RealRect(0, 0, 0, 0);
  ResetTrace();
  host_->InvalidateOutlineArea(area);
}

// Anchor drags.

CutoutEditor::DragTarget CutoutEditor::FindAnchor(const RealPoint& point) const {
  DragTarget found;
  BezierPath* path = hasOutline_ ? Outline() : nullptr;
  if (!path) return found;
  BezierSegment* subpathStart = path->Head();
  for (BezierSegment* s = path->Head(); s; s = s->next) {
    if (s->startsSubpath) subpathStart = s;
    if (Distance(s->end, point) < 4 * Pixel()) {
      found.in = s;
      // Subpaths are treated as closed, so the segment leaving the last anchor is the first of the
      // same subpath. With segments A, B and C, a hit on the end of C gives C in and A out.
      found.out = s->next && !s->next->startsSubpath ? s->next : subpathStart;
      return found;
    }
  }
  return found;
}

BezierSegment* CutoutEditor::FindSegment(const RealPoint& point) const {
  BezierPath* path = hasOutline_ ? Outline() : nullptr;
  if (!path) return nullptr;
  for (BezierSegment* s = path->Head(); s; s = s->next)
    if (s->DistanceTo(point, Pixel() / 4) < 2 * Pixel()) return s;
  return nullptr;
}

// Anchors take precedence over the segments that meet there. Two different segments in the result
// mean that an anchor moves, the same one twice means a new point on that segment, and null means
// no hit.
CutoutEditor::DragTarget CutoutEditor::FindDragTarget(const RealPoint& point) const {
  DragTarget t = FindAnchor(point);
  if (t.in) return t;
  BezierSegment* s = FindSegment(point);
  return {s, s};
}

int32_t CutoutEditor::SegmentIndex(const BezierSegment* segment) const {
  BezierPath* path = Outline();
  if (!path || !segment) return -1;
  int32_t i = 0;
  for (BezierSegment* s = path->Head(); s; s = s->next, ++i)
    if (s == segment) return i;
  return -1;
}

bool CutoutEditor::BeginPointDrag(const RealPoint& point) {
  const DragTarget t = FindDragTarget(point);
  dragIn_ = t.in;
  dragOut_ = t.out;
  if (!dragIn_ || !dragOut_) return false;
  // The drag changes only these copies; the path keeps its geometry until DropPoint.
  dragInCopy_ = BezierSegment();
  dragOutCopy_ = BezierSegment();
  if (dragIn_ != dragOut_) {
    CopyGeometry(&dragInCopy_, *dragIn_);
    CopyGeometry(&dragOutCopy_, *dragOut_);
    // The control points next to the anchor are put on the pointer together with it, while those
    // at the far ends keep their places.
    dragInCopy_.SetEnd(point);
    dragInCopy_.SetControl2(point);
    dragOutCopy_.SetStart(point);
    dragOutCopy_.SetControl1(point);
  } else {
    // The segment is shown as two halves meeting at the pointer: the first keeps the start and its
    // control point, the second the end and its control point.
    const BezierSegment& s = *dragIn_;
    dragInCopy_.start = s.start;
    dragInCopy_.control1 = s.control1;
    dragInCopy_.control2 = dragInCopy_.end = point;
    dragOutCopy_.start = dragOutCopy_.control1 = point;
    dragOutCopy_.control2 = s.control2;
    dragOutCopy_.end = s.end;
    dragInCopy_.UpdateStraight();
    dragOutCopy_.UpdateStraight();
  }
  return true;
}

void CutoutEditor::DragPointTo(const RealPoint& point) {
  if (!IsDragging()) return;
  dragInCopy_.SetEnd(point);
  dragOutCopy_.SetStart(point);
}

void CutoutEditor::DrawDragFeedback(DrawingPort& port) {
  if (!IsDragging()) return;
  port.DrawSegment(dragInCopy_, kInvertPen);
  port.DrawSegment(dragOutCopy_, kInvertPen);
}

// Commits the drag. A half shorter than three pixels counts as dropped on the neighbouring anchor:
// a moved anchor is then merged into it, and a new point is not inserted at all.
void CutoutEditor::DropPoint() {
  if (!IsDragging()) return;
  const double tolerance = 3 * Pixel();
  auto chord = [](const BezierSegment& s) { return Distance(s.start, s.end); };
  // The old bounds are taken before the segments change; the new ones are added in each case.
  RealRect area = dragIn_->GetBounds().Union(dragOut_->GetBounds());
  bool changed = false;
  BezierPath* path = Outline();
  if (dragIn_ != dragOut_) {
    const bool inLong = chord(dragInCopy_) >= tolerance, outLong = chord(dragOutCopy_) >= tolerance;
    if (inLong && outLong) {
      CopyGeometry(dragOut_, dragOutCopy_);
      CopyGeometry(dragIn_, dragInCopy_);
      area = area.Union(dragIn_->GetBounds()).Union(dragOut_->GetBounds());
      changed = true;
    } else if (inLong) {
      // The anchor landed on the next one, so the two segments become one. With A to B and B to C,
      // dropping B on C leaves A to C and deletes the other.
      dragIn_->SetEnd(dragOut_->end);
      dragOut_->SetStart(dragOut_->end);
      area = area.Union(dragIn_->GetBounds());
      const int32_t index = SegmentIndex(dragOut_);
      if (index >= 0) path->DeleteSegment(index);
      changed = true;
    } else {
      // The anchor landed on the previous one, or both halves are short: the outgoing segment now
      // begins where the incoming one did, and the incoming one is deleted.
      dragOut_->SetStart(dragIn_->start);
      dragIn_->SetEnd(dragIn_->start);
      area = area.Union(dragOut_->GetBounds());
      const int32_t index = SegmentIndex(dragIn_);
      if (index >= 0) path->DeleteSegment(index);
      changed = true;
    }
  } else if (chord(dragInCopy_) >= tolerance && chord(dragOutCopy_) >= tolerance) {
    const int32_t index = SegmentIndex(dragIn_);
    if (index >= 0) {
      path->InsertPoint(index, dragInCopy_.end);
      area = area.Union(dragInCopy_.GetBounds()).Union(dragOutCopy_.GetBounds());
      changed = true;
    }
  }
  if (changed) ShowOnObject();
  // The pointers refer to segments of the path, one of which may just have been deleted, so they
  // must not outlive the drop.
  ClearDrag();
  host_->InvalidateOutlineArea(area);
}

void CutoutEditor::ClearDrag() {
  dragIn_ = nullptr;
  dragOut_ = nullptr;
}

// Highlighter strokes.

void CutoutEditor::BeginStroke(const RealPoint& point, float width) {
  ResetStroke();
  // Points and widths are parallel lists and must grow and shrink together. A width is the reach
  // to one side of the centre line, as BandQuad applies it both ways.
  strokePoints_.push_back(point);
  strokeWidths_.push_back(width);
  strokeFirst_ = strokeLast_ = strokePointer_ = point;
  strokeFirstWidth_ = strokeLastWidth_ = strokePointerWidth_ = width;
  strokeStarted_ = 1;
}

// Follows the rules of ClickAnchor: near the first point the stroke is finished and 0 returned,
// and a point too close to the last one is skipped with 1.
int16_t CutoutEditor::AddStrokePoint(const RealPoint& point, float width) {
  if (Distance(point, strokeFirst_) < 3 * Pixel()) {
    FinishStroke();
    return 0;
  }
  if (Distance(point, strokeLast_) >= 2 * Pixel()) AppendStrokePoint(point, width);
  return 1;
}

void CutoutEditor::AppendStrokePoint(const RealPoint& point, float width) {
  if (strokePoints_.empty()) return;
  strokePoints_.push_back(point);
  strokeWidths_.push_back(width);
  strokeLast_ = strokePointer_ = point;
  strokeLastWidth_ = strokePointerWidth_ = width;
  const size_t n = strokePoints_.size();
  RealRect area = PointsRect(point, strokePoints_[n - 2]);
  float widest = std::max(width, strokeWidths_[n - 2]);
  // The new point also turns the joint at the previous one, which changes the end of the segment
  // before it, so that segment is redrawn too.
  if (n >= 3) {
    area.IncludePoint(strokePoints_[n - 3]);
    widest = std::max(widest, strokeWidths_[n - 3]);
  }
  host_->InvalidateOutlineArea(Grown(area, widest + 1));
}

int16_t CutoutEditor::RemoveLastStrokePoint() {
  if (strokePoints_.size() < 2) {
    CancelStroke();
    return 0;
  }
  const RealPoint dropped = strokePoints_.back();
  const float droppedWidth = strokeWidths_.back();
  strokePoints_.pop_back();
  strokeWidths_.pop_back();
  strokeLast_ = strokePoints_.back();
  strokeLastWidth_ = strokeWidths_.back();
  host_->InvalidateOutlineArea(Grown(PointsRect(dropped, strokeLast_), std::max(droppedWidth, strokeLastWidth_)));
  return 1;
}

void CutoutEditor::CancelStroke() {
  RealRect area(0, 0, 0, 0);
  if (!strokePoints_.empty()) {
    area = PointsRect(strokePoints_[0], strokePoints_[0]);
    float widest = 0;
    for (size_t i = 0; i < strokePoints_.size(); ++i) {
      area.IncludePoint(strokePoints_[i]);
      widest = std::max(widest, strokeWidths_[i]);
    }
    area = Grown(area, widest);
  }
  ResetStroke();
  host_->InvalidateOutlineArea(area);
}

void CutoutEditor::FinishStroke() {
  if (strokePoints_.size() < 2) return;
  // The first point is repeated so that the band runs back to its beginning.
  AppendStrokePoint(strokeFirst_, strokeFirstWidth_);
  const ShapeRef path = StrokeToOutline();
  if (path.IsSet() && path->AsBezierPath() && path->AsBezierPath()->Count() > 0) AddOutline(path);
  // After a success AddOutline has already emptied the stroke and this finds nothing to do; after
  // a failure it clears the stroke and its band.
  CancelStroke();
}

void CutoutEditor::SetStrokePointer(const RealPoint& point, float width) {
  strokePointer_ = point;
  strokePointerWidth_ = width;
  BandQuad(strokeLast_, strokeLastWidth_, strokePointer_, width, nullptr, nullptr, bandQuad_);
}

void CutoutEditor::DrawStrokeFeedback(DrawingPort& port) {
  // The quad is valid only once the pointer has left the last point. Beginning a stroke and
  // appending a point set both equal, which hides a quad left from before.
  if (strokePoints_.empty() || !Differs(strokeLast_, strokePointer_)) return;
  const RealPoint* q = bandQuad_;
  port.MoveToPage(q[0]);
  port.LineToPage(q[1], kInvertPen);
  // With zero width the two sides coincide, and the line is drawn just once.
  if (Differs(q[0], q[3]) || Differs(q[1], q[2])) {
    port.MoveToPage(q[2]);
    port.LineToPage(q[3], kInvertPen);
  }
}

// Corners run along one side from a to b and back along the other, so 0-1 and 2-3 are the long
// sides. From (0,0) with width 1 to (10,0) with width 2 they are (0,1), (10,2), (10,-2) and
// (0,-1). A neighbouring point tilts that end to the halfway normal, so that adjoining quads share
// their corners there.
void CutoutEditor::BandQuad(const RealPoint& a, double wa, const RealPoint& b, double wb, const RealPoint* previous,
                            const RealPoint* next, RealPoint quad[4]) {
  if (!Differs(a, b)) {
    quad[0] = quad[3] = a;
    quad[1] = quad[2] = b;
    return;
  }
  const RealPoint n = UnitNormal(a, b);
  RealPoint na = n, nb = n;
  if (previous && Differs(*previous, a)) na = NormalisedSum(n, UnitNormal(*previous, a));
  if (next && Differs(b, *next)) nb = NormalisedSum(n, UnitNormal(b, *next));
  quad[0] = a + na.Scaled(wa);
  quad[1] = b + nb.Scaled(wb);
  quad[2] = b - nb.Scaled(wb);
  quad[3] = a - na.Scaled(wa);
}

void CutoutEditor::DrawBand(DrawingPort& port) {
  const int32_t n = int32_t(strokePoints_.size());
  if (n < 2) return;
  for (int32_t i = 1; i < n; ++i) {
    RealPoint q[4];
    BandQuad(strokePoints_[size_t(i - 1)], strokeWidths_[size_t(i - 1)], strokePoints_[size_t(i)],
             strokeWidths_[size_t(i)], i >= 2 ? &strokePoints_[size_t(i - 2)] : nullptr,
             i < n - 1 ? &strokePoints_[size_t(i + 1)] : nullptr, q);
    auto line = [&](const RealPoint& a, const RealPoint& b) {
      port.MoveToPage(a);
      port.LineToPage(b, kBandPen);
    };
    line(q[0], q[1]);
    line(q[2], q[3]);
    // Only the outer ends of the whole band get a cross line; inner joints stay open.
    if (i == 1) line(q[0], q[3]);
    if (i == n - 1) line(q[1], q[2]);
  }
}

ShapeRef CutoutEditor::StrokeToOutline() {
  BandImageSource* image = host_->BandImage();
  if (!image) return ShapeRef();
  std::vector<WidthPoint> ring;
  const size_t n = strokePoints_.empty() ? 0 : strokePoints_.size() - 1;  // the closing repeat left out
  for (size_t i = 0; i < n; ++i)
    ring.push_back({float(strokePoints_[i].x), float(strokePoints_[i].y), 2 * strokeWidths_[i]});
  auto* path = new BezierPath;
  // Takes ownership of the path at once, so it is released on the error return too, while the
  // snapper fills it through the raw pointer.
  ShapeRef result(path);
  BandSnapper snapper(image);
  const BandSnapResult r = snapper.Snap(ring.data(), int32_t(ring.size()), 4 * Pixel(), path);
  // Other results hand the path back even if it is empty; FinishStroke checks the segment count
  // before using it.
  if (r == BandSnapResult::kNoMemory || r == BandSnapResult::kReadFailed) {
    host_->ReportError(kMemoryError);
    return ShapeRef();
  }
  return result;
}
