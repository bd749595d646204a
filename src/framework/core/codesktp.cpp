/*
 * Decides which window or dialog may take input, and routes toolkit events to dialogs. The modal_
 * list works as a stack: RunModal disables the other windows, pushes its own and dispatches events
 * until that window has left the stack. RemoveModal and RemoveDialog then give input to the next
 * entry or, when none is left, enable everything again. DialogEventHandler turns window events
 * into dialog calls and deletes the dialog when its window is destroyed.
 */
#include "framework/core/CWindow.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "framework/base/KeyEvent.h"
#include "framework/core/CDialog.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(COldDesktop, 20908, "COldDesktop", CDesktop)

namespace {
const char* const kFile = "XVTPatch/codesktp";

WINDOW TaskWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

bool Quitting()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g && g->IsQuitting();
}

// Compares the exact class, so a class derived from CModalDialog does not match and AddDialog
// leaves it off the modal stack.
bool IsExactlyModalDialog(CDialog* d) { return d->GetClassInfo() == CModalDialog::ClassDescriptor(); }
}  // namespace

COldDesktop::COldDesktop(CApplication* application) : CDesktop(application)
{
    modal_ = new RWOrdered;
    dialogs_ = new RWOrdered;
}

COldDesktop& COldDesktop::operator=(const CDesktop& other)
{
    CDesktop::operator=(other);
    if (auto* o = dynamic_cast<const COldDesktop*>(&other); o && o != this) {
        *modal_ = *o->modal_;
        *dialogs_ = *o->dialogs_;
    }
    return *this;
}

COldDesktop::~COldDesktop()
{
    delete modal_;
    delete dialogs_;
}

short COldDesktop::CanCloseAll()
{
    // A refusal also brings the blocking modal entry back into focus, so the user sees what must
    // be closed first.
    if (modal_->entries() > 0) {
        ReactivateTop();
        return 0;
    }
    return 1;
}

void COldDesktop::RemoveModal(CWindow* window)
{
    // A window below the top leaves quietly, because the top one still holds the input and nothing
    // needs enabling.
    if (modal_->top() != window) {
        modal_->remove(window);
        return;
    }
    modal_->pop();
    ReactivateTop();
}

void COldDesktop::PushModal(CWindow* window) { modal_->push(window); }

void COldDesktop::RunModal(CWindow* window)
{
    xvt_win_release_pointer();  // a window that trapped the pointer lets it go to the modal one
    SetFrontWindow(window);
    // ReactivateTop tests this attribute for zero too before it enables the task window, so the
    // two conditions must stay matched.
    long mode = xvt_vobj_get_attr(NULL_WIN, ATTR_MODAL_MODE);
    if (mode == 0)
        if (WINDOW task = TaskWindow())
            xvt_vobj_set_enabled(task, FALSE);
    for (std::size_t i = 0; i < windows_->entries(); ++i) {
        auto* w = static_cast<CWindow*>(windows_->at(i));
        if (w == window)
            continue;
        if (mode != 0 && w->GetOwnXVTWindow() && xvt_vobj_get_type(w->GetOwnXVTWindow()) == W_TYPE5)
            continue;
        w->Disable();
    }
    for (std::size_t i = 0; i < dialogs_->entries(); ++i)
        static_cast<CDialog*>(dialogs_->at(i))->Disable();
    // The loop below ends only when this entry is gone, which a handler dispatched inside it
    // brings about through RemoveModal. If such a handler calls RunModal again, the calls nest and
    // the outer one returns after the inner.
    modal_->push(window);
    // Sleep until input arrives, then dispatch it, while the window is on the stack.
    while (modal_->index(window) != RW_NPOS)
        xvt_app_wait_events();
}

void COldDesktop::ReactivateTop()
{
    // While the library is quitting, no window is enabled, raised or focused.
    if (Quitting())
        return;
    if (RWCollectable* top = modal_->top()) {
        if (auto* w = dynamic_cast<CWindow*>(top)) {
            w->Enable();
            if (WINDOW n = w->GetOwnXVTWindow()) {
                xvt_scr_set_focus_vobj(n);
                xvt_vobj_raise(n);
            }
        } else if (auto* d = dynamic_cast<CDialog*>(top)) {
            d->Enable();
        } else {
            PwrFatalError(206, kFile, 300);
        }
        return;
    }
    if (xvt_vobj_get_attr(NULL_WIN, ATTR_MODAL_MODE) == 0)
        if (WINDOW task = TaskWindow())
            xvt_vobj_set_enabled(task, TRUE);
    for (std::size_t i = windows_->entries(); i-- > 0;)
        static_cast<CWindow*>(windows_->at(i))->Enable();
    for (std::size_t i = dialogs_->entries(); i-- > 0;)
        static_cast<CDialog*>(dialogs_->at(i))->Enable();
}

void COldDesktop::AddDialog(CDialog* dialog)
{
    dialogs_->append(dialog);
    if (IsExactlyModalDialog(dialog))
        modal_->push(dialog);
}

bool COldDesktop::HasDialog(CDialog* dialog) const
{
    return dialogs_->index(dialog) != RW_NPOS || modal_->index(dialog) != RW_NPOS;
}

void COldDesktop::RemoveDialog(CDialog* dialog)
{
    dialogs_->remove(dialog);
    // Only plain modal dialogs are pushed; while one dies its class can no longer be told apart.
    modal_->remove(dialog);
    // Runs for dialogs that were never modal too: a remaining modal entry gets the focus again,
    // otherwise all windows and dialogs are enabled.
    ReactivateTop();
}

long DialogEventHandler(WINDOW win, EVENT* ev)
{
    // The window's data is read as a CObjectRWC pointer and only then cast to CDialog, so whoever
    // stores it must convert to that base first. Events that come while the data is null are
    // ignored.
    auto* obj = reinterpret_cast<CObjectRWC*>(xvt_vobj_get_data(win));
    CDialog* d = obj ? dynamic_cast<CDialog*>(obj) : nullptr;
    if (!d)
        return 0;
    switch (ev->type) {
    case E_CREATE:
        d->DoCreate(win);
        break;
    case E_DESTROY: {
        // Both links are cut before the delete: the dialog forgets its window, and a later event
        // for the window finds null data and returns early.
        d->ClearXVTWindow();
        xvt_vobj_set_data(win, 0);
        delete d;
        CGlobalClassLib* g = CGlobalClassLib::Get();
        CDesktop* desk = g ? g->GetDesktop() : nullptr;
        // Counted after the delete, so any change the dialog's destructor makes to the desktop is
        // included. From here on d must not be used.
        if (desk && desk->CountWindows() == 1 && !g->IsQuitting())
            if (CApplication* app = g->GetApplication())
                app->DoCommand(20001, app);
        break;
    }
    case E_FOCUS:
        if (ev->v.active.active)
            d->DoActivate();
        else
            d->DoDeactivate();
        break;
    case E_SIZE:
        d->DoSize(ev->v.size.width, ev->v.size.height);
        break;
    case E_CLOSE:
        d->DoClose();
        break;
    case E_CHAR: {
        KeyEvent key(ev->v.chr.ch, ev->v.chr.shift, ev->v.chr.control);
        d->DoKey(key);
        break;
    }
    case E_CONTROL:
        d->DoControl(ev->v.ctl.id, ev->v.ctl.ci.type, static_cast<long>(ev->v.ctl.ci.win), ev->v.ctl.ci.v1,
                     ev->v.ctl.ci.v2);
        break;
    case E_TIMER:
        d->DoTimer(ev->v.timer.id);
        break;
    case E_USER:
        d->DoUser(ev->v.user.id, reinterpret_cast<void*>(ev->v.user.data));
        break;
    default:
        break;
    }
    return 0;
}
