/*
 * Gives dialogs and tool windows their own handling of closing, keys, cursors and menus. Toolkit
 * events arrive at a hook that finds the window object, and its HandleWindowEvent decides whether
 * the handler installed before may see them; afterwards the queued commands run. A close request
 * only puts a task in that queue, so the window disappears when the queue is processed. Code that
 * follows such a step therefore works on values copied beforehand and not on members. The dialog
 * template adds a closing flag, which separates the first request to leave from later ones.
 */
#include "ui/ModalDialog.h"

#include <new>

#include "framework/core/CViewGeometry.h"
#include "framework/base/BusyCursor.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "framework/views/PAFactory.h"
#include "layouts/app/AppViewFactory.h"
#include "framework/core/PointerDragHandler.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CommandQueue.h"
#include "framework/base/KeyEvent.h"
#include "power/CUnits.h"
#include "framework/views/TCommand.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {

long gPointerTrapCount = 0;

enum : long { kFileCloseCommand = 32003 };

bool IsMouseEvent(int type)
{
    return type == E_MOUSE_DOWN || type == E_MOUSE_UP || type == E_MOUSE_MOVE || type == E_MOUSE_DBL;
}

// Events after which the queued commands do not run.
bool SkipsQueue(int type)
{
    return type == E_CREATE || type == E_DESTROY || type == E_FOCUS || type == E_SIZE || type == E_UPDATE ||
           type == E_TIMER;
}

WINDOW TaskWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

}  // namespace

// Pointer-trap count.

bool IsPointerTrapped() { return GetPointerTrapCount() > 0; }
void IncrementPointerTrapCount() { ++gPointerTrapCount; }
void DecrementPointerTrapCount() { --gPointerTrapCount; }
// Adds the hand-kept count to the windows currently held by drag handlers. Resetting clears only
// the first part: with 2 counted by hand and 1 window tracking, the total is 3 before a reset and
// 1 after it.
long GetPointerTrapCount() { return gPointerTrapCount + PointerDragHandler::TrackingWindows(); }
void ResetPointerTrapCount() { gPointerTrapCount = 0; }

// DependentWindow.

DependentWindow::DependentWindow(CDocument* document, const CRect& frame, const CString& title, long attributes,
                                 long windowType, long menuBarId)
    : CModal(document, frame, title, attributes, windowType, menuBarId)
{
    // The handler in place is saved before it is replaced, since HandleWindowEvent passes events
    // on to it. Without a native window nothing is installed and previous_ stays null.
    if (WINDOW w = GetOwnXVTWindow()) {
        previous_ = xvt_win_get_handler(w);
        xvt_win_set_handler(w, &DependentWindowEventHook);
    }
}

DependentWindow::~DependentWindow() = default;

void DependentWindow::DoMenuCommand(long command, short shift, short control)
{
    if (command == kFileCloseCommand) {
        RequestClose();
        return;
    }
    CWindow::DoMenuCommand(command, shift, control);
}

// Goes straight to CWindow's close without the queue. Code running inside one of the window's own
// handlers should use RequestClose.
short DependentWindow::Close() { return CWindow::Close(); }

short DependentWindow::RequestClose() { return PostDeferredClose(); }

short DependentWindow::PostDeferredClose()
{
    // Without a queue nothing could run the task later, so the answer is 0 and no close is
    // pending.
    if (!CommandQueue::Get())
        return 0;
    // The task queues itself; the application owns it from then on.
    auto* task = new (std::nothrow) DeferredCloseTask(this);
    return task ? 1 : 0;
}

long DependentWindow::HandleWindowEvent(WINDOW window, EVENT* event)
{
    // The previous handler may delete this window (E_DESTROY) and a queued close may too: nothing
    // below touches the object after either.
    const int type = event->type;
    const bool hasDocument = GetDocument() != nullptr;
    CommandQueue* queue = CommandQueue::Get();
    EVENT_HANDLER previous = previous_;
    auto passOn = [&]() { return previous ? previous(window, event) : 0L; };

    long result = 0;
    if (type == E_CLOSE) {
        // Only the task window's close event reaches the previous handler. For other windows it
        // becomes a queued close, and a window without a document ignores it.
        if (window == TaskWindow())
            result = passOn();
        else if (hasDocument)
            RequestClose();
    } else if (IsMouseEvent(type)) {
        // The test covers moves and releases as well as presses: an event with button 1 never
        // reaches the previous handler, though the queue still runs after it.
        if (event->v.mouse.button == 0)
            result = passOn();
    } else {
        result = passOn();
    }
    // A close queued by this very event can run here, so the object may already be gone on return.
    // The queue pointer, type and result are locals for that reason.
    if (!SkipsQueue(type) && queue)
        queue->ProcessQueuedMessages();
    return result;
}

long DependentWindowEventHook(WINDOW window, EVENT* event)
{
    auto* object = reinterpret_cast<CObjectRWC*>(xvt_vobj_get_data(window));
    // The window data is read as a CObjectRWC pointer first, then checked by the cast. Empty data
    // or an object of another class answers 0 and the event goes no further.
    auto* w = object ? dynamic_cast<DependentWindow*>(object) : nullptr;
    if (!w || !event)
        return 0;
    return w->HandleWindowEvent(window, event);
}

// CursorDependentWindow.

void CursorDependentWindow::DoUser(long userId, void* data)
{
    if (userId != USER_CURSOR_QUERY_WINDOW) {
        CWindow::DoUser(userId, data);
        return;
    }
    // The position comes from the pointer as it is now, not from the message; data serves only as
    // the place for the answer and may be null.
    const CPoint where = PointerInWindow(GetOwnXVTWindow(), GetUnits());
    short cursor = QueryCursor(where, KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL));
    if (data)
        *static_cast<short*>(data) = cursor;
}

void CursorDependentWindow::DoMouseDown(CPoint p, short button, short, short)
{
    // The modifier arguments are ignored and the keys are read afresh, so the cursor query and the
    // view receiving the press work with the same state.
    const short shift = KeyHeld(VK_SHIFT);
    const short control = KeyHeld(VK_CONTROL);
    UpdateCursor(p, shift, control);
    CSubview::DoMouseDown(p, button, shift, control);
}

void CursorDependentWindow::Activate()
{
    if (WINDOW w = GetOwnXVTWindow())
        xvt_win_set_cursor(w, xvt_win_get_cursor(w));
    CWindow::Activate();
}

void CursorDependentWindow::UpdateCursor(const CPoint& p, short shift, short control)
{
    if (IsPointerTrapped())
        return;
    // An answer of -1 leaves the present cursor standing.
    const short cursor = QueryCursor(p, shift, control);
    if (cursor != -1)
        SetWindowCursor(GetOwnXVTWindow(), cursor);
}

// Starts from the default cursor and lets the event target of the deepest view under the point
// replace it. The default is handed to the view query as its starting value, and is the final
// answer when no target is found or the window is disabled.
short CursorDependentWindow::QueryCursor(const CPoint& p, short shift, short control)
{
    short cursor = GetDefaultCursor(p, shift, control);
    if (cursor == -1 || !IsEnabled())
        return cursor;
    CView* deepest = FindDeepestView(p);
    CView* target = deepest ? deepest->GetEventTarget() : nullptr;
    return target ? AskViewCursor(target, p, cursor, shift, control) : cursor;
}

short CursorDependentWindow::GetDefaultCursor(const CPoint&, short, short) { return 0; }

// The dialog bases.

template <class Base>
DeferredCloseDialog<Base>::DeferredCloseDialog(CDocument* document, const CRect& frame, const CString& title,
                                               long attributes, long windowType, long menuBarId)
    : Base(document, frame, title, attributes | CWindow::kInvisible, windowType, menuBarId)
{
}

template <class Base>
void DeferredCloseDialog<Base>::DoKey(const KeyEvent& key)
{
    if (key.code == 10 || key.code == 13) {
        DoOk(1);
        return;
    }
    CWindow::DoKey(key);
}

template <class Base>
void DeferredCloseDialog<Base>::DispatchKey(const KeyEvent& key)
{
    // These codes are tested before the base sees the key, because a base holding a pointer
    // tracker gives it the keys. Testing them later would let a running drag swallow Esc.
    if (key.code == 3) {
        DoOk(1);
        return;
    }
    if (key.code == 27) {
        // Cancel, or only the close once OK or Cancel has begun closing.
        RequestClose();
        return;
    }
    Base::DispatchKey(key);
}

template <class Base>
short DeferredCloseDialog<Base>::RequestClose()
{
    // The first request runs DoCancel, which a derived dialog may override; it sets closing_, so a
    // second Esc merely queues a close and does not cancel twice.
    return closing_ ? this->PostDeferredClose() : DoCancel(1);
}

template <class Base>
void DeferredCloseDialog<Base>::Open(short modal)
{
    // The window was created invisible, so it is centred before it is shown and does not jump on
    // the screen. ProcessModal has to stay the last call, as no member may be used after it.
    this->SetFrame(CenterOnParentFrame(this->GetOwnXVTWindow()));
    this->Show();
    this->DoDraw(this->GetVisibleFrame());
    if (modal)
        this->ProcessModal();
}

template <class Base>
short DeferredCloseDialog<Base>::DoOk(short close)
{
    // With close 0 only the flag is set and nothing is queued. A later RequestClose then closes
    // without running DoCancel over the accepted OK.
    closing_ = 1;
    return close ? this->PostDeferredClose() : 1;
}

template <class Base>
short DeferredCloseDialog<Base>::DoCancel(short close)
{
    closing_ = 1;
    return close ? this->PostDeferredClose() : 1;
}

// The template's bodies are in this source file, so each window base needs its instantiation here;
// a dialog over a further base would not link without another such line.
template class DeferredCloseDialog<CursorDependentWindow>;
template class DeferredCloseDialog<TrackerDependentWindow>;

void ApplyAppPalette(CWindow* window)
{
    if (!window || dynamic_cast<CModal*>(window))
        return;
    const auto task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    if (!task)
        return;
    if (XVT_PALETTE palette = xvt_vobj_get_palet(task))
        if (WINDOW w = window->GetOwnXVTWindow())
            xvt_vobj_set_palet(w, palette);
}

CDocument* DialogOwnerDocument()
{
    CWindow* owner = CApplication::GetTaskWindowObject();
    if (owner && owner->GetDocument())
        return owner->GetDocument();
    CDesktop* desktop = CGlobalClassLib::Get() ? CGlobalClassLib::Get()->GetDesktop() : nullptr;
    if (!desktop)
        return nullptr;
    if (CWindow* front = desktop->GetFrontWindow(); front && front->GetDocument())
        return front->GetDocument();
    const RWOrdered& list = desktop->WindowList();
    // The test comes before the decrement: three entries are visited as 2, 1, 0, and an empty list
    // is not entered, although the index is unsigned.
    for (std::size_t i = list.entries(); i-- > 0;)
        if (CDocument* d = static_cast<CWindow*>(list.at(i))->GetDocument())
            return d;
    return nullptr;
}

CWindow* MakeDialogWindow(long layoutId, CDocument* document)
{
    return document ? EnsureViewFactory()->CreateWindow(document, layoutId) : nullptr;
}

// MenuDependentWindow.

namespace {
// Events after which the menus are not refreshed.
bool SkipsMenus(int type) { return SkipsQueue(type) || type == E_MOUSE_MOVE; }

void RefreshFrontMenus()
{
    CWindow* front = nullptr;
    if (CGlobalClassLib* g = CGlobalClassLib::Get(); g && g->GetDesktop())
        front = g->GetDesktop()->GetFrontWindow();
    // With no front window the task window's object stands in. Either one needs a native window
    // and a menu bar before its menus are updated.
    if (!front) {
        auto* object = reinterpret_cast<CObjectRWC*>(xvt_vobj_get_data(TaskWindow()));
        front = object ? dynamic_cast<CWindow*>(object) : nullptr;
    }
    if (front && front->GetXVTWindow() && front->GetMenuBar())
        front->UpdateMenus(front->GetMenuBar());
}
}  // namespace

long MenuDependentWindow::HandleWindowEvent(WINDOW window, EVENT* event)
{
    const int type = event->type;
    if (type == E_QUIT) {
        // The task window's handler asks the application whether it may quit.
        if (WINDOW task = TaskWindow(); task && task != window)
            xvt_win_dispatch_event(task, event);
        return 0;
    }
    // The base may close and delete this window: nothing below touches it.
    const long result = CursorDependentWindow::HandleWindowEvent(window, event);
    // Runs after the base so that the menus reflect what the queued commands changed. The front
    // window is looked up anew, since this one may have closed.
    if (!SkipsMenus(type))
        RefreshFrontMenus();
    return result;
}


