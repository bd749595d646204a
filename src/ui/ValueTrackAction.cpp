/*
 * Replays a track's value change for a document's undo history: Do, Undo and Redo hand the new or
 * old value to Show, and change nothing when the two are equal.
 */
#include "ui/ValueTrackAction.h"

#include "framework/core/CWindow.h"
#include "framework/views/TUndoDoc.h"
#include "ui/ValueTrack.h"
#include "xvt/xvt.h"

namespace {
RWCString Name(long id)
{
    char text[256] = {};
    if (!id || !xvt_res_get_str(id, text, sizeof text))
        text[0] = '\0';
    return RWCString(text);
}
}  // namespace

TUndoDoc* ValueTrackAction::DocumentOf(ValueTrack* track)
{
    CWindow* window = track ? track->GetWindow() : nullptr;
    auto* doc = window ? dynamic_cast<TUndoDoc*>(window->GetDocument()) : nullptr;
    // A document without a command owner counts as none, so the track then makes its change
    // directly.
    return doc && doc->GetCommandOwner() ? doc : nullptr;
}

ValueTrackAction::ValueTrackAction(ValueTrack* track, const CPoint& oldValue, const CPoint& newValue, long undoName)
    : TAction(DocumentOf(track), Name(undoName), 0, 1), track_(track), oldValue_(oldValue), newValue_(newValue)
{
}

void ValueTrackAction::Show(const CPoint& value)
{
    // Both flags are 0 so that no further action is posted; the command is sent separately below.
    track_->SetValue(value, 0, 0);
    track_->SendChangeCommand();
}

short ValueTrackAction::Do()
{
    if (oldValue_ == newValue_)
        return 1;
    Show(newValue_);
    if (TUndoDoc* d = GetTarget())
        d->SetModified(1);
    return 1;
}

void ValueTrackAction::Undo()
{
    if (oldValue_ != newValue_)
        Show(oldValue_);
}

void ValueTrackAction::Redo()
{
    if (oldValue_ != newValue_)
        Show(newValue_);
}
