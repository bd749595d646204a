/*
 * Carries out drawing calls on a toolkit window, in device coordinates. Begin saves the window's
 * clip and tools and narrows the clip, SetPen puts the port's own tools into the window, and End
 * restores what was saved. The drawing calls in between use whatever tools the window then holds,
 * so SetPen comes after Begin and before the first line.
 */
#include "graphics/workarea/WindowDrawingPort.h"

#include <algorithm>
#include <cmath>

#include "framework/core/CView.h"
#include "xvt/xvt.h"

WindowDrawingPort::WindowDrawingPort(WINDOW window) : mWindow(window) {
  mTools.pen = CPEN{1, PAT_SOLID, P_SOLID, 0x07000000};
  mTools.brush = CBRUSH{PAT_SOLID, 0x07000000};
  mTools.mode = M_COPY;
  mTools.fore_color = 0x07000000;
  mTools.back_color = 0x0BFFFFFF;
  mTools.opaque_text = FALSE;
}

// There is one saved clip and one saved set of tools, so brackets on the same port must not nest:
// a second Begin would overwrite what End has to restore.
void WindowDrawingPort::Begin() {
  mHadClip = xvt_dwin_get_clip(mWindow, &mSavedClip);
  xvt_dwin_get_draw_ctools(mWindow, &mSavedTools);
  // Intersecting with the saved clip means a bracket can narrow the drawing area but not widen it.
  CRect clip = CRect(mSavedClip).Intersection(DeviceClip().ToCRect());
  RCT r;
  CRectToRct(clip, &r);
  xvt_dwin_set_clip(mWindow, &r);
}

void WindowDrawingPort::End() {
  xvt_dwin_set_draw_ctools(mWindow, &mSavedTools);
  xvt_dwin_set_clip(mWindow, mHadClip ? &mSavedClip : nullptr);
}

void WindowDrawingPort::SetPen(int32_t k) {
  COLOR colour = mTools.pen.color;
  DRAW_MODE mode = mTools.mode;
  // The low three bits choose colour and mode; 4 to 7 keep the ones in force. So 0x40000001 is
  // kind 1 with bit 30 set, a dotted line in copy mode.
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
  // With both bits set the previous style stays.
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
  // The toolkit's point takes the vertical coordinate first.
  auto pt = [](int x, int y) { return PNT{short(y), short(x)}; };
  xvt_dwin_draw_set_pos(mWindow, pt(r.left, r.top));
  // Right and bottom lie just outside the box: one from 10 to 20 is traced from 10 to 19.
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
  // Starts at the leftmost point, so the first loop begins one column further on.
  xvt_dwin_draw_set_pos(mWindow, to(int64_t(c.x) - radius, c.y));
  // The 64-bit counter keeps centre plus radius from overflowing. For radius 5, three columns from
  // the centre, the root of 25 - 9 puts the vertex 4 below it, and the second loop puts one 4
  // above.
  for (int64_t x = int64_t(c.x) - radius + 1; x <= int64_t(c.x) + radius; ++x) {
    const float arg = float(r * r - double(x - c.x) * double(x - c.x));
    xvt_dwin_draw_line(mWindow, to(x, std::trunc(c.y + std::sqrt(arg))));
  }
  // Goes back from the rightmost column to the starting point, which closes the outline.
  for (int64_t x = int64_t(c.x) + radius; x >= int64_t(c.x) - radius; --x) {
    const float arg = float(r * r - double(x - c.x) * double(x - c.x));
    xvt_dwin_draw_line(mWindow, to(x, std::trunc(c.y - std::sqrt(arg))));
  }
}
