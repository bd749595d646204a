/*
 * Keeps paths as singly linked chains of cubic segments, in which startsSubpath opens a figure,
 * and edits, offsets, stores and draws them. A path owns its segments, and mHead, mTail and mCount
 * have to change together. Each segment carries a straight flag worked out from its points, which
 * drawing reads to choose a line or a curve. OffsetPath shifts segments one by one and then closes
 * the gaps between neighbours, while ToOutline makes a separate float chain that the caller frees.
 */
#include "graphics/objects/BezierPath.h"

#include <algorithm>
#include <cmath>

#include "engine/images/ChunkArchive.h"
#include "foundation/ChunkStream.h"
#include "engine/geometry/DrawingPort.h"

void FreeOutline(OutlineSegment* head) {
  while (head) {
    OutlineSegment* next = head->next;
    delete head;
    head = next;
  }
}

// Segments

void BezierSegment::UpdateStraight() {
  // Each control point must lie on the line through start and end. Run this after changing a point
  // directly: drawing ignores the control points of a segment marked straight.
  straight = (control1 - start).IsParallel(control1 - end) && (control2 - start).IsParallel(control2 - end);
}

void BezierSegment::SetStart(const RealPoint& p) {
  // The control point moves by the same step, so the tangent keeps its direction and length:
  // moving start from (0, 0) to (2, 3) takes control1 from (1, 0) to (3, 3). This must come before
  // start is overwritten.
  control1 = control1 + (p - start);
  start = p;
  UpdateStraight();
}

void BezierSegment::SetEnd(const RealPoint& p) {
  control2 = control2 + (p - end);
  end = p;
  UpdateStraight();
}

RealRect BezierSegment::GetBounds() const {
  RealRect r = RealRect::FromPoints(start, end);
  r.IncludePoint(control1);
  r.IncludePoint(control2);
  return r;
}

double BezierSegment::DistanceTo(const RealPoint& q, double tolerance) const {
  return DistanceToCubic(q, start, control1, control2, end, tolerance);
}

void BezierSegment::Serialize(ChunkArchive* archive) {
  start.Serialize(archive);
  end.Serialize(archive);
  control1.Serialize(archive);
  control2.Serialize(archive);
  UpdateStraight();
  archive->Int16(&startsSubpath);
}

RealPoint NearestPointOnCubic(const RealPoint& q, const RealPoint& p0, const RealPoint& p1, const RealPoint& p2,
                              const RealPoint& p3, double tolerance) {
  // Halves the curve at its middle (de Casteljau) and searches both halves until a piece's chord
  // is shorter than tolerance; its midpoint m then stands for it. tolerance must be above zero, or
  // the chord test can never hold.
  const RealPoint m01 = (p0 + p1).Scaled(0.5), m12 = (p1 + p2).Scaled(0.5), m23 = (p2 + p3).Scaled(0.5);
  const RealPoint m012 = (m01 + m12).Scaled(0.5), m123 = (m12 + m23).Scaled(0.5);
  const RealPoint m = (m012 + m123).Scaled(0.5);
  const RealPoint chord = p3 - p0;
  if (chord.Length() < tolerance) return m;
  if (p0.ApproxEqual(p1, 1e-12) && p3.ApproxEqual(p2, 1e-12)) {
    // With its control points on the ends the piece is its own chord, so q is projected onto it
    // and held between the ends: for (0, 0) to (10, 0) and q (12, 5), 1.2 becomes 1 and the result
    // is (10, 0).
    const double h = std::clamp((q - p0).Dot(chord) / chord.LengthSquared(), 0.0, 1.0);
    return p0 + chord.Scaled(h);
  }
  const RealPoint a = NearestPointOnCubic(q, p0, m01, m012, m, tolerance);
  const RealPoint b = NearestPointOnCubic(q, m, m123, m23, p3, tolerance);
  return (q - b).LengthSquared() < (q - a).LengthSquared() ? b : a;
}

double DistanceToCubic(const RealPoint& q, const RealPoint& p0, const RealPoint& p1, const RealPoint& p2,
                       const RealPoint& p3, double tolerance) {
  return (q - NearestPointOnCubic(q, p0, p1, p2, p3, tolerance)).Length();
}

bool IntersectLines(const RealPoint& a0, const RealPoint& a1, const RealPoint& b0, const RealPoint& b1,
                    RealPoint* out) {
  // den is the cross product of the two directions, near zero for parallel lines; out is then left
  // alone. The lines count as endless: (0, 0)-(2, 2) and (0, 2)-(2, 0) give den -8, A -4, D 0 and
  // the point (1, 1).
  const double den = (b1.y - b0.y) * (a1.x - a0.x) - (a1.y - a0.y) * (b1.x - b0.x);
  if (std::fabs(den) < 1e-12) return false;
  const double A = b1.y * b0.x - b0.y * b1.x;
  const double D = a0.x * a1.y - a1.x * a0.y;
  out->x = ((a1.x - a0.x) * A - (b1.x - b0.x) * D) / den;
  out->y = ((a1.y - a0.y) * A - (b1.y - b0.y) * D) / den;
  return true;
}

bool PointsCollinear(const RealPoint& p, const RealPoint& a, const RealPoint& b) {
  return (p - b).IsParallel(p - a);
}

namespace {
RealPoint Normal(const RealPoint& v, double d) {
  // A quarter turn of v, brought to length d: (3, 4) with d 10 becomes (-8, 6). v must not be
  // zero, since its length divides.
  const double len = v.Length();
  return RealPoint(-v.y, v.x).Scaled(d / len);
}
}  // namespace

BezierSegment BezierSegment::Offset(double d) const {
  BezierSegment s = *this;
  s.next = nullptr;
  // The legs of the control polygon are moved sideways by d, and the new control points lie where
  // neighbouring legs cross. Points (0, 0), (0, 10), (10, 10), (10, 0) with d 1 become (-1, 0),
  // (-1, 11), (11, 11), (11, 0).
  const RealPoint legN = Normal(control2 - control1, d);
  const RealPoint L1 = control1 + legN, L2 = control2 + legN;
  // A control point on its end leaves the first leg without a direction, so start takes the shift
  // of the middle leg.
  if (start.ApproxEqual(control1, 1e-12)) {
    s.start = s.control1 = L1;
  } else {
    const RealPoint m = Normal(control1 - start, d);
    const RealPoint S = start + m, K = control1 + m;
    s.start = S;
    if (!IntersectLines(S, K, L1, L2, &s.control1)) s.control1 = K;
  }
  if (end.ApproxEqual(control2, 1e-12)) {
    s.end = s.control2 = L2;
  } else {
    const RealPoint m = Normal(end - control2, d);
    const RealPoint E = end + m, K = control2 + m;
    s.end = E;
    if (!IntersectLines(E, K, L1, L2, &s.control2)) s.control2 = K;
  }
  s.UpdateStraight();
  s.startsSubpath = 0;
  return s;
}

// Paths

BezierPath::BezierPath(const BezierPath& other) : Shape(2) {
  // CurveTo adds nothing to an empty path, so the copy relies on the first segment opening a
  // figure. Later segments in a figure start at the end of the one before.
  for (BezierSegment* s = other.mHead; s; s = s->next) {
    if (s->startsSubpath)
      MoveTo(s->start, s->control1, s->control2, s->end);
    else
      CurveTo(s->control1, s->control2, s->end);
  }
  mFlag = other.mFlag;
}

BezierPath::~BezierPath() { Clear(); }

void BezierPath::Clear() {
  while (mHead) {
    BezierSegment* next = mHead->next;
    delete mHead;
    mHead = next;
  }
  mTail = nullptr;
  mCount = 0;
}

BezierSegment* BezierPath::Append(const BezierSegment& s) {
  auto* seg = new BezierSegment(s);
  seg->next = nullptr;
  if (mTail)
    mTail->next = seg;
  else
    mHead = seg;
  mTail = seg;
  ++mCount;
  return seg;
}

int32_t BezierPath::MoveTo(const RealPoint& start, const RealPoint& c1, const RealPoint& c2, const RealPoint& end) {
  BezierSegment s;
  s.start = start;
  s.control1 = c1;
  s.control2 = c2;
  s.end = end;
  s.startsSubpath = 1;
  s.UpdateStraight();
  Append(s);
  return mCount;
}

int32_t BezierPath::CurveTo(const RealPoint& c1, const RealPoint& c2, const RealPoint& end) {
  if (!mTail) return mCount;
  BezierSegment s;
  s.start = mTail->end;
  s.control1 = c1;
  s.control2 = c2;
  s.end = end;
  s.UpdateStraight();
  Append(s);
  return mCount;
}

int32_t BezierPath::SmoothCurveTo(const RealPoint& c2, const RealPoint& end) {
  if (!mTail) return mCount;
  const RealPoint e = mTail->end;
  // Mirroring control2 in the joint carries the tangent on: end (10, 0) with control2 (8, 1) gives
  // a first control point of (12, -1).
  return CurveTo(e + (e - mTail->control2), c2, end);
}

int32_t BezierPath::DeleteSegment(int32_t index) {
  if (index < 0 || index >= mCount) return mCount;
  BezierSegment* prev = index == 0 ? nullptr : GetSegment(index - 1);
  BezierSegment* victim = prev ? prev->next : mHead;
  if (victim->next) victim->next->startsSubpath = victim->startsSubpath;
  if (prev)
    prev->next = victim->next;
  else
    mHead = victim->next;
  // Deleting the only segment leaves both mHead and mTail null, which Append needs to begin a new
  // chain.
  if (mTail == victim) mTail = prev;
  delete victim;
  --mCount;
  return mCount;
}

int32_t BezierPath::InsertPoint(int32_t index, const RealPoint& p) {
  if (index < 0 || index >= mCount) return mCount;
  BezierSegment* s = GetSegment(index);
  auto* added = new BezierSegment;
  // The new segment must copy the old far end before s is cut short at p. The control points
  // beside p lie on it, so the path passes through p but its curve may change on both sides.
  added->start = p;
  added->control1 = p;
  added->control2 = s->control2;
  added->end = s->end;
  added->startsSubpath = 0;
  s->control2 = p;
  s->end = p;
  s->UpdateStraight();
  added->UpdateStraight();
  added->next = s->next;
  s->next = added;
  if (mTail == s) mTail = added;
  ++mCount;
  return mCount;
}

int32_t BezierPath::AppendCopies(const ShapeRef& ref) {
  BezierPath* other = ref.Get() ? ref->AsBezierPath() : nullptr;
  if (!other) return mCount;
  // Count first: appending a path to itself copies its segments once.
  const int32_t n = other->mCount;
  BezierSegment* s = other->mHead;
  for (int32_t i = 0; i < n && s; ++i, s = s->next) Append(*s);
  return mCount;
}

BezierPath* BezierPath::MakeRectangle(const RealRect& r) {
  auto* path = new BezierPath;
  const RealPoint a(r.left, r.top), b(r.right, r.top), c(r.right, r.bottom), d(r.left, r.bottom);
  path->MoveTo(a, a, b, b);
  path->CurveTo(b, c, c);
  path->CurveTo(c, d, d);
  path->CurveTo(d, a, a);
  return path;
}

BezierSegment* BezierPath::GetSegment(int32_t index) const {
  if (index < 0 || index >= mCount) return nullptr;
  if (index == mCount - 1) return mTail;
  BezierSegment* s = mHead;
  while (index-- > 0) s = s->next;
  return s;
}

int32_t BezierPath::SubpathCount() const {
  int32_t n = 0;
  for (BezierSegment* s = mHead; s; s = s->next) n += s->startsSubpath ? 1 : 0;
  return n;
}

Shape* BezierPath::Clone() const { return new BezierPath(*this); }

int32_t BezierPath::Draw(DrawingPort& port, int32_t penKind, const RealTransform* transform) {
  port.DrawPath(*this, penKind, transform);
  return 0;
}

void BezierPath::Transform(const RealTransform& t) {
  for (BezierSegment* s = mHead; s; s = s->next) {
    s->start = t.MapPoint(s->start);
    s->control1 = t.MapPoint(s->control1);
    s->control2 = t.MapPoint(s->control2);
    s->end = t.MapPoint(s->end);
  }
}

RealRect BezierPath::GetBounds() const {
  if (!mHead) return RealRect();
  RealRect r = mHead->GetBounds();
  for (BezierSegment* s = mHead->next; s; s = s->next) {
    r.IncludePoint(s->start);
    r.IncludePoint(s->end);
    r.IncludePoint(s->control1);
    r.IncludePoint(s->control2);
  }
  return r;
}

void BezierPath::Serialize(ChunkArchive* archive, uint32_t version) {
  // The old nodes are taken off and filled again in order; new ones are made only when these run
  // out, and any left over are deleted below.
  BezierSegment* detached = mHead;
  mHead = mTail = nullptr;
  int32_t count = mCount;
  mCount = 0;
  archive->Int32(&count);
  // A stored segment takes at least 8 one-byte reals and a 16-bit flag.
  if (!archive->CountFits(count, 8 * 1 + 2)) count = 0;
  for (int32_t i = 0; i < count; ++i) {
    BezierSegment* seg = detached;
    if (seg) {
      detached = seg->next;
    } else {
      seg = new BezierSegment;
    }
    seg->next = nullptr;
    seg->Serialize(archive);
    if (mTail)
      mTail->next = seg;
    else
      mHead = seg;
    mTail = seg;
    ++mCount;
  }
  while (detached) {
    BezierSegment* next = detached->next;
    delete detached;
    detached = next;
  }
  // A path always opens with a figure.
  if (mHead) mHead->startsSubpath = 1;
  if (version >= ChunkTag("0002")) archive->Int16(&mFlag);
}

OutlineSegment* BezierPath::ToOutline() const {
  OutlineSegment* head = nullptr;
  OutlineSegment* tail = nullptr;
  for (BezierSegment* s = mHead; s; s = s->next) {
    auto* o = new OutlineSegment;
    const RealPoint pts[4] = {s->start, s->control1, s->control2, s->end};
    for (int i = 0; i < 4; ++i) {
      o->p[2 * i] = float(pts[i].x);
      o->p[2 * i + 1] = float(pts[i].y);
    }
    if (tail) {
      // The mark goes on the segment before a new figure, so the last segment of the whole outline
      // stays unmarked: two figures of four segments mark only the fourth.
      if (s->startsSubpath) tail->endsSubpath = 1;
      tail->next = o;
    } else {
      head = o;
    }
    tail = o;
  }
  return head;
}

BezierPath* BezierPath::OffsetPath(double d) const {
  auto* out = new BezierPath;
  out->mFlag = mFlag;
  BezierSegment* s = mHead;
  while (s) {
    // Each pass of the outer loop takes one figure. For the rectangle 0, 0, 10, 10 and d 1, the
    // top edge moves to y = 1 and the right edge to x = 9; joining them gives the corner (9, 1). A
    // figure of one segment is not joined to itself.
    BezierSegment* first = nullptr;
    BezierSegment* prev = nullptr;
    do {
      BezierSegment copy = s->Offset(d);
      copy.startsSubpath = s->startsSubpath;
      BezierSegment* added = out->Append(copy);
      if (!first) first = added;
      if (prev) out->JoinOffsetSegments(prev, added);
      prev = out->mTail;
      s = s->next;
    } while (s && !s->startsSubpath);
    // Figures are closed: the last copy meets the first.
    if (prev && first && prev != first) out->JoinOffsetSegments(prev, first);
  }
  return out;
}

void BezierPath::JoinOffsetSegments(BezierSegment* a, BezierSegment* b) {
  if (a->end.ApproxEqual(b->start, 1e-12)) return;
  // The tangent runs from the end point to the nearest point of the segment that differs from it,
  // since control points may lie on the ends.
  RealPoint tb = b->control1;
  if (tb == b->start) tb = b->control2;
  if (tb == b->start) tb = b->end;
  RealPoint ta = a->control2;
  if (ta == a->end) ta = a->control1;
  if (ta == a->end) ta = a->start;
  RealPoint x;
  if (IntersectLines(b->start, tb, a->end, ta, &x)) {
    a->SetEnd(x);
    b->SetStart(x);
    return;
  }
  // Parallel tangents never meet, so a new curve bridges the gap. Its control points mirror those
  // of a and b, which lets both tangents run on through it.
  auto* link = new BezierSegment;
  link->start = a->end;
  link->control1 = a->end + (a->end - a->control2);
  link->control2 = b->start + (b->start - b->control1);
  link->end = b->start;
  link->UpdateStraight();
  link->next = a->next;
  a->next = link;
  if (mTail == a) mTail = link;
  ++mCount;
}

Shape* CutoutShape::Clone() const { return new CutoutShape(*this); }

// Path drawing on the port.

void DrawingPort::DrawPath(const BezierPath& path, int32_t penKind, const RealTransform* t) {
  if (!path.Head()) return;
  Begin();
  SetPen(penKind);
  for (BezierSegment* s = path.Head(); s; s = s->next) {
    const RealPoint a = Map(s->start, t), e = Map(s->end, t);
    if (s->straight) {
      if (s->startsSubpath)
        LineFromTo(a, e);
      else
        LineTo(e);
    } else {
      DrawCurve(a, Map(s->control1, t), Map(s->control2, t), e, s->startsSubpath != 0);
    }
  }
  End();
}

void DrawingPort::DrawSegment(const BezierSegment& s, int32_t penKind, const RealTransform* t) {
  Begin();
  SetPen(penKind);
  // A single segment has no predecessor to continue from, so it opens at its own start whatever
  // startsSubpath says.
  const RealPoint a = Map(s.start, t), e = Map(s.end, t);
  if (s.straight)
    LineFromTo(a, e);
  else
    DrawCurve(a, Map(s.control1, t), Map(s.control2, t), e, true);
  End();
}
