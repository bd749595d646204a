#pragma once
// The undoable change of a value track: posted to the document of the track's window when it is
// made; carrying it out, undoing and redoing it set the track's value and send its change command.

#include "power/CGeometry.h"
#include "framework/views/TCommand.h"

class ValueTrack;

class ValueTrackAction : public TAction {
public:
    // undoName: string id of the step's name. The action goes to the queue of the window's document.
    ValueTrackAction(ValueTrack* track, const CPoint& oldValue, const CPoint& newValue, long undoName);

    short Do() override;
    void Undo() override;
    void Redo() override;

    // The document of the track's window that takes its steps, or null.
    static TUndoDoc* DocumentOf(ValueTrack* track);

    ValueTrack* GetTrack() const { return track_; }
    const CPoint& GetOldValue() const { return oldValue_; }
    const CPoint& GetNewValue() const { return newValue_; }

private:
    void Show(const CPoint& value);

    ValueTrack* track_;
    CPoint oldValue_, newValue_;
};
