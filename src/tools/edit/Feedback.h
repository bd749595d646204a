#pragma once
// Small drawing and geometry helpers the editing tools share: inverting feedback in a work area
// (drawing it twice erases it) and conversions between view points and page points.

#include "engine/geometry/Geometry.h"
#include "power/CGeometry.h"

class BezierPath;
class XWorkArea;

namespace edit {

inline RealPoint ToReal(const CPoint& p) { return RealPoint(p.x, p.y); }
inline CPoint ToCPoint(const RealPoint& p) { return CPoint(float(p.x), float(p.y)); }
inline double Cross(const RealPoint& a, const RealPoint& b) { return a.x * b.y - a.y * b.x; }
inline double Dot(const RealPoint& a, const RealPoint& b) { return a.x * b.x + a.y * b.y; }

// View to page and page to view as transforms (the page's origin and zoom of the work area).
RealTransform ViewToDoc(const XWorkArea* area);
RealTransform DocToView(const XWorkArea* area);

// Frames a view rectangle with the inverting pen.
void InvertFrame(XWorkArea* area, const RealRect& viewRect);
// Draws a path (page coordinates, through t when given) with the inverting pen.
void InvertPath(XWorkArea* area, const BezierPath& path, const RealTransform* t);

}  // namespace edit
