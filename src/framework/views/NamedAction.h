#pragma once
// An undoable command of a view: its undo and redo names come from a string id the subclass
// answers, and a successful Do may mark the target document modified itself.

#include "framework/views/TCommand.h"

class NamedAction : public TAction {
public:
    NamedAction(TUndoDoc* target, bool marksModified, const RWCString& name, unsigned short priority, short post);

    // Perform, then mark the target modified when asked to at construction; always succeeds.
    short Do() override;
    RWCString GetUndoName() const override;
    RWCString GetRedoName() const override { return GetUndoName(); }

    // The command's work (nothing in the base).
    virtual void Perform() {}
    // String id of the undo and redo name; 0 in the base.
    virtual long GetNameId() const { return 0; }

    bool MarksModified() const { return marksModified_; }

private:
    bool marksModified_;
};
