#pragma once
// The drags on the selection's handles: each follows the pointer, works out the view transform the
// drag would apply, shows the selection's outline under it and commits it through the positioning
// tool with the tool's undo name. Move (handle 0), scale (Selection tool), rotate (corners of the
// Rotate tool), skew (middles of the Skew tool) and perspective (middles of the Perspective tool).

#include "engine/geometry/Geometry.h"
#include "graphics/views/DragTracker.h"

class TObjectTool;
class TPositioningTool;
class XWorkArea;

class HandleTracker : public DragTracker {
public:
    HandleTracker(TObjectTool* owner, XWorkArea* area);
    void OnTrack() override;
    void OnUntrack() override;
    void OnDragEnd() override;
    void OnClick() override;
    // Draws the outline of the last transform again (after the work area repainted).
    void Redraw();

    int handle = 0;

protected:
    TPositioningTool* Positioning() const;
    RealPoint H(int k) const;
    RealPoint Current() const;
    // Sets the owner's working transform for the current point.
    virtual void Compute() {}
    TObjectTool* owner_;
    bool shown_ = false;
};

class MoveTracker : public HandleTracker {
public:
    using HandleTracker::HandleTracker;

protected:
    void Compute() override;
};

// The scaling of one handle drag, in view units: the anchor stays, the axes u and w scale.
struct ScaleGeometry {
    RealPoint anchor, u, w;
    double d = 0;
    float minU = 1, minW = 1;
    bool corner = false;

    // From the handle points H(1)..H(9) (index 0 unused) for handle n.
    static ScaleGeometry For(int n, const RealPoint h[10]);
    // The point the pointer may take (factors limited, proportional on corners or with shift).
    RealPoint Constrain(const RealPoint& p, bool shift) const;
    // The view transform for a pointer point.
    RealTransform TransformFor(const RealPoint& p) const;
};

class ScaleHandleTracker : public HandleTracker {
public:
    using HandleTracker::HandleTracker;
    void OnBegin() override;
    void Constrain(CPoint& point, short shift, short control) override;
    const ScaleGeometry& Geometry() const { return geometry_; }

protected:
    void Compute() override;

private:
    ScaleGeometry geometry_;
};

class RotateHandleTracker : public HandleTracker {
public:
    using HandleTracker::HandleTracker;
    void OnBegin() override;
    void Constrain(CPoint& point, short shift, short control) override;
    // The rotation about centre that turns start vector s onto the direction of v (identity for a
    // zero-length vector).
    static RealTransform Rotation(const RealPoint& centre, const RealPoint& s, const RealPoint& v);

protected:
    void Compute() override;

private:
    RealPoint centre_, start_;
};

class SkewHandleTracker : public HandleTracker {
public:
    using HandleTracker::HandleTracker;
    void OnBegin() override;
    void Constrain(CPoint& point, short shift, short control) override;
    // The map that sends u to v and keeps w, about the anchor (identity when u and w are parallel).
    static RealTransform Skew(const RealPoint& anchor, const RealPoint& u, const RealPoint& w, const RealPoint& v);

protected:
    void Compute() override;

private:
    RealPoint anchor_, u_, w_;
};

// The perspective of one middle-handle drag in the frame of the object's anchor.
struct PerspectiveGeometry {
    int n = 0;
    double W = 0, H = 0;
    RealTransform F, Finv, P0, P0inv;

    // rect and placement: the object's own rectangle and page placement; docToView the work area's.
    static PerspectiveGeometry For(int n, const RealRect& rect, const RealTransform& placement,
                                   const RealTransform& docToView, const RealPoint& anchorView);
    // False when the point is to stay where the tracker has it.
    bool Constrain(RealPoint& p, bool shift) const;
    // The terms for a pointer point.
    void Terms(const RealPoint& p, double* px, double* py) const;
    RealTransform TransformFor(const RealPoint& p) const;
};

class PerspectiveHandleTracker : public HandleTracker {
public:
    using HandleTracker::HandleTracker;
    void OnBegin() override;
    void Constrain(CPoint& point, short shift, short control) override;
    const PerspectiveGeometry& Geometry() const { return geometry_; }

protected:
    void Compute() override;

private:
    PerspectiveGeometry geometry_;
    bool valid_ = false;
};

// A pure perspective transform.
RealTransform PerspectiveOnly(double px, double py);
