#pragma once
// Native controls normalise their rectangle before they are placed; the application installs the
// normaliser (flags: 1 sends a collapsed rectangle out of sight, 2 writes back at least one pixel).

#include "xvt/xvt_defs.h"

using ControlRectNormaliserFn = RCT* (*)(RCT* rect, short flags, int controlType);

void SetControlRectNormaliser(ControlRectNormaliserFn normaliser);
ControlRectNormaliserFn GetControlRectNormaliser();
// The rectangle as the installed normaliser leaves it; unchanged while none is installed.
RCT NormaliseControlRect(RCT rect, short flags, int controlType);
// Moves a native control to the rectangle (in its parent's pixels) unless it is already there.
void PlaceControl(WINDOW control, const RCT& want);
