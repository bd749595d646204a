/*
 * Passes pointer events, keys, commands and cursor queries on to the handlers a work area owns.
 * Pointer events and queries go to the temporary mode's handler if there is one, otherwise to the
 * tool; keys and commands go to the tool even during a mode. SetToolMode changes the handlers and
 * keeps their Activate and Deactivate calls in step, with toolActive_ recording the tool's state.
 * Drawing runs the page first and the handlers' feedback last.
 */
#include "graphics/workarea/XWorkArea.h"

#include "framework/base/KeyEvent.h"
#include "graphics/CursorQuery.h"
#include "graphics/workarea/ToolHandler.h"

PWR_DEFINE_CLASS(XWorkArea, 21006, "XWorkArea", CSubview)

namespace {

// Both hooks are shared by all work areas and stay null until they are installed.
WorkAreaModeMaker gModeMaker = nullptr;
XWorkArea::HelpRegistrar gHelpRegistrar = nullptr;

}  // namespace

void SetWorkAreaModeMaker(WorkAreaModeMaker maker) { gModeMaker = maker; }

void XWorkArea::SetHelpRegistrar(HelpRegistrar registrar) { gHelpRegistrar = registrar; }

XWorkArea::XWorkArea(CSubview* enclosure, const CRect& frame) : ScrollZoomView(enclosure, frame)
{
    // Runs while a derived view is not yet constructed, so the registrar must not count on derived
    // behaviour.
    if (gHelpRegistrar)
        gHelpRegistrar(this);
}

XWorkArea::~XWorkArea()
{
    if (modeHandler_) {
        modeHandler_->Deactivate();
        delete modeHandler_;
        modeHandler_ = nullptr;
    }
    if (toolHandler_) {
        // Under a mode the tool was deactivated when the mode came.
        if (toolActive_)
            toolHandler_->Deactivate();
        delete toolHandler_;
        toolHandler_ = nullptr;
    }
}

// Handlers.

template <class Op>
auto XWorkArea::Route(Op op) -> decltype(op(static_cast<ToolHandlerInterface*>(nullptr)))
{
    // A mode hides the tool without removing it.
    if (modeHandler_)
        return op(modeHandler_);
    if (toolHandler_)
        return op(toolHandler_);
    // With no handler the answer is a zero of the operation's result type, or nothing for the
    // events.
    return decltype(op(static_cast<ToolHandlerInterface*>(nullptr)))();
}

// The handler and replace arguments are read only for mode 0. Without replace, mode 0 ends a
// temporary mode and gives the same tool control again.
void XWorkArea::SetToolMode(int mode, ToolHandlerInterface* handler, short replace)
{
    if (mode == 0) {
        if (modeHandler_) {
            modeHandler_->Deactivate();
            delete modeHandler_;
            modeHandler_ = nullptr;
        }
        if (replace) {
            if (toolHandler_) {
                // A tool already deactivated by a mode must not get a second Deactivate.
                if (toolActive_)
                    toolHandler_->Deactivate();
                delete toolHandler_;
            }
            toolHandler_ = handler;
            toolActive_ = false;
        }
        if (toolHandler_) {
            toolHandler_->Activate();
            toolActive_ = true;
        }
    } else if (mode != modeType_) {
        // The tool is kept but switched off before the mode's handler starts, so that mode 0 can
        // bring it back.
        if (toolHandler_ && toolActive_) {
            toolHandler_->Deactivate();
            toolActive_ = false;
        }
        if (modeHandler_) {
            modeHandler_->Deactivate();
            delete modeHandler_;
            modeHandler_ = nullptr;
        }
        if (mode >= 1 && mode <= 3 && gModeMaker)
            modeHandler_ = gModeMaker(this, mode);
        if (modeHandler_)
            modeHandler_->Activate();
    }
    modeType_ = mode;
}

void XWorkArea::DrawHandlers()
{
    // Both draw, unlike the routed calls: the tool's feedback stays visible during a mode.
    if (modeHandler_)
        modeHandler_->RedrawFeedback();
    if (toolHandler_)
        toolHandler_->RedrawFeedback();
}

// The handlers take the point by reference, but p is a copy here, so a change they make does not
// reach the caller.
short XWorkArea::CursorAt(CPoint p, short button, short shift, short control)
{
    return Route([&](ToolHandlerInterface* h) { return h->CursorAt(p, button, shift, control); });
}

long XWorkArea::StatusTextAt(CPoint p, short button, short shift, short control)
{
    return Route([&](ToolHandlerInterface* h) { return h->StatusTipAt(p, button, shift, control); });
}

long XWorkArea::HandlerQueryA(CPoint p, short button, short shift, short control)
{
    return Route([&](ToolHandlerInterface* h) { return h->ReservedQueryA(p, button, shift, control); });
}

long XWorkArea::HandlerQueryB(CPoint p, short button, short shift, short control)
{
    return Route([&](ToolHandlerInterface* h) { return h->ReservedQueryB(p, button, shift, control); });
}

long XWorkArea::HelpTextAt(CView* view, const CPoint& p, short button, short shift, short control)
{
    if (XWorkArea* area = PwrCast<XWorkArea>(view))
        return area->StatusTextAt(p, button, shift, control);
    return 0;
}

// Events.

void XWorkArea::MouseDown(CPoint p, short button, short shift, short control)
{
    Route([&](ToolHandlerInterface* h) { h->MouseDown(p, button, shift, control); });
}

void XWorkArea::MouseMove(CPoint p, short button, short shift, short control)
{
    Route([&](ToolHandlerInterface* h) { h->MouseMove(p, button, shift, control); });
}

void XWorkArea::MouseUp(CPoint p, short button, short shift, short control)
{
    Route([&](ToolHandlerInterface* h) { h->MouseUp(p, button, shift, control); });
}

void XWorkArea::MouseDouble(CPoint p, short button, short shift, short control)
{
    Route([&](ToolHandlerInterface* h) { h->DoubleClick(p, button, shift, control); });
}

void XWorkArea::DoKey(const KeyEvent& key)
{
    if (toolHandler_)
        toolHandler_->KeyDown(key);
}

void XWorkArea::DoCommand(long command, CObjectRWC* data)
{
    // The companion comes first, and a command it takes goes no further.
    if (companion_ && companion_->RouteCommand(command))
        return;
    if (toolHandler_)
        toolHandler_->PanelCommand(command, data);
}

void XWorkArea::DoUser(long userId, void* data)
{
    if (userId != kCursorQueryEvent) {
        CSubview::DoUser(userId, data);
        return;
    }
    auto* query = static_cast<CursorQuery*>(data);
    // A query addressed to another view is left unanswered, and the button is reported as not
    // pressed.
    if (query && query->view == this)
        query->cursor = CursorAt(query->where, 0, query->shift, query->control);
}

void XWorkArea::DoDraw(const CRect& clip)
{
    // Feedback has to follow the page, which would otherwise paint over it.
    ScrollZoomView::DoDraw(clip);
    StepRedrawProgress();
    DrawHandlers();
}
