/*
 * Turns mouse drags in the work area into new lines, shapes and cutout outlines. Each mouse press
 * makes a tracker, which converts the pointer's positions and calls back into its tool to show the
 * feedback and to finish or cancel. Feedback paths are inverted on screen, so the same path has to
 * be drawn a second time to remove it, and the tools keep the last geometry for that. A finished
 * drag starts an ObjectCreationAction or hands its outline to the cutout editor, and after
 * creating an object the palette goes back to tool 0. That switch replaces the running tool, so it
 * has to come last.
 */
#include "tools/edit/CreationTools.h"

#include <cmath>

#include "framework/base/KeyEvent.h"
#include "graphics/objects/BezierPath.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "graphics/workarea/XWorkArea.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/CutoutEditor.h"
#include "tools/edit/ProjectCutoutEditor.h"
#include "tools/edit/Feedback.h"
#include "tools/edit/ObjectCreationAction.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/ToolPalette.h"
#include "xvt/xvt.h"

namespace {

// Page units of one view pixel.
double PixelSize(const XWorkArea* area) { return area && area->GetZoom() > 0 ? 1.0 / area->GetZoom() : 1.0; }

// Without a bar the colour is made from value 0, so a tool can create an object when no attribute
// bar exists.
ColorValue BarColour(ObjectAttributeBar* bar) { return ColourOf(bar ? bar->GetColor() : 0); }
int16_t BarFilter(ObjectAttributeBar* bar) { return bar ? bar->GetFilter() : 0; }

// The work area's cutout editor, or null.
CutoutEditor* CutoutsOf(XWorkArea* area)
{
    ProjectCutoutEditor* c = ProjectCutoutEditor::Of(area);
    return c ? &c->Editor() : nullptr;
}

void ToolHelp(ObjectAttributeBar* bar, long picture, long removeAll)
{
    if (bar)
        bar->SetToolHelp(XHelpContext::FromTexts(HelpEntry(picture)), XHelpContext::FromTexts(HelpEntry(removeAll)),
                         XHelpContext::FromTexts(HelpEntry()));
}

// The path run backwards (each segment reversed, subpaths kept).
BezierPath* Reversed(const BezierPath& path)
{
    // The segments are linked forwards only, so their addresses are collected first and then
    // walked from the back.
    std::vector<const BezierSegment*> segments;
    for (const BezierSegment* s = path.Head(); s; s = s->next)
        segments.push_back(s);
    auto* out = new BezierPath;
    bool start = true;
    // The subpaths come out in reverse order too: a1 a2 | b1 b2 becomes b2 b1 | a2 a1, each
    // segment with its ends and control points swapped.
    for (std::size_t i = segments.size(); i-- > 0;) {
        const BezierSegment* s = segments[i];
        if (start)
            out->MoveTo(s->end, s->control2, s->control1, s->start);
        else
            out->CurveTo(s->control2, s->control1, s->start);
        // A segment that began a subpath ends one when run backwards.
        start = s->startsSubpath != 0 && i > 0;
    }
    return out;
}

}  // namespace

// The drag tool base.

DragToolTracker::DragToolTracker(TDragTool* owner, XWorkArea* area)
    : OutlineCursor(area), area_(area), scroller_(area), owner_(owner)
{
}

bool DragToolTracker::AdjustCursor(CURSOR& cursor, const CPoint& windowPoint, short button, short shift, short control)
{
    // CursorAt takes its point by non-const reference, so it gets a copy.
    CPoint p = windowPoint;
    cursor = owner_->CursorAt(p, button, shift, control);
    return true;
}

void DragToolTracker::OnBegin() { start_ = edit::ToReal(area_->ViewToDocPoint(GetStartPoint())); }

void DragToolTracker::OnTrack()
{
    // Both ends are converted from view coordinates again at every step, so they agree with the
    // mapping in force when the feedback is drawn. They are kept in members because OnUntrack must
    // pass the very same points.
    start_ = edit::ToReal(area_->ViewToDocPoint(GetStartPoint()));
    current_ = edit::ToReal(area_->ViewToDocPoint(CurrentPoint()));
    owner_->DragStep(area_->GetFeedbackDrawer(), start_, current_, 0);
    shown_ = true;
}

void DragToolTracker::OnUntrack()
{
    // An erase without a preceding draw would leave the figure on screen instead of removing it,
    // hence the flag.
    if (shown_)
        owner_->DragStep(area_->GetFeedbackDrawer(), start_, current_, 1);
    shown_ = false;
}

void DragToolTracker::Redraw()
{
    if (shown_)
        owner_->DragStep(area_->GetFeedbackDrawer(), start_, current_, 0);
}

void DragToolTracker::OnDragEnd()
{
    // The end points are taken afresh rather than from the last OnTrack. EndDrag must stay the
    // last statement, since it can lead to the tool being replaced.
    const RealPoint s = edit::ToReal(area_->ViewToDocPoint(GetStartPoint()));
    const RealPoint c = edit::ToReal(area_->ViewToDocPoint(CurrentPoint()));
    owner_->EndDrag(s, c);
}

// A press without a drag ends the tracking and creates nothing.
void DragToolTracker::OnClick() { owner_->AbortDrag(); }

// Turns the vector from s to p to the nearest of eight directions, 45 degrees apart, and keeps its
// length. With s at (0, 0), p = (6, 8) has length 10 and unit vector (0.6, 0.8), which gives the
// diagonal (7.07, 7.07).
RealPoint DragToolTracker::Snap(const RealPoint& s, const RealPoint& p)
{
    const RealPoint v = p - s;
    const double d = v.Length();
    // A zero length has no direction and would divide by zero below; the negated test also catches
    // NaN.
    if (!(d > 0))
        return p;
    const RealPoint u = v.Scaled(1 / d);
    // c1 and c2 are the cosine and sine of 22.5 degrees, about 0.924 and 0.383, so the sectors
    // meet halfway between neighbouring directions. Testing u.x alone picks the column, and the
    // sign of u.y then decides between up and down.
    const double c1 = std::sqrt(2 + std::sqrt(2.0)) / 2, c2 = std::sqrt(2 - std::sqrt(2.0)) / 2, h = std::sqrt(2.0) / 2;
    RealPoint e;
    if (u.x > c1)
        e = {1, 0};
    else if (u.x > c2)
        e = u.y > 0 ? RealPoint(h, h) : RealPoint(h, -h);
    else if (u.x <= -c2)
        e = u.x <= -c1 ? RealPoint(-1, 0) : (u.y > 0 ? RealPoint(-h, h) : RealPoint(-h, -h));
    else
        e = u.y > 0 ? RealPoint(0, 1) : RealPoint(0, -1);
    return s + e.Scaled(d);
}

void DragToolTracker::Constrain(CPoint& point, short shift, short)
{
    // Snapping is done in view coordinates, the ones that the point and the start share here.
    if (shift)
        point = edit::ToCPoint(Snap(edit::ToReal(GetStartPoint()), edit::ToReal(point)));
}

TDragTool::~TDragTool() = default;

void TDragTool::MouseDown(CPoint& where, short button, short shift, short control)
{
    // The tracker of the previous drag is let go only here, at the next press, when none of its
    // callbacks is running any more.
    finished_.reset();
    tracker_.reset();
    tracker_ = std::make_unique<DragToolTracker>(this, GetWorkArea());
    tracker_->MouseDown(where, button, shift, control);
}

void TDragTool::RedrawFeedback()
{
    if (tracker_)
        tracker_->Redraw();
}

// The plain feedback is a straight line. The erase flag is not needed, as showing and erasing make
// the same drawing calls.
void TDragTool::DragStep(WorkAreaPort* drawer, const RealPoint& from, const RealPoint& to, int)
{
    if (!drawer)
        return;
    drawer->Begin();
    drawer->MoveToPage(from);
    drawer->LineToPage(to, 0);
    drawer->End();
}

// Runs inside a callback of the tracker itself, so the tracker is detached and parked in finished_
// instead of being destroyed under its own feet. An empty tracker_ also tells RedrawFeedback that
// there is nothing to draw.
void TDragTool::Finish()
{
    if (tracker_)
        tracker_->Detach();
    finished_ = std::move(tracker_);
}

void TDragTool::EndDrag(const RealPoint& from, const RealPoint& to)
{
    Finish();
    DragEnded(from, to);  // the tool may be replaced here: nothing of it is used afterwards
}

void TDragTool::AbortDrag() { Finish(); }

// The line tool.

TLineTool::TLineTool(XWorkArea* area, ObjectAttributeBar* bar, ToolPalette* palette)
    : TDragTool(area, bar), palette_(palette)
{
}

void TLineTool::BuildPanel()
{
    if (CutoutEditor* cutouts = CutoutsOf(GetWorkArea()))
        cutouts->SetMode(kCutoutInactive);
    TPositioningTool* p = GetPositioningTool();
    if (p)
        p->SetPanelOwner(0);
    if (ObjectAttributeBar* bar = GetAttributeBar())
        bar->SetToolMode(0x045, 10193, 0, 0, 0, 0, 0, 0, 0);
    if (p)
        p->SetMode(8, true);
    ToolHelp(GetAttributeBar(), 19018, 0);
}

// Builds the outline along the x axis, from (0, 0) to (len, 0) with a half circle of radius r at
// each end, and a transform that turns and moves it onto s and e. For s = (10, 10), e = (10, 110)
// and r = 5 the path covers x from -5 to 105 and y from -5 to 5, and (100, 0) lands on (10, 110).
// A line no longer than p gives an empty path and the identity, so callers have to test Head().
void TLineTool::BuildCapsule(const RealPoint& s, const RealPoint& e, double r, double p, ShapeRef* shape,
                             RealTransform* transform)
{
    *transform = RealTransform();
    auto* path = new BezierPath;
    const double len = (e - s).Length();
    if (len > p) {
        // The usual control point distance for a quarter circle drawn as one Bezier segment, about
        // 0.5523 of the radius.
        const double k = (std::sqrt(2.0) - 1) * 4 / 3;
        const RealPoint start(0, -r);
        // Each segment's first control point mirrors the previous one's second about the joint.
        RealPoint previous(-k * r, -r);
        // Only the second control point is passed in, which keeps the tangents continuous at the
        // joints. At (len, -r) the previous one is (len - k * r, -r), and its mirror image (len +
        // k * r, -r) is just what the first quarter arc needs.
        auto add = [&](const RealPoint& from, const RealPoint& c2, const RealPoint& to) {
            const RealPoint c1 = from + (from - previous);
            if (!path->Head())
                path->MoveTo(from, c1, c2, to);
            else
                path->CurveTo(c1, c2, to);
            previous = c2;
        };
        add(start, {len - k * r, -r}, {len, -r});
        add({len, -r}, {len + r, -k * r}, {len + r, 0});
        add({len + r, 0}, {len + k * r, r}, {len, r});
        add({len, r}, {k * r, r}, {0, r});
        add({0, r}, {-r, k * r}, {-r, 0});
        add({-r, 0}, {-k * r, -r}, {0, -r});
        path->SetFlag(1);
        // Cosine and sine of the line's angle; len is above p here, so the division is sound.
        const double c = (e.x - s.x) / len, n = (e.y - s.y) / len;
        *transform = RealTransform::Affine(c, -n, n, c, s.x, s.y);
    }
    *shape = ShapeRef(path);
}

void TLineTool::Rebuild(const RealPoint& s, const RealPoint& e)
{
    // The bar's width counts in view pixels and serves as the capsule's radius in page units, at
    // least one pixel. At zoom 2, p is 0.5, so width 6 gives r = 3 and width 0 gives r = 0.5.
    const double p = PixelSize(GetWorkArea());
    double r = (GetAttributeBar() ? GetAttributeBar()->GetLineWidth() : 0) * p;
    if (r < p)
        r = p;
    BuildCapsule(s, e, r, p, &shape_, &transform_);
}

void TLineTool::DragStep(WorkAreaPort* drawer, const RealPoint& from, const RealPoint& to, int erase)
{
    // Erasing must not rebuild: it has to invert the path shown last, even if the line width or
    // the zoom has changed since.
    if (!erase)
        Rebuild(from, to);
    if (drawer && shape_.IsSet() && shape_->AsBezierPath() && shape_->AsBezierPath()->Head())
        edit::InvertPath(GetWorkArea(), *shape_->AsBezierPath(), &transform_);
}

void TLineTool::DragEnded(const RealPoint& from, const RealPoint& to)
{
    // Built again for the final points, which may differ from the last step's. A line too short
    // for a path creates no object, but the palette still leaves this tool.
    Rebuild(from, to);
    if (shape_.IsSet() && shape_->AsBezierPath() && shape_->AsBezierPath()->Head())
        new ObjectCreationAction(GetDocument(), CutoutEditor::ObjectOutlineCopy(shape_), transform_,
                                 BarColour(GetAttributeBar()), 4096, 0, BarFilter(GetAttributeBar()),
                                 ObjectCreationAction::kLine);
    if (palette_)
        palette_->SelectToolByIndex(0);  // replaces this tool
}

// The shape tool.

ShapeDragTracker::ShapeDragTracker(TShapeTool* owner, XWorkArea* area)
    : OutlineCursor(area), owner_(owner), scroller_(area)
{
}

void ShapeDragTracker::OnTrack()
{
    const CPoint s = GetStartPoint(), c = CurrentPoint();
    // Maps the unit square onto the drag rectangle in view coordinates. Dragging from (100, 50) to
    // (40, 90) gives the scales -60 and 40, so the template's corner (1, 1) lands on (40, 90) and
    // the shape is mirrored.
    owner_->SetDragTransform(RealTransform::Affine(double(c.x) - s.x, 0, 0, double(c.y) - s.y, s.x, s.y));
    owner_->DrawFeedback();
}

// The drag transform is still that of the last OnTrack, so this second inversion removes exactly
// what was shown.
void ShapeDragTracker::OnUntrack() { owner_->DrawFeedback(); }

void ShapeDragTracker::OnDragEnd()
{
    const CPoint s = GetStartPoint(), c = CurrentPoint();
    const double dx = double(c.x) - s.x, dy = double(c.y) - s.y;
    // The drag must cover at least 8 view pixels, compared as squares: (5, 6) gives 61 and
    // cancels, (8, 0) gives 64 and creates.
    if (dx * dx + dy * dy < 64.0)
        owner_->CancelDrag();
    else
        owner_->CreateShape();
}

void ShapeDragTracker::OnClick() { owner_->CancelDrag(); }

void ShapeDragTracker::Square(double& dx, double& dy)
{
    if (dx < 0 && dy < 0) {
        const double side = std::max(dx, dy);  // the one nearer to zero
        dx = dy = side;
    } else if (dx < 0) {
        // With mixed signs the larger extent wins and both signs are kept, so the square stays on
        // the pointer's side of the start: (-30, 50) becomes (-50, 50).
        const double side = std::max(-dx, dy);
        dx = -side;
        dy = side;
    } else if (dy < 0) {
        const double side = std::max(dx, -dy);
        dx = side;
        dy = -side;
    } else {
        dx = dy = std::max(dx, dy);
    }
}

void ShapeDragTracker::Constrain(CPoint& point, short shift, short)
{
    if (!shift)
        return;
    const CPoint s = GetStartPoint();
    double dx = double(point.x) - s.x, dy = double(point.y) - s.y;
    Square(dx, dy);
    point = CPoint(float(s.x + dx), float(s.y + dy));
}

TShapeTool::TShapeTool(XWorkArea* area, ObjectAttributeBar* bar, ToolPalette* palette, const ShapeRef& outline,
                       int family, int shape)
    : TDrawingTool(area, bar), template_(outline), family_(family), shape_(shape), palette_(palette)
{
    const RealRect b = CutoutEditor::OutlineBounds(outline);
    // The template is brought to the unit square at the origin, which the drag transforms rely on.
    // Moving comes before scaling, because scaling works about the origin: bounds of 20..60 by
    // 10..30 are shifted by (-20, -10), then scaled by 1/40 and 1/20. An outline without width or
    // height stays as it is, which avoids a division by zero.
    if (b.Width() > 0 && b.Height() > 0) {
        template_.TransformUnique(RealTransform::Translation(-b.left, -b.top));
        template_.TransformUnique(RealTransform::Affine(1 / b.Width(), 0, 0, 1 / b.Height(), 0, 0));
    }
}

TShapeTool::~TShapeTool() = default;

void TShapeTool::MouseDown(CPoint& where, short button, short shift, short control)
{
    finished_.reset();
    tracker_.reset();
    shown_ = false;
    tracker_ = std::make_unique<ShapeDragTracker>(this, GetWorkArea());
    tracker_->MouseDown(where, button, shift, control);
}

void TShapeTool::DoubleClick(CPoint& where, short button, short shift, short control)
{
    // The second press of a quick pair starts a drag like any other press.
    MouseDown(where, button, shift, control);
}

void TShapeTool::KeyDown(const KeyEvent& key)
{
    // Backspace goes to the cutout editor in every family.
    if (key.code == 8)
        if (CutoutEditor* cutouts = CutoutsOf(GetWorkArea()))
            cutouts->RemoveLastOutlineSegment();
}

short TShapeTool::CursorAt(CPoint&, short, short, short)
{
    // Each family has its own run of cursor numbers, indexed by the shape: family 1 with shape 3
    // gives 219.
    return short((family_ == 0 ? 228 : family_ == 1 ? 216 : 221) + shape_);
}

long TShapeTool::StatusTipAt(CPoint&, short, short, short)
{
    return family_ == 0 ? 19148 : family_ == 1 ? 19102 : 19116;
}

void TShapeTool::RedrawFeedback()
{
    // Once the drag is over, the transform left from it must not bring the figure back.
    if (tracker_)
        DrawFeedback();
}

void TShapeTool::BuildPanel()
{
    TDrawingTool::BuildPanel();
    TPositioningTool* p = GetPositioningTool();
    ObjectAttributeBar* bar = GetAttributeBar();
    CutoutEditor* cutouts = CutoutsOf(GetWorkArea());
    if (cutouts && family_ >= 0 && family_ <= 2)
        cutouts->SetMode(family_ == 0 ? kCutoutShape : kCutoutOff);
    switch (family_) {
    case 0:
        if (bar)
            bar->SetToolMode(0x181, 10191, 0, 0, 0, 0, 0, 0, 0);
        ToolHelp(bar, 19024, 19030);
        if (p)
            p->SetMode(4, true);
        // Family 0 has set its own positioning mode and leaves here, because the shared call after
        // the switch would replace it with 0.
        return;
    case 1:
        if (bar)
            bar->SetToolMode(0x045, 10193, 0, 0, 0, 0, 0, 0, 0);
        ToolHelp(bar, 19018, 0);
        break;
    case 2:
        if (bar)
            bar->SetToolMode(0x005, 10194, 0, 0, 0, 0, 0, 0, 0);
        ToolHelp(bar, 19022, 0);
        break;
    default:
        xvt_scr_beep();
        return;
    }
    if (p)
        p->SetMode(0, true);
}

void TShapeTool::SetDragTransform(const RealTransform& unit)
{
    // The unit transform ends in view coordinates, and the view mapping carries it on to the
    // document. Feedback and CreateShape both use the combined result, so the object appears where
    // it was last shown.
    dragTransform_ = edit::ViewToDoc(GetWorkArea()).Compose(unit);
}

void TShapeTool::DrawFeedback()
{
    BezierPath* path = template_.IsSet() ? template_->AsBezierPath() : nullptr;
    if (!path)
        return;
    edit::InvertPath(GetWorkArea(), *path, &dragTransform_);
}

// Called from the tracker's own callbacks, directly or through CreateShape, so the tracker is
// parked until the next press rather than destroyed.
void TShapeTool::CancelDrag()
{
    if (tracker_)
        tracker_->Detach();
    finished_ = std::move(tracker_);
}

// Makes a band around the outline, reaching r to either side of it and therefore 2 * r wide. If
// either offset yields no path, the result is an empty reference, which the caller has to test.
ShapeRef TShapeTool::Ring(const ShapeRef& shape, double r)
{
    ShapeRef outer = ShapeRef::FromOffsetPath(shape, r);
    ShapeRef inner = ShapeRef::FromOffsetPath(shape, -r);
    BezierPath* o = outer.IsSet() ? outer->AsBezierPath() : nullptr;
    BezierPath* i = inner.IsSet() ? inner->AsBezierPath() : nullptr;
    if (!o || !i)
        return ShapeRef();
    // The inner outline runs the other way, so that the ring's inside stays empty whatever the
    // filling rule.
    auto* ring = static_cast<BezierPath*>(o->Clone());
    ShapeRef result(ring);
    result.AppendPath(ShapeRef(Reversed(*i)));
    if (BezierPath* r2 = result->AsBezierPath())
        r2->SetFlag(1);
    return result;
}

void TShapeTool::CreateShape()
{
    // The drag is closed first, since the calls below may replace this tool; the transform of the
    // last step stays available in dragTransform_.
    CancelDrag();
    ShapeRef shape = template_;
    shape.TransformUnique(dragTransform_);
    const double px = PixelSize(GetWorkArea());
    const RealRect b = shape.GetBounds();
    // Tests each side in view pixels, which the tracker's distance test does not: a drag of 100 by
    // 3 pixels passes there and is dropped here. The early return keeps this tool current, so the
    // user can try again.
    if (b.Width() < 4.0 * px || b.Height() < 4.0 * px)
        return;
    ObjectAttributeBar* bar = GetAttributeBar();
    TVarnekDoc* document = GetDocument();
    if (family_ == 1) {
        double r = (bar ? bar->GetLineWidth() : 0) * px;
        if (r < px)
            r = px;
        const double m = std::min(b.Width(), b.Height());
        // Limits r to a third of the shorter side, so that the inner outline keeps some room. For
        // a shape of 30 by 12 page units and r = 10, r becomes 4 and the opening is still 4 high.
        if (m / 3.0 <= r)
            r = m / 3.0;
        const ShapeRef ring = Ring(shape, r);
        if (ring.IsSet())
            new ObjectCreationAction(document, CutoutEditor::ObjectOutlineCopy(ring), RealTransform(), BarColour(bar),
                                     4096, 0, BarFilter(bar), ObjectCreationAction::kOutlinedShape);
    } else if (family_ == 2) {
        new ObjectCreationAction(document, CutoutEditor::ObjectOutlineCopy(shape), RealTransform(), BarColour(bar),
                                 4096, 0, BarFilter(bar), ObjectCreationAction::kFilledShape);
    } else if (family_ == 0) {
        // The editor takes the outline and, in its cutout mode, goes on with the edit-cutout tool,
        // which replaces this one.
        if (CutoutEditor* cutouts = CutoutsOf(GetWorkArea()))
            cutouts->AddOutline(shape);
        return;
    } else {
        xvt_scr_beep();
        return;
    }
    if (palette_)
        palette_->SelectToolByIndex(0);  // replaces this tool
}

// Registration.

namespace {

TTool* MakeLine(int, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette* palette)
{
    return new TLineTool(area, bar, palette);
}

// Splits a palette kind into family and shape index; a kind it does not know gives null.
TTool* MakeShape(int kind, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette* palette)
{
    int family = 0, shape = 0;
    switch (kind) {
    case 29: case 30:
        family = 1;
        shape = kind - 29;
        break;
    case 32: case 33:
        family = 1;
        // The offset is 29 here as well, so kinds 32 and 33 become shapes 3 and 4, and index 2 is
        // not used in this family.
        shape = kind - 29;
        break;
    case 35: case 36: case 37: case 38: case 39:
        family = 2;
        shape = kind - 35;
        break;
    case 14: case 15: case 16: case 17:
        family = 0;
        shape = kind - 14;
        break;
    default:
        return nullptr;
    }
    // The outline comes from the palette, so a shape tool cannot be made without one, while the
    // line tool accepts a null palette.
    if (!palette)
        return nullptr;
    return new TShapeTool(area, bar, palette, palette->Outline(shape), family, shape);
}

}  // namespace

void RegisterCreationTools()
{
    RegisterPaletteTool(28, &MakeLine);
    // This list has to agree with the cases in MakeShape: a kind registered here but missing there
    // would give a null tool.
    for (int kind : {14, 15, 16, 17, 29, 30, 32, 33, 35, 36, 37, 38, 39})
        RegisterPaletteTool(kind, &MakeShape);
}
