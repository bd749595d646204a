/*
 * Draws page geometry on a device: points are mapped, lines are clipped in floating point against
 * mClip, and the results go to the Device calls in whole units. Drawing calls that take a pen put
 * their output between Begin and End, with SetPen after Begin. mCurrent carries the unclipped end
 * of the last line from one call to the next. WindowDrawingPort is the XVT device: it saves the
 * window's clip and tools in Begin and restores them in End.
 */
#include "graphics/workarea/DrawingPort.h"

#include <algorithm>
#include <cmath>

#include "XVTCustom/CView.h"
#include "graphics/objects/BezierPath.h"
#include "xvt/xvt.h"

void DrawingPort::MoveToPage(const RealPoint& p, const RealTransform* t) { mCurrent = Map(p, t); }

void DrawingPort::LineToPage(const RealPoint& p, int32_t penKind, const RealTransform* t) {
  const RealPoint e = Map(p, t);
  Begin();
  SetPen(penKind);
  LineFromTo(mCurrent, e);
  End();
}

// Without Begin, SetPen and End the line takes the pen and clip already in force on the device.
void DrawingPort::LineToPageNoPen(const RealPoint& p, const RealTransform* t) { LineFromTo(mCurrent, Map(p, t)); }

void DrawingPort::DrawPath(const BezierPath& path, int32_t penKind, const RealTransform* t) {
  if (!path.Head()) return;
  Begin();
  SetPen(penKind);
  for (BezierSegment* s = path.Head(); s; s = s->next) {
    const RealPoint a = Map(s->start, t), e = Map(s->end, t);
    if (s->straight) {
      // A segment inside a subpath passes just its end, so the line goes on from where the last
      // one stopped.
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
  const RealPoint a = Map(s.start, t), e = Map(s.end, t);
  if (s.straight)
    LineFromTo(a, e);
  else
    DrawCurve(a, Map(s.control1, t), Map(s.control2, t), e, true);
  End();
}

void DrawingPort::DrawCircle(const RealPoint& centre, double radius, int32_t penKind) {
  const RealPoint c = ToDevice(centre);
  const RealPoint e = ToDevice(centre + RealPoint(radius, 0));
  // The radius is measured between two mapped points, so it follows the device scale. The fraction
  // is cut off: 7.9 draws as 7.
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
  // The fill is cut to the clip first. The frame is passed whole, since framing the cut rectangle
  // would draw a false edge along the clip border.
  DeviceFillRect(IntRect::FromRealRect(mClip.Intersection(d)));
  SetPen(framePen);
  DeviceFrameRect(IntRect::FromRealRect(d));
  End();
}

void DrawingPort::DrawHandle(const RealPoint& centre, double h, int32_t fillPen, int32_t framePen) {
  // h is half the side, in the units of centre: 3 gives a 6 by 6 box before mapping.
  DrawRect(RealRect::FromPoints(centre - RealPoint(h, h), centre + RealPoint(h, h)), fillPen, framePen);
}

void DrawingPort::LineFromTo(const RealPoint& a, const RealPoint& b) {
  RealPoint ca = a, cb = b;
  if (ClipLine(ca, cb)) DeviceLine(IntPoint::FromRealPoint(ca), IntPoint::FromRealPoint(cb));
  // The unclipped end is kept even when nothing was visible, so that the next line keeps its true
  // direction.
  mCurrent = b;
}

bool DrawingPort::ClipLine(RealPoint& a, RealPoint& b) const {
  // One phase per axis (x, then y with the differences recomputed): both ends beyond one edge
  // leave nothing; an end beyond an edge moves along the line onto it.
  auto phase = [&](double RealPoint::*u, double RealPoint::*v, double lo, double hi) {
    if ((a.*u < lo && b.*u < lo) || (a.*u > hi && b.*u > hi)) return false;
    const double du = b.*u - a.*u, dv = b.*v - a.*v;
    // The first end may move before the second is worked out, so the original is kept for the
    // interpolation. From (0, 0) to (10, 20) with x limits 2 and 8, the ends become (2, 4) and (8,
    // 16).
    const RealPoint a0 = a;
    for (RealPoint* p : {&a, &b}) {
      if (p->*u < lo || p->*u > hi) {
        const double edge = p->*u < lo ? lo : hi;
        // du is not 0 here: with one end beyond this edge and the other not, the ends differ on
        // this axis.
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
  // A Bezier curve stays within the hull of its four points, so the box is built from the control
  // points too. A miss drops the whole piece but still moves mCurrent to its end.
  RealRect box = RealRect::FromPoints(p0, p0 + one)
                     .Union(RealRect::FromPoints(p3, p3 + one))
                     .Union(RealRect::FromPoints(p1, p2 + one));
  if (!box.Intersects(mClip)) {
    mCurrent = p3;
    return;
  }
  // Splits the curve at its middle by repeated midpoints. For (0, 0), (0, 8), (8, 8), (8, 0) this
  // gives m012 = (2, 6), m123 = (6, 6) and m = (4, 6), the point on the curve where the halves
  // meet.
  const RealPoint m01 = (p0 + p1).Scaled(0.5), m12 = (p1 + p2).Scaled(0.5), m23 = (p2 + p3).Scaled(0.5);
  const RealPoint m012 = (m01 + m12).Scaled(0.5), m123 = (m12 + m23).Scaled(0.5);
  const RealPoint m = (m012 + m123).Scaled(0.5);
  // A half is drawn as one line when both its control points lie along its chord, or when the
  // chord is shorter than 4 units (16 squared). The length test also keeps the recursion from
  // going on below visible detail.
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

// WindowDrawingPort

WindowDrawingPort::WindowDrawingPort(WINDOW window) : mWindow(window) {
  mTools.pen = CPEN{1, PAT_SOLID, P_SOLID, 0x07000000};
  mTools.brush = CBRUSH{PAT_SOLID, 0x07000000};
  mTools.mode = M_COPY;
  mTools.fore_color = 0x07000000;
  mTools.back_color = 0x0BFFFFFF;
  mTools.opaque_text = FALSE;
}

void WindowDrawingPort::Begin() {
  // The clip and tools are read before they are changed, and the new clip is the overlap with the
  // port's own. There is one set of saved values, so Begin and End must not be nested: a second
  // Begin would overwrite what the first saved.
  mHadClip = xvt_dwin_get_clip(mWindow, &mSavedClip);
  xvt_dwin_get_draw_ctools(mWindow, &mSavedTools);
  CRect clip = CRect(mSavedClip).Intersection(DeviceClip().ToCRect());
  RCT r;
  CRectToRct(clip, &r);
  xvt_dwin_set_clip(mWindow, &r);
}

void WindowDrawingPort::End() {
  xvt_dwin_set_draw_ctools(mWindow, &mSavedTools);
  // A window that had no clip gets null back, not a rectangle.
  xvt_dwin_set_clip(mWindow, mHadClip ? &mSavedClip : nullptr);
}

// The low three bits pick colour and mode: 0 to 3 set both, while 4 to 7 keep those of the last
// call. Bits 30 and 31 pick the line style: neither is solid, 30 alone dotted, 31 alone dashed,
// and both keep the last style.
void WindowDrawingPort::SetPen(int32_t k) {
  COLOR colour = mTools.pen.color;
  DRAW_MODE mode = mTools.mode;
  switch (k & 7) {
    case 0: colour = 0x07000000; mode = M_XOR; break;
    case 1: colour = 0x07000000; mode = M_COPY; break;
    case 2: colour = 0x0BFFFFFF; mode = M_COPY; break;
    case 3: colour = 0x0200FF00; mode = M_COPY; break;
    default: break;
  }
  mTools.pen.color = mTools.brush.color = colour;
  mTools.mode = mode;
  const bool b30 = (uint32_t(k) >> 30) & 1, b31 = (uint32_t(k) >> 31) & 1;
  if (!b30 && !b31) mTools.pen.style = P_SOLID;
  else if (b30 && !b31) mTools.pen.style = P_DOT;
  else if (!b30 && b31) mTools.pen.style = P_DASH;
  xvt_dwin_set_draw_ctools(mWindow, &mTools);
}

void WindowDrawingPort::DeviceMoveTo(const IntPoint& p) { xvt_dwin_draw_set_pos(mWindow, p.ToPNT()); }
void WindowDrawingPort::DeviceLineTo(const IntPoint& p) { xvt_dwin_draw_line(mWindow, p.ToPNT()); }

void WindowDrawingPort::DeviceLine(const IntPoint& a, const IntPoint& b) {
  DeviceMoveTo(a);
  DeviceLineTo(b);
}

void WindowDrawingPort::DeviceFrameRect(const IntRect& box) {
  const RCT r = box.ToRCT();
  // PNT takes the vertical value first.
  auto pt = [](int x, int y) { return PNT{short(y), short(x)}; };
  xvt_dwin_draw_set_pos(mWindow, pt(r.left, r.top));
  // The right and bottom sides are drawn one pixel inside the rectangle: left 10 and right 20
  // cover columns 10 to 19.
  xvt_dwin_draw_line(mWindow, pt(r.right - 1, r.top));
  xvt_dwin_draw_line(mWindow, pt(r.right - 1, r.bottom - 1));
  xvt_dwin_draw_line(mWindow, pt(r.left, r.bottom - 1));
  xvt_dwin_draw_line(mWindow, pt(r.left, r.top));
}

void WindowDrawingPort::DeviceFillRect(const IntRect& box) {
  const RCT r = box.ToRCT();
  xvt_dwin_draw_rect(mWindow, &r);
}

void WindowDrawingPort::DeviceOval(const IntRect& box) {
  const RCT r = box.ToRCT();
  xvt_dwin_draw_oval(mWindow, &r);
}

void WindowDrawingPort::DeviceArc(const IntRect& box, const IntPoint& s, const IntPoint& e) {
  const RCT r = box.ToRCT();
  xvt_dwin_draw_arc(mWindow, &r, s.x, s.y, e.x, e.y);
}

void WindowDrawingPort::DevicePie(const IntRect& box, const IntPoint& s, const IntPoint& e) {
  const RCT r = box.ToRCT();
  xvt_dwin_draw_pie(mWindow, &r, s.x, s.y, e.x, e.y);
}

void WindowDrawingPort::DeviceCircle(const IntPoint& c, int32_t radius) {
  // Vertices go to the toolkit as 16-bit values: each is clamped to that range first.
  const double r = radius;
  auto to = [](int64_t x, double y) {
    return IntPoint(int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), SaturateFloor(y)).ToPNT();
  };
  // The outline is one polyline from the leftmost point: the first loop goes right with the root
  // added to c.y, the second comes back with it subtracted and closes the circle. At radius 5, an
  // x offset of 3 gives a root of 4.
  xvt_dwin_draw_set_pos(mWindow, to(int64_t(c.x) - radius, c.y));
  // x is 64-bit so that centre plus radius cannot overflow and the loop ends even near the 32-bit
  // limit.
  for (int64_t x = int64_t(c.x) - radius + 1; x <= int64_t(c.x) + radius; ++x) {
    const float arg = float(r * r - double(x - c.x) * double(x - c.x));
    xvt_dwin_draw_line(mWindow, to(x, std::trunc(c.y + std::sqrt(arg))));
  }
  for (int64_t x = int64_t(c.x) + radius; x >= int64_t(c.x) - radius; --x) {
    const float arg = float(r * r - double(x - c.x) * double(x - c.x));
    xvt_dwin_draw_line(mWindow, to(x, std::trunc(c.y - std::sqrt(arg))));
  }
}
