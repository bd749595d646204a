/*
 * Puts a red-eye correction layer on the selected photo, or takes such layers off, as steps that
 * can be undone. Both actions pick their photo from the document's selection when they are built,
 * so a later change of selection does not redirect Undo or Redo. Do and Redo share one worker, Put
 * or Take, whose result becomes Do's return value or the failed_ flag. A successful change ends in
 * Announce.
 */
#include "projectwin/RedEyeAction.h"

#include <algorithm>

#include "document/model/ProjectModel.h"
#include "engine/render/RedEyeCorrection.h"
#include "graphics/objects/LayeredImageObject.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/TVarnekDoc.h"

short& RedEyeApplied()
{
    static short applied = 0;
    return applied;
}

LayeredImageObject* OnlyPhotoOf(const CompositeObjectRef& group)
{
    if (!group.IsSet() || group->ChildCount() != 1)
        return nullptr;
    const GraphicObjectRef only = GraphicObjectList::At(group->Children(), 0);
    if (!only.IsSet() || only.Kind() != 2)
        return nullptr;
    return static_cast<LayeredImageObject*>(only.Get());
}

bool IsRedEyeLayer(const LayerRef& layer)
{
    return dynamic_cast<RedEyeCorrection*>(LayeredImageObject::ContentOf(layer)) != nullptr;
}

namespace {

RealRect LayerBounds(const LayerRef& layer)
{
    ContentBounds b;
    TCalque* c = LayeredImageObject::ContentOf(layer);
    if (!c || c->GetBounds(b) != 0)
        return RealRect();
    return RealRect(b.left, b.top, b.right, b.bottom);
}

// An empty side is left out instead of stretching the result: (0,0,0,0) with (10,10,20,20) gives
// (10,10,20,20), not (0,0,20,20). Take relies on this when it starts from a default rectangle.
RealRect Union(const RealRect& a, const RealRect& b)
{
    if (a.right <= a.left || a.bottom <= a.top)
        return b;
    if (b.right <= b.left || b.bottom <= b.top)
        return a;
    return RealRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom));
}

GraphicObjectRef PhotoRef(const CompositeObjectRef& group)
{
    return OnlyPhotoOf(group) ? GraphicObjectList::At(group->Children(), 0) : GraphicObjectRef();
}

// The content chain is rebuilt first, so observers that redraw on the notification find the new
// layers in it.
void Announce(TVarnekDoc* document, const RealRect& r)
{
    if (ProjectModel* model = document->GetModel())
        model->RebuildContentChain();
    document->NotifyChanged(r);
}

}  // namespace

// Correction.

RedEyeAction::RedEyeAction(TVarnekDoc* document, const LayerRef& layer, long nameId,
                           std::optional<LayerRef> replaced, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document),
      photo_(PhotoRef(document->GetSelection())), layer_(layer), replaced_(std::move(replaced))
{
    // Covers the old correction as well as the new one, so the spot the replaced layer leaves is
    // redrawn too.
    bounds_ = LayerBounds(layer_);
    if (replaced_)
        bounds_ = Union(bounds_, LayerBounds(*replaced_));
}

bool RedEyeAction::Put()
{
    auto* photo = photo_.IsSet() && photo_.Kind() == 2 ? static_cast<LayeredImageObject*>(photo_.Get()) : nullptr;
    if (!photo)
        return false;
    if (replaced_) {
        // Looked up again on each Put, as the list may have changed since the last one. A layer no
        // longer there gives a negative index, and Undo then does not bring it back.
        replacedIndex_ = photo->modifiers.IndexOf(*replaced_);
        if (replacedIndex_ >= 0)
            photo->modifiers.Remove(*replaced_);
    }
    photo->AddModifier(layer_);
    Announce(document_, bounds_);
    return true;
}

short RedEyeAction::Do() { return Put() ? 1 : 0; }

void RedEyeAction::Redo() { failed_ = Put() ? 0 : 1; }

void RedEyeAction::Undo()
{
    RedEyeApplied() = 0;
    auto* photo = photo_.IsSet() && photo_.Kind() == 2 ? static_cast<LayeredImageObject*>(photo_.Get()) : nullptr;
    // Its own layer, wherever it is now; another correction made since stays.
    if (!photo || photo->modifiers.IndexOf(layer_) < 0) {
        failed_ = 1;
        return;
    }
    failed_ = 0;
    photo->modifiers.Remove(layer_);
    // The index is capped at the present count: a former place of 3 in a list that now has 2
    // layers becomes 2, the end.
    if (replaced_ && replacedIndex_ >= 0)
        photo->modifiers.InsertBefore(std::min(replacedIndex_, photo->modifiers.Count()), *replaced_);
    Announce(document_, bounds_);
}

// Reset.

RedEyeResetAction::RedEyeResetAction(TVarnekDoc* document, long nameId, short post)
    : TAction(document, LoadActionName(nameId), 0, post), document_(document),
      photo_(PhotoRef(document->GetSelection()))
{
}

bool RedEyeResetAction::Take()
{
    auto* photo = photo_.IsSet() && photo_.Kind() == 2 ? static_cast<LayeredImageObject*>(photo_.Get()) : nullptr;
    if (!photo)
        return false;
    taken_.clear();
    // Places are noted before anything is removed, since a removal would shift the layers after
    // it.
    for (int32_t i = 0; i < photo->modifiers.Count(); ++i) {
        const LayerRef layer = photo->modifiers.At(i);
        if (IsRedEyeLayer(layer))
            taken_.emplace_back(i, layer);
    }
    if (taken_.empty())
        return false;
    RealRect r;
    for (auto& [index, layer] : taken_) {
        photo->modifiers.Remove(layer);
        r = Union(r, LayerBounds(layer));
    }
    RedEyeApplied() = 0;
    Announce(document_, Union(r, photo->GetBounds()));
    return true;
}

short RedEyeResetAction::Do() { return Take() ? 1 : 0; }

void RedEyeResetAction::Redo() { failed_ = Take() ? 0 : 1; }

void RedEyeResetAction::Undo()
{
    auto* photo = photo_.IsSet() && photo_.Kind() == 2 ? static_cast<LayeredImageObject*>(photo_.Get()) : nullptr;
    if (!photo) {
        failed_ = 1;
        return;
    }
    failed_ = 0;
    // List order makes the old indices fit again: with A, R1, B, R2 the places taken are 1 and 3;
    // R1 goes back at 1, giving A, R1, B, and R2 then fits at 3.
    for (auto& [index, layer] : taken_)
        photo->modifiers.InsertBefore(std::min(index, photo->modifiers.Count()), layer);
    Announce(document_, photo->GetBounds());
}
