/*
 * Carries a cutout change forward and back by exchanging cutout states on one object. Do has
 * TakeObject fetch the object from the group captured at construction, stores its cutout in
 * saved_, makes the change and applies the picture move. Undo and Redo share Swap, so saved_ holds
 * the earlier state after Do or Redo and the later one after Undo. Changed then reports the
 * result.
 */
#include "tools/edit/CutoutActions.h"

#include "document/model/ProjectModel.h"
#include "foundation/String.h"
#include "projectwin/TVarnekDoc.h"

namespace {

RWCString LoadName(long id) {
  String text;
  LoadResString(text, id);
  return RWCString(text.CStr());
}

bool IsIdentity(const RealTransform& t) { return t == RealTransform(); }

}  // namespace

CutoutAction::CutoutAction(TVarnekDoc* document, const RealTransform& delta, long nameId, short post)
    : TAction(document, LoadName(nameId), 0, post),
      document_(document),
      delta_(delta),
      project_(document ? document->GetSelection() : CompositeObjectRef()) {}

bool CutoutAction::TakeObject() {
  if (!document_ || !project_.IsSet() || project_->ChildCount() != 1) return false;
  document_->SetSelection(project_, false);
  object_ = GraphicObjectList::At(project_->Children(), 0);
  return object_.IsSet();
}

void CutoutAction::Changed(const RealRect& before) {
  document_->SetModified(1);
  if (ProjectModel* model = document_->GetModel()) model->RebuildContentChain();
  // Old and new bounds together, so that the area the object has left is refreshed as well.
  document_->NotifyChanged(before.Union(object_->GetBounds()));
  document_->NotifyGeometryChanged();
  document_->NotifySelectionChanged();
}

void CutoutAction::Swap(bool forward) {
  // Without a successful Do there is no object, and undo and redo do nothing.
  if (!object_.IsSet()) return;
  document_->SetSelection(project_, false);
  const RealRect before = object_->GetBounds();
  // Captured before RestoreTo overwrites it; kept in saved_, it lets the next Swap go the other
  // way.
  const CutoutState now = CutoutState::Of(object_.Get());
  saved_.RestoreTo(object_.Get());
  saved_ = now;
  if (!IsIdentity(delta_)) object_->TransformInPage(forward ? delta_ : delta_.Inverse(), true);
  Changed(before);
}

void CutoutAction::Undo() { Swap(false); }
void CutoutAction::Redo() { Swap(true); }

SetCutoutAction::SetCutoutAction(TVarnekDoc* document, const ShapeRef& shape, const RealTransform& delta,
                                 long nameId, int32_t follow, short post)
    : CutoutAction(document, delta, nameId, post), shape_(shape), follow_(follow) {}

short SetCutoutAction::Do() {
  if (!TakeObject()) return 0;
  const RealRect before = object_->GetBounds();
  saved_ = CutoutState::Of(object_.Get());
  // The mapping below works on a copy, so shape_ keeps the coordinates it was given in.
  ShapeRef shape = shape_.IsSet() ? ShapeRef(shape_->Clone()) : ShapeRef();
  if (follow_ && shape.IsSet()) shape.TransformUnique(object_->CutoutTransform());
  object_->ApplyCutoutShape(shape);
  if (!IsIdentity(delta_)) object_->TransformInPage(delta_, true);
  Changed(before);
  return 1;
}

DeleteCutoutAction::DeleteCutoutAction(TVarnekDoc* document, const RealTransform& delta, long nameId, short post)
    : CutoutAction(document, delta, nameId, post) {}

short DeleteCutoutAction::Do() {
  if (!TakeObject()) return 0;
  const RealRect before = object_->GetBounds();
  saved_ = CutoutState::Of(object_.Get());
  object_->ClearCutout();
  if (!IsIdentity(delta_)) object_->TransformInPage(delta_, true);
  Changed(before);
  return 1;
}
