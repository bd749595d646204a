#pragma once
// The print preview's page view: the printed sheets laid out in a grid on a grey background,
// fitted to the view, zoomed within limits and panned so that part of the page stays in sight.

#include "engine/geometry/Geometry.h"
#include "graphics/workarea/XWorkArea.h"

class PageCanvas;

// What the preview asks of the project it shows and of the project's print layout; the print
// preview window supplies it.
class PreviewProject {
public:
    virtual ~PreviewProject() = default;
    // The project's canvas, or null.
    virtual PageCanvas* Canvas() = 0;
    // Lays out the print pages for the print layout; false when that fails.
    virtual bool PreparePrint() = 0;
    // Millimetres; both 0 without printer information.
    virtual void GetPaperSizeMm(float* width, float* height) = 0;
    virtual void GetUnprintableMargins(float* top, float* left) = 0;
    virtual float GetPrintOffsetX() = 0;
    virtual float GetPrintOffsetY() = 0;
    virtual int GetSizingMode() = 0;
    // The canvas page size in millimetres.
    virtual float CanvasWidth() = 0;
    virtual float CanvasHeight() = 0;
    // Draws the prepared sheets (clip in window coordinates); false when there is nothing to draw.
    virtual bool DrawSheetPreview(const RealTransform& pageToView, const RealRect& clip, XWorkArea* view,
                                  float gap) = 0;
};

class PrvwPageArea : public XWorkArea {
public:
    // The largest zoom: the float nearest 100000 x 72 / 25.4.
    static constexpr float kMaxZoom = 283464.5625f;

    PrvwPageArea(CSubview* enclosure, const CRect& frame);
    ~PrvwPageArea() override;

    void SetProject(PreviewProject* project) { project_ = project; }
    // Reads the printer and layout values and fits again when any changed.
    void Refresh();
    void FitToView();

    float GetFitZoom() const { return fitZoom_; }
    const RealTransform& PageToView() const { return pageToView_; }
    const RealTransform& InverseTransform() const { return inverseTransform_; }

    void DoDraw(const CRect& clip) override;
    void SetFrame(const CRect& r) override;
    void ScrollTo(const CPoint& target, short redraw) override;
    void PanTo(const CPoint& pointer) override;
    void ZoomAround(const CPoint& centre, float zoom, short redraw) override;

private:
    // Columns and rows of the sheet grid, after preparing the pages again.
    void GridSize(int* columns, int* rows);

    RealTransform inverseTransform_;
    RealTransform pageToView_;
    PreviewProject* project_ = nullptr;
    float fitZoom_ = 0.0f;
    int sizingMode_ = 0;
    float paperWidth_ = 0.0f;
    float paperHeight_ = 0.0f;
    float marginLeft_ = -1.0f;
    float marginTop_ = -1.0f;
    float offsetY_ = 0.0f;
    float offsetX_ = 0.0f;
};
