/*
 * Plugs the editing tools into the registries and hook slots that the project window, the palette
 * and the top bar call through. InstallEditingTools fills the tables: tool factories by palette
 * kind, view classes by layout name, and callbacks. AttachEditingTools is then reached through its
 * slot for a window and builds the positioning tool, the cutout editor and the palette's buttons
 * on that window's work area. The callbacks hold no state: each finds its bar, palette or
 * companion again from the window or view it is given, and does nothing or answers false when the
 * cast fails.
 */
#include "tools/edit/EditingTools.h"

#include "layouts/app/LayoutCatalogue.h"
#include "projectwin/ColorActions.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekWin.h"
#include "tools/edit/AlignDialog.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/CloningWindow.h"
#include "tools/edit/ShadowWindow.h"
#include "tools/edit/CreationTools.h"
#include "tools/edit/DistortionTool.h"
#include "tools/edit/CutoutTools.h"
#include "tools/edit/ModeHandlers.h"
#include "tools/edit/ObjectTools.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/ProjectCutoutEditor.h"
#include "tools/edit/RedEyeTool.h"
#include "tools/edit/ShapeOutlines.h"
#include "tools/edit/ToolPalette.h"
#include "ui/TextToolWindow.h"
#include "ui/VarnekTopBar.h"

namespace {

// One factory per tool class, in the form RegisterPaletteTool takes; the kind and the palette are
// not needed to construct the tool.
template <class Tool>
TTool* Make(int, XWorkArea* area, ObjectAttributeBar* bar, ToolPalette*)
{
    return new Tool(area, bar);
}

}  // namespace

void AttachEditingTools(TVarnekWin* window)
{
    ProjectWorkArea* area = window ? window->GetWorkArea() : nullptr;
    if (!area)
        return;
    // Either view can be absent or of another class; the cast then gives null, and the positioning
    // tool is still set up without it.
    auto* bar = dynamic_cast<ObjectAttributeBar*>(window->GetLayoutViews().view1537);
    auto* palette = dynamic_cast<ToolPalette*>(window->GetLayoutViews().view1062);
    // The handlers go before the positioning tool they use.
    area->SetToolMode(0, nullptr, 1);
    auto positioning = std::make_unique<TPositioningTool>(area, area->GetDocument(), bar);
    positioning->SetPalette(palette);
    auto cutouts = std::make_unique<ProjectCutoutEditor>(area, area->GetDocument());
    cutouts->SetPalette(palette);
    // The editor gets a plain pointer back to its future owner. It must be set before the move
    // below, which empties cutouts; the pointer stays good because moving a unique_ptr does not
    // move the object.
    cutouts->SetPositioning(positioning.get());
    positioning->SetCutoutEditor(std::move(cutouts));
    // The local pointer is empty from here on; later code reaches the tool through GetCompanion,
    // as applyPlacementMode does.
    area->SetCompanion(std::move(positioning));
    if (palette) {
        palette->BuildToolPalette(area, bar);
        const ShapeRef outlines[5] = {MakeShapeOutline(0), MakeShapeOutline(1), MakeShapeOutline(2),
                                      MakeShapeOutline(3), MakeShapeOutline(4)};
        palette->SetShapeOutlines(outlines);
    }
}

void InstallEditingTools()
{
    InstallModeHandlers();
    RegisterPaletteTool(0, &Make<TSelectionTool>);
    RegisterPaletteTool(2, &Make<TRotateTool>);
    RegisterPaletteTool(3, &Make<TSkewTool>);
    RegisterPaletteTool(4, &Make<TPerspectiveTool>);
    RegisterPaletteTool(26, &Make<TTextTool>);
    // The palette's automatic colour correction acts at once on the selected photos.
    SetAutoCorrectRunner([](XWorkArea* area) {
        auto* project = dynamic_cast<ProjectWorkArea*>(area);
        TVarnekDoc* document = project ? project->GetDocument() : nullptr;
        // With no photo in the selection no action is made, so the document stays as it is.
        if (document && AutoCorrectAction::SelectionHasPhoto(document))
            new AutoCorrectAction(document, 0, AutoCorrectAction::kCorrectionId);
    });
    RegisterCreationTools();
    RegisterTextToolWindowClass();
    InstallAlignDialog();
    RegisterDistortionTool();
    RegisterCutoutTools();
    RegisterRedEyeTool();
    RegisterCloningWindow();
    RegisterShadowTool();
    // An enclosure that is not a CSubview reaches the constructor as null.
    RegisterLayoutClass("ToolPaletteView", [](const ViewDescription& d, CObjectRWC* enclosure) -> CObjectRWC* {
        return new ToolPalette(dynamic_cast<CSubview*>(enclosure), CRect(d.place[0], d.place[1], d.place[2], d.place[3]));
    });
    RegisterLayoutClass("ObjectAttributeBar", [](const ViewDescription& d, CObjectRWC* enclosure) -> CObjectRWC* {
        return new ObjectAttributeBar(dynamic_cast<CSubview*>(enclosure),
                                      CRect(d.place[0], d.place[1], d.place[2], d.place[3]));
    });
    GetProjectToolSlots().attachEditingTools = &AttachEditingTools;
    // The top bar hands the project window's document on to the control bar.
    VarnekTopBar::Hooks().setUpAttributeBar = [](CView* view, long value) {
        if (auto* bar = dynamic_cast<ObjectAttributeBar*>(view))
            bar->Build(reinterpret_cast<TVarnekDoc*>(value));
    };
    VarnekTopBar::Hooks().relayoutAttributeBar = [](CView* view, short) {
        if (auto* bar = dynamic_cast<ObjectAttributeBar*>(view))
            bar->ApplyWidth(true);
    };
    // The control bar's Apply and Cancel put the window's keys in the work area's hands; the
    // palette follows the window's busy state.
    GetProjectWindowSlots().attributeBarKeyMode = [](TVarnekWin* window) {
        // No window or no bar counts as key mode off.
        auto* bar = window ? dynamic_cast<ObjectAttributeBar*>(window->GetLayoutViews().view1537) : nullptr;
        return bar && bar->applyCancelMode != 0;
    };
    GetProjectWindowSlots().enablePalette = [](TVarnekWin* window, bool enable) {
        if (auto* palette = window ? dynamic_cast<ToolPalette*>(window->GetLayoutViews().view1062) : nullptr)
            palette->UpdateButtons(enable);
    };
    GetProjectToolSlots().applyPlacementMode = [](TVarnekWin* window, int mode) {
        ProjectWorkArea* area = window ? window->GetWorkArea() : nullptr;
        if (auto* positioning = area ? dynamic_cast<TPositioningTool*>(area->GetCompanion()) : nullptr)
            positioning->ApplyMode(mode);
    };
}
