/*
 * Finds a tool's surroundings through its work area: the document and feedback drawer are fetched
 * on each call, the positioning tool once, at construction.
 */
#include "tools/edit/ToolInterface.h"

#include "graphics/workarea/XWorkArea.h"
#include "projectwin/ProjectWorkArea.h"
#include "tools/edit/PositioningTool.h"

TVarnekDoc* NullToolHandler::GetDocument() const
{
    auto* project = dynamic_cast<ProjectWorkArea*>(area_);
    return project ? project->GetDocument() : nullptr;
}

WorkAreaPort* NullToolHandler::GetFeedbackDrawer() const { return area_ ? area_->GetFeedbackDrawer() : nullptr; }

TTool::TTool(XWorkArea* area, ObjectAttributeBar* bar) : NullToolHandler(area), bar_(bar)
{
    // Stays null when the companion is of another type.
    if (area)
        positioning_ = dynamic_cast<TPositioningTool*>(area->GetCompanion());
}
