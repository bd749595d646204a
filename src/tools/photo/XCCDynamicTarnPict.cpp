#include "tools/photo/XCCDynamicTarnPict.h"

#include <cmath>

#include "XVTPatch/CSubview.h"
#include "power/CDrawingContext.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(XCCDynamicTarnPict, 21005, "XCCDynamicTarnPict", XOffscreenPicture)

namespace {
constexpr float kMinZoom = 1.0f / 1024;
constexpr float kMaxZoom = 64;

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
    PreviewZoomTracker(XCCDynamicTarnPict* preview, float reference, bool zoomIn)
        : ViewZoomTracker(preview, reference, zoomIn), preview_(preview)
    {
    }

protected:
    void ZoomApplied() override { TellOwner(preview_, XCCDynamicTarnPict::kZoomed); }

private:
    XCCDynamicTarnPict* preview_;
};

class PreviewPanTracker : public ViewPanTracker {
public:
    explicit PreviewPanTracker(XCCDynamicTarnPict* preview) : ViewPanTracker(preview), preview_(preview) {}

protected:
    void Panned(bool) override { TellOwner(preview_, XCCDynamicTarnPict::kPanned); }

private:
    XCCDynamicTarnPict* preview_;
};
}  // namespace

// Zooming.

ViewZoomTracker::ViewZoomTracker(ZoomImageView* view, float referenceScale, bool zoomIn)
    : DragTracker(view), view_(view), referenceScale_(referenceScale > 0 ? referenceScale : 1), zoomIn_(zoomIn)
{
}

void ViewZoomTracker::OnBegin()
{
    SetWindowCursor(view_, zoomIn_ ? kZoomInCursor : kZoomOutCursor);
    savedOrigin_ = view_->GetImageOrigin();
    savedScale_ = view_->GetZoom();
}

long ViewZoomTracker::Name() const { return InView(view_, GetStartPoint()) ? kName : 1; }

void ViewZoomTracker::OnTrack()
{
    const CPoint p = CurrentPoint(), a = GetStartPoint();
    if (p == a && !moved_)
        return;  // the press itself
    if (!moved_) {
        moved_ = true;
        click_ = std::fabs(p.x - a.x) < 5 && std::fabs(p.y - a.y) < 5;
    }
    if (!click_ && InView(view_, a))
        DrawFeedback();
}

void ViewZoomTracker::OnUntrack()
{
    if (feedbackShown_)
        DrawFeedback();
}

void ViewZoomTracker::DrawFeedback()
{
    // An inverted outline from the anchor to the pointer, clipped to the view; drawn twice it is gone.
    const CRect g = view_->GetGlobalFrame();
    const CPoint a = GetStartPoint(), p = CurrentPoint();
    CDrawingContext dc(view_);
    dc.SetClip(&g);
    dc.SetDrawMode(M_XOR);
    dc.SetPenColor(0x00FFFFFF);
    dc.SetPenWidth(1);
    dc.ModifyEnvironment().SetBrushPattern(PAT_HOLLOW);
    dc.DrawRect(CRect::FromEdges(g.left + a.x, g.top + a.y, g.left + p.x, g.top + p.y));
    dc.SetClip(nullptr);
    feedbackShown_ = !feedbackShown_;
}

bool ViewZoomTracker::ApplyZoom(float f, const CPoint& m)
{
    const float scale = view_->GetZoom();
    if (!(scale > 0) || !(f > 0))
        return false;
    const float r = scale / referenceScale_;
    float next = r * f;
    if ((Near(r, kMinZoom) && next < kMinZoom) || (Near(r, kMaxZoom) && next > kMaxZoom))
        return false;
    if (next > kMaxZoom)
        f = kMaxZoom / r;
    else if (next < kMinZoom)
        f = kMinZoom / r;
    // The image point under m stays under m.
    const float newScale = scale * f;
    const CPoint o = view_->GetImageOrigin();
    view_->SetView(CPoint(o.x + m.x / scale - m.x / newScale, o.y + m.y / scale - m.y / newScale), newScale, 1);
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
    const CPoint a = GetStartPoint(), p = CurrentPoint();
    const CPoint m((a.x + p.x) / 2, (a.y + p.y) / 2);
    const CRect f = view_->GetFrame();
    if (click_ || !moved_) {
        ApplyZoom(zoomIn_ ? 2.0f : 0.5f, m);
    } else if (InView(view_, a)) {
        const float w = std::fabs(p.x - a.x), h = std::fabs(p.y - a.y);
        if (f.Width() > 0 && f.Height() > 0 && w > 0 && h > 0)
            ApplyZoom(zoomIn_ ? f.Width() / w : w / f.Width(), m);
    }
    Detach();
}

void ViewZoomTracker::Restore() { view_->SetView(savedOrigin_, savedScale_, 1); }

void ViewZoomTracker::DoCancel(short, short)
{
    OnUntrack();
    Restore();
    Detach();
}

// Panning.

ViewPanTracker::ViewPanTracker(ZoomImageView* view) : DragTracker(view), view_(view) {}

void ViewPanTracker::OnBegin()
{
    SetWindowCursor(view_, kDragCursor);
    savedOrigin_ = view_->GetImageOrigin();
    scale_ = view_->GetZoom();
}

void ViewPanTracker::OnTrack()
{
    const CPoint p = CurrentPoint(), a = GetStartPoint();
    if (p == a || !(scale_ > 0))
        return;
    // The image follows the pointer.
    view_->SetView(CPoint(savedOrigin_.x - (p.x - a.x) / scale_, savedOrigin_.y - (p.y - a.y) / scale_), scale_, 1);
    Panned(false);
}

void ViewPanTracker::OnDragEnd()
{
    Panned(true);
    Detach();
}

void ViewPanTracker::OnClick() { OnDragEnd(); }

void ViewPanTracker::DoCancel(short, short)
{
    view_->SetView(savedOrigin_, scale_, 1);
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
    SetPicture(image, flag, colors, matrix, modes);
}

XCCDynamicTarnPict::~XCCDynamicTarnPict() = default;

void XCCDynamicTarnPict::SetPicture(ZoomSource* image, uint8_t flag, const PickedColorSet& colors,
                                    const CombinMatrix& matrix, ZoomDragModeSource* modes)
{
    SetSource(image, flag, colors, matrix);
    modes_ = modes;
}

short XCCDynamicTarnPict::CursorAt(const CPoint& local, short control)
{
    CursorQuery own;
    ZoomImageView::QueryCursor(own, local, 0, control);
    if (!modes_ || !InView(this, local))
        return own.cursor;
    if (modes_->IsModeFourOn())
        return kDragModeCursor;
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
    return new PreviewZoomTracker(this, reference, zoomIn);
}

ViewPanTracker* XCCDynamicTarnPict::CreatePanTracker() { return new PreviewPanTracker(this); }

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
    tracker_.reset();
    tracker_.reset(tracker);
    tracker_->MouseDown(p, button, shift, control);
}
