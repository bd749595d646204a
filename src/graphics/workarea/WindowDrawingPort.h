#pragma once
// The drawing port of a toolkit window: four pen kinds, kind 0 in exclusive-or so that drawing
// twice erases.
#include <cstdint>

#include "engine/geometry/DrawingPort.h"
#include "xvt/xvt_defs.h"

class WindowDrawingPort : public DrawingPort {
 public:
  explicit WindowDrawingPort(WINDOW window);

  void Begin() override;
  void SetPen(int32_t penKind) override;
  void End() override;
  void DeviceLineTo(const IntPoint& p) override;
  void DeviceLine(const IntPoint& from, const IntPoint& to) override;
  void DeviceMoveTo(const IntPoint& p) override;
  void DeviceArc(const IntRect& box, const IntPoint& start, const IntPoint& stop) override;
  void DeviceFrameRect(const IntRect& box) override;
  void DeviceOval(const IntRect& box) override;
  // A polyline with one vertex per pixel column, lower half then upper half.
  void DeviceCircle(const IntPoint& centre, int32_t radius) override;
  void DevicePie(const IntRect& box, const IntPoint& start, const IntPoint& stop) override;
  void DeviceFillRect(const IntRect& box) override;
  // The device rectangle that limits the window's clip during a bracket.
  virtual RealRect DeviceClip() = 0;

  const DRAW_CTOOLS& Tools() const { return mTools; }
  WINDOW Window() const { return mWindow; }

 private:
  WINDOW mWindow;
  DRAW_CTOOLS mTools;
  DRAW_CTOOLS mSavedTools{};
  RCT mSavedClip{};
  bool mHadClip = false;
};
