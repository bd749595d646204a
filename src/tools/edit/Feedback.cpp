/*
 * Builds the transforms between view and page units from a work area's zoom and origin, and draws
 * frames and paths through its feedback port; a null area or port draws nothing.
 */
#include "tools/edit/Feedback.h"

#include "graphics/objects/BezierPath.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "graphics/workarea/XWorkArea.h"

namespace edit {

RealTransform ViewToDoc(const XWorkArea* area)
{
    if (!area || !(area->GetZoom() > 0))
        return RealTransform();
    const double z = area->GetZoom();
    const CPoint o = area->GetPageOrigin();
    // Inverse of view = page * z + o: with zoom 2 and origin (10, 20), view point (30, 40) becomes
    // 30/2 - 5 = 10 and 40/2 - 10 = 10.
    return RealTransform::Affine(1 / z, 0, 0, 1 / z, -o.x / z, -o.y / z);
}

RealTransform DocToView(const XWorkArea* area)
{
    if (!area)
        return RealTransform();
    const double z = area->GetZoom();
    const CPoint o = area->GetPageOrigin();
    return RealTransform::Affine(z, 0, 0, z, o.x, o.y);
}

void InvertFrame(XWorkArea* area, const RealRect& viewRect)
{
    WorkAreaPort* port = area ? area->GetFeedbackDrawer() : nullptr;
    if (!port)
        return;
    const RealRect d = port->ToDeviceRect(ViewToDoc(area).MapRect(viewRect));
    port->Begin();
    port->SetPen(0);
    port->DeviceFrameRect(IntRect::FromRealRect(d));
    port->End();
}

void InvertPath(XWorkArea* area, const BezierPath& path, const RealTransform* t)
{
    WorkAreaPort* port = area ? area->GetFeedbackDrawer() : nullptr;
    if (!port)
        return;
    port->DrawPath(path, 0, t);
}

}  // namespace edit
