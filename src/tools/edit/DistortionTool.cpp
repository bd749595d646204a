/*
 * Previews each drag as a bow on the page and turns the finished drag into a distortion action on
 * the document. The intensity lives in two places: the control bar's slider while there is a bar,
 * and the value behind CurrentDistortionIntensity, which stands in when there is none. BuildPanel
 * loads the intensity and gives it to the bar, DragStep reads it afresh for every preview, and
 * DragEnded copies it back before the action's strength is worked out.
 */
#include "tools/edit/DistortionTool.h"

#include "graphics/workarea/WorkAreaPort.h"
#include "graphics/workarea/XWorkArea.h"
#include "projectwin/DistortionActions.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/ProjectCutoutEditor.h"
#include "tools/edit/ToolPalette.h"
#include "tools/photo/DistortionStroke.h"
#include "ui/HelpContext.h"

namespace {

TTool* MakeDistortion(int, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette*)
{
    return new TDistortionTool(area, bar);
}

}  // namespace

void RegisterDistortionTool() { RegisterPaletteTool(TDistortionTool::kKind, &MakeDistortion); }

float TDistortionTool::SliderValue() const
{
    ObjectAttributeBar* bar = GetAttributeBar();
    return bar ? float(bar->GetToolSliderValue()) : CurrentDistortionIntensity();
}

void TDistortionTool::BuildPanel()
{
    const float intensity = LoadDistortionIntensity();
    if (TPositioningTool* p = GetPositioningTool()) {
        p->SetPanelOwner(0);
        p->SetMode(0, true);
    }
    if (ProjectCutoutEditor* cutouts = ProjectCutoutEditor::Of(GetWorkArea()))
        cutouts->Editor().SetMode(kCutoutInactive);
    if (ObjectAttributeBar* bar = GetAttributeBar()) {
        bar->SetToolMode(0x123, 10198, 1746, 10199, 10200, 0, 100, intensity, 1.0f);
        bar->SetToolHelp(XHelpContext::FromTexts(HelpEntry(19038L)), XHelpContext::FromTexts(HelpEntry(19040L)),
                         XHelpContext::FromTexts(HelpEntry(19042L)));
    }
}

void TDistortionTool::PanelCommand(long command, void* data)
{
    TVarnekDoc* document = GetDocument();
    switch (command) {
    case 3508:
        StoreDistortionIntensity(SliderValue());
        return;
    case 3509:
        if (document)
            new TDistortionResetAction(document);
        return;
    default:
        TDragTool::PanelCommand(command, data);
    }
}

void TDistortionTool::DragStep(WorkAreaPort* drawer, const RealPoint& from, const RealPoint& to, int erase)
{
    if (drawer) {
        // The same bow is traced whether erase is set or not; only the drag base is told which of
        // the two it is.
        const auto bow = DistortionBow(CPoint(from.x, from.y), CPoint(to.x, to.y), SliderValue());
        drawer->Begin();
        drawer->MoveToPage(RealPoint(bow[0].x, bow[0].y));
        for (std::size_t i = 1; i < bow.size(); ++i)
            drawer->LineToPage(RealPoint(bow[i].x, bow[i].y), 0);
        drawer->End();
    }
    TDragTool::DragStep(drawer, from, to, erase);
}

void TDistortionTool::DragEnded(const RealPoint& from, const RealPoint& to)
{
    // Runs even without a document, so the shared value follows the slider in either case; with no
    // bar it is assigned to itself.
    CurrentDistortionIntensity() = SliderValue();
    if (TVarnekDoc* document = GetDocument())
        new TDistortionAction(document, from, to, DistortionStrength(CurrentDistortionIntensity()));
}
