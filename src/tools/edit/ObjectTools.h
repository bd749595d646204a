#pragma once
// The tools that act on whole page objects (the positioning mode): for each press, cursor query
// and status tip the point is classified as on a handle, on an unselected object, on a selected
// object or elsewhere, and the tool's per-case operation runs. The Selection, Rotate, Skew and
// Perspective tools differ in their handles; the Text tool builds on the same base.

#include <memory>

#include "engine/geometry/FontDescription.h"
#include "engine/geometry/Geometry.h"
#include "graphics/objects/GraphicObject.h"
#include "graphics/views/DragTracker.h"
#include "graphics/views/OutlineCursor.h"
#include "graphics/workarea/WorkAreaScroller.h"
#include "tools/edit/ToolInterface.h"
#include "ui/TextToolWindow.h"

class HandleTracker;
class ObjectDragSource;
class ToolPalette;

// The marquee of a press on the empty page; a release always selects what it encloses.
class SelectionMarquee : public OutlineCursor {
public:
    SelectionMarquee(class TObjectTool* owner, XWorkArea* area);
    DragScroller* Scroller() override { return &scroller_; }
    void OnTrack() override;
    void OnUntrack() override;
    void OnDragEnd() override;
    bool IsDrag(const CPoint&) const override { return true; }
    void Redraw();
    RealRect Rect() const;

private:
    TObjectTool* owner_;
    XWorkArea* area_;
    WorkAreaScroller scroller_;
    RealRect drawn_;
    bool shown_ = false;
};

class TObjectTool : public TTool, public TextWindowOwner {
public:
    TObjectTool(XWorkArea* area, ObjectAttributeBar* bar);
    ~TObjectTool() override;

    void MouseDown(CPoint& where, short button, short shift, short control) override;
    void DoubleClick(CPoint& where, short button, short shift, short control) override;
    void KeyDown(const KeyEvent& key) override;
    short CursorAt(CPoint& where, short button, short shift, short control) override;
    long StatusTipAt(CPoint& where, short button, short shift, short control) override;
    void RedrawFeedback() override;
    void BuildPanel() override { BuildPositioningPanel(); }

    virtual void MouseDownOnSelected(CPoint& point, short button, short shift, short control);
    virtual void MouseDownOnHandle(int handle, CPoint& point, short button, short shift, short control);
    virtual void MouseDownElsewhere(CPoint& point, short button, short shift, short control);
    virtual short CursorOnSelected(CPoint& point, short button, short shift, short control);
    virtual short CursorOnHandle(int handle, CPoint& point, short button, short shift, short control);
    virtual short CursorElsewhere(CPoint& point, short button, short shift, short control);
    virtual long TipOnSelected(CPoint& point, short button, short shift, short control);
    virtual long TipOnHandle(int handle, CPoint& point, short button, short shift, short control);
    virtual long TipElsewhere(CPoint& point, short button, short shift, short control);
    // The text window finished with OK: the edited text replaces the object's, or, with no text
    // left, the object it edited (and only that one) is deleted.
    virtual void EndTextEditing();
    virtual void CloseTextWindow();
    void TextWindowAccepted() override { EndTextEditing(); }
    void TextWindowCancelled() override;
    TextToolWin* GetTextWindow() const { return textWindow_; }

    // The common start of a handle drag: the point snaps to the handle's own point.
    void StartHandleDrag(HandleTracker* tracker, int handle, CPoint& point, short button, short shift, short control);
    void BuildPositioningPanel();
    // A tracker that ended: kept until the next press (it may still be in its own event handling).
    void ForgetTracker(DragTracker* tracker);

    RealTransform working;
    long undoName = 0;
    HandleTracker* GetHandleTracker() const { return handleTracker_; }
    SelectionMarquee* GetMarquee() const { return marquee_; }

protected:
    virtual int HandleMode() const { return 11; }
    void StartMove(CPoint& point, short button, short shift, short control);
    // The drag and drop of the selection through the document's drag link; false without a link.
    bool StartSelectionDrag(CPoint& point, short button, short shift, short control);
    // Opens the text window on a copy of a text object's block.
    bool EditText(const GraphicObjectRef& object);

    TextToolWin* textWindow_ = nullptr;
    FontDescription edited_;
    GraphicObjectRef editedObject_;

private:
    void DropFinished();
    HandleTracker* handleTracker_ = nullptr;
    SelectionMarquee* marquee_ = nullptr;
    std::unique_ptr<DragTracker> running_;
    std::unique_ptr<DragTracker> finished_;
    std::unique_ptr<ObjectDragSource> dragSource_;  // kept until the next press
};

// The Text tool: one-shot; on activation it opens the text window on the selected text object, or on
// a new text at the centre of the visible page; OK on a new text makes one "Text Creation" step.
class TTextTool : public TObjectTool {
public:
    TTextTool(XWorkArea* area, ObjectAttributeBar* bar) : TObjectTool(area, bar) {}
    short IsOneShot() override { return 1; }
    bool IsWorking() const override { return textWindow_ != nullptr; }
    void BuildPanel() override;
    void EndTextEditing() override;
    // With the window closed the work is over: the palette may put the Selection tool in this
    // tool's place (deleting it), so nothing follows.
    void TextWindowAccepted() override;
    void TextWindowCancelled() override;
    const RealPoint& TextPoint() const { return textPoint_; }

private:
    RealPoint textPoint_;
};

class TSelectionTool : public TObjectTool {
public:
    using TObjectTool::TObjectTool;
    void MouseDownOnHandle(int handle, CPoint& point, short button, short shift, short control) override;
    short CursorOnHandle(int handle, CPoint& point, short button, short shift, short control) override;
    long TipOnHandle(int handle, CPoint& point, short button, short shift, short control) override;
    long TipOnSelected(CPoint& point, short button, short shift, short control) override;
    long TipElsewhere(CPoint&, short, short, short) override { return 19046; }

protected:
    int HandleMode() const override { return 11; }
};

class TRotateTool : public TObjectTool {
public:
    using TObjectTool::TObjectTool;
    void MouseDownOnHandle(int handle, CPoint& point, short button, short shift, short control) override;
    short CursorOnHandle(int handle, CPoint& point, short button, short shift, short control) override;
    long TipOnHandle(int handle, CPoint& point, short button, short shift, short control) override;

protected:
    int HandleMode() const override { return 9; }
};

// A tool that drags the selection's middle handles with its tracker; its corners act as the
// selection. Undo name, cursor and tip are the tool's own.
template <class Tracker, long UndoName, short Cursor, long Tip>
class TMiddleHandleTool : public TObjectTool {
public:
    using TObjectTool::TObjectTool;
    void MouseDownOnHandle(int handle, CPoint& point, short button, short shift, short control) override;
    short CursorOnHandle(int handle, CPoint& point, short button, short shift, short control) override;
    long TipOnHandle(int handle, CPoint& point, short button, short shift, short control) override;

protected:
    int HandleMode() const override { return 10; }
};

class SkewHandleTracker;
class PerspectiveHandleTracker;

class TSkewTool : public TMiddleHandleTool<SkewHandleTracker, 17006, 211, 19068> {
public:
    using TMiddleHandleTool::TMiddleHandleTool;
};

class TPerspectiveTool : public TMiddleHandleTool<PerspectiveHandleTracker, 17008, 212, 19070> {
public:
    using TMiddleHandleTool::TMiddleHandleTool;
};
