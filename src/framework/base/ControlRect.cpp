/*
 * Stores one replaceable rectangle normaliser and moves controls only when their place really
 * changes.
 */
#include "framework/base/ControlRect.h"

#include "xvt/xvt.h"

namespace {
ControlRectNormaliserFn gNormaliser = nullptr;
}

void SetControlRectNormaliser(ControlRectNormaliserFn normaliser) { gNormaliser = normaliser; }

ControlRectNormaliserFn GetControlRectNormaliser() { return gNormaliser; }

RCT NormaliseControlRect(RCT rect, short flags, int controlType)
{
    if (gNormaliser)
        gNormaliser(&rect, flags, controlType);
    return rect;
}

void PlaceControl(WINDOW control, const RCT& want)
{
    if (!control)
        return;
    RCT now;
    xvt_vobj_get_client_rect(control, &now);
    // The client rectangle is in the control's own coordinates, so both corners are translated to
    // the parent's before comparing; an equal rectangle causes no move.
    PNT pts[2] = {{now.top, now.left}, {now.bottom, now.right}};
    xvt_vobj_translate_points(control, xvt_vobj_get_parent(control), pts, 2);
    if (pts[0].h != want.left || pts[0].v != want.top || pts[1].h != want.right || pts[1].v != want.bottom)
        xvt_vobj_move(control, &want);
}
