/*
 * Maps page coordinates to window coordinates through the work area's current zoom and origin, so
 * the port follows scrolling and zooming without being told.
 */
#include "graphics/workarea/WorkAreaPort.h"

#include "framework/core/CViewGeometry.h"
#include "graphics/workarea/ScrollZoomView.h"

WorkAreaPort::WorkAreaPort(ScrollZoomView* area) : WindowDrawingPort(area->GetXVTWindow()), mArea(area) {
  SetClip(RealRect::FromCRect(area->GetGlobalFrame()));
}

double WorkAreaPort::PixelScale() { return 1.0 / mArea->GetZoom(); }

// Two steps: page to view, then the view's place in its window is added.
RealPoint WorkAreaPort::ToDevice(const RealPoint& p) {
  CPoint v = mArea->DocToViewPoint(p.ToCPoint());
  LocalToGlobal(v, mArea);
  return RealPoint::FromCPoint(v);
}

RealRect WorkAreaPort::ToDeviceRect(const RealRect& r) {
  return RealRect::FromPoints(ToDevice(RealPoint{r.left, r.top}), ToDevice(RealPoint{r.right, r.bottom}));
}

RealRect WorkAreaPort::DeviceClip() { return RealRect::FromCRect(mArea->GetGlobalFrame()); }
