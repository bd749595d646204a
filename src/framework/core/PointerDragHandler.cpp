/*
 * Gives the pointer and keys of a window to the one handler registered for it. A map from
 * container to handler is the shared state: constructing a handler enters it, and Detach, which
 * the destructor calls, takes it out if it is still the current one. The Handle methods receive
 * window coordinates, convert them to the target view's own and call the Do methods, which do
 * nothing here and are meant for overriding. Help queries find the view under the point and pass
 * it to an installed evaluator.
 */
#include "framework/core/PointerDragHandler.h"

#include <map>

#include "framework/core/CViewGeometry.h"
#include "framework/core/CSubview.h"
#include "xvt/xvt.h"

namespace {
struct HostState {
    PointerDragHandler* handler = nullptr;
};
std::map<const CSubview*, HostState>& Hosts()
{
    // Built on first use, so a call made while another file's statics are being initialized still
    // finds a constructed map.
    static std::map<const CSubview*, HostState> hosts;
    return hosts;
}

// Containers that go are forgotten as hosts.
[[maybe_unused]] const bool kHookInstalled = (CSubview::SetDestroyedHook(&PointerDragHandler::ForgetWindow), true);
}  // namespace

PointerDragHandler* PointerDragHandler::CurrentFor(const CSubview* window)
{
    // Searches with find because operator[] would add an empty entry, which TrackingWindows would
    // then count.
    auto it = Hosts().find(window);
    return it == Hosts().end() ? nullptr : it->second.handler;
}

void PointerDragHandler::SetPointerTracker(CSubview* window, PointerDragHandler* handler)
{
    if (!window)
        return;
    if (handler) {
        // Replaces an earlier handler of the same window without telling it. A container that has
        // no toolkit window is entered all the same; only the trap is left out.
        Hosts()[window].handler = handler;
        if (WINDOW w = window->GetXVTWindow())
            xvt_win_trap_pointer(w);
    } else {
        Hosts().erase(window);
        xvt_win_release_pointer();
    }
}

bool PointerDragHandler::TakeKey(const CSubview* window, KeyEvent& key)
{
    PointerDragHandler* handler = CurrentFor(window);
    if (!handler)
        return false;
    handler->HandleKey(key);
    return true;
}

void PointerDragHandler::ForgetWindow(const CSubview* window) { Hosts().erase(window); }

int PointerDragHandler::TrackingWindows() { return static_cast<int>(Hosts().size()); }

PointerDragHandler::PointerDragHandler(CView* view) : view_(view), window_(view ? view->GetWindowView() : nullptr)
{
    if (!window_ && view) {
        // A tree without a window: its outermost container hosts the handler.
        CView* v = view;
        while (v->GetEnclosure())
            v = v->GetEnclosure();
        window_ = PwrCast<CSubview>(v);
    }
    // With no view or no host window_ is null; the call then returns at once and the handler stays
    // unregistered.
    SetPointerTracker(window_, this);
    if (window_ && window_->GetXVTWindow())
        savedCursor_ = xvt_win_get_cursor(window_->GetXVTWindow());
}

PointerDragHandler::~PointerDragHandler() { Detach(); }

void PointerDragHandler::Detach()
{
    // Once ForgetWindow has erased the container, this search by address ends the method before
    // window_ is used as an object.
    if (!window_ || Hosts().find(window_) == Hosts().end())
        return;
    // A later handler may have taken the window over. If A is followed by B on one window,
    // destroying A leaves B registered and the pointer trapped.
    if (CurrentFor(window_) == this)
        SetPointerTracker(window_, nullptr);
}

void PointerDragHandler::DoMouseDouble(CPoint, short, short, short) {}
void PointerDragHandler::DoMouseDown(CPoint, short, short, short) {}
void PointerDragHandler::DoMouseMove(CPoint, short, short, short) {}
void PointerDragHandler::DoMouseUp(CPoint, short, short, short) {}
void PointerDragHandler::DoKey(KeyEvent&) {}
void PointerDragHandler::DoCancel(short, short) {}
bool PointerDragHandler::AdjustCursor(CURSOR&, const CPoint&, short, short, short) { return false; }

void PointerDragHandler::HandleMouseDouble(CPoint p, short b, short s, short c)
{
    GlobalToLocal(p, view_);
    DoMouseDouble(p, b, s, c);
}

void PointerDragHandler::HandleMouseDown(CPoint p, short b, short s, short c)
{
    GlobalToLocal(p, view_);
    DoMouseDown(p, b, s, c);
}

void PointerDragHandler::HandleMouseMove(CPoint p, short b, short s, short c)
{
    // AdjustCursor expects the point in window coordinates, so it has to run before GlobalToLocal
    // changes p in place. It works on a copy, which keeps savedCursor_ as the starting value for
    // each move.
    CURSOR cursor = savedCursor_;
    // The cursor changes only if the override answers true and leaves a value that is not
    // negative.
    if (AdjustCursor(cursor, p, b, s, c) && cursor >= 0 && window_ && window_->GetXVTWindow())
        xvt_win_set_cursor(window_->GetXVTWindow(), cursor);
    GlobalToLocal(p, view_);
    DoMouseMove(p, b, s, c);
}

void PointerDragHandler::HandleMouseUp(CPoint p, short b, short s, short c)
{
    GlobalToLocal(p, view_);
    DoMouseUp(p, b, s, c);
}

void PointerDragHandler::HandleKey(KeyEvent& key)
{
    // Esc goes to DoCancel and does not reach DoKey, so an override that must undo a drag belongs
    // in DoCancel.
    if (key.code == 27)
        DoCancel(key.IsShift() ? 1 : 0, key.IsControl() ? 1 : 0);
    else
        DoKey(key);
}

// Help needs a help manager; without one the answer is 0.
namespace {
PointerDragHandler::HelpEvaluator gHelpEvaluator = nullptr;
}

void PointerDragHandler::SetHelpEvaluator(HelpEvaluator evaluator) { gHelpEvaluator = evaluator; }

long PointerDragHandler::HelpEntryAt(const CPoint& windowPoint, int entry, short button, short shift, short control)
{
    if (!view_ || !gHelpEvaluator)
        return 0;
    CView* target = view_->FindMouseTarget(windowPoint);
    if (target)
        target = target->GetEventTarget();
    // The second test of target covers both a point that hits no view and a null from
    // GetEventTarget.
    return target ? gHelpEvaluator(target, windowPoint, entry, button, shift, control) : 0;
}

long PointerDragHandler::GetFirstHelpEntry(CPoint& p, short button, short shift, short control)
{
    return HelpEntryAt(p, 0, button, shift, control);
}
long PointerDragHandler::GetSecondHelpEntry(CPoint& p, short button, short shift, short control)
{
    return HelpEntryAt(p, 1, button, shift, control);
}
long PointerDragHandler::GetThirdHelpEntry(CPoint& p, short button, short shift, short control)
{
    return HelpEntryAt(p, 2, button, shift, control);
}
