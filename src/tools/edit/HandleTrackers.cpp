/*
 * Turns a drag on a selection handle into one view transform, kept in the owner's working member
 * and committed only when the drag ends. A subclass records its geometry in OnBegin, limits the
 * pointer in Constrain and derives the transform in Compute, which the base runs from OnTrack
 * before drawing the outline. Handles 1 to 8 run round the frame, odd ones on corners and even
 * ones on the middles of sides, and 9 is the centre. Degenerate geometry gives the identity
 * transform.
 */
#include "tools/edit/HandleTrackers.h"

#include <cmath>

#include "graphics/workarea/XWorkArea.h"
#include "tools/edit/Feedback.h"
#include "tools/edit/ObjectTools.h"
#include "tools/edit/PositioningTool.h"

using edit::Cross;
using edit::Dot;

RealTransform PerspectiveOnly(double px, double py)
{
    RealTransform t;
    t.px = px;
    t.py = py;
    return t;
}

namespace {

RealTransform About(const RealPoint& c, double m00, double m01, double m10, double m11)
{
    return RealTransform::Translation(c.x, c.y)
        .Compose(RealTransform::Affine(m00, m01, m10, m11, 0, 0))
        .Compose(RealTransform::Translation(-c.x, -c.y));
}

}  // namespace

// The base.

HandleTracker::HandleTracker(TObjectTool* owner, XWorkArea* area) : DragTracker(area), owner_(owner) {}

TPositioningTool* HandleTracker::Positioning() const { return owner_->GetPositioningTool(); }

RealPoint HandleTracker::H(int k) const { return Positioning() ? Positioning()->HandlePoint(k) : RealPoint(); }

RealPoint HandleTracker::Current() const { return edit::ToReal(CurrentPoint()); }

void HandleTracker::OnTrack()
{
    Compute();
    if (TPositioningTool* p = Positioning())
        p->DrawOutline(owner_->working);
    shown_ = true;
}

void HandleTracker::OnUntrack()
{
    if (!shown_)
        return;
    // The outline has to be erased with the transform it was drawn with, so this must come before
    // the next Compute changes working.
    if (TPositioningTool* p = Positioning())
        p->EraseOutline(owner_->working);
    shown_ = false;
}

void HandleTracker::Redraw()
{
    if (shown_)
        if (TPositioningTool* p = Positioning())
            p->DrawOutline(owner_->working);
}

void HandleTracker::OnDragEnd()
{
    // Everything needed is copied to locals first, so no member is read once ForgetTracker has
    // been called.
    TObjectTool* owner = owner_;
    TPositioningTool* p = Positioning();
    const RealTransform t = owner->working;
    const long name = owner->undoName;
    owner->ForgetTracker(this);
    if (p)
        p->CommitTransform(t, name);
}

void HandleTracker::OnClick() { owner_->ForgetTracker(this); }

// Move.

void MoveTracker::Compute()
{
    const CPoint s = GetStartPoint(), c = CurrentPoint();
    owner_->working = RealTransform::Translation(double(c.x) - s.x, double(c.y) - s.y);
}

// Scale.

ScaleGeometry ScaleGeometry::For(int n, const RealPoint h[10])
{
    // The anchor is the opposite handle; for handle 1 it is 5, and the axes run to corners 3 and
    // 7. Row 0 serves any number outside 1 to 8.
    static const int kTable[9][4] = {
        // anchor, u end, w end, handle point
        {9, 4, 2, 4}, {5, 3, 7, 1}, {6, 2, 7, 2}, {7, 5, 1, 3}, {8, 4, 1, 4},
        {1, 7, 3, 5}, {2, 6, 3, 6}, {3, 1, 5, 7}, {4, 8, 5, 8},
    };
    const int* row = kTable[n >= 1 && n <= 8 ? n : 0];
    ScaleGeometry g;
    g.corner = (n % 2) == 1;
    g.anchor = h[row[0]];
    g.u = h[row[1]] - g.anchor;
    g.w = h[row[2]] - g.anchor;
    const RealPoint r = h[row[3]] - g.anchor;
    g.d = Cross(g.u, g.w);
    if (g.d != 0) {
        // Writes the handle as a*u + b*w and rescales the axes so that it sits at factor 1. On a
        // middle handle b is 0, and w keeps its length rather than collapsing.
        const double a = Cross(r, g.w) / g.d, b = Cross(g.u, r) / g.d;
        if (std::fabs(a) >= 1e-12)
            g.u = g.u.Scaled(a);
        if (std::fabs(b) >= 1e-12)
            g.w = g.w.Scaled(b);
        g.d = Cross(g.u, g.w);
    }
    const double lu = g.u.Length(), lw = g.w.Length();
    // No axis may shrink below 5 view units: a length of 100 gives a least factor of 0.05, while
    // an axis already at 5 or less cannot shrink at all.
    g.minU = lu > 5 ? float(5 / lu) : 1.0f;
    g.minW = lw > 5 ? float(5 / lw) : 1.0f;
    return g;
}

RealPoint ScaleGeometry::Constrain(const RealPoint& p, bool shift) const
{
    if (d == 0)
        return p;
    const RealPoint v = p - anchor;
    double a = Cross(v, w) / d, b = Cross(u, v) / d;
    if (a < minU)
        a = minU;
    if (b < minW)
        b = minW;
    // With u (100, 0), w (0, 50) and a pointer at (150, 60) from the anchor, a is 1.5 and b is
    // 1.2; the larger wins, giving (150, 75).
    if (corner || shift) {
        if (b > a)
            a = b;
        else if (b > 0)
            b = a;
    } else {
        // Keeps the size along w. TransformFor reads the factors back from the returned point,
        // which is why the full w is added to it.
        b = 1.0;
    }
    return anchor + u.Scaled(a) + w.Scaled(b);
}

RealTransform ScaleGeometry::TransformFor(const RealPoint& p) const
{
    if (d == 0)
        return RealTransform();
    const RealPoint v = p - anchor;
    const double a = Cross(v, w) / d, b = Cross(u, v) / d;
    const double m00 = (a * u.x * w.y - b * w.x * u.y) / d;
    const double m01 = (b - a) * u.x * w.x / d;
    const double m10 = (a - b) * u.y * w.y / d;
    const double m11 = (b * u.x * w.y - a * w.x * u.y) / d;
    return About(anchor, m00, m01, m10, m11);
}

void ScaleHandleTracker::OnBegin()
{
    RealPoint h[10];
    for (int k = 1; k <= 9; ++k)
        h[k] = H(k);
    geometry_ = ScaleGeometry::For(handle, h);
}

void ScaleHandleTracker::Constrain(CPoint& point, short shift, short)
{
    point = edit::ToCPoint(geometry_.Constrain(edit::ToReal(point), shift != 0));
}

void ScaleHandleTracker::Compute() { owner_->working = geometry_.TransformFor(Current()); }

// Rotate.

RealTransform RotateHandleTracker::Rotation(const RealPoint& centre, const RealPoint& s, const RealPoint& v)
{
    const double n = v.Length() * s.Length();
    if (!(n > 0))
        return RealTransform();
    // Cosine and sine come straight from the dot and cross products, so no angle is computed; s
    // (1, 0) and v (0, 1) give a quarter turn.
    const double c = Dot(v, s) / n, sn = Cross(v, s) / n;
    return About(centre, c, sn, -sn, c);
}

void RotateHandleTracker::OnBegin()
{
    centre_ = H(9);
    start_ = edit::ToReal(GetStartPoint()) - centre_;
}

void RotateHandleTracker::Constrain(CPoint& point, short, short)
{
    const RealPoint v = edit::ToReal(point) - centre_;
    const double len = v.Length();
    if (!(len > 0)) {
        point = CurrentPoint();  // no direction to project on: the point stays
        return;
    }
    // Puts the pointer on the circle through the start point, keeping only its direction.
    point = edit::ToCPoint(centre_ + v.Scaled(start_.Length() / len));
}

void RotateHandleTracker::Compute() { owner_->working = Rotation(centre_, start_, Current() - centre_); }

// Skew.

RealTransform SkewHandleTracker::Skew(const RealPoint& anchor, const RealPoint& u, const RealPoint& w,
                                      const RealPoint& v)
{
    const double d = Cross(u, w);
    if (d == 0)
        return RealTransform();
    const double m00 = (v.x * w.y - w.x * u.y) / d;
    const double m01 = w.x * (u.x - v.x) / d;
    const double m10 = w.y * (v.y - u.y) / d;
    const double m11 = (u.x * w.y - w.x * v.y) / d;
    return About(anchor, m00, m01, m10, m11);
}

void SkewHandleTracker::OnBegin()
{
    // Only the even handles have rows of their own, with the opposite middle as anchor; w runs
    // along the anchor's side and stays put.
    static const int kTable[9][3] = {{9, 4, 2}, {9, 4, 2}, {6, 2, 7}, {9, 4, 2}, {8, 4, 1},
                                     {9, 4, 2}, {2, 6, 3}, {9, 4, 2}, {4, 8, 5}};
    const int* row = kTable[handle >= 1 && handle <= 8 ? handle : 0];
    anchor_ = H(row[0]);
    u_ = H(row[1]) - anchor_;
    w_ = H(row[2]) - anchor_;
}

void SkewHandleTracker::Constrain(CPoint& point, short, short)
{
    const RealPoint v = edit::ToReal(point) - anchor_;
    const double len = v.Length();
    if (!(len > 0)) {
        point = CurrentPoint();
        return;
    }
    // Holds the distance from the anchor at the length of u, so the handle swings on an arc.
    point = edit::ToCPoint(anchor_ + v.Scaled(u_.Length() / len));
}

void SkewHandleTracker::Compute() { owner_->working = Skew(anchor_, u_, w_, Current() - anchor_); }

// Perspective.

PerspectiveGeometry PerspectiveGeometry::For(int n, const RealRect& rect, const RealTransform& placement,
                                             const RealTransform& docToView, const RealPoint& anchorView)
{
    PerspectiveGeometry g;
    g.n = n;
    g.W = rect.Width();
    g.H = rect.Height();
    const RealTransform O = docToView.Compose(placement);
    const RealPoint anchor = O.Inverse().MapPoint(anchorView);
    const RealTransform Q = placement.Compose(RealTransform::Translation(anchor.x, anchor.y));
    g.P0 = PerspectiveOnly(Q.px, Q.py);
    // Splits Q into an affine part A and the perspective P0 applied before it. Q has its origin on
    // the anchor, so W and H measure straight to the opposite handle.
    const RealTransform A = RealTransform::Affine(Q.m00 - Q.tx * Q.px, Q.m01 - Q.tx * Q.py, Q.m10 - Q.ty * Q.px,
                                                  Q.m11 - Q.ty * Q.py, Q.tx, Q.ty);
    g.F = docToView.Compose(A);
    g.Finv = g.F.Inverse();
    g.P0inv = g.P0.Inverse();
    return g;
}

bool PerspectiveGeometry::Constrain(RealPoint& point, bool shift) const
{
    // The pointer is first kept on the handle's side of the anchor, while P0 is still in it. Once
    // P0 is undone it is pinned to the handle's axis and pushed out to 2% of the size when nearer,
    // since Terms divides by that distance: for handle 4 with W 200, x 1 becomes 4.
    RealPoint p = Finv.MapPoint(point);
    switch (n) {
    case 2:
        if (p.y > 0)
            p.y = 0;
        break;
    case 4:
        if (p.x < 0)
            p.x = 0;
        break;
    case 6:
        if (p.y < 0)
            p.y = 0;
        break;
    case 8:
        if (p.x > 0)
            p.x = 0;
        break;
    default:
        break;
    }
    p = P0inv.MapPoint(p);
    switch (n) {
    case 2:
        p.x = 0;
        if (p.y / H > -0.02 && p.y <= 0)
            p.y = -0.02 * H;
        break;
    case 4:
        p.y = 0;
        if (p.x / W < 0.02 && p.x >= 0)
            p.x = 0.02 * W;
        break;
    case 6:
        p.x = 0;
        if (p.y / H < 0.02 && p.y >= 0)
            p.y = 0.02 * H;
        break;
    case 8:
        p.y = 0;
        if (p.x / W > -0.02 && p.x <= 0)
            p.x = -0.02 * W;
        break;
    default:
        break;
    }
    if (shift) {
        // Snaps to tenths of the size: for handle 4 with W 200, x 87 gives 4.35 + 0.5, cut to 4,
        // so 80.
        p.x = std::trunc(p.x * 10 / W + 0.5) * W / 10;
        p.y = std::trunc(p.y * 10 / H + 0.5) * H / 10;
    }
    // Snapping can land on the anchor, where Terms has no finite answer.
    if (p.x == 0 && p.y == 0)
        return false;
    point = F.MapPoint(P0.MapPoint(p));
    return true;
}

void PerspectiveGeometry::Terms(const RealPoint& point, double* px, double* py) const
{
    // Solves for the term that brings the handle to the pointer: W 100 dragged to 50 gives px
    // 0.01, and 100 / (1 + 0.01 * 100) is 50 again. The other axis keeps its old term.
    const RealPoint p = Finv.MapPoint(point);
    *px = P0.px;
    *py = P0.py;
    switch (n) {
    case 2:
        *py = (p.y + H) / (p.y * H);
        break;
    case 4:
        *px = (W - p.x) / (p.x * W);
        break;
    case 6:
        *py = (H - p.y) / (p.y * H);
        break;
    case 8:
        *px = (p.x + W) / (p.x * W);
        break;
    default:
        break;
    }
}

RealTransform PerspectiveGeometry::TransformFor(const RealPoint& point) const
{
    double px, py;
    Terms(point, &px, &py);
    if (!std::isfinite(px) || !std::isfinite(py))
        return RealTransform();
    // Right to left: view to frame, old perspective off, new one on, back to view. An unmoved
    // handle gives the old terms and so the identity.
    return F.Compose(PerspectiveOnly(px, py).Compose(P0inv.Compose(Finv)));
}

void PerspectiveHandleTracker::OnBegin()
{
    static const int kAnchor[9] = {9, 9, 6, 9, 8, 9, 2, 9, 4};
    TPositioningTool* p = Positioning();
    RealRect rect;
    RealTransform placement;
    // An empty rectangle is refused because Constrain and Terms divide by its width and height;
    // the drag then yields the identity.
    valid_ = p && p->SelectionFrame(&rect, &placement) && rect.Width() > 0 && rect.Height() > 0;
    if (!valid_)
        return;
    geometry_ = PerspectiveGeometry::For(handle, rect, placement, edit::DocToView(p->GetWorkArea()),
                                         H(kAnchor[handle >= 1 && handle <= 8 ? handle : 0]));
}

void PerspectiveHandleTracker::Constrain(CPoint& point, short shift, short)
{
    if (!valid_)
        return;
    RealPoint p = edit::ToReal(point);
    if (geometry_.Constrain(p, shift != 0))
        point = edit::ToCPoint(p);
    else
        point = CurrentPoint();
}

void PerspectiveHandleTracker::Compute()
{
    owner_->working = valid_ ? geometry_.TransformFor(Current()) : RealTransform();
}
