/*
 * Makes the move of a view undoable through the document of its window. Record() yields an action
 * only when that document is a TUndoDoc; Do(), Undo() and Redo() then move the view between the
 * two stored points. The constructor and destructor keep a shared list of live actions, through
 * which Forget() clears the pointer to a view that has gone.
 */
#include "framework/views/ViewMoveAction.h"

#include <algorithm>
#include <vector>

#include "framework/core/CView.h"
#include "framework/core/CWindow.h"
#include "framework/views/TUndoDoc.h"
#include "framework/core/CSubview.h"
#include "xvt/xvt.h"

namespace {

// The actions in existence, so that a view that goes is forgotten by every one of them.
std::vector<ViewMoveAction*>& Live()
{
    static std::vector<ViewMoveAction*> live;
    return live;
}

TUndoDoc* DocumentOf(CView* view)
{
    CWindow* window = view ? view->GetWindow() : nullptr;
    return window ? dynamic_cast<TUndoDoc*>(window->GetDocument()) : nullptr;
}

RWCString Name(long id)
{
    char buffer[512] = {};
    // An id without a string resource gives an empty name.
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return RWCString(buffer);
}

}  // namespace

void MoveViewTo(CView* view, const CPoint& p)
{
    // The old frame is kept because it supplies the unchanged width and height, and because its
    // place must be repainted too.
    const CRect old = view->GetFrame();
    if (CSubview* enclosure = view->GetEnclosure())
        enclosure->Invalidate(old);
    view->SetFrame(CRect(p.x, p.y, p.x + old.Width(), p.y + old.Height()));
    if (CSubview* enclosure = view->GetEnclosure())
        enclosure->Invalidate(view->GetFrame());
}

ViewMoveAction::ViewMoveAction(CView* view, const CPoint& from, const CPoint& to, long nameId)
    : TAction(DocumentOf(view), Name(nameId), 0, 1), view_(view), from_(from), to_(to)
{
    CView::AddGoneHook(&ViewMoveAction::Forget);
    Live().push_back(this);
}

ViewMoveAction::~ViewMoveAction()
{
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

ViewMoveAction* ViewMoveAction::Record(CView* view, const CPoint& from, const CPoint& to, long nameId)
{
    return DocumentOf(view) ? new ViewMoveAction(view, from, to, nameId) : nullptr;
}

void ViewMoveAction::Forget(const CView* view)
{
    for (ViewMoveAction* a : Live())
        if (a->view_ == view)
            a->view_ = nullptr;
}

void ViewMoveAction::MoveTo(const CPoint& p)
{
    // The view went with its window: nothing left to move.
    if (view_)
        MoveViewTo(view_, p);
}

short ViewMoveAction::Do()
{
    // With equal points or a forgotten view the result is 0, and the document is not marked as
    // modified.
    if (!Differs() || !view_)
        return 0;
    MoveTo(to_);
    if (CDocument* document = GetTarget())
        document->SetModified(1);
    return 1;
}

void ViewMoveAction::Undo()
{
    if (Differs())
        MoveTo(from_);
}

void ViewMoveAction::Redo()
{
    if (Differs())
        MoveTo(to_);
}
