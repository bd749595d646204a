/*
 * Stands in for a device so that a test can inspect what was drawn. Lines and rectangles are
 * stored in device pixels with the pen in force at the time, and Touched joins them into one box.
 * Arcs, ovals, circles and pies are accepted but leave no trace, so they do not widen that box.
 */
#pragma once
// A drawing port that maps page units by a scale and an origin and records every device call.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/geometry/DrawingPort.h"

class RecordingPort : public DrawingPort {
 public:
  struct Line { IntPoint a, b; int32_t pen; };
  struct Rect { IntRect r; int32_t pen; bool fill; };

  RecordingPort(double scale = 1, RealPoint origin = {0, 0}) : mScale(scale), mOrigin(origin) {
    // The clip is made huge so that ordinary test shapes are not cut off.
    SetClip(RealRect(-1e6, -1e6, 1e6, 1e6));
  }
  double PixelScale() override { return 1 / mScale; }
  RealPoint ToDevice(const RealPoint& p) override { return p.Scaled(mScale) + mOrigin; }
  RealRect ToDeviceRect(const RealRect& r) override {
    return RealRect::FromPoints(ToDevice({r.left, r.top}), ToDevice({r.right, r.bottom}));
  }
  void Begin() override { ++begins; }
  void SetPen(int32_t k) override { pen = k; }
  void End() override { ++ends; }
  // The line starts at the previous end point, so last is updated only after it has been stored.
  void DeviceLineTo(const IntPoint& p) override { lines.push_back({last, p, pen}); last = p; }
  void DeviceLine(const IntPoint& a, const IntPoint& b) override { lines.push_back({a, b, pen}); last = b; }
  void DeviceMoveTo(const IntPoint& p) override { last = p; }
  void DeviceArc(const IntRect&, const IntPoint&, const IntPoint&) override {}
  void DeviceFrameRect(const IntRect& r) override { rects.push_back({r, pen, false}); }
  void DeviceOval(const IntRect&) override {}
  void DeviceCircle(const IntPoint&, int32_t) override {}
  void DevicePie(const IntRect&, const IntPoint&, const IntPoint&) override {}
  void DeviceFillRect(const IntRect& r) override { rects.push_back({r, pen, true}); }

  // The box of every pixel drawn.
  RealRect Touched() const {
    RealRect box;
    bool any = false;
    auto add = [&](const RealRect& r) { box = any ? box.Union(r) : r; any = true; };
    // Line ends are pixels that are themselves drawn, hence the 1 added: a line from (0, 0) to (5,
    // 0) gives a box 6 wide and 1 high.
    for (const Line& l : lines)
      add(RealRect::Raw(std::min(l.a.x, l.b.x), std::min(l.a.y, l.b.y), std::max(l.a.x, l.b.x) + 1, std::max(l.a.y, l.b.y) + 1));
    for (const Rect& r : rects) add(RealRect::FromIntRect(r.r));
    return box;
  }

  std::vector<Line> lines;
  std::vector<Rect> rects;
  int32_t pen = -1;
  int begins = 0, ends = 0;
  IntPoint last;

 private:
  double mScale;
  RealPoint mOrigin;
};
