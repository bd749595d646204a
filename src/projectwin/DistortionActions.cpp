/*
 * Applies a distortion stroke to one photo, or takes the strokes off all selected photos, as
 * undoable actions. The stroke action changes the photo itself and keeps copies of its red-eye
 * coverage, because undo has to put that back as well. The reset action leaves the originals
 * alone: it makes cleaned clones and exchanges whole objects in the document's list.
 */
#include "projectwin/DistortionActions.h"

#include <algorithm>
#include <vector>

#include "engine/render/MaskGrid.h"
#include "engine/render/RedEyeCorrection.h"
#include "graphics/objects/LayeredImageObject.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/TVarnekDoc.h"

namespace {

LayeredImageObject* AsPhoto(const GraphicObjectRef& o)
{
    return o.IsSet() && o.Kind() == 2 ? static_cast<LayeredImageObject*>(o.Get()) : nullptr;
}

}  // namespace

// A photo that is the only selected object is taken even when the point lies elsewhere. Otherwise
// the object at the point is used if it is a photo; if not, the result is an unset reference.
GraphicObjectRef DistortionTarget(TVarnekDoc* document, const RealPoint& at)
{
    if (document->SelectionCount() == 1) {
        const GraphicObjectRef only = GraphicObjectList::At(document->GetSelection()->Children(), 0);
        if (AsPhoto(only))
            return only;
    }
    const GraphicObjectRef hit = document->FindObjectAt(at, false);
    return AsPhoto(hit) ? hit : GraphicObjectRef();
}

// One stroke.

TDistortionAction::TDistortionAction(TVarnekDoc* document, const RealPoint& start, const RealPoint& end,
                                     int32_t strength, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document),
      photo_(DistortionTarget(document, start)), start_(start), end_(end),
      strength_(std::clamp<int32_t>(strength, 0, 4096))
{
}

TDistortionAction::~TDistortionAction() { DropKept(); }

// The action owns the kept grids until Undo hands them to a correction. An entry may be null,
// which delete accepts.
void TDistortionAction::DropKept()
{
    for (auto& k : kept_)
        delete k.second;
    kept_.clear();
}

bool TDistortionAction::Apply()
{
    LayeredImageObject* photo = AsPhoto(photo_);
    int32_t touched[4] = {0, 0, 0, 0};
    if (!photo)
        return false;
    // Redo comes through here too, so grids left from an earlier run are freed before new ones are
    // taken.
    DropKept();
    // The copies must be made before the stroke is applied. A correction without coverage is kept
    // as null, so that undo can restore its absence.
    for (int32_t i = 0; i < photo->modifiers.Count(); ++i) {
        const LayerRef layer = photo->modifiers.At(i);
        if (auto* correction = dynamic_cast<RedEyeCorrection*>(LayeredImageObject::ContentOf(layer)))
            kept_.emplace_back(layer, correction->GetCoverage() ? correction->GetCoverage()->CloneChain() : nullptr);
    }
    // The constructor limits the strength to 0 through 4096, so the cast to 16 bits loses nothing.
    // If the stroke fails, the copies have no use and are freed.
    if (!photo->ContentMapSpan(start_, end_, int16_t(strength_), touched)) {
        DropKept();
        return false;
    }
    // The corners may come in either order: touched values 50, 80, 20, 10 give left 20, top 10,
    // right 50, bottom 80.
    changed_ = RealRect(std::min(touched[0], touched[2]), std::min(touched[1], touched[3]),
                        std::max(touched[0], touched[2]), std::max(touched[1], touched[3]));
    document_->SetModified(1);
    document_->NotifyChanged(changed_);
    return true;
}

short TDistortionAction::Do() { return Apply() ? 1 : 0; }

void TDistortionAction::Undo()
{
    LayeredImageObject* photo = AsPhoto(photo_);
    float left = 0, top = 0, right = 0, bottom = 0;
    // GetContentFloats must succeed before any coverage is put back; on failure the kept grids
    // stay with the action. Its four values give the area to redraw.
    failed_ = photo && photo->GetContentFloats(left, top, right, bottom) ? 0 : 1;
    if (failed_)
        return;
    // The corrections exactly as they were before the stroke.
    for (auto& k : kept_)
        if (auto* correction = dynamic_cast<RedEyeCorrection*>(LayeredImageObject::ContentOf(k.first))) {
            correction->SetCoverage(k.second);
            // Clearing the entry keeps DropKept from deleting the grid just given to the
            // correction. Entries not handed over are still freed there.
            k.second = nullptr;
        }
    DropKept();
    changed_ = RealRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
    document_->NotifyChanged(changed_);
}

void TDistortionAction::Redo() { failed_ = Apply() ? 0 : 1; }

// Reset.

TDistortionResetAction::TDistortionResetAction(TVarnekDoc* document, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document)
{
    const CompositeObjectRef selection = document->GetSelection();
    if (!selection.IsSet())
        return;
    for (int i = 0, n = selection->ChildCount(); i < n; ++i) {
        const GraphicObjectRef object = GraphicObjectList::At(selection->Children(), uint32_t(i));
        if (AsPhoto(object))
            before_.push_back(object);
    }
}

// Clones are made afresh from the originals, which stay unchanged in before_ and are what Undo
// puts back.
short TDistortionResetAction::Do()
{
    if (before_.empty())
        return 0;
    after_.clear();
    for (const GraphicObjectRef& photo : before_) {
        after_.push_back(photo->Clone());
        float left = 0, top = 0, right = 0, bottom = 0;
        AsPhoto(after_.back())->SetContentFloats(left, top, right, bottom);  // every stroke off the copy
    }
    Swap(before_, after_);
    return 1;
}

void TDistortionResetAction::Undo() { Swap(after_, before_); }

void TDistortionResetAction::Redo() { Swap(before_, after_); }

// Puts in[k] in the place of out[k], so both lists must run in parallel. Each replacement takes
// the same position in the object list, and the order of objects is kept.
void TDistortionResetAction::Swap(const std::vector<GraphicObjectRef>& out, const std::vector<GraphicObjectRef>& in)
{
    std::vector<GraphicObjectRef> list = document_->GetObjectList();
    CompositeObjectRef group;
    bool anySelected = false;
    RealRect changed;
    bool first = true;
    for (std::size_t k = 0; k < out.size() && k < in.size(); ++k) {
        // An object no longer in the document is skipped, and the remaining pairs are still
        // exchanged.
        const auto at = std::find(list.begin(), list.end(), out[k]);
        if (at == list.end())
            continue;
        if (out[k]->Selected()) {
            group->AddChild(in[k]);
            anySelected = true;
        }
        *at = in[k];
        const RealRect both = in[k]->GetBounds().Union(out[k]->GetBounds());
        // The first pair starts the area, so the default rectangle never enters the union. It
        // covers old and new bounds, as both need redrawing.
        changed = first ? both : changed.Union(both);
        first = false;
    }
    // No pair was exchanged, so the list, the selection and the observers are left alone.
    if (first)
        return;
    document_->RestoreObjectList(list);
    if (anySelected)
        document_->SetSelection(group, true);
    document_->NotifyChanged(changed);
}
