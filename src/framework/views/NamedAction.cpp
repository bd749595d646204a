/*
 * Wraps an undoable action so that performing it can also mark its target document as modified,
 * and reads its undo name from a string resource.
 */
#include "framework/views/NamedAction.h"

#include "xvt/xvt.h"
#include "framework/views/TUndoDoc.h"

NamedAction::NamedAction(TUndoDoc* target, bool marksModified, const RWCString& name, unsigned short priority,
                         short post)
    : TAction(target, name, priority, post), marksModified_(marksModified)
{
}

short NamedAction::Do()
{
    Perform();
    // Marked only after Perform() has returned; a missing target is allowed.
    if (marksModified_ && GetTarget())
        GetTarget()->SetModified(1);
    return 1;
}

RWCString NamedAction::GetUndoName() const
{
    char text[256] = {};
    const long id = GetNameId();
    // An id of 0 or a failed lookup gives an empty name.
    if (!id || !xvt_res_get_str(id, text, sizeof text))
        text[0] = '\0';
    return RWCString(text);
}
