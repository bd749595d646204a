/*
 * Turns presses, double clicks and keys over page objects into selection, moves, handle drags and
 * text editing. A press is sorted by what lies under it: a handle, an unselected object, a
 * selected one or empty page. running_ owns the one active tracker, while handleTracker_ and
 * marquee_ only point at it; ForgetTracker parks it in finished_ until the next press. Text is
 * edited in a window that works on the copy in edited_, and the result becomes an undoable action.
 * The derived tools mostly differ in which handles they accept and which tracker they start.
 */
#include "tools/edit/ObjectTools.h"

#include "framework/base/KeyEvent.h"
#include "graphics/workarea/XWorkArea.h"
#include "tools/edit/AttributeBar.h"
#include "tools/edit/Feedback.h"
#include "tools/edit/HandleTrackers.h"
#include "projectwin/ProjectActions.h"
#include "projectwin/ProjectClipboard.h"
#include "projectwin/TVarnekDoc.h"
#include "tools/edit/ObjectDragSource.h"
#include "tools/edit/ObjectCreationAction.h"
#include "tools/edit/PositioningTool.h"
#include "tools/edit/TextObjects.h"
#include "tools/edit/ToolPalette.h"
#include "tools/edit/ProjectCutoutEditor.h"
#include "xvt/xvt.h"

namespace {

constexpr long kScaling = 17000, kMove = 17002, kRotation = 17004, kSkewing = 17006, kPerspective = 17008;

// Odd handles are corners and even ones from 2 to 8 are middles: 3 gives true, 4 gives false.
// Numbers outside 1 to 8 also count as corners.
bool IsCorner(int handle) { return handle < 2 || handle > 8 || handle % 2 == 1; }

}  // namespace

// The marquee.

SelectionMarquee::SelectionMarquee(TObjectTool* owner, XWorkArea* area)
    : OutlineCursor(area), owner_(owner), area_(area), scroller_(area)
{
}

RealRect SelectionMarquee::Rect() const
{
    const CPoint s = GetStartPoint(), c = CurrentPoint();
    return RealRect(s.x, s.y, c.x, c.y);
}

void SelectionMarquee::OnTrack()
{
    // The rectangle is kept because the pointer may have moved on by the time the frame has to be
    // erased at its old place.
    drawn_ = Rect();
    shown_ = true;
    edit::InvertFrame(area_, drawn_);
}

// Inverts the stored frame a second time to erase it. Clearing shown_ keeps another call from
// bringing it back.
void SelectionMarquee::OnUntrack()
{
    if (shown_)
        edit::InvertFrame(area_, drawn_);
    shown_ = false;
}

// Puts the frame back after a repaint has wiped it and leaves shown_ set, so the next OnUntrack
// still erases it.
void SelectionMarquee::Redraw()
{
    if (shown_)
        edit::InvertFrame(area_, drawn_);
}

// The owner, rectangle and shift state are read before ForgetTracker detaches and parks this
// marquee. The selection changes only after the tool has let go of it.
void SelectionMarquee::OnDragEnd()
{
    TObjectTool* owner = owner_;
    const RealRect r = Rect();
    const bool extend = Shift() != 0;
    owner->ForgetTracker(this);
    if (TPositioningTool* p = owner->GetPositioningTool())
        p->SelectInRect(r, extend);
}

// The base.

TObjectTool::TObjectTool(XWorkArea* area, ObjectAttributeBar* bar) : TTool(area, bar) {}

// The text window holds a pointer to this tool and to edited_, so it is closed while both still
// exist.
TObjectTool::~TObjectTool()
{
    dragSource_.reset();
    CloseTextWindow();
    handleTracker_ = nullptr;
    marquee_ = nullptr;
}

void TObjectTool::DropFinished() { finished_.reset(); }

// Accepts only the running tracker; null or one already parked does nothing. Moving it to
// finished_ instead of deleting it lets a tracker call this from its own event and still return
// into its own code.
void TObjectTool::ForgetTracker(DragTracker* tracker)
{
    if (!tracker || running_.get() != tracker)
        return;
    if (tracker == handleTracker_)
        handleTracker_ = nullptr;
    if (tracker == marquee_)
        marquee_ = nullptr;
    tracker->Detach();
    finished_ = std::move(running_);
}

// Clears what the last gesture left behind, then sends the press on. Handles come first, and an
// unselected object goes before a selected one when both are hit. CursorAt and StatusTipAt test in
// the same order, so a change here has to be made there too, or the cursor and tip will announce
// something other than what the press does.
void TObjectTool::MouseDown(CPoint& where, short button, short shift, short control)
{
    DropFinished();
    dragSource_.reset();
    if (running_) {  // a drag that never ended
        running_->Detach();
        running_.reset();
        handleTracker_ = nullptr;
        marquee_ = nullptr;
    }
    TPositioningTool* p = GetPositioningTool();
    if (!p)
        return;
    // HandleAt gives 0 where there is no handle, so real handles are numbered from 1.
    if (const int h = p->HandleAt(where))
        MouseDownOnHandle(h, where, button, shift, control);
    else if (p->HitUnselectedObject(where))
        MouseDownElsewhere(where, button, shift, control);
    else if (p->HitSelectedObject(where))
        MouseDownOnSelected(where, button, shift, control);
    else
        MouseDownElsewhere(where, button, shift, control);
}

// Follows the order of tests in MouseDown, so the cursor matches what a press at this point would
// start.
short TObjectTool::CursorAt(CPoint& where, short button, short shift, short control)
{
    TPositioningTool* p = GetPositioningTool();
    if (!p)
        return 0;
    if (const int h = p->HandleAt(where))
        return CursorOnHandle(h, where, button, shift, control);
    if (p->HitUnselectedObject(where))
        return CursorElsewhere(where, button, shift, control);
    if (p->HitSelectedObject(where))
        return CursorOnSelected(where, button, shift, control);
    return CursorElsewhere(where, button, shift, control);
}

long TObjectTool::StatusTipAt(CPoint& where, short button, short shift, short control)
{
    TPositioningTool* p = GetPositioningTool();
    if (!p)
        return 0;
    if (const int h = p->HandleAt(where))
        return TipOnHandle(h, where, button, shift, control);
    if (p->HitUnselectedObject(where))
        return TipElsewhere(where, button, shift, control);
    if (p->HitSelectedObject(where))
        return TipOnSelected(where, button, shift, control);
    return TipElsewhere(where, button, shift, control);
}

// Handle 0 stands for the selection as a whole, so the drag starts at the pointer and not at a
// handle's point.
void TObjectTool::StartMove(CPoint& point, short button, short shift, short control)
{
    auto* t = new MoveTracker(this, GetWorkArea());
    undoName = kMove;
    StartHandleDrag(t, 0, point, button, shift, control);
}

// Outside image positioning, shift only changes the selection and starts no drag. In image
// positioning, shift is passed on and the press moves the image.
void TObjectTool::MouseDownOnSelected(CPoint& point, short button, short shift, short control)
{
    TPositioningTool* p = GetPositioningTool();
    if (!p->InImagePositioning() && shift) {
        p->SelectAt(point, true);
        return;
    }
    // Outside the image positioning mode the selection is dragged and dropped; without the
    // program's drag link it moves inside its window as the document's "Move" step.
    if (!p->InImagePositioning() && StartSelectionDrag(point, button, shift, control))
        return;
    StartMove(point, button, shift, control);
}

// False means that nothing was started, because there is no link or the selection is empty; the
// callers then fall back to StartMove or, with shift, do not ask at all.
bool TObjectTool::StartSelectionDrag(CPoint& point, short button, short shift, short control)
{
    TVarnekDoc* document = GetDocument();
    // A null document gives a null link, so the test of the link also guards the use of document
    // after it.
    ObjectDragLink* link = ObjectDragLinkOf(document);
    if (!link || document->SelectionCount() == 0)
        return false;
    dragSource_ = std::make_unique<ObjectDragSource>(GetWorkArea(), link);
    const SmartPtr<SelectionPayload> content(
        new SelectionPayload(document->GetSelection(), document->GetProjectWindow()));
    // The data, start point and cursor have to reach the link before Start begins the tracking.
    // The start point goes in document coordinates, while Start takes the view point.
    dragSource_->SetData(content.Get(), kProjectObjectsKind);
    dragSource_->SetStartPoint(GetWorkArea()->ViewToDocPoint(point));
    dragSource_->SetCursor(206);
    dragSource_->Start(point, button, shift, control);
    return true;
}

// The base tool swallows a press on a handle; the tools with handles of their own override this.
void TObjectTool::MouseDownOnHandle(int, CPoint&, short, short, short) {}

// Handles a press on an unselected object or on empty page. Empty page starts a marquee; an object
// is selected and, without shift, dragged in the same gesture. Image positioning allows neither
// and beeps.
void TObjectTool::MouseDownElsewhere(CPoint& point, short button, short shift, short control)
{
    TPositioningTool* p = GetPositioningTool();
    if (p->InImagePositioning()) {
        xvt_scr_beep();
        return;
    }
    if (!p->HitObject(point)) {
        marquee_ = new SelectionMarquee(this, GetWorkArea());
        // running_ takes the marquee before its MouseDown, because ForgetTracker only accepts the
        // tracker that running_ holds.
        running_.reset(marquee_);
        marquee_->MouseDown(point, button, shift, control);
        return;
    }
    p->SelectAt(point, shift != 0);
    // StartMove runs only when no drag and drop has started, so one press never starts both.
    if (!shift && !StartSelectionDrag(point, button, shift, control))
        StartMove(point, button, shift, control);
}

short TObjectTool::CursorOnSelected(CPoint&, short, short shift, short) { return shift ? 0 : 206; }
short TObjectTool::CursorOnHandle(int, CPoint&, short, short, short) { return 0; }
short TObjectTool::CursorElsewhere(CPoint&, short, short, short) { return 0; }
long TObjectTool::TipOnSelected(CPoint&, short, short shift, short) { return shift ? 19058 : 19056; }
long TObjectTool::TipOnHandle(int, CPoint&, short, short, short) { return 19058; }
long TObjectTool::TipElsewhere(CPoint&, short, short, short) { return 19058; }

// Takes ownership of the tracker. A handle drag starts at the handle's exact point, not where the
// pointer hit it: a handle at (100, 80) pressed at (103, 78) starts from (100, 80), so the small
// miss does not count as movement.
void TObjectTool::StartHandleDrag(HandleTracker* tracker, int handle, CPoint& point, short button, short shift,
                                  short control)
{
    running_.reset(tracker);
    handleTracker_ = tracker;
    tracker->handle = handle;
    CPoint at = point;
    if (handle != 0)
        if (TPositioningTool* p = GetPositioningTool())
            at = edit::ToCPoint(p->HandlePoint(handle));
    tracker->MouseDown(at, button, shift, control);
}

// Opens the editor for the text object under the pointer. Other objects are ignored, and so is a
// double click while a text window is already open.
void TObjectTool::DoubleClick(CPoint& where, short, short, short)
{
    TPositioningTool* p = GetPositioningTool();
    if (!p)
        return;
    if (p->InImagePositioning()) {
        xvt_scr_beep();
        return;
    }
    TVarnekDoc* document = GetDocument();
    if (textWindow_ || !document || !p->HitObject(where))
        return;
    const CPoint at = GetWorkArea()->ViewToDocPoint(where);
    const GraphicObjectRef object = document->FindObjectAt(RealPoint(at.x, at.y), false);
    if (!TextOf(object))
        return;
    p->SelectAt(where, false);
    EditText(object);
}

// The window works on a copy, so the object keeps its text until EndTextEditing posts the change.
// Gives false for an object without text or when no window opens.
bool TObjectTool::EditText(const GraphicObjectRef& object)
{
    const FontDescription* text = TextOf(object);
    if (!text)
        return false;
    edited_ = *text;
    editedObject_ = object;
    textWindow_ = OpenTextToolWindow(this, &edited_, false);
    return textWindow_ != nullptr;
}

void TObjectTool::EndTextEditing()
{
    if (!textWindow_)
        return;
    textWindow_ = nullptr;  // it closes itself
    TVarnekDoc* document = GetDocument();
    // A local reference keeps the object at hand while the member is cleared, so the tool is no
    // longer editing when the action is made.
    const GraphicObjectRef object = editedObject_;
    editedObject_.Reset();
    if (!document || !object.IsSet())
        return;
    if (!HasText(edited_)) {
        // Only the edited object goes, whatever the selection has become meanwhile.
        CompositeObjectRef only;
        only->AddChild(object);
        document->SetSelection(only, true);
        new DeleteObjectsAction(document, DeleteObjectsAction::kDeleteNameId);
        return;
    }
    new TextChangeAction(document, object, edited_);
}

// Drops the edit without an action, so the object keeps the text it had.
void TObjectTool::TextWindowCancelled()
{
    textWindow_ = nullptr;
    editedObject_.Reset();
}

// Closes the window from the tool's side. textWindow_ is cleared and the owner detached before the
// cancel, since this also runs from the destructor and the window should not come back to a tool
// that is going.
void TObjectTool::CloseTextWindow()
{
    if (!textWindow_)
        return;
    TextToolWin* window = textWindow_;
    textWindow_ = nullptr;
    editedObject_.Reset();
    window->DetachOwner();
    window->DoCancel(1);
}

// The Text tool.

void TTextTool::BuildPanel()
{
    TPositioningTool* p = GetPositioningTool();
    if (p) {
        p->SetPanelOwner(0);
        p->SetMode(8, true);
    }
    if (ProjectCutoutEditor* cutouts = ProjectCutoutEditor::Of(GetWorkArea()))
        cutouts->Editor().SetMode(0);
    if (ObjectAttributeBar* bar = GetAttributeBar())
        bar->SetToolMode(0x001, 0, 0, 0, 0, 0, 0, 0, 0);
    // The panel can be built again while a window is open; a second window would share edited_
    // with the first.
    if (textWindow_)
        return;  // already editing
    TVarnekDoc* document = GetDocument();
    if (!document)
        return;
    // A single selected text is opened for editing; any other selection leads to a new text.
    if (document->SelectionCount() == 1) {
        const GraphicObjectRef only = GraphicObjectList::At(document->GetSelection()->Children(), 0);
        if (TextOf(only)) {
            EditText(only);
            return;
        }
    }
    const CRect visible = GetWorkArea()->GetVisibleDocRect();
    // The new text goes to the middle of the visible page: a left edge of 100 and a right edge of
    // 500 give 300.
    textPoint_ = RealPoint((double(visible.left) + visible.right) / 2, (double(visible.top) + visible.bottom) / 2);
    edited_ = FontDescription();
    // An empty editedObject_ is what tells EndTextEditing that this is a new text.
    editedObject_.Reset();
    textWindow_ = OpenTextToolWindow(this, &edited_, true);
}

// The base finishes with the text before the palette hears that the tool is done.
// TextWindowCancelled does the same, so the palette is told either way.
void TTextTool::TextWindowAccepted()
{
    TObjectTool::TextWindowAccepted();
    if (ToolPalette* palette = GetPositioningTool() ? GetPositioningTool()->GetPalette() : nullptr)
        palette->OneShotFinished(this);
}

void TTextTool::TextWindowCancelled()
{
    TObjectTool::TextWindowCancelled();
    if (ToolPalette* palette = GetPositioningTool() ? GetPositioningTool()->GetPalette() : nullptr)
        palette->OneShotFinished(this);
}

void TTextTool::EndTextEditing()
{
    // A text object being edited (the selected one, or one double-clicked since) ends as the object
    // tools end it.
    if (editedObject_.IsSet()) {
        TObjectTool::EndTextEditing();
        return;
    }
    if (!textWindow_)
        return;
    textWindow_ = nullptr;
    ObjectAttributeBar* bar = GetAttributeBar();
    // Without an attribute bar the colour is 0, which is black.
    const GraphicObjectRef object = MakeTextObject(edited_, textPoint_, ColourOf(bar ? bar->GetColor() : 0));
    // When no object could be made from the text, no step is added.
    if (object.IsSet())
        new ObjectCreationAction(GetDocument(), object, ObjectCreationAction::kTextCreation);
}

// Keys are ignored during a handle drag or a marquee, so the mode cannot change under a running
// tracker. The last two codes cross over: 303 applies mode 8 and 304 applies mode 7.
void TObjectTool::KeyDown(const KeyEvent& key)
{
    if (handleTracker_ || marquee_)
        return;
    TPositioningTool* p = GetPositioningTool();
    if (!p)
        return;
    switch (key.code) {
    case 301:
        p->ApplyMode(5);
        break;
    case 302:
        p->ApplyMode(6);
        break;
    case 303:
        p->ApplyMode(8);
        break;
    case 304:
        p->ApplyMode(7);
        break;
    default:
        break;
    }
}

// Draws the active tracker's feedback again after a repaint; both pointers are null when nothing
// is being dragged.
void TObjectTool::RedrawFeedback()
{
    if (handleTracker_)
        handleTracker_->Redraw();
    if (marquee_)
        marquee_->Redraw();
}

void TObjectTool::BuildPositioningPanel()
{
    // In cutout mode the photo is placed to match its cutout.
    if (ProjectCutoutEditor* cutouts = ProjectCutoutEditor::Of(GetWorkArea()))
        cutouts->Editor().SetMode(kCutoutPositioning);
    TPositioningTool* p = GetPositioningTool();
    if (p)
        p->SetPanelOwner(1);
    if (ObjectAttributeBar* bar = GetAttributeBar()) {
        bar->SetPanelButtonHelp(XHelpContext::FromTexts(HelpEntry(19160)), XHelpContext::FromTexts(HelpEntry(19162)));
        bar->SetToolHelp(XHelpContext::FromTexts(HelpEntry()), XHelpContext::FromTexts(HelpEntry(19164)),
                         XHelpContext::FromTexts(HelpEntry()));
    }
    if (p) {
        // The derived tool's HandleMode picks the mode, and the bar is updated after it so that it
        // shows the new state.
        p->SetMode(HandleMode(), true);
        p->UpdateBar();
    }
}

// Selection: scaling handles.

void TSelectionTool::MouseDownOnHandle(int handle, CPoint& point, short button, short shift, short control)
{
    // The undo name is set first because the tracker already starts inside StartHandleDrag.
    undoName = kScaling;
    StartHandleDrag(new ScaleHandleTracker(this, GetWorkArea()), handle, point, button, shift, control);
}

// Corners share one cursor, while middles have one for each pair: 4 and 8 give 208, 2 and 6 give
// 209.
short TSelectionTool::CursorOnHandle(int handle, CPoint&, short, short, short)
{
    if (handle % 2 == 1)
        return 207;
    return handle == 4 || handle == 8 ? 208 : 209;
}

long TSelectionTool::TipOnHandle(int handle, CPoint&, short, short, short) { return handle % 2 == 1 ? 19050 : 19052; }

long TSelectionTool::TipOnSelected(CPoint&, short, short shift, short) { return shift ? 19046 : 19048; }

// Rotate: corners.

void TRotateTool::MouseDownOnHandle(int handle, CPoint& point, short button, short shift, short control)
{
    // Only corners rotate. A middle such as 6 acts like the selected object itself, so the press
    // moves it or, with shift, changes the selection.
    if (!IsCorner(handle)) {
        MouseDownOnSelected(point, button, shift, control);
        return;
    }
    undoName = kRotation;
    StartHandleDrag(new RotateHandleTracker(this, GetWorkArea()), handle, point, button, shift, control);
}

short TRotateTool::CursorOnHandle(int handle, CPoint& point, short button, short shift, short control)
{
    // Middles show the cursor of the selection, matching what MouseDownOnHandle does with them.
    return IsCorner(handle) ? 210 : CursorOnSelected(point, button, shift, control);
}

long TRotateTool::TipOnHandle(int handle, CPoint& point, short button, short shift, short control)
{
    return IsCorner(handle) ? 19066 : TipElsewhere(point, button, shift, control);
}

// Skew and perspective: middles.

template <class Tracker, long UndoName, short Cursor, long Tip>
void TMiddleHandleTool<Tracker, UndoName, Cursor, Tip>::MouseDownOnHandle(int handle, CPoint& point, short button,
                                                                       short shift, short control)
{
    // The reverse of the rotate tool: middles start the tracker, while a corner such as 3 is
    // treated as a press on the selection.
    if (IsCorner(handle)) {
        MouseDownOnSelected(point, button, shift, control);
        return;
    }
    undoName = UndoName;
    StartHandleDrag(new Tracker(this, GetWorkArea()), handle, point, button, shift, control);
}

template <class Tracker, long UndoName, short Cursor, long Tip>
short TMiddleHandleTool<Tracker, UndoName, Cursor, Tip>::CursorOnHandle(int handle, CPoint& point, short button,
                                                                     short shift, short control)
{
    // Uses the same corner test as the press, so the tool's own cursor appears only where its
    // tracker would start.
    return IsCorner(handle) ? CursorOnSelected(point, button, shift, control) : Cursor;
}

template <class Tracker, long UndoName, short Cursor, long Tip>
long TMiddleHandleTool<Tracker, UndoName, Cursor, Tip>::TipOnHandle(int handle, CPoint& point, short button,
                                                                 short shift, short control)
{
    return IsCorner(handle) ? TipElsewhere(point, button, shift, control) : Tip;
}

// The template's methods are defined in this source file, so each tracker in use needs its own
// instantiation here; without one, the tool would not link.
template class TMiddleHandleTool<SkewHandleTracker, kSkewing, 211, 19068>;
template class TMiddleHandleTool<PerspectiveHandleTracker, kPerspective, 212, 19070>;
