/*
 * Carries out changes of a captured group of page objects and takes them back. The document's
 * operations work on the current selection, so the captured group is selected again before them.
 * Undo takes several forms: duplicate removes the copies it kept, alignment swaps stored
 * placements, placement applies an inverse matrix, and the shadow and feathering classes supply
 * value lists to their shared base. A Do that answers 0 has refused the step.
 */
#include "projectwin/PageActions.h"

#include <cmath>

#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"

// Cut.

CutAction::CutAction(TVarnekDoc* document, ProjectWorkArea* area, TVarnekWin* window, long nameId, short post)
    : ObjectListAction(document, nameId, post), area_(area), window_(window)
{
}

short CutAction::Do()
{
    // The snapshot comes first because undo needs it; without one the page and the clipboard stay
    // untouched.
    if (!TakeSnapshot())
        return 0;
    document_->SetSelection(captured_, false);
    // Nothing is removed (and nothing recorded) when the clipboard did not take the copy.
    return document_->CutSelection(window_, area_) ? 1 : 0;
}

void CutAction::Redo()
{
    // A redo is a whole cut again, clipboard included, so the window and work area passed at
    // construction must still exist.
    document_->SetSelection(captured_, false);
    document_->CutSelection(window_, area_);
}

// Duplicate.

DuplicateAction::DuplicateAction(TVarnekDoc* document, TVarnekWin* window, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document), window_(window),
      captured_(document->GetSelection())
{
}

short DuplicateAction::Do()
{
    if (captured_->ChildCount() == 0 || !window_)
        return 0;
    document_->SetSelection(captured_, false);
    // The call leaves the new copies selected, so the selection must be read right after it,
    // before anything else can change it.
    window_->AddDuplicate();
    copies_ = document_->GetSelection();
    document_->NotifySelectionChanged();
    return 1;
}

void DuplicateAction::Undo()
{
    // The copies are selected first because the removal takes whatever is selected; copies_ keeps
    // them for redo.
    document_->SetSelection(copies_, false);
    document_->RemoveSelectedObjects();
    document_->SetSelection(captured_, true);
}

void DuplicateAction::Redo()
{
    document_->AddObjects(copies_);
    document_->NotifySelectionChanged();
}

// Alignment.

AlignAction::AlignAction(TVarnekDoc* document, long nameId, short post) : AlignAction(document, 0, nameId, post) {}

// Mode 0 stands for "not chosen yet" and makes Do ask; any other value skips the dialog.
AlignAction::AlignAction(TVarnekDoc* document, uint16_t mode, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document),
      captured_(document->GetSelection()), mode_(mode)
{
}

std::vector<RealTransform> AlignAction::Placements() const
{
    // Entry i belongs to child i, an order that Undo relies on when it hands the list back.
    std::vector<RealTransform> out;
    for (int i = 0, n = captured_->ChildCount(); i < n; ++i)
        out.push_back(GraphicObjectList::At(captured_->Children(), uint32_t(i))->CutoutTransform());
    return out;
}

short AlignAction::Do()
{
    if (captured_->ChildCount() < 2)
        return 0;
    // Comes before any change, so a cancelled or absent dialog leaves nothing to take back. The
    // answer stays in mode_.
    if (mode_ == 0) {
        const auto& dialog = GetProjectToolSlots().runAlignDialog;
        mode_ = dialog ? dialog(document_) : 0;
        if (mode_ == 0)
            return 0;
    }
    // Must be read before AlignChildren moves the objects, or undo would have only the new
    // placements.
    kept_ = Placements();
    document_->SetSelection(captured_, false);
    // Geometry is reported twice, here with the old placements and again after the change with the
    // new ones.
    document_->NotifyGeometryChanged();
    captured_->AlignChildren(mode_);
    document_->SetModified(1);
    document_->NotifyGeometryChanged();
    document_->NotifySelectionChanged();
    return 1;
}

void AlignAction::Undo()
{
    // Works as a swap, which is why Redo can call it: with A kept and B on the page, it puts A
    // back and keeps B, and the next call does the reverse.
    std::vector<RealTransform> current = Placements();
    document_->SetSelection(captured_, false);
    document_->NotifyGeometryChanged();
    // The setter gets a bare pointer without a count, so the sizes must match. After Discard the
    // list is empty and the placements stay as they are.
    if (kept_.size() == current.size())
        captured_->SetCutoutTransforms(kept_.data());
    document_->NotifyGeometryChanged();
    document_->NotifySelectionChanged();
    kept_ = std::move(current);
}

// Placement.

PlacementAction::PlacementAction(TVarnekDoc* document, const RealTransform& transform, bool content, long nameId,
                                 short post)
    : TAction(document, LoadActionName(nameId), 0, post), content_(content), captured_(document->GetSelection()),
      transform_(transform), document_(document)
{
    // Without an inverse the member keeps its default value; Do refuses such a transform, so no
    // recorded step uses it.
    if (HasInverse(transform_))
        inverse_ = transform_.Inverse();
}

bool PlacementAction::HasInverse(const RealTransform& t)
{
    // The transform as a 3 x 3 matrix in rows, with the perspective terms px and py in the last
    // one. Its fixed 1.0 keeps norm at 1 or more.
    const double m[9] = {t.m00, t.m01, t.tx, t.m10, t.m11, t.ty, t.px, t.py, 1.0};
    double norm = 0;
    for (double v : m) {
        if (!std::isfinite(v))
            return false;
        norm = std::max(norm, std::fabs(v));
    }
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    // The inverse is normalised by the upper 2 x 2 minor: it must not vanish either.
    const double minor = t.m00 * t.m11 - t.m01 * t.m10;
    // The limits grow with the largest entry, cubed for the determinant and squared for the minor,
    // as those are sums of products of three and two entries. A plain move by 1000 has determinant
    // 1 against a limit of 0.001 and passes; a scale of 0 in one direction gives 0 and is refused.
    const double eps = 1e-12;
    if (std::fabs(det) <= eps * norm * norm * norm || std::fabs(minor) <= eps * norm * norm)
        return false;
    // Even past these limits the division can overflow, so the inverse itself is checked for
    // finite entries.
    const RealTransform inverse = t.Inverse();
    for (double v : {inverse.m00, inverse.m01, inverse.m10, inverse.m11, inverse.px, inverse.py, inverse.tx,
                     inverse.ty})
        if (!std::isfinite(v))
            return false;
    return true;
}

short PlacementAction::Do()
{
    // Refused when its undo could not bring the objects back. Without objects it is still a step
    // (one that changes nothing).
    if (!HasInverse(transform_))
        return 0;
    Redo();
    return 1;
}

void PlacementAction::Undo()
{
    // The objects return by calculation, not from stored placements, so they come back within
    // floating-point rounding. The content flag must be the same as in Redo.
    document_->SetSelection(captured_, false);
    document_->TransformSelection(inverse_, content_);
    document_->NotifySelectionChanged();
}

void PlacementAction::Redo()
{
    document_->SetSelection(captured_, false);
    document_->TransformSelection(transform_, content_);
    document_->NotifySelectionChanged();
}

// Shadows.

ShadowAction::ShadowAction(TVarnekDoc* document, long nameId, short post)
    : KeptValuesAction(document, nameId, post)
{
}

std::vector<ShadowSpec> ShadowAction::SelectionValues() const { return document_->GetSelectionShadows(); }

// Takes a list in the order SelectionValues gave it, one shadow for each object.
void ShadowAction::SetSelectionValues(const std::vector<ShadowSpec>& values)
{
    document_->SetSelectionShadows(values);
}

SetShadowAction::SetShadowAction(TVarnekDoc* document, const ShadowSpec& shadow, long nameId, short post)
    : ShadowAction(document, nameId, post), shadow_(shadow)
{
}

short SetShadowAction::Do()
{
    // The base step runs before the new shadow is set, so the kept values are the old ones; when
    // it refuses, nothing changes.
    if (!ShadowAction::Do())
        return 0;
    document_->SetSelectionShadow(shadow_);
    return 1;
}

ShadowResetAction::ShadowResetAction(TVarnekDoc* document, long nameId, short post)
    : ShadowAction(document, nameId, post)
{
}

short ShadowResetAction::Do()
{
    // Same order as in SetShadowAction: the old shadows must be kept before they are removed.
    if (!ShadowAction::Do())
        return 0;
    document_->RemoveSelectionShadow();
    return 1;
}

// Edge feathering.

FeatheringAction::FeatheringAction(TVarnekDoc* document, long nameId, short post)
    : KeptValuesAction(document, nameId, post)
{
}

// The stored values, so that undo gives each object exactly what it had.
std::vector<int16_t> FeatheringAction::SelectionValues() const { return document_->GetSelectionFeatherValues(); }

void FeatheringAction::SetSelectionValues(const std::vector<int16_t>& values)
{
    // Expects stored values as read by SelectionValues, not the percentage that
    // SetFeatheringAction takes.
    document_->SetSelectionFeatherValues(values);
}

SetFeatheringAction::SetFeatheringAction(TVarnekDoc* document, int16_t percent, long nameId, short post)
    : FeatheringAction(document, nameId, post), percent_(percent)
{
}

short SetFeatheringAction::Do()
{
    // The old feathering is kept before the percentage overwrites it; a refusal by the base leaves
    // the objects unchanged.
    if (!FeatheringAction::Do())
        return 0;
    document_->SetSelectionFeather(percent_);
    return 1;
}
