/*
 * Translates between what the mouse tools work in, view points and view transforms, and what the
 * document stores in page coordinates. Hit tests and selecting convert the point or rectangle and
 * ask the document; a finished drag comes in as a view transform and becomes either an undoable
 * step or, in the image positioning mode, a trial move collected in moves_. That mode has to be
 * begun before it is applied or cancelled, and its two flags also decide which handles are drawn,
 * what is redrawn and who answers the panel commands. Document notices keep the page tiles,
 * handles and palette in step with the selection.
 */
#include "tools/edit/PositioningTool.h"

#include <algorithm>
#include <cmath>

#include "framework/core/CGlobalClassLib.h"
#include "framework/views/ModalDesktop.h"
#include "graphics/objects/GraphicObject.h"
#include "graphics/render/PageTileCache.h"
#include "graphics/workarea/WorkAreaPort.h"
#include "graphics/workarea/XWorkArea.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/Feedback.h"
#include "projectwin/PageActions.h"
#include "projectwin/ProjectWorkArea.h"
#include "tools/edit/ToolPalette.h"
#include "xvt/xvt.h"

namespace {

// The document's placement step: the objects (target 0) or the images inside their cutouts (1).
void Place(TVarnekDoc* document, const RealTransform& t, int target, long nameId)
{
    new PlacementAction(document, t, target == 1, nameId);
}

// The work area's window as the desktop's modal front window (1) or no more (0): while a photo is
// positioned, the program's other windows take no input.
void SetModalMainWindow(const XWorkArea* area, short flag)
{
    CGlobalClassLib* lib = CGlobalClassLib::Get();
    auto* desktop = dynamic_cast<TModalDesktop*>(lib ? lib->GetDesktop() : nullptr);
    // Without a modal desktop, a work area or a window nothing happens, so the mode can also run
    // where no window can be made modal.
    if (CWindow* window = area ? area->GetWindow() : nullptr; desktop && window)
        desktop->SetModalWindow(window, flag);
}

}  // namespace

TPositioningTool::TPositioningTool(XWorkArea* area, TVarnekDoc* document, ObjectAttributeBar* bar)
    : area_(area), document_(document), bar_(bar), observer_(document, this)
{
}

TPositioningTool::~TPositioningTool() = default;

void TPositioningTool::Observer::Notify(long code, void*)
{
    // Code 2 redraws the page under the selection, while code 3 moves the handles, which are
    // feedback drawn over the page and not part of its tiles.
    if (code == 2)
        owner_->RedrawSelectionArea();
    if (code == 3) {
        owner_->RefreshHandles();
        // The palette's buttons follow the selection.
        if (ToolPalette* palette = owner_->GetPalette())
            palette->UpdateButtons(true);
    }
}

RealPoint TPositioningTool::ToDoc(const CPoint& p) const { return edit::ToReal(area_->ViewToDocPoint(p)); }

RealTransform TPositioningTool::ToDocument(const RealTransform& viewTransform) const
{
    // Compose applies its argument first: a page point goes to the view, through the drag, and
    // back to the page. At zoom 2 a view shift of 10 pixels thus becomes a page shift of 5.
    return edit::ViewToDoc(area_).Compose(viewTransform.Compose(edit::DocToView(area_)));
}

int TPositioningTool::SelectionCount() const { return document_ ? document_->SelectionCount() : 0; }

bool TPositioningTool::SingleSelectionIsPhoto() const
{
    if (SelectionCount() != 1)
        return false;
    return document_->GetSelection()->HasPicture();
}

bool TPositioningTool::SelectionFrame(RealRect* rect, RealTransform* placement) const
{
    if (SelectionCount() != 1)
        return false;
    const CompositeObjectRef s = document_->GetSelection();
    *rect = s->FrameRect();
    *placement = s->FrameTransform();
    return true;
}

int TPositioningTool::HandleAt(const CPoint& point) const
{
    // The zoom is a divisor below; the negated comparison turns away zero, negative and NaN values
    // alike.
    if (SelectionCount() == 0 || !(area_->GetZoom() > 0))
        return 0;
    // Six view pixels expressed in page units, so handles are equally easy to hit at each zoom: 3
    // units at zoom 2, 12 at zoom 0.5.
    const double tolerance = 6.0 / area_->GetZoom();
    return document_->GetSelection()->HitHandle(ToDoc(point), tolerance, InImagePositioning());
}

RealPoint TPositioningTool::HandlePoint(int number) const
{
    // The origin returned for an empty selection looks like a real point, so callers that care
    // must test the selection first.
    if (SelectionCount() == 0)
        return RealPoint(0, 0);
    const RealPoint d = document_->GetSelection()->GetHandlePoint(number, InImagePositioning());
    return edit::DocToView(area_).MapPoint(d);
}

bool TPositioningTool::HitObject(const CPoint& point) const
{
    return document_ && document_->FindObjectAt(ToDoc(point), false).IsSet();
}

bool TPositioningTool::HitUnselectedObject(const CPoint& point) const
{
    if (!document_)
        return false;
    const GraphicObjectRef o = document_->FindObjectAt(ToDoc(point), false);
    // Over an empty spot both this test and HitSelectedObject are false; one is not the negation
    // of the other.
    return o.IsSet() && !o->Selected();
}

bool TPositioningTool::HitSelectedObject(const CPoint& point) const
{
    if (!document_)
        return false;
    const GraphicObjectRef o = document_->FindObjectAt(ToDoc(point), false);
    return o.IsSet() && o->Selected();
}

void TPositioningTool::SelectAt(const CPoint& point, bool extend)
{
    if (document_)
        document_->ClickSelect(ToDoc(point), extend);
}

void TPositioningTool::SelectInRect(const RealRect& viewRect, bool extend)
{
    // The marquee is drawn in view pixels, but the document compares it with objects in page
    // coordinates.
    if (document_)
        document_->MarqueeSelect(edit::ViewToDoc(area_).MapRect(viewRect), extend);
}

// Drawing.

namespace {

// Which parts of the selection each handle mode shows: 1 corner handles, 2 middle handles, 4 the frame.
int PartsOf(int mode)
{
    // Bit 4 marks the image positioning variant and does not change the parts: 15 is read as 11,
    // 13 as 9 and 14 as 10. Other modes, such as the initial 0, show the frame alone.
    switch (mode & ~4) {
    case 11:
        return 7;
    case 9:
        return 5;
    case 10:
        return 6;
    default:
        return 4;
    }
}

}  // namespace

RealRect TPositioningTool::HandlesArea() const
{
    if (SelectionCount() == 0)
        return RealRect();
    const CompositeObjectRef s = document_->GetSelection();
    // The page bounds are widened where needed before the conversion to the view, so that one
    // mapping covers both the object and its image.
    RealRect bounds = s->GetBounds();
    // In the image positioning mode the handles go round the image inside the cutout.
    if (InImagePositioning() || (mode_ & 4))
        bounds = bounds.Union(s->FrameTransform().MapRect(s->FrameRect()));
    RealRect r = edit::DocToView(area_).MapRect(bounds);
    // The margin is added in view pixels, after the mapping, so it stays 7 pixels wide at each
    // zoom; the handles stick out beyond the bounds they sit on.
    r = RealRect(r.left - 7, r.top - 7, r.right + 7, r.bottom + 7);
    const CRect size = area_->GetSizeRect();
    return r.Intersection(RealRect(size.left, size.top, size.right, size.bottom));
}

void TPositioningTool::DrawHandles()
{
    // Stored before the early return, because RefreshHandles needs the area of the last drawing to
    // clear it.
    handlesArea_ = HandlesArea();
    WorkAreaPort* port = area_->GetFeedbackDrawer();
    if (!port || SelectionCount() == 0)
        return;
    port->Begin();
    // Adding 4 to the mode marks the image variant for PartsOf; the last argument separately makes
    // the selection draw round the image.
    document_->GetSelection()->DrawSelection(*port, nullptr, PartsOf(InImagePositioning() ? mode_ + 4 : mode_),
                                             InImagePositioning());
    port->End();
}

void TPositioningTool::InvalidateViewRect(const RealRect& r) const
{
    WINDOW win = area_->GetXVTWindow();
    if (!win || r.IsEmpty())
        return;
    const CRect frame = area_->GetGlobalFrame();
    // View coordinates are shifted by the work area's place in the window and rounded outward, so
    // that partly covered pixels are included: edges at 10.3 and 20.2 become 10 and 21.
    RCT rct{short(std::floor(frame.top + r.top)), short(std::floor(frame.left + r.left)),
            short(std::ceil(frame.top + r.bottom)), short(std::ceil(frame.left + r.right))};
    xvt_dwin_invalidate_rect(win, &rct);
}

void TPositioningTool::RefreshHandles()
{
    const RealRect now = HandlesArea();
    // The area last drawn is invalidated along with the new one; otherwise handles would stay
    // visible at the place the selection has left.
    InvalidateViewRect(now.Union(handlesArea_));
    handlesArea_ = now;
    if (InImagePositioning() || panelOwner_)
        UpdateBar();
}

// EraseOutline makes this same call, so a tracker has to erase with exactly the transform it drew
// last, before it goes on to the next one.
void TPositioningTool::DrawOutline(const RealTransform& viewTransform)
{
    WorkAreaPort* port = area_->GetFeedbackDrawer();
    if (!port || SelectionCount() == 0)
        return;
    port->Begin();
    document_->GetSelection()->DrawOutline(*port, ToDocument(viewTransform), false);
    port->End();
}

// Changes.

void TPositioningTool::CommitTransform(const RealTransform& viewTransform, long nameId)
{
    if (!document_ || SelectionCount() == 0)
        return;
    const RealTransform t = ToDocument(viewTransform);
    // During the mode the image moves at once and no step is made. The newest move is composed on
    // the outside, so moves_ stays the total since the mode began and its inverse takes back all
    // of them.
    if (InImagePositioning()) {
        moves_ = t.Compose(moves_);
        document_->TransformSelection(t, true);
        RefreshHandles();
        return;
    }
    Place(document_, t, 0, nameId);
}

void TPositioningTool::SetMode(int mode, bool refresh)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    if (refresh)
        RefreshHandles();
}

void TPositioningTool::ApplyMode(int mode)
{
    // Indexed by the mode number: four matrix terms, a shift in view pixels and the undo name. The
    // row order must match the numbers callers pass to ApplyMode.
    static const struct {
        double m00, m01, m10, m11, tx, ty;
        long name;
    } kModes[9] = {
        {-1, 0, 0, 1, 0, 0, 17064}, {1, 0, 0, -1, 0, 0, 17066}, {0, -1, 1, 0, 0, 0, 17004},
        {-1, 0, 0, -1, 0, 0, 17004}, {0, 1, -1, 0, 0, 0, 17004}, {1, 0, 0, 1, 0, -1, 17002},
        {1, 0, 0, 1, 0, 1, 17002},   {1, 0, 0, 1, -1, 0, 17002}, {1, 0, 0, 1, 1, 0, 17002},
    };
    if (mode < 0 || mode > 8 || SelectionCount() == 0)
        return;
    const auto& m = kModes[mode];
    // The point of handle 9 is moved to the origin, the matrix applied, and the point moved back,
    // so it stays fixed in flips and turns. With it at x 100, mode 0 takes x 120 to 20, then -20,
    // then 80. For the nudges the two translations cancel out, leaving one view pixel, which is
    // half a page unit at zoom 2.
    const RealPoint c = HandlePoint(9);
    const RealTransform t = RealTransform::Translation(c.x, c.y)
                                .Compose(RealTransform::Affine(m.m00, m.m01, m.m10, m.m11, m.tx, m.ty))
                                .Compose(RealTransform::Translation(-c.x, -c.y));
    CommitTransform(t, m.name);
}

// The image positioning mode.

PageTileCache* TPositioningTool::PageTiles() const
{
    // Only a project work area has page tiles; for others this is null, which both callers check.
    auto* project = dynamic_cast<ProjectWorkArea*>(area_);
    return project ? project->GetPageTiles() : nullptr;
}

void TPositioningTool::SetPositioningFlag(int16_t flag)
{
    // The page's tiles draw the selected photo whole while the mode runs; a change redraws them.
    if (PageTileCache* tiles = PageTiles())
        tiles->SetRenderMode(flag);
}

void TPositioningTool::RedrawSelectionArea() const
{
    PageTileCache* tiles = PageTiles();
    if (!tiles || SelectionCount() == 0)
        return;
    const CompositeObjectRef s = document_->GetSelection();
    // The bounds are already in page coordinates, as the tiles expect, so no view conversion is
    // made here.
    tiles->Invalidate(s->GetBounds().ToCRect());
    if (!InImagePositioning())
        return;
    // The images show beyond their cutouts in the mode: their own rectangles are redrawn too.
    for (int i = 0; i < s->ChildCount(); ++i) {
        const GraphicObjectRef child = s->ChildAt(i);
        if (child.IsSet())
            tiles->Invalidate(child->FrameTransform().MapRect(child->FrameRect()).ToCRect());
    }
}

void TPositioningTool::BeginImagePositioning()
{
    if (InImagePositioning())
        return;
    // The flags are set before the bar and the handles are updated, since both read them; moves_
    // restarts from the identity so that moves of an earlier run are not taken back again.
    imagePositioning_ = true;
    cutoutDriven_ = false;
    SetPositioningFlag(1);
    panelOwner_ = 1;
    moves_ = RealTransform();
    UpdateBar();
    RefreshHandles();
    SetModalMainWindow(area_, 1);
}

void TPositioningTool::BeginCutoutImagePositioning()
{
    if (cutoutDriven_)
        return;
    // Taking over a mode begun from the panel keeps the window modal once.
    const bool modal = InImagePositioning();
    cutoutDriven_ = imagePositioning_ = true;
    SetPositioningFlag(1);
    moves_ = RealTransform();
    if (panelOwner_)
        UpdateBar();
    if (!modal)
        SetModalMainWindow(area_, 1);
}

void TPositioningTool::EndMode(bool restore)
{
    (void)restore;
    // Cleared first, so that the handles are measured round the object again and the bar shows its
    // normal state. The refresh still clears the larger area the image handles took up, because
    // handlesArea_ remembers it.
    imagePositioning_ = cutoutDriven_ = false;
    SetPositioningFlag(0);
    RefreshHandles();
    if (panelOwner_)
        UpdateBar();
    SetModalMainWindow(area_, 0);
}

void TPositioningTool::ApplyImagePositioning()
{
    if (!InImagePositioning())
        return;
    // Remembered here because the flags are cleared before the choice between the two endings is
    // made.
    const bool cutout = cutoutDriven_;
    // The trial moves are taken off first, so that the one step starts at the original placement
    // and holds the whole change. After moves of 5 right and 3 down, the image goes back by both
    // and the step moves it by (5, 3). Started by the cutout editor, the mode makes no step, and
    // that editor uses the total itself.
    if (document_ && SelectionCount() > 0)
        document_->TransformSelection(moves_.Inverse(), true);
    imagePositioning_ = cutoutDriven_ = false;
    if (!cutout && document_ && SelectionCount() > 0)
        Place(document_, moves_, 1, 17028);
    EndMode(false);
}

void TPositioningTool::CancelImagePositioning()
{
    if (!InImagePositioning())
        return;
    // Taking back the total restores the placement from before the mode; as the moves made no
    // steps, there is nothing to undo.
    if (document_ && SelectionCount() > 0)
        document_->TransformSelection(moves_.Inverse(), true);
    EndMode(true);
}

void TPositioningTool::RemoveAllMoves()
{
    if (!document_ || SelectionCount() == 0)
        return;
    const CompositeObjectRef s = document_->GetSelection();
    if (InImagePositioning()) {
        const bool cutout = cutoutDriven_;
        // This must come before moves_ is overwritten, since its old value is what takes the trial
        // moves back.
        document_->TransformSelection(moves_.Inverse(), true);
        // The change that brings the image back onto the object's own placement.
        moves_ = s->CutoutTransform().Compose(s->FrameTransform().Inverse());
        imagePositioning_ = cutoutDriven_ = false;
        if (!cutout)
            Place(document_, moves_, 1, 17028);
        EndMode(false);
        return;
    }
    // Outside the modes: the straightened placement, committed as a page-space change (the commit
    // takes view-space transforms, so the change is carried into view space first).
    const RealTransform& p = s->FrameTransform();
    // Both scales and the position are kept while the off-diagonal terms become 0, which removes
    // turning and skew. The change first undoes the present placement and then applies the
    // straight one; CommitTransform's conversion to page space cancels the one into view space
    // made here.
    const RealTransform straight = RealTransform::Affine(p.ScaleX(), 0, 0, p.ScaleY(), p.tx, p.ty);
    const RealTransform change = straight.Compose(p.Inverse());
    const RealTransform viewChange = edit::DocToView(area_).Compose(change.Compose(edit::ViewToDoc(area_)));
    CommitTransform(viewChange, 17028);
}

bool TPositioningTool::RoutePanelCommand(long command)
{
    // Handled even while the mode runs: the begin then returns at once and the command still
    // counts as taken. The other commands pass on unless the mode is on.
    if (command == kBeginImagePositioning) {
        BeginImagePositioning();
        return true;
    }
    if (!InImagePositioning())
        return false;
    switch (command) {
    case kApply:
        ApplyImagePositioning();
        return true;
    case kRemoveAll:
        RemoveAllMoves();
        return true;
    case kCancel:
        CancelImagePositioning();
        return true;
    default:
        return false;
    }
}

void TPositioningTool::UpdateBar()
{
    // While the cutout editor drives the mode, the bar is left as it is.
    if (!bar_ || cutoutDriven_)
        return;
    bar_->SetToolMode(imagePositioning_ ? 0x181 : 0x1a, 0, 0, 0, 0, 0, 0, 0, 0);
}
