/*
 * Applies, undoes and redoes changes to the picture inside a selected photo group. The colour and
 * sharpen actions exchange the held value with the picture's, so one Swap serves all directions;
 * cloning holds both overlays and puts in the one wanted. Each step goes through PictureOfGroup
 * first, and if that finds nothing, Do returns 0 while undo and redo set failed_.
 */
#include "projectwin/PhotoPictureActions.h"

#include "engine/images/Picture.h"
#include "graphics/objects/LayeredImageObject.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/TVarnekDoc.h"

TImagePicture* PictureOfGroup(const CompositeObjectRef& group)
{
    if (!group.IsSet() || group->ChildCount() != 1)
        return nullptr;
    const GraphicObjectRef only = GraphicObjectList::At(group->Children(), 0);
    // The cast below relies on this kind check.
    if (!only.IsSet() || only.Kind() != 2)
        return nullptr;
    // Starts as null, so callers see no picture if the call below sets none.
    TImagePicture* picture = nullptr;
    RealTransform transform;
    static_cast<LayeredImageObject*>(only.Get())->GetPictureInfo(&picture, &transform);
    return picture;
}

// Colour change.

ColorChangeAction::ColorChangeAction(TVarnekDoc* document, const PickedColorSet& tables, const CombinMatrix& matrix,
                                     long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document), selection_(document->GetSelection()),
      tables_(tables), matrix_(matrix)
{
}

// With tables A in the picture and B held, Do leaves B in the picture and A held; undo runs the
// same exchange and restores A, and redo brings back B.
bool ColorChangeAction::Swap(bool notify)
{
    document_->SetSelection(selection_, notify);
    TImagePicture* picture = PictureOfGroup(selection_);
    if (!picture)
        return false;
    const PickedColorSet tables = picture->curves;
    picture->curves = tables_;
    tables_ = tables;
    const CombinMatrix matrix = picture->matrix;
    picture->matrix = matrix_;
    matrix_ = matrix;
    // selection_ is known to be set here, as PictureOfGroup returns null for an unset group.
    document_->NotifyChanged(selection_->GetBounds());
    return true;
}

short ColorChangeAction::Do() { return Swap(false) ? 1 : 0; }

void ColorChangeAction::Redo() { failed_ = Swap(true) ? 0 : 1; }

// Sharpen and blur.

SharpenBlurAction::SharpenBlurAction(TVarnekDoc* document, float value, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document), selection_(document->GetSelection()),
      value_(value)
{
}

bool SharpenBlurAction::Swap(bool notify)
{
    document_->SetSelection(selection_, notify);
    TImagePicture* picture = PictureOfGroup(selection_);
    if (!picture)
        return false;
    const float before = picture->GetFilteringValue();
    // A picture that refuses the value keeps its own, and so does the action.
    if (picture->SetFilteringValue(value_) != 0)
        return false;
    // Taken over only once the picture has accepted value_; any earlier, a refusal would lose the
    // value still to be applied.
    value_ = before;
    document_->NotifyChanged(selection_->GetBounds());
    return true;
}

short SharpenBlurAction::Do() { return Swap(false) ? 1 : 0; }

void SharpenBlurAction::Redo() { failed_ = Swap(true) ? 0 : 1; }

// Cloning.

CloningAction::CloningAction(TVarnekDoc* document, const PSmartPtr& oldOverlay, const PSmartPtr& newOverlay,
                             long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), old_(oldOverlay), new_(newOverlay), document_(document),
      selection_(document->GetSelection())
{
}

short CloningAction::Do()
{
    // new_ is not assigned here; the step only confirms that the photo can be found and announces
    // the change.
    if (!PictureOfGroup(selection_))
        return 0;
    document_->NotifyChanged(selection_->GetBounds());
    return 1;
}

void CloningAction::Put(const PSmartPtr& overlay)
{
    TImagePicture* picture = PictureOfGroup(selection_);
    // Set on each call, so a later success clears an earlier failure.
    failed_ = picture ? 0 : 1;
    if (!picture)
        return;
    picture->cloningOverlay = overlay;
    document_->NotifyChanged(selection_->GetBounds());
}

void CloningAction::Undo() { Put(old_); }

void CloningAction::Redo() { Put(new_); }
