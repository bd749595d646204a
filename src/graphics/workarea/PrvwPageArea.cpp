/*
 * Fits a project's print sheets into the view and keeps zoom and pan within limits. Refresh
 * compares the printer and layout values with the stored ones and on a change calls FitToView,
 * which works out a scale and applies it through ZoomAround. ScrollTo rebuilds the page transform
 * that DoDraw hands to the project. The project is not owned and may be null, in which case the
 * sheet grid counts as 1 by 1.
 */
#include "graphics/workarea/PrvwPageArea.h"

#include <cmath>

#include "graphics/canvas/PageCanvas.h"
#include "framework/core/CDrawingContext.h"
#include "xvt/xvt.h"

namespace {

// Space around and between the sheets, in view units, so it does not grow with the zoom.
constexpr float kGap = 20.0f;
// At least this much of the sheets' shorter side, and of the canvas page while panning, stays in sight.
constexpr float kMinSpan = 8.0f;
constexpr float kPanKeep = 16.0f;

}  // namespace

PrvwPageArea::PrvwPageArea(CSubview* enclosure, const CRect& frame) : XWorkArea(enclosure, frame) {}

PrvwPageArea::~PrvwPageArea()
{
    // A project that is still set must be alive here, because its canvas is told to drop its page
    // list.
    if (project_)
        if (PageCanvas* canvas = project_->Canvas())
            canvas->DropPageList();
}

void PrvwPageArea::GridSize(int* columns, int* rows)
{
    *columns = *rows = 1;
    PageCanvas* canvas = project_ ? project_->Canvas() : nullptr;
    if (!canvas || !project_->PreparePrint())
        return;
    // The counts are read after PreparePrint has laid out the pages. A failed layout or a count of
    // 0 leaves the 1 by 1 default.
    if (canvas->SheetColumns() > 0 && canvas->SheetRows() > 0) {
        *columns = canvas->SheetColumns();
        *rows = canvas->SheetRows();
    }
}

void PrvwPageArea::Refresh()
{
    if (!project_)
        return;
    float width = 0, height = 0, top = 0, left = 0;
    project_->GetPaperSizeMm(&width, &height);
    project_->GetUnprintableMargins(&top, &left);
    float offsetY = project_->GetPrintOffsetY();
    float offsetX = project_->GetPrintOffsetX();
    int mode = project_->GetSizingMode();
    // The stored margins start at -1, so a first call that reads margins of 0 still counts as a
    // change.
    if (paperWidth_ == width && paperHeight_ == height && marginLeft_ == left && marginTop_ == top &&
        offsetY_ == offsetY && offsetX_ == offsetX && sizingMode_ == mode)
        return;
    paperWidth_ = width;
    paperHeight_ = height;
    marginLeft_ = left;
    marginTop_ = top;
    offsetY_ = offsetY;
    offsetX_ = offsetX;
    sizingMode_ = mode;
    FitToView();
}

void PrvwPageArea::FitToView()
{
    int c = 1, r = 1;
    GridSize(&c, &r);
    float contentWidth = c * paperWidth_;
    float contentHeight = r * paperHeight_;
    CRect f = GetFrame();
    // The gaps come off the frame before the scale is taken: two columns of 200 in a frame 460
    // wide leave 460 - 60 = 400 for 400, a scale of 1.
    float availWidth = f.Width() - (c + 1) * kGap;
    float availHeight = f.Height() - (r + 1) * kGap;
    float sx = contentWidth != 0 ? availWidth / contentWidth : 1.0f;
    float sy = contentHeight != 0 ? availHeight / contentHeight : 1.0f;
    float s = sx < sy ? sx : sy;
    if (s != 0) {
        // The centre is given in page units, so the fixed gaps are divided by the scale: one gap
        // of 20 at scale 0.5 adds 40.
        contentWidth += (c - 1) * kGap / s;
        contentHeight += (r - 1) * kGap / s;
    }
    ZoomAround(CPoint(contentWidth / 2, contentHeight / 2), s, 1);
    // Read back, not copied from s, because ZoomAround may have limited it; SetFrame compares the
    // zoom with this value.
    fitZoom_ = GetZoom();
}

void PrvwPageArea::ZoomAround(const CPoint& centre, float zoom, short redraw)
{
    int c = 1, r = 1;
    GridSize(&c, &r);
    if (zoom > kMaxZoom) {
        xvt_scr_beep();
        zoom = kMaxZoom;
    }
    // Without printer information a side is 0: the limit comes from the positive side only.
    float w = c * paperWidth_, h = r * paperHeight_;
    float shorter = w > 0 && h > 0 ? (w < h ? w : h) : (w > 0 ? w : h);
    if (shorter > 0 && zoom < kMinSpan / shorter) {
        xvt_scr_beep();
        // A single 210 by 297 sheet cannot go below 8 / 210, about 0.038.
        zoom = kMinSpan / shorter;
    } else if (!(zoom > 0)) {
        // Never a zero or negative zoom: keep the one in force.
        xvt_scr_beep();
        // The test is written as not greater than 0, so a NaN ends here too.
        zoom = GetZoom();
    }
    XWorkArea::ZoomAround(centre, zoom, redraw);
}

void PrvwPageArea::ScrollTo(const CPoint& target, short redraw)
{
    float x = std::floor(target.x), y = std::floor(target.y);
    float z = GetZoom();
    // Set before the base scroll, so that drawing done during it uses the new position. A new zoom
    // reaches the transform only through this call.
    pageToView_.SetAffine(z, 0, 0, z, x, y);
    inverseTransform_ = pageToView_.Inverse();
    XWorkArea::ScrollTo(target, redraw);
}

void PrvwPageArea::PanTo(const CPoint& pointer)
{
    CRect f = GetFrame();
    float z = GetZoom();
    float pageWidth = project_ ? project_->CanvasWidth() * z : 0.0f;
    float pageHeight = project_ ? project_->CanvasHeight() * z : 0.0f;
    CPoint d = pointer - PanStart();
    // The limits apply to the origin: a frame 400 wide and a page 300 wide allow from -284 to 384.
    d.x = LimitPanAxis(d.x, PanStartOrigin().x, f.Width() - kPanKeep, kPanKeep - pageWidth);
    d.y = LimitPanAxis(d.y, PanStartOrigin().y, f.Height() - kPanKeep, kPanKeep - pageHeight);
    XWorkArea::PanTo(PanStart() + d);
}

void PrvwPageArea::DoDraw(const CRect& clip)
{
    if (!IsVisible())
        return;
    CRect c = clip.Intersection(GetGlobalFrame());
    CDrawingContext dc(this);
    dc.SetBrushColor(0x999999);
    dc.ModifyEnvironment().SetBrushPattern(PAT_SOLID);
    dc.SetPenColor(0x999999);
    dc.SetPenPattern(PAT_SOLID);
    dc.SetPenStyle(P_SOLID);
    dc.SetPenWidth(1);
    dc.SetDrawMode(M_COPY);
    dc.SetClip(&c);
    const CRect g = GetGlobalFrame();
    dc.DrawRect(g);
    // A raised border: white along the top and left, grey along the bottom and right.
    const float right = g.right - 1, bottom = g.bottom - 1;
    dc.SetPenColor(0xFFFFFF);
    dc.DrawLine(CPoint(g.left, bottom), CPoint(g.left, g.top));
    dc.DrawLine(CPoint(g.left, g.top), CPoint(right, g.top));
    dc.SetPenColor(0x808080);
    dc.DrawLine(CPoint(right, g.top), CPoint(right, bottom));
    dc.DrawLine(CPoint(right, bottom), CPoint(g.left, bottom));
    dc.SetClip(nullptr);
    // The transform gives view coordinates; the sheets are drawn in the window's.
    const RealTransform toWindow = RealTransform::Translation(g.left, g.top).Compose(pageToView_);
    if (project_ && project_->Canvas())
        project_->DrawSheetPreview(toWindow, RealRect::FromCRect(c), this, kGap);
}

void PrvwPageArea::SetFrame(const CRect& r)
{
    XWorkArea::SetFrame(r);
    // A view still at its fitted zoom is fitted again to the new size; a different zoom is kept. 0
    // means no fit has been made.
    if (fitZoom_ != 0 && GetZoom() == fitZoom_)
        FitToView();
}
