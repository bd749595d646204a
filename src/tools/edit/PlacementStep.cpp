/*
 * Moves the selection held since construction by a page transform. Do, Undo and Redo go through
 * one routine that first selects those captured objects again, so a selection changed in between
 * does not redirect the step.
 */
#include "tools/edit/PlacementStep.h"

#include "projectwin/ProjectActions.h"
#include "projectwin/TVarnekDoc.h"

SelectionPlacementStep::SelectionPlacementStep(TVarnekDoc* document, const RealTransform& transform, int target,
                                               long nameId)
    : TAction(document, LoadActionName(nameId), 0, 1), document_(document), transform_(transform), target_(target)
{
    if (document_)
        captured_ = document_->GetSelection();
}

void SelectionPlacementStep::Apply(const RealTransform& t)
{
    document_->SetSelection(captured_, false);
    document_->TransformSelection(t, target_ == 1);
    document_->NotifySelectionChanged();
}

short SelectionPlacementStep::Do()
{
    // An empty selection gives 0 before anything is changed; the document test comes first because
    // the capture is filled only with a document.
    if (!document_ || !captured_->ChildCount())
        return 0;
    Apply(transform_);
    return 1;
}

void SelectionPlacementStep::Undo() { Apply(transform_.Inverse()); }

void SelectionPlacementStep::Redo() { Apply(transform_); }
