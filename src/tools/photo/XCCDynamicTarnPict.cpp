/*
 * Turns mouse input on a picture preview into zooms and pans that can be undone. The mode source
 * decides the cursor at the pointer, and a press starts the tracker that cursor stands for, so
 * cursor and action agree. A tracker changes the view through SetView and keeps the state before
 * and after the gesture, which undo and redo exchange. At the release it offers itself to the
 * document, and once taken, the preview has to let go of it.
 */
#include "tools/photo/XCCDynamicTarnPict.h"

#include <cmath>
#include <utility>

#include "framework/core/CSubview.h"
#include "framework/core/CDrawingContext.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(XCCDynamicTarnPict, 21005, "XCCDynamicTarnPict", XOffscreenPicture)

namespace {
constexpr float kMinZoom = 1.0f / 1024;
constexpr float kMaxZoom = 64;
// Drawn in the inverting mode, a black pen inverts what lies under it.
constexpr COLOR kInvertingPen = 0x07000000;

// The tolerance is 0.1 percent of b, one of the positive zoom limits: 63.95 counts as being at 64,
// so float rounding does not earn another tiny step.
bool Near(float a, float b) { return std::fabs(a - b) <= 0.001f * b; }

void SetWindowCursor(const CView* view, short cursor)
{
    if (WINDOW w = view->GetXVTWindow())
        xvt_win_set_cursor(w, cursor);
}

bool InView(const CView* view, const CPoint& local)
{
    const CRect f = view->GetFrame();
    return local.x >= 0 && local.y >= 0 && local.x <= f.Width() && local.y <= f.Height();
}

// The owner of a preview learns of each change with the preview as the command's object.
void TellOwner(XCCDynamicTarnPict* preview, long command)
{
    if (CSubview* owner = preview->GetEnclosure())
        owner->DoCommand(command, preview);
}

class PreviewZoomTracker : public ViewZoomTracker {
public:
    PreviewZoomTracker(XCCDynamicTarnPict* preview, float reference, const ShownPart& shown, bool zoomIn)
        : ViewZoomTracker(preview, preview->GetGlobalFrame(), reference, shown, zoomIn, false), preview_(preview)
    {
    }

protected:
    void ZoomApplied() override { TellOwner(preview_, XCCDynamicTarnPict::kZoomed); }
    void HandedOver() override { preview_->ForgetTracker(this); }

private:
    XCCDynamicTarnPict* preview_;
};

class PreviewPanTracker : public ViewPanTracker {
public:
    explicit PreviewPanTracker(XCCDynamicTarnPict* preview)
        : ViewPanTracker(preview, preview->GetGlobalFrame(), preview->GetImageOrigin(), preview->GetZoom()),
          preview_(preview)
    {
    }

protected:
    void Panned(bool) override { TellOwner(preview_, XCCDynamicTarnPict::kPanned); }
    void HandedOver() override { preview_->ForgetTracker(this); }

private:
    XCCDynamicTarnPict* preview_;
};
}  // namespace

// Zooming.

ViewZoomTracker::ViewZoomTracker(ZoomImageView* view, const CRect& viewRect, float referenceScale,
                                 const ShownPart& shown, bool zoomIn, bool keepProportions)
    : DragTrackingAction(view), view_(view), viewRect_(viewRect), referenceScale_(referenceScale > 0 ? referenceScale : 1),
      zoomIn_(zoomIn), keepProportions_(keepProportions), current_(shown), saved_(shown)
{
}

void ViewZoomTracker::OnBegin()
{
    SetWindowCursor(view_, zoomIn_ ? kZoomInCursor : kZoomOutCursor);
    saved_ = current_;
    if (keepProportions_)
        DrawCross();
}

long ViewZoomTracker::Name() const { return InView(view_, GetStartPoint()) ? kName : 1; }

void ViewZoomTracker::OnTrack()
{
    const CPoint p = CurrentPoint(), a = GetStartPoint();
    if (p == a && !moved_)
        return;  // the press itself
    // The first movement alone settles whether this is a click: one of (3, 4) keeps it a click,
    // one of (6, 0) makes it a rectangle.
    if (!moved_) {
        moved_ = true;
        click_ = std::fabs(p.x - a.x) < 5 && std::fabs(p.y - a.y) < 5;
    }
    if (!click_ && InView(view_, a))
        DrawRectangle();
}

// Drawing the outline a second time removes it, and its corner comes from the current point. This
// must therefore run while that point is still the one the outline was drawn with.
void ViewZoomTracker::OnUntrack()
{
    if (rectangleShown_)
        DrawRectangle();
}

CPoint ViewZoomTracker::RectangleCorner() const
{
    const CPoint a = GetStartPoint();
    CPoint p = CurrentPoint();
    const float vw = viewRect_.Width(), vh = viewRect_.Height();
    if (!keepProportions_ || !(vw > 0) || !(vh > 0))
        return p;
    // In a view of 200 by 100, a drag of 50 by 50 covers 0.25 of the width and 0.5 of the height,
    // so the width grows to 50 * 200 / 100 = 100 and the rectangle becomes 100 by 50.
    const float w = std::fabs(p.x - a.x), h = std::fabs(p.y - a.y);
    // The relatively shorter side grows to the view's proportions, away from the anchor.
    if (w / vw < h / vh)
        p.x = a.x + (p.x >= a.x ? 1 : -1) * h * vw / vh;
    else if (h / vh < w / vw)
        p.y = a.y + (p.y >= a.y ? 1 : -1) * w * vh / vw;
    return p;
}

void ViewZoomTracker::DrawRectangle()
{
    // An inverted outline from the anchor to the pointer, clipped to the view; drawn twice it is gone.
    const CRect g = view_->GetGlobalFrame();
    const CPoint a = GetStartPoint(), p = RectangleCorner();
    CDrawingContext dc(view_);
    dc.SetClip(&g);
    dc.SetDrawMode(M_XOR);
    dc.SetPenColor(kInvertingPen);
    dc.SetPenWidth(1);
    dc.ModifyEnvironment().SetPenPattern(PAT_SOLID);
    dc.ModifyEnvironment().SetBrushPattern(PAT_HOLLOW);
    dc.DrawRect(CRect::FromEdges(g.left + a.x, g.top + a.y, g.left + p.x, g.top + p.y));
    dc.SetClip(nullptr);
    rectangleShown_ = !rectangleShown_;
}

void ViewZoomTracker::DrawCross()
{
    // Two inverted 8-pixel lines through the press point, clipped to the view.
    const CRect g = view_->GetGlobalFrame();
    const CPoint a = GetStartPoint();
    const float x = g.left + a.x, y = g.top + a.y;
    CDrawingContext dc(view_);
    dc.SetClip(&g);
    dc.SetDrawMode(M_XOR);
    dc.SetPenColor(kInvertingPen);
    dc.SetPenWidth(1);
    dc.ModifyEnvironment().SetPenPattern(PAT_SOLID);
    dc.DrawLine(CPoint(x - 4, y), CPoint(x + 4, y));
    dc.DrawLine(CPoint(x, y - 4), CPoint(x, y + 4));
    dc.SetClip(nullptr);
    crossShown_ = !crossShown_;
}

bool ViewZoomTracker::ApplyZoom(float f, const CPoint& m)
{
    const float scale = current_.scale;
    if (!(scale > 0) || !(f > 0))
        return false;
    // The limits apply to the zoom relative to the reference scale. At r = 40 a factor of 2 would
    // give 80, so f is cut to 64 / 40 = 1.6; a view already at the limit is refused instead.
    const float r = scale / referenceScale_;
    const float next = r * f;
    if ((Near(r, kMinZoom) && next < kMinZoom) || (Near(r, kMaxZoom) && next > kMaxZoom))
        return false;
    if (next > kMaxZoom)
        f = kMaxZoom / r;
    else if (next < kMinZoom)
        f = kMinZoom / r;
    // The shown part's centre moves by the offset of m from the view's centre, over the factor, in
    // image units (a click zooms by 2 about its point); the origin is the part's top-left corner.
    const float cx = viewRect_.Width() / 2, cy = viewRect_.Height() / 2;
    const float centreX = current_.x + cx / scale + (m.x - cx) / f / scale;
    const float centreY = current_.y + cy / scale + (m.y - cy) / f / scale;
    // With scale 1, a view 200 wide, origin 0 and a click at 150 with f = 2, the centre goes from
    // 100 to 125 and the origin to 125 - 50 = 75. Image point 150 is then drawn at (150 - 75) * 2
    // = 150, still under the pointer.
    current_.x = centreX - cx / (scale * f);
    current_.y = centreY - cy / (scale * f);
    current_.width /= f;
    current_.height /= f;
    current_.scale = scale * f;
    view_->SetView(CPoint(current_.x, current_.y), current_.scale, 1);
    ZoomApplied();
    return true;
}

void ViewZoomTracker::OnClick()
{
    // A release within the tracker's own click distance: the click flag decides.
    OnDragEnd();
}

void ViewZoomTracker::OnDragEnd()
{
    if (crossShown_)
        DrawCross();  // taken away before the view shows the new zoom
    const CPoint a = GetStartPoint(), p = CurrentPoint();
    const CPoint m = keepProportions_ ? p : CPoint((a.x + p.x) / 2, (a.y + p.y) / 2);
    const float vw = viewRect_.Width(), vh = viewRect_.Height();
    if (click_ || !moved_) {
        ApplyZoom(zoomIn_ ? 2.0f : 0.5f, m);
    } else if (InView(view_, a)) {
        const CPoint corner = RectangleCorner();
        const float w = std::fabs(corner.x - a.x), h = std::fabs(corner.y - a.y);
        // The width alone sets the factor: in a view 400 wide, a rectangle 100 wide zooms by 4 in
        // or by 0.25 out. The test also keeps the division from meeting zero.
        if (vw > 0 && vh > 0 && w > 0 && h > 0)
            ApplyZoom(zoomIn_ ? vw / w : w / vw, m);
    }
    // Once the document owns this object, HandedOver lets the preview release its pointer without
    // deleting it.
    if (HandToDocument())
        HandedOver();
}

// The two parts change places after the view goes back, so the next call goes the other way. If a
// click took the scale from 1 to 2, the first call shows 1 and keeps 2 as saved, which is why Undo
// can serve as redo.
void ViewZoomTracker::Restore()
{
    view_->SetView(CPoint(saved_.x, saved_.y), saved_.scale, 1);
    std::swap(current_, saved_);
}

void ViewZoomTracker::Undo()
{
    Restore();
    ZoomApplied();
}

// The drag itself zooms nothing, but its inverted outline and cross must go first: inverting again
// erases them only over the pixels they were drawn on.
void ViewZoomTracker::DoCancel(short, short)
{
    OnUntrack();
    if (crossShown_)
        DrawCross();
    Restore();
    Detach();
}

// Panning.

ViewPanTracker::ViewPanTracker(ZoomImageView* view, const CRect& viewRect, const CPoint& origin, float scale)
    : DragTrackingAction(view), view_(view), viewRect_(viewRect), scale_(scale), current_(origin), saved_(origin)
{
}

void ViewPanTracker::OnBegin()
{
    SetWindowCursor(view_, kDragCursor);
    saved_ = current_;
    pressed_ = false;
}

void ViewPanTracker::OnTrack()
{
    if (!pressed_) {
        pressed_ = true;  // the press itself moves nothing
        return;
    }
    if (!(scale_ > 0))
        return;
    // The offset is taken from the press and the saved origin, not from the last position, so
    // rounding does not add up over a long drag. At scale 2, moving 10 pixels right puts the
    // origin 5 units left of the saved one.
    const CPoint p = CurrentPoint(), a = GetStartPoint();
    // The picture follows the pointer: the origin moves the other way.
    current_ = CPoint(saved_.x - (p.x - a.x) / scale_, saved_.y - (p.y - a.y) / scale_);
    view_->SetView(current_, scale_, 1);
    Panned(false);
}

void ViewPanTracker::OnDragEnd()
{
    Panned(true);
    if (HandToDocument())
        HandedOver();
}

void ViewPanTracker::Undo()
{
    Restore();
    Panned(true);
}

void ViewPanTracker::OnClick() { OnDragEnd(); }

void ViewPanTracker::Restore()
{
    view_->SetView(saved_, scale_, 1);
    std::swap(current_, saved_);
}

void ViewPanTracker::DoCancel(short, short)
{
    Restore();
    Detach();
}

// The preview.

const PickedColorSet& XCCDynamicTarnPict::DefaultColors()
{
    static const PickedColorSet identity = PickedColorSet::Identity();
    return identity;
}

const CombinMatrix& XCCDynamicTarnPict::DefaultMatrix()
{
    static const CombinMatrix identity;
    return identity;
}

XCCDynamicTarnPict::XCCDynamicTarnPict(CSubview* parent, const CRect& frame, ZoomSource* image, uint8_t flag,
                                       const PickedColorSet& colors, const CombinMatrix& matrix,
                                       ZoomDragModeSource* modes)
    : ZoomImageView(parent, frame, nullptr, 0, DefaultColors(), DefaultMatrix())
{
    // The base was built with a null source and so stopped before fitting a zoom; the real source
    // is fitted here.
    SetPicture(image, flag, colors, matrix, modes);
}

// A tracker still held dies with the preview, but one taken over by the document does not. Such a
// step keeps a plain pointer to the view, so the view has to outlive the history that uses it.
XCCDynamicTarnPict::~XCCDynamicTarnPict() = default;

void XCCDynamicTarnPict::SetPicture(ZoomSource* image, uint8_t flag, const PickedColorSet& colors,
                                    const CombinMatrix& matrix, ZoomDragModeSource* modes)
{
    SetSource(image, flag, colors, matrix);
    modes_ = modes;
}

short XCCDynamicTarnPict::CursorAt(const CPoint& local, short control)
{
    // The base class answers first, and its answer stands when there is no mode source, the point
    // is outside or no mode is on. If several modes are on, the first one tested below wins.
    CursorQuery own;
    ZoomImageView::QueryCursor(own, local, 0, control);
    if (!modes_ || !InView(this, local))
        return own.cursor;
    if (modes_->IsModeFourOn())
        return kDragModeCursor;
    // Control swaps the cursors of the two zoom modes, and as MouseDown acts on the cursor, it
    // also reverses the zoom.
    if (modes_->IsModeOneOn())
        return control ? ViewZoomTracker::kZoomOutCursor : ViewZoomTracker::kZoomInCursor;
    if (modes_->IsModeTwoOn())
        return control ? ViewZoomTracker::kZoomInCursor : ViewZoomTracker::kZoomOutCursor;
    return own.cursor;
}

void XCCDynamicTarnPict::QueryCursor(CursorQuery& query, const CPoint& where, short shift, short control)
{
    ZoomImageView::QueryCursor(query, where, shift, control);
    if (modes_ && InView(this, where))
        query.cursor = CursorAt(where, control);
}

ViewZoomTracker* XCCDynamicTarnPict::CreateZoomTracker(bool zoomIn)
{
    ZoomSource* source = Source();
    const float reference = source && source->ResolutionFactor() > 0 ? source->ResolutionFactor() : 1.0f;
    const CRect f = GetFrame();
    const float zoom = GetZoom();
    ShownPart shown;
    shown.x = GetImageOrigin().x;
    shown.y = GetImageOrigin().y;
    // A view 300 wide at zoom 1.5 shows 300 / 1.5 = 200 image units. A zoom that is not positive
    // gives size 0, and ApplyZoom then refuses to work.
    shown.width = zoom > 0 ? f.Width() / zoom : 0;
    shown.height = zoom > 0 ? f.Height() / zoom : 0;
    shown.scale = zoom;
    return new PreviewZoomTracker(this, reference, shown, zoomIn);
}

ViewPanTracker* XCCDynamicTarnPict::CreatePanTracker() { return new PreviewPanTracker(this); }

void XCCDynamicTarnPict::ForgetTracker(const DragTracker* tracker)
{
    // The pointer is released, not reset, because the document owns the object now and deleting it
    // here would leave the history with a dead pointer. The comparison keeps a newer tracker from
    // being dropped on behalf of an older one.
    if (tracker_.get() == tracker)
        (void)tracker_.release();
}

void XCCDynamicTarnPict::MouseDown(CPoint p, short button, short shift, short control)
{
    const short cursor = button == 0 ? CursorAt(p, control) : 0;
    DragTracker* tracker = nullptr;
    if (cursor == kDragModeCursor)
        tracker = CreatePanTracker();
    else if (cursor == ViewZoomTracker::kZoomInCursor || cursor == ViewZoomTracker::kZoomOutCursor)
        tracker = CreateZoomTracker(cursor == ViewZoomTracker::kZoomInCursor);
    if (!tracker) {
        ZoomImageView::MouseDown(p, button, shift, control);
        return;
    }
    // Deletes the previous tracker if no document took it; a taken one has already been released
    // from this pointer.
    tracker_.reset();
    tracker_.reset(tracker);
    tracker_->MouseDown(p, button, shift, control);
}
