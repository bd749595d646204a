/*
 * Ties a dialog object to its native window and to the old desktop's dialog list. Opening creates
 * the window with the object's address as its data, then lists the dialog; closing unlists it
 * before destroying the window. Without an old desktop, the windows work but no list is kept.
 */
#include "framework/core/CDialog.h"

#include "framework/core/CView.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CUnits.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CDialog, 20046, "CDialog", CBoss)
PWR_DEFINE_CLASS(CModalDialog, 20047, "CModalDialog", CDialog)

namespace {
COldDesktop* OldDesktop()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? dynamic_cast<COldDesktop*>(g->GetDesktop()) : nullptr;
}
}  // namespace

CDialog::CDialog(const CRect& frame, const CString& title) : frame_(frame), title_(title) {}

CDialog::~CDialog()
{
    // However it dies (closed, destroyed through its window, deleted), it leaves the desktop.
    if (COldDesktop* d = OldDesktop(); d && d->HasDialog(this))
        d->RemoveDialog(this);
    // The member and the window's data are cleared before the destroy, so the destroy event cannot
    // lead back to this object and delete it a second time.
    if (WINDOW w = window_) {
        window_ = NULL_WIN;
        xvt_vobj_set_data(w, 0);
        if (xvt_vobj_is_valid(w))
            xvt_vobj_destroy(w);
    }
}

short CDialog::Open()
{
    if (window_)
        return 1;
    RCT r;
    CRectToRct(frame_, &r);
    // A window of its own on the screen, not one of the task window's documents.
    const WINDOW screen = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW));
    // The address is stored as a CObjectRWC pointer, so code reading it back must cast to that
    // type first and only then to a dialog.
    WINDOW w = xvt_win_create(DialogType(), &r, title_.c_str(), 0, screen, CreationFlags(), EM_ALL, DialogEventHandler,
                              reinterpret_cast<long>(static_cast<CObjectRWC*>(this)));
    if (!w)
        return 0;
    window_ = w;
    if (COldDesktop* d = OldDesktop())
        d->AddDialog(this);
    return 1;
}

void CDialog::Close()
{
    WINDOW w = window_;
    if (!w)
        return;
    if (COldDesktop* d = OldDesktop())
        d->RemoveDialog(this);
    // Must stay the last step: the destroy event deletes this object, so no member may be touched
    // afterwards.
    xvt_vobj_destroy(w);
}

void CDialog::Enable()
{
    enabled_ = 1;
    if (window_)
        xvt_vobj_set_enabled(window_, TRUE);
}

void CDialog::Disable()
{
    enabled_ = 0;
    if (window_)
        xvt_vobj_set_enabled(window_, FALSE);
}
