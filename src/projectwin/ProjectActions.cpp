#include "projectwin/ProjectActions.h"

#include "projectwin/TVarnekDoc.h"
#include "xvt/xvt.h"

RWCString LoadActionName(long id)
{
    char buffer[512] = {};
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
    saved_ = document_->GetObjectList();
    return true;
}

void ObjectListAction::Undo()
{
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
