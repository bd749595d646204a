/*
 * Lays the project's canvas out on sheets for the print preview, using the layout the model keeps.
 * PreparePrint makes the raster member the layout's page source before the canvas prepares its
 * pages, and DrawSheetPreview passes that same layout to the canvas with the view's window. The
 * size and offset queries go to the canvas or the layout and answer zero when it is missing.
 */
#include "print/ProjectPreview.h"

#include "document/model/ProjectModel.h"
#include "print/PrintLayout.h"
#include "print/ProjectPrintLayout.h"

ProjectPreview::ProjectPreview(ProjectModel& model) : model_(model), layout_(GetPrintLayout(model)), page_(&model) {}

ProjectPreview::~ProjectPreview()
{
    if (PageCanvas* canvas = Canvas())
        canvas->DropPageList();
    // The layout belongs to the model and outlives this object, while its page source points at
    // the member page_; leaving it set would keep a dangling pointer.
    if (layout_)
        layout_->SetPageSource(nullptr);
}

PageCanvas* ProjectPreview::Canvas() { return model_.Settings().Canvas(); }

bool ProjectPreview::PreparePrint()
{
    PageCanvas* canvas = Canvas();
    if (!canvas || !layout_)
        return false;
    layout_->SetPageSource(&page_);
    return canvas->PreparePrint(*layout_);
}

void ProjectPreview::GetPaperSizeMm(float* width, float* height)
{
    *width = *height = 0;
    if (layout_)
        layout_->GetPaperSizeMm(width, height);
}

void ProjectPreview::GetUnprintableMargins(float* top, float* left)
{
    // The layout reports four margins at once; the bottom and right ones are dropped here.
    float bottom = 0, right = 0;
    *top = *left = 0;
    if (layout_)
        layout_->GetUnprintableMargins(top, left, &bottom, &right);
}

float ProjectPreview::GetPrintOffsetX() { return layout_ ? float(layout_->GetSoftShiftX(true)) : 0.0f; }

float ProjectPreview::GetPrintOffsetY() { return layout_ ? float(layout_->GetSoftShiftY(true)) : 0.0f; }

int ProjectPreview::GetSizingMode() { return layout_ ? layout_->GetSizingMode() : 0; }

float ProjectPreview::CanvasWidth()
{
    PageCanvas* canvas = Canvas();
    return canvas ? float(canvas->PageRect().Width()) : 0.0f;
}

float ProjectPreview::CanvasHeight()
{
    PageCanvas* canvas = Canvas();
    return canvas ? float(canvas->PageRect().Height()) : 0.0f;
}

bool ProjectPreview::DrawSheetPreview(const RealTransform& pageToView, const RealRect& clip, XWorkArea* view,
                                      float gap)
{
    PageCanvas* canvas = Canvas();
    if (!canvas || !layout_ || !view)
        return false;
    const IntRect c(int32_t(clip.left), int32_t(clip.top), int32_t(clip.right), int32_t(clip.bottom));
    return canvas->DrawSheetPreview(pageToView, c, view->GetXVTWindow(), *layout_, gap);
}
