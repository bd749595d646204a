#pragma once
// The drawing port of a work area: page coordinates through the work area's zoom and origin to
// window coordinates, clipped to the work area.

#include "graphics/workarea/WindowDrawingPort.h"

class ScrollZoomView;

class WorkAreaPort : public WindowDrawingPort {
 public:
  explicit WorkAreaPort(ScrollZoomView* area);

  // One view unit in page units: 1 / zoom.
  double PixelScale() override;
  RealPoint ToDevice(const RealPoint& p) override;
  // Both corners mapped, then normalised.
  RealRect ToDeviceRect(const RealRect& r) override;
  // The work area's frame in window coordinates.
  RealRect DeviceClip() override;

  ScrollZoomView* Area() const { return mArea; }

 private:
  ScrollZoomView* mArea;
};
