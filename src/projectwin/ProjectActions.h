#pragma once
// Undoable changes of the objects on a project's page. Each captures the document's selection
// group when it is made, makes that group the selection again before each step, and works through
// the document's selection operations. Made with the post flag, an action is queued at once.
#include <vector>

#include "XVTCustom/TCommand.h"
#include "graphics/objects/GraphicObject.h"

class TVarnekDoc;

// The base of the actions that keep the page's object list for undo.
class ObjectListAction : public TAction {
public:
    ObjectListAction(TVarnekDoc* document, long nameId, short post = 1);

    // Undo: the saved list comes back, the captured objects are selected again and redrawn.
    void Undo() override;
    const CompositeObjectRef& Captured() const { return captured_; }

protected:
    // False when nothing was selected at creation; otherwise the page's list is kept.
    bool TakeSnapshot();
    TVarnekDoc* document_;
    CompositeObjectRef captured_;
    std::vector<GraphicObjectRef> saved_;
};

// Removes the selected objects (17050 "Delete"; 17002 "Move" at the end of a moving drag).
class DeleteObjectsAction : public ObjectListAction {
public:
    static constexpr long kDeleteNameId = 17050;
    DeleteObjectsAction(TVarnekDoc* document, long nameId = kDeleteNameId, short post = 1);
    short Do() override;
    void Redo() override;
};

// Changes the selected objects' place in the drawing order: 0 to the back, 1 to the front,
// 2 one place backward, 3 one place forward (17056, 17058, 17060, 17062).
class ArrangeAction : public ObjectListAction {
public:
    ArrangeAction(TVarnekDoc* document, int mode, long nameId, short post = 1);
    short Do() override;
    void Redo() override;

private:
    void Apply();
    int mode_;
};

// The undo name of a string id (empty when the table has none).
RWCString LoadActionName(long id);
