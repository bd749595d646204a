#pragma once
// Feedback drawing in page coordinates: the abstract DrawingPort (device clip, current point, line
// clipping and adaptive curve flattening). Paths draw through it where they are defined.
#include <cstdint>

#include "engine/geometry/Geometry.h"

class BezierPath;
struct BezierSegment;

class DrawingPort {
 public:
  DrawingPort() = default;
  virtual ~DrawingPort() = default;

  // One device pixel in page units.
  virtual double PixelScale() { return 1.0; }
  virtual RealPoint ToDevice(const RealPoint& p) = 0;
  virtual RealRect ToDeviceRect(const RealRect& r) = 0;
  virtual void Begin() = 0;
  virtual void SetPen(int32_t penKind) = 0;
  virtual void End() = 0;
  virtual void DeviceLineTo(const IntPoint& p) = 0;
  virtual void DeviceLine(const IntPoint& from, const IntPoint& to) = 0;
  virtual void DeviceMoveTo(const IntPoint& p) = 0;
  virtual void DeviceArc(const IntRect& box, const IntPoint& start, const IntPoint& stop) = 0;
  virtual void DeviceFrameRect(const IntRect& box) = 0;
  virtual void DeviceOval(const IntRect& box) = 0;
  virtual void DeviceCircle(const IntPoint& centre, int32_t radius) = 0;
  virtual void DevicePie(const IntRect& box, const IntPoint& start, const IntPoint& stop) = 0;
  virtual void DeviceFillRect(const IntRect& box) = 0;

  // Page-level drawing; t (optional) maps before the port's own page-to-device mapping.
  void MoveToPage(const RealPoint& p, const RealTransform* t = nullptr);
  void LineToPage(const RealPoint& p, int32_t penKind, const RealTransform* t = nullptr);
  void LineToPageNoPen(const RealPoint& p, const RealTransform* t = nullptr);
  void DrawPath(const BezierPath& path, int32_t penKind, const RealTransform* t = nullptr);
  void DrawSegment(const BezierSegment& segment, int32_t penKind, const RealTransform* t = nullptr);
  void DrawCircle(const RealPoint& centre, double radius, int32_t penKind);
  void DrawRect(const RealRect& rect, int32_t fillPen, int32_t framePen);
  void DrawHandle(const RealPoint& centre, double h, int32_t fillPen, int32_t framePen);

  // Device-level operations.
  void LineFromTo(const RealPoint& a, const RealPoint& b);
  void LineTo(const RealPoint& b) { LineFromTo(mCurrent, b); }
  void DrawCurve(const RealPoint& p0, const RealPoint& p1, const RealPoint& p2, const RealPoint& p3,
                 bool startsSubpath);
  // Clips a-b in place against the closed clip rectangle; false when nothing remains.
  bool ClipLine(RealPoint& a, RealPoint& b) const;
  void SetClip(const RealRect& r) { mClip = r; }
  const RealRect& Clip() const { return mClip; }
  // The device area a paint redraws: drawing wholly outside it may be left out. None by default.
  void SetPaintArea(const RealRect& r) { mPaint = r; mPainting = true; }
  void ClearPaintArea() { mPainting = false; }
  bool Reaches(const RealRect& deviceRect) const { return !mPainting || deviceRect.Intersects(mPaint); }
  const RealPoint& Current() const { return mCurrent; }

 private:
  RealPoint Map(const RealPoint& p, const RealTransform* t) { return ToDevice(t ? t->MapPoint(p) : p); }

  RealRect mClip;
  RealRect mPaint;
  bool mPainting = false;
  RealPoint mCurrent;
};
