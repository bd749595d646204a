#pragma once
// The project as the print preview's page view sees it: its canvas laid out on sheets for its
// print layout, each piece drawn through the project's page renderer.

#include "graphics/workarea/PrvwPageArea.h"
#include "print/ProjectPageRaster.h"

class ProjectModel;
class TPrintLayout;

class ProjectPreview : public PreviewProject {
public:
    explicit ProjectPreview(ProjectModel& model);
    ~ProjectPreview() override;
    ProjectPreview(const ProjectPreview&) = delete;
    ProjectPreview& operator=(const ProjectPreview&) = delete;

    PageCanvas* Canvas() override;
    bool PreparePrint() override;
    void GetPaperSizeMm(float* width, float* height) override;
    void GetUnprintableMargins(float* top, float* left) override;
    float GetPrintOffsetX() override;
    float GetPrintOffsetY() override;
    int GetSizingMode() override;
    float CanvasWidth() override;
    float CanvasHeight() override;
    bool DrawSheetPreview(const RealTransform& pageToView, const RealRect& clip, XWorkArea* view,
                          float gap) override;

    TPrintLayout* Layout() const { return layout_; }
    ProjectModel& Model() const { return model_; }

private:
    ProjectModel& model_;
    TPrintLayout* layout_;
    ProjectPageRaster page_;
};
