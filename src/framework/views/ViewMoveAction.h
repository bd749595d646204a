#pragma once
// The undoable move of a view inside its window: made when a drag of a movable view ends, with the
// view's place before and after; it joins the history of the view's window's document. The action
// never owns the view: once the view is gone (its window closed) undo and redo leave it alone.
#include "framework/views/TCommand.h"
#include "power/CGeometry.h"

class CView;

class ViewMoveAction : public TAction {
public:
    // Queued at once on the document of the view's window (which must be an undo document).
    ViewMoveAction(CView* view, const CPoint& from, const CPoint& to, long nameId);
    ~ViewMoveAction() override;
    // A move of a view whose window belongs to an undo document; nothing otherwise.
    static ViewMoveAction* Record(CView* view, const CPoint& from, const CPoint& to, long nameId);

    // Moves the view to the new place when it differs from the old one.
    short Do() override;
    void Undo() override;
    void Redo() override;

    CView* GetView() const { return view_; }

private:
    bool Differs() const { return from_.x != to_.x || from_.y != to_.y; }
    void MoveTo(const CPoint& p);
    static void Forget(const CView* view);

    CView* view_;
    CPoint from_;
    CPoint to_;
};

// Moves a view so that its frame's top left corner is at the point, redrawing both places.
void MoveViewTo(CView* view, const CPoint& p);
