#pragma once
// The tools that draw new objects: the drag tool base (one straight drag with a rubber band, snapped
// to 45 degrees with Shift), the line tool (a capsule as thick as twice the bar's line width in
// screen pixels) and the shape tool (a fixed outline stretched over the dragged rectangle, outlined
// as a ring or filled).

#include <memory>

#include "engine/geometry/Geometry.h"
#include "graphics/objects/Shape.h"
#include "graphics/views/OutlineCursor.h"
#include "graphics/workarea/WorkAreaScroller.h"
#include "tools/edit/CutoutTools.h"
#include "tools/edit/ToolInterface.h"

class TDragTool;
class TShapeTool;
class ToolPalette;
class WorkAreaPort;

class DragToolTracker : public OutlineCursor {
public:
    DragToolTracker(TDragTool* owner, XWorkArea* area);
    DragScroller* Scroller() override { return &scroller_; }
    bool AdjustCursor(CURSOR& cursor, const CPoint& windowPoint, short button, short shift, short control) override;
    void OnBegin() override;
    void OnTrack() override;
    void OnUntrack() override;
    void OnDragEnd() override;
    void OnClick() override;
    void Constrain(CPoint& point, short shift, short control) override;
    void Redraw();
    // The point s + |p - s| e for the nearest of the eight directions e from s to p.
    static RealPoint Snap(const RealPoint& s, const RealPoint& p);

private:
    XWorkArea* area_;
    WorkAreaScroller scroller_;
    TDragTool* owner_;
    RealPoint start_, current_;
    bool shown_ = false;
};

class TDragTool : public TTool {
public:
    TDragTool(XWorkArea* area, ObjectAttributeBar* bar) : TTool(area, bar) {}
    ~TDragTool() override;

    void MouseDown(CPoint& where, short button, short shift, short control) override;
    short CursorAt(CPoint&, short, short, short) override { return 0; }
    void RedrawFeedback() override;

    // Draws (erase 0) or erases (1) the drag's feedback from one page point to another.
    virtual void DragStep(WorkAreaPort* drawer, const RealPoint& from, const RealPoint& to, int erase);
    bool IsDragging() const { return tracker_ != nullptr; }
    virtual void DragEnded(const RealPoint& from, const RealPoint& to) = 0;

    void EndDrag(const RealPoint& from, const RealPoint& to);
    void AbortDrag();

private:
    void Finish();
    std::unique_ptr<DragToolTracker> tracker_;
    std::unique_ptr<DragToolTracker> finished_;
};

class TLineTool : public TDragTool {
public:
    TLineTool(XWorkArea* area, ObjectAttributeBar* bar, ToolPalette* palette);
    short CursorAt(CPoint&, short, short, short) override { return 215; }
    long StatusTipAt(CPoint&, short, short, short) override { return 19102; }
    void BuildPanel() override;
    void DragStep(WorkAreaPort* drawer, const RealPoint& from, const RealPoint& to, int erase) override;
    void DragEnded(const RealPoint& from, const RealPoint& to) override;

    // The capsule from s to e with half-thickness r (page units) in its own frame, and the transform
    // onto the page; an empty path when the points lie within one pixel p.
    static void BuildCapsule(const RealPoint& s, const RealPoint& e, double r, double p, ShapeRef* shape,
                             RealTransform* transform);
    const ShapeRef& Shape() const { return shape_; }
    const RealTransform& LineTransform() const { return transform_; }

private:
    void Rebuild(const RealPoint& s, const RealPoint& e);
    ToolPalette* palette_;
    ShapeRef shape_;
    RealTransform transform_;
};

class ShapeDragTracker : public OutlineCursor {
public:
    ShapeDragTracker(TShapeTool* owner, XWorkArea* area);
    DragScroller* Scroller() override { return &scroller_; }
    void OnTrack() override;
    void OnUntrack() override;
    void OnDragEnd() override;
    void OnClick() override;
    void Constrain(CPoint& point, short shift, short control) override;
    // The square's corner for a pointer offset (dx, dy) from the start.
    static void Square(double& dx, double& dy);

private:
    TShapeTool* owner_;
    WorkAreaScroller scroller_;
};

class TShapeTool : public TDrawingTool {
public:
    // family: 0 cutout shape, 1 outlined shape, 2 filled shape; shape: 0 rectangle .. 4 voice balloon.
    TShapeTool(XWorkArea* area, ObjectAttributeBar* bar, ToolPalette* palette, const ShapeRef& outline, int family,
               int shape);
    ~TShapeTool() override;

    void MouseDown(CPoint& where, short button, short shift, short control) override;
    void DoubleClick(CPoint& where, short button, short shift, short control) override;
    short CursorAt(CPoint&, short, short, short) override;
    long StatusTipAt(CPoint&, short, short, short) override;
    void KeyDown(const KeyEvent& key) override;
    void RedrawFeedback() override;
    void BuildPanel() override;

    // The unit square onto view coordinates, followed by view to page.
    virtual void SetDragTransform(const RealTransform& unit);
    virtual void DrawFeedback();
    void CancelDrag();
    // Makes what the family makes of the dragged outline; the tool may be gone afterwards.
    void CreateShape();

    const ShapeRef& Template() const { return template_; }
    const RealTransform& DragTransform() const { return dragTransform_; }
    int Family() const { return family_; }
    // The ring of an outlined shape: the outline offset by +r and -r as one closed path.
    static ShapeRef Ring(const ShapeRef& shape, double r);

private:
    ShapeRef template_;
    int family_;
    int shape_;
    RealTransform dragTransform_;
    std::unique_ptr<ShapeDragTracker> tracker_;
    std::unique_ptr<ShapeDragTracker> finished_;
    ToolPalette* palette_;
    bool shown_ = false;
};

// Registers the line and shape kinds with the palette.
void RegisterCreationTools();
