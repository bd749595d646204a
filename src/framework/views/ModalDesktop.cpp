/*
 * Adds two ways of holding the user to one window. RunModal blocks in the base class's loop and
 * hides the busy cursor meanwhile; SetModalWindow and SetModalState return at once, disabling the
 * other windows and recording the window on the modal stack until a second call with 0.
 * SetExclusiveWindow reaches the latter through the global library object.
 */
#include "framework/views/ModalDesktop.h"

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDialog.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CMenus.h"
#include "xvt/xvt.h"

namespace {

// When set, its answer replaces the real focus test.
bool (*gForegroundTest)() = nullptr;

// Whether the toolkit's focus top window is one of the desktop's windows.
bool ProgramInForeground(const RWOrdered& windows)
{
    if (gForegroundTest)
        return gForegroundTest();
    const WINDOW focus = xvt_scr_get_focus_topwin();
    // With no focus window, the search must stop here, or a desktop window without a handle of its
    // own could match NULL_WIN.
    if (focus == NULL_WIN)
        return false;
    for (std::size_t i = 0; i < windows.entries(); ++i)
        if (static_cast<CWindow*>(windows.at(i))->GetOwnXVTWindow() == focus)
            return true;
    return false;
}

WINDOW ScreenWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)); }
WINDOW TaskWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

}  // namespace

void TModalDesktop::SetForegroundTestForTests(bool (*test)()) { gForegroundTest = test; }

void TModalDesktop::RunModal(CWindow* window)
{
    // Remembered before the loop, so that a busy cursor returns only if one was showing.
    const bool busy = IsBusyCursorOn();
    if (busy)
        CancelBusyCursor();
    if (window && window->GetOwnXVTWindow())
        SetWindowCursor(window->GetOwnXVTWindow(), 0);
    COldDesktop::RunModal(window);
    if (busy)
        BeginBusyCursor();
}

void TModalDesktop::SetModalWindow(CWindow* window, short flag)
{
    if (!window)
        return;
    if (flag) {
        SetFrontWindow(window);
        // The other windows take no input meanwhile, so a click on one does not bring it forward;
        // the modal stack's last window to go enables them again.
        // The task window holds the window: it stays enabled.
        const WINDOW screen = ScreenWindow(), task = TaskWindow();
        for (std::size_t i = 0; i < windows_->entries(); ++i) {
            auto* d = static_cast<CWindow*>(windows_->at(i));
            const WINDOW own = d->GetOwnXVTWindow();
            // The screen and task windows are recognised by their handles and left enabled.
            if (d != window && own != screen && own != task)
                d->Disable();
        }
        PushModal(window);
    } else {
        // Only the stack entry is dropped here; the loop above has no enabling counterpart.
        RemoveModal(window);
    }
}

void TModalDesktop::SetModalState(CWindow* window, short starting)
{
    if (!window)
        return;
    const WINDOW own = window->GetOwnXVTWindow();
    if (starting) {
        SetFrontWindow(window);
        // A hidden window is shown before it is given the focus.
        if (!window->IsVisible())
            window->Show();
        // Focus and raise are skipped when the window already has the focus.
        if (own && !(ProgramInForeground(*windows_) && xvt_scr_get_focus_topwin() == own)) {
            xvt_scr_set_focus_vobj(own);
            xvt_vobj_raise(own);
        }
    }
    const WINDOW screen = ScreenWindow();
    for (std::size_t i = 0; i < windows_->entries(); ++i) {
        auto* d = static_cast<CWindow*>(windows_->at(i));
        // Unlike SetModalWindow, this spares only the window itself and the screen window, and the
        // ending call enables the others directly.
        if (d != window && d->GetOwnXVTWindow() != screen) {
            if (starting)
                d->Disable();
            else
                d->Enable();
        }
        // Stands outside the test above, so the window's own menu bar is switched as well.
        if (CMenuBar* bar = d->GetMenuBar()) {
            for (CSubmenu* sub : bar->GetItems())
                for (CMenuItem* item : sub->GetItems())
                    item->SetEnabledFlag(!starting);
            // The flags are set on all items first, then the bar is rebuilt and handed to the
            // window once.
            bar->Rebuild();
            d->UpdateMenus(bar);
        }
    }
    // The desktop's dialogs go the other way: shown when the state starts and hidden when it ends.
    // Entries that are not views are passed over.
    const RWOrdered& second = GetDialogs();
    for (std::size_t i = 0; i < second.entries(); ++i) {
        auto* v = dynamic_cast<CView*>(second.at(i));
        if (!v)
            continue;
        if (starting)
            v->ShowAll();
        else
            v->Hide();
    }
    if (starting)
        PushModal(window);
    else
        RemoveModal(window);
}

void SetExclusiveWindow(CWindow* window, short flag)
{
    CGlobalClassLib* lib = CGlobalClassLib::Get();
    // The cast gives null both for a missing library and for another kind of desktop, and the call
    // then does nothing.
    if (auto* desktop = dynamic_cast<TModalDesktop*>(lib ? lib->GetDesktop() : nullptr))
        desktop->SetModalState(window, flag);
}
