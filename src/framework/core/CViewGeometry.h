#pragma once
// Points and rectangles between a view's local coordinates and its window's.

#include "power/CGeometry.h"
#include "xvt/xvt_defs.h"

class CUnits;
class CView;

// Window coordinates to the view's local coordinates and back, in place.
CPoint& GlobalToLocal(CPoint& p, const CView* view);
CPoint& LocalToGlobal(CPoint& p, const CView* view);
// The point, given in the local space of `from`, in the local space of `to`.
CPoint Translated(const CPoint& p, const CView* from, const CView* to);

CRect& LocalToGlobal(CRect& r, const CView* view);
CRect& GlobalToLocal(CRect& r, const CView* view);
// The rectangle, given in the view's local space, in window coordinates.
CRect GlobalCopy(const CRect& r, const CView* view);

// Where the pointer is now, in the client coordinates of the window, in the given units (pixels
// without units).
CPoint PointerInWindow(WINDOW window, const CUnits* units);
