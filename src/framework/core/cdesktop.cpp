/*
 * Keeps the list of open windows and the front window, and finds the view that has the key focus.
 * Documents add and remove their windows here, and each activation moves a window to the end of
 * the list, so its order follows use. The windows are not owned: only the list is deleted.
 */
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CDesktop, 20003, "CDesktop", CNotifier)

namespace {
const char* const kFile = "XVTPatch/cdesktop";
}

CDesktop::CDesktop(CApplication* application) : application_(application)
{
    if (!application)
        PwrFatalError(200, kFile, 36);
    windows_ = new RWOrdered;
}

CDesktop::CDesktop(const CDesktop& o) : CNotifier(o) { PwrFatalError(201, kFile, 45); }

CDesktop& CDesktop::operator=(const CDesktop& o)
{
    if (this == &o)
        return *this;
    application_ = o.application_;
    front_ = o.front_;
    *windows_ = *o.windows_;
    return *this;
}

CDesktop::~CDesktop() { delete windows_; }

void CDesktop::SetFrontWindow(CWindow* window)
{
    if (!window)
        PwrFatalError(202, kFile, 72);
    front_ = window;
    if (!window->IsVisible())
        window->Show();
    WINDOW w = window->GetXVTWindow();
    // Focus and stacking order are left alone when the window is already on top or has no native
    // handle.
    if (w && w != xvt_scr_get_focus_topwin()) {
        xvt_scr_set_focus_vobj(w);
        xvt_vobj_raise(w);
    }
}

void CDesktop::AddWindow(CWindow* window)
{
    if (!window)
        PwrFatalError(205, kFile, 127);
    windows_->append(window);
    WindowAdded(window);
}

void CDesktop::RemoveWindow(CWindow* window)
{
    // Cleared so that front_ never points to a window that has left the desktop.
    if (window == front_)
        front_ = nullptr;
    windows_->remove(window);
}

short CDesktop::WindowActivated(CWindow* window)
{
    if (!window)
        PwrFatalError(203, kFile, 90);
    // Set even for a window not in the list, which then returns 0. For a listed one the order
    // changes: activating A in A, B, C gives B, C, A and returns 1.
    front_ = window;
    if (windows_->index(window) == RW_NPOS)
        return 0;
    windows_->remove(window);
    windows_->append(window);
    return 1;
}

short CDesktop::HasWindow(CWindow* window) const
{
    if (!window)
        PwrFatalError(204, kFile, 108);
    return windows_->index(window) != RW_NPOS;
}

CView* CDesktop::GetFocusView() const
{
    if (!front_)
        return nullptr;
    // Follows the key focus down through nested subviews. It stops at a subview with no focus
    // child or with itself as focus, and at a child that is not a subview.
    CView* v = front_;
    for (;;) {
        auto* sub = dynamic_cast<CSubview*>(v);
        CView* child = sub ? sub->GetKeyFocus() : nullptr;
        if (!child || child == v)
            return v;
        if (!dynamic_cast<CSubview*>(child))
            return child;
        v = child;
    }
}

bool IsOwnWindow(long nativeHandle)
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CDesktop* desktop = g ? g->GetDesktop() : nullptr;
    if (!desktop || nativeHandle == 0)
        return false;
    RWOrdered* copy = desktop->GetWindows();
    bool found = false;
    for (std::size_t i = 0; i < copy->entries() && !found; ++i) {
        auto* w = static_cast<CWindow*>(copy->at(i));
        const WINDOW native = w->GetOwnXVTWindow();
        // A window without an XVT handle cannot match, and the loop ends at the first match.
        found = native && xvt_vobj_get_attr(native, ATTR_NATIVE_WINDOW) == nativeHandle;
    }
    delete copy;
    return found;
}
