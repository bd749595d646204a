/*
 * Asks Windows for the cursor position and converts it to CPoint.
 */
#include "tools/photo/PointerPosition.h"

#include "xvt/xvt_native.h"

CPoint& GetPointerPosition(CPoint& point)
{
    POINT p{0, 0};
    if (!GetCursorPos(&p))
        p = POINT{0, 0};
    point = CPoint(p.x, p.y);
    return point;
}
