/*
 * Actions that capture the selection group when they are built and act on that same group later,
 * whatever is selected by then. Do answers 0 before changing anything when there is nothing to
 * record; otherwise it keeps what undo needs and makes the change. The object-list actions undo by
 * putting a saved list back and redo by repeating the operation. The set-up and opacity actions
 * instead swap their held values with the current ones, so one routine serves both directions.
 */
#include "projectwin/ProjectActions.h"

#include "document/model/ProjectModel.h"
#include "projectwin/TVarnekDoc.h"
#include "xvt/xvt.h"

RWCString LoadActionName(long id)
{
    char buffer[512] = {};
    // After a failed lookup the buffer is emptied again, so nothing the call left in it is taken
    // for a name.
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return RWCString(buffer);
}

ObjectListAction::ObjectListAction(TVarnekDoc* document, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document), captured_(document->GetSelection())
{
}

bool ObjectListAction::TakeSnapshot()
{
    if (captured_->ChildCount() == 0)
        return false;
    // This must run before the change: Undo puts back exactly this list.
    saved_ = document_->GetObjectList();
    return true;
}

void ObjectListAction::Undo()
{
    // The list comes back first, so that removed objects are on the page again before they are
    // selected and their area is redrawn.
    document_->RestoreObjectList(saved_);
    document_->SetSelection(captured_, true);
    document_->NotifyChanged(captured_->GetBounds());
}

DeleteObjectsAction::DeleteObjectsAction(TVarnekDoc* document, long nameId, short post)
    : ObjectListAction(document, nameId, post)
{
}

short DeleteObjectsAction::Do()
{
    if (!TakeSnapshot())
        return 0;
    Redo();
    return 1;
}

void DeleteObjectsAction::Redo()
{
    // RemoveSelectedObjects works on whatever is selected, so the captured group is made the
    // selection first. No notification is sent for a selection that is about to go.
    document_->SetSelection(captured_, false);
    document_->RemoveSelectedObjects();
}

ArrangeAction::ArrangeAction(TVarnekDoc* document, int mode, long nameId, short post)
    : ObjectListAction(document, nameId, post), mode_(mode)
{
}

void ArrangeAction::Apply()
{
    switch (mode_) {
    case 0:
        document_->SendSelectionToBack();
        break;
    case 1:
        document_->BringSelectionToFront();
        break;
    case 2:
        document_->MoveSelectionBackward();
        break;
    // Takes every mode other than 0, 1 and 2, not just 3.
    default:
        document_->MoveSelectionForward();
        break;
    }
}

short ArrangeAction::Do()
{
    if (!TakeSnapshot())
        return 0;
    document_->SetSelection(captured_, false);
    Apply();
    return 1;
}

void ArrangeAction::Redo()
{
    document_->SetSelection(captured_, true);
    Apply();
}

ProjectSetupAction::ProjectSetupAction(TVarnekDoc* document, double width, double height, const LengthUnit& units,
                                       int32_t kind, std::unique_ptr<PageCanvas> layout, int32_t paperId,
                                       long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document), width_(width), height_(height),
      units_(units), kind_(kind), layout_(std::move(layout)), paperId_(paperId)
{
}

short ProjectSetupAction::Do()
{
    const PageSettings& page = document_->GetModel()->Settings();
    // The page holds its sizes in single precision: compared as such.
    const bool layoutVariant = layout_ && layout_->IsTwoSided();
    // Of the two layouts only the two-sidedness is compared, and an absent layout counts as not
    // two-sided.
    const bool pageVariant = page.Canvas() && page.Canvas()->IsTwoSided();
    // Without the casts a width such as 21.1 would differ from the page's rounded float, and an
    // unchanged set-up would be recorded as a change.
    if (page.Width(units_) == float(width_) && page.Height(units_) == float(height_) && page.CanvasKind() == kind_ &&
        pageVariant == layoutVariant && page.PaperFormat() == paperId_)
        return 0;
    Redo();
    document_->SelectAll();
    document_->SetModified(1);
    return 1;
}

void ProjectSetupAction::Redo()
{
    PageSettings& page = document_->GetModel()->Settings();
    // The old sizes are read in the page's own unit before any setter runs, and that unit is kept
    // with them for the way back.
    const LengthUnit units = page.Unit();
    const double width = page.Width(units), height = page.Height(units);
    const int32_t kind = page.CanvasKind(), paperId = page.PaperFormat();
    // Ownership of the current layout passes to the action before SetCanvas installs the other
    // one, so the old layout survives for undo.
    std::unique_ptr<PageCanvas> installed = page.DetachLayout();
    page.SetCanvas(std::move(layout_), kind_);
    page.SetUnits(units_);
    page.SetWidth(float(width_), units_);
    page.SetHeight(float(height_), units_);
    page.SetPaperFormat(paperId_);
    document_->ApplyPaperLayout();
    document_->ApplyPaperSize();
    document_->NotifyPageSetupChanged();
    // The action now holds the former settings. With a page 210 wide and a request for 297, the
    // page has 297 and width_ has 210; the next call swaps them back.
    width_ = width;
    height_ = height;
    units_ = units;
    kind_ = kind;
    paperId_ = paperId;
    layout_ = std::move(installed);
}

CapturedSelectionAction::CapturedSelectionAction(TVarnekDoc* document, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document), captured_(document->GetSelection())
{
}

void CapturedSelectionAction::SelectCaptured(bool notify) { document_->SetSelection(captured_, notify); }

OpacityAction::OpacityAction(TVarnekDoc* document, long nameId, short post)
    : KeptValuesAction(document, nameId, post)
{
}

std::vector<int16_t> OpacityAction::SelectionValues() const { return document_->GetSelectionOpacityValues(); }

void OpacityAction::SetSelectionValues(const std::vector<int16_t>& values)
{
    document_->SetSelectionOpacityValues(values);
}

SetOpacityAction::SetOpacityAction(TVarnekDoc* document, int16_t percent, long nameId, short post)
    : OpacityAction(document, nameId, post), percent_(percent)
{
}

short SetOpacityAction::Do()
{
    // The base step selects the captured objects and keeps their present values, so it has to come
    // before the new opacity is set.
    if (!OpacityAction::Do())
        return 0;
    document_->SetSelectionOpacity(percent_);
    return 1;
}

OpacityStepAction::OpacityStepAction(TVarnekDoc* document, int16_t step, long nameId, short post)
    : OpacityAction(document, nameId, post), step_(step)
{
}

short OpacityStepAction::Do()
{
    if (!OpacityAction::Do())
        return 0;
    // Only Do steps. Redo is inherited and swaps the kept values in, so repeated undo and redo do
    // not add the step again.
    document_->StepSelectionOpacity(step_);
    return 1;
}
