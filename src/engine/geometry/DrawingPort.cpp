/*
 * Turns page shapes into device calls. Points are mapped to device space first, lines are then
 * clipped in real coordinates and floored to pixels, and curves are halved until their pieces can
 * go out as lines. mCurrent carries the device end point from one line to the next. LineToPage and
 * the shape methods bracket their output with Begin and End, while LineToPageNoPen, LineFromTo and
 * DrawCurve leave that and the pen to the caller.
 */
#include "engine/geometry/DrawingPort.h"

#include <algorithm>
#include <cmath>

void DrawingPort::MoveToPage(const RealPoint& p, const RealTransform* t) { mCurrent = Map(p, t); }

void DrawingPort::LineToPage(const RealPoint& p, int32_t penKind, const RealTransform* t) {
  const RealPoint e = Map(p, t);
  Begin();
  SetPen(penKind);
  LineFromTo(mCurrent, e);
  End();
}

void DrawingPort::LineToPageNoPen(const RealPoint& p, const RealTransform* t) { LineFromTo(mCurrent, Map(p, t)); }

void DrawingPort::DrawCircle(const RealPoint& centre, double radius, int32_t penKind) {
  const RealPoint c = ToDevice(centre);
  // The device radius comes from mapping a second point, so it follows the port's horizontal
  // scale; the cast drops the fraction.
  const RealPoint e = ToDevice(centre + RealPoint(radius, 0));
  const int32_t r = int32_t(e.x - c.x);
  Begin();
  SetPen(penKind);
  DeviceCircle(IntPoint::FromRealPoint(c), r);
  End();
}

void DrawingPort::DrawRect(const RealRect& rect, int32_t fillPen, int32_t framePen) {
  const RealRect d = ToDeviceRect(rect);
  if (!d.Intersects(mClip)) return;
  Begin();
  SetPen(fillPen);
  // The fill can be cut to the clip, but the frame is passed whole: cutting it would draw edges
  // along the clip border where the rectangle has none.
  DeviceFillRect(IntRect::FromRealRect(mClip.Intersection(d)));
  SetPen(framePen);
  DeviceFrameRect(IntRect::FromRealRect(d));
  End();
}

void DrawingPort::DrawHandle(const RealPoint& centre, double h, int32_t fillPen, int32_t framePen) {
  DrawRect(RealRect::FromPoints(centre - RealPoint(h, h), centre + RealPoint(h, h)), fillPen, framePen);
}

void DrawingPort::LineFromTo(const RealPoint& a, const RealPoint& b) {
  RealPoint ca = a, cb = b;
  if (ClipLine(ca, cb)) DeviceLine(IntPoint::FromRealPoint(ca), IntPoint::FromRealPoint(cb));
  // The unclipped end is kept, so the next line starts at the true point even when this one was
  // cut or dropped.
  mCurrent = b;
}

bool DrawingPort::ClipLine(RealPoint& a, RealPoint& b) const {
  // One phase per axis (x, then y with the differences recomputed): both ends beyond one edge
  // leave nothing; an end beyond an edge moves along the line onto it.
  auto phase = [&](double RealPoint::*u, double RealPoint::*v, double lo, double hi) {
    // Past this test, an end beyond an edge has its partner at a different u, so du is not zero
    // where it divides.
    if ((a.*u < lo && b.*u < lo) || (a.*u > hi && b.*u > hi)) return false;
    const double du = b.*u - a.*u, dv = b.*v - a.*v;
    // The loop may move a before b is worked out, so the line equation needs the original start.
    // For limits 0 to 100, (-50,0)-(50,100) has its start moved to (0,50).
    const RealPoint a0 = a;
    for (RealPoint* p : {&a, &b}) {
      if (p->*u < lo || p->*u > hi) {
        const double edge = p->*u < lo ? lo : hi;
        p->*v = a0.*v + dv * (edge - a0.*u) / du;
        p->*u = edge;
      }
    }
    return true;
  };
  return phase(&RealPoint::x, &RealPoint::y, mClip.left, mClip.right) &&
         phase(&RealPoint::y, &RealPoint::x, mClip.top, mClip.bottom);
}

void DrawingPort::DrawCurve(const RealPoint& p0, const RealPoint& p1, const RealPoint& p2, const RealPoint& p3,
                            bool startsSubpath) {
  const RealPoint one(1, 1);
  // The added unit gives the end points' boxes an area, since an empty box intersects nothing.
  RealRect box = RealRect::FromPoints(p0, p0 + one)
                     .Union(RealRect::FromPoints(p3, p3 + one))
                     .Union(RealRect::FromPoints(p1, p2 + one));
  if (!box.Intersects(mClip)) {
    mCurrent = p3;
    return;
  }
  // Halves the curve at its middle parameter: m lies on the curve, and p0, m01, m012, m and m,
  // m123, m23, p3 control the two halves.
  const RealPoint m01 = (p0 + p1).Scaled(0.5), m12 = (p1 + p2).Scaled(0.5), m23 = (p2 + p3).Scaled(0.5);
  const RealPoint m012 = (m01 + m12).Scaled(0.5), m123 = (m12 + m23).Scaled(0.5);
  const RealPoint m = (m012 + m123).Scaled(0.5);
  // A half counts as straight when its control points line up with its ends, or when the ends are
  // under 4 device units apart (16 is 4 squared).
  const bool leftFlat = ((m01 - p0).IsParallel(m01 - m) && (m012 - p0).IsParallel(m012 - m)) ||
                        (m - p0).LengthSquared() < 16;
  if (leftFlat) {
    if (startsSubpath)
      LineFromTo(p0, m);
    else
      LineTo(m);
  } else {
    DrawCurve(p0, m01, m012, m, startsSubpath);
  }
  const bool rightFlat = ((m123 - m).IsParallel(m123 - p3) && (m23 - m).IsParallel(m23 - p3)) ||
                         (p3 - m).LengthSquared() < 16;
  if (rightFlat)
    LineTo(p3);
  else
    DrawCurve(m, m123, m23, p3, false);
  mCurrent = p3;
}
