/*
 * Passes a window's toolkit events through a chain of window classes before the toolkit's former
 * handler gets them. The constructor of the lowest class installs Filter and keeps the handler it
 * replaces; Filter calls the virtual EventHook, where each class answers an event itself or hands
 * it down, the kept handler coming last. After user events Filter runs the command queue, then the
 * release hook, then the menu update. Handling an event may destroy the window, which dictates the
 * order of the checks in Filter.
 */
#include "projectwin/MainWindowBases.h"

#include "ui/ModalDialog.h"

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/views/TCommand.h"
#include "framework/core/CDesktop.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/PointerDragHandler.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CViewGeometry.h"
#include "graphics/CursorQuery.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"
#include "xvt/xvt_native.h"

namespace {

// A mouse button is down (kept by the filter).
bool gButtonDown = false;

CDesktop* Desktop()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? g->GetDesktop() : nullptr;
}

WINDOW TaskWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

}  // namespace

// The filter.

HookedWindow::HookedWindow(CDocument* document, const CRect& frame, const CString& title, long attributes,
                           long windowType, long menuBarId)
    : CWindow(document, frame, title, attributes, windowType, menuBarId)
{
    // Without a toolkit window no filter is installed and kept_ stays null, which EventHook allows
    // for.
    if (WINDOW w = GetOwnXVTWindow()) {
        kept_ = xvt_win_get_handler(w);
        xvt_win_set_handler(w, &HookedWindow::Filter);
    }
}

HookedWindow::~HookedWindow() = default;

short HookedWindow::CloseRequest()
{
    // Only a window with a document can be closed this way. The close is left to a task, so
    // callers further up the stack can still use the window.
    if (!GetDocument())
        return 0;
    new DeferredCloseTask(this);
    return 1;
}

void HookedWindow::DoMenuCommand(long command, short shift, short control)
{
    // Command 32003 closes through the same path as the close box, so it never reaches the base
    // class.
    if (command == 32003) {
        CloseRequest();
        return;
    }
    CWindow::DoMenuCommand(command, shift, control);
}

long HookedWindow::Filter(WINDOW win, EVENT* ev)
{
    // The window's own record (valid also while the toolkit destroys the window).
    auto* obj = reinterpret_cast<CObjectRWC*>(xvt_vobj_get_data(win));
    // The toolkit hands over only a window handle, so the object is found through the window's
    // data; when it is no HookedWindow the event is answered with 0.
    auto* w = obj ? dynamic_cast<HookedWindow*>(obj) : nullptr;
    if (!w)
        return 0;
    const int type = ev->type;
    // Asked before the event is handled, since afterwards w may point to a destroyed window.
    const bool menus = w->UpdatesMenusAfter(type);
    const long result = w->EventHook(win, ev);  // the window may be gone now
    // These events leave the queue alone. A mouse move does run it, though MenuTrackingWindow
    // leaves the menus out for moves.
    if (type != E_CREATE && type != E_DESTROY && type != E_FOCUS && type != E_SIZE && type != E_UPDATE &&
        type != E_TIMER) {
        RunCommandQueue();
        // Handling or the queue may have closed the window. The handle must still be valid and
        // still carry the same object, as a handle alone could by now belong to another window;
        // only then is w used.
        if (type == E_MOUSE_UP && xvt_vobj_is_valid(win) && reinterpret_cast<CObjectRWC*>(xvt_vobj_get_data(win)) == obj)
            w->AfterPointerRelease();
        // After a user event the front window's menus follow what changed.
        if (menus)
            if (CDesktop* d = Desktop())
                if (CWindow* front = d->GetFrontWindow())
                    if (front->GetOwnXVTWindow())
                        front->UpdateMenus(front->GetMenuBar());
    }
    return result;
}

long HookedWindow::EventHook(WINDOW win, EVENT* ev)
{
    switch (ev->type) {
    case E_CLOSE:
        // The task window's close goes on to the kept handler. For other windows the event ends
        // here, with or without a document, so the kept handler cannot close them directly.
        if (win == TaskWindow())
            break;
        if (GetDocument())
            CloseRequest();
        return 0;
    case E_MOUSE_UP:
        gButtonDown = false;
        // Releases, moves and presses of other buttons stop here and never reach the kept handler.
        if (ev->v.mouse.button != 0)
            return 0;
        break;
    case E_MOUSE_MOVE:
        if (ev->v.mouse.button != 0)
            return 0;
        break;
    case E_MOUSE_DOWN:
    case E_MOUSE_DBL:
        gButtonDown = true;
        if (ev->v.mouse.button != 0)
            return 0;
        break;
    default:
        break;
    }
    return kept_ ? kept_(win, ev) : 0;
}

// The cursor.

void CursorWindow::UpdateCursor(const CPoint& p, short shift, short control, short button)
{
    // While the busy cursor shows, a pointer position must not replace it.
    if (IsBusyCursorOn())
        return;
    const short cursor = CursorAt(p, shift, control, button);
    if (cursor != -1)
        SetWindowCursor(GetOwnXVTWindow(), cursor);
}

short CursorWindow::CursorAt(const CPoint& p, short shift, short control, short button)
{
    short cursor = OwnCursor(p, shift, control, button);
    // An answer of -1 or a disabled window settles the matter without asking the views. Otherwise
    // the window's answer is handed to the deepest view's query, and stands when there is no view
    // at the point.
    if (cursor == -1 || !IsEnabled())
        return cursor;
    CView* view = FindDeepestView(p);
    return view ? AskViewCursor(view, p, cursor, shift, control) : cursor;
}

short CursorWindow::OwnCursor(const CPoint&, short, short, short) { return 0; }

void CursorWindow::DoUser(long userId, void* data)
{
    if (userId != USER_CURSOR_QUERY_WINDOW) {
        HookedWindow::DoUser(userId, data);
        return;
    }
    // The query carries no position or key state, so both are read at this moment, with button 0
    // assumed.
    const CPoint where = PointerInWindow(GetOwnXVTWindow(), GetUnits());
    const short cursor = CursorAt(where, KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL), 0);
    if (data)
        *static_cast<short*>(data) = cursor;
}

long CursorWindow::EventHook(WINDOW win, EVENT* ev)
{
    // Runs before the base hook, which passes the press on to the views. The toolkit reports
    // pixels, so the point is converted to the window's units, or used as it is when there are
    // none.
    if (ev->type == E_MOUSE_DOWN && ev->v.mouse.button == 0) {
        CUnits* u = GetUnits();
        const PNT& at = ev->v.mouse.where;
        const CPoint p(u ? u->PixelsToUnitsX(at.h) : at.h, u ? u->PixelsToUnitsY(at.v) : at.v);
        UpdateCursor(p, ev->v.mouse.shift, ev->v.mouse.control, ev->v.mouse.button);
    }
    return HookedWindow::EventHook(win, ev);
}

void CursorWindow::Activate()
{
    // Sets the cursor the window already has once more, without asking OwnCursor or the views.
    if (WINDOW w = GetOwnXVTWindow())
        xvt_win_set_cursor(w, xvt_win_get_cursor(w));
    HookedWindow::Activate();
}

// Quit and menus.

long MenuTrackingWindow::EventHook(WINDOW win, EVENT* ev)
{
    // The test against win keeps the task window from dispatching the quit to itself, which would
    // come back here without end.
    if (ev->type == E_QUIT) {
        // The task window's handler asks the application whether it may quit.
        if (WINDOW task = TaskWindow(); task && task != win)
            xvt_win_dispatch_event(task, ev);
        return 0;
    }
    return CursorWindow::EventHook(win, ev);
}

bool MenuTrackingWindow::UpdatesMenusAfter(int type) const
{
    // Filter's own exclusions plus the mouse move, so menus are not rebuilt for every movement of
    // the pointer.
    return type != E_CREATE && type != E_DESTROY && type != E_FOCUS && type != E_SIZE && type != E_UPDATE &&
           type != E_MOUSE_MOVE && type != E_TIMER;
}

// Capture.

CaptureWindow::CaptureWindow(CDocument* document, const CRect& frame, const CString& title, long attributes,
                             long windowType, long menuBarId)
    : PointerCapture(document, frame, title, attributes, windowType, menuBarId)
{
    ApplyAppPalette(this);
}

long CaptureWindow::EventHook(WINDOW win, EVENT* ev)
{
    // With a handler set the key ends here, so the capture base and the kept handler do not see
    // it. Shift and control come from the keyboard state, not from the event.
    if (ev->type == E_CHAR)
        if (PointerDragHandler* h = GetCaptureHandler()) {
            KeyEvent key(ev->v.chr.ch, KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL));
            key.isVirtual = ev->v.chr.virtual_key ? 1 : 0;
            h->HandleKey(key);
            return 0;
        }
    return PointerCapture::EventHook(win, ev);
}

