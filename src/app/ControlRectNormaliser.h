#pragma once
// The rectangle rule for native controls: each dimension a control needs gets at least one pixel,
// and a rectangle collapsed in such a dimension can be sent out of sight.

#include "xvt/xvt_defs.h"

// flags 1: a collapsed rectangle becomes (-50, -50, -5, -5); flags 2: the raised size is written
// back. Answers the rectangle, or null for null.
RCT* ControlRectNormaliser(RCT* rect, short flags, int controlType);
