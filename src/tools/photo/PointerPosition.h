#pragma once
// The pointer's position on the screen as the class library's point.

#include "power/CGeometry.h"

// Fills the point with the pointer's screen position and answers it; (0, 0) when there is none.
CPoint& GetPointerPosition(CPoint& point);
