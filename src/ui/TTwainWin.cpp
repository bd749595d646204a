/*
 * Builds a modal window from its layout and narrows what it reacts to. Commands 20002 and 20003
 * are dropped, and other commands, menu commands and menu updates go directly to CWindow,
 * bypassing TModalDialog.
 */
#include "ui/TTwainWin.h"

#include "framework/views/PAFactory.h"
#include "framework/core/CGlobalClassLib.h"
#include "layouts/app/AppViewFactory.h"
#include "xvt/xvt.h"

TTwainWin::TTwainWin(CDocument* document, const CRect& frame, const CString& title,
                                       long attributes, long windowType, long menuBarId)
    : TModalDialog(document, frame, title, attributes, windowType, menuBarId)
{
    EnsureViewFactory()->CreateSubviews(this, kLayoutId, 0, &binder_);
    Invalidate(CGlobalClassLib::GetNullRect());
}

void TTwainWin::DoCommand(long command, CObjectRWC* data)
{
    if (command == 20002 || command == 20003)
        return;
    CWindow::DoCommand(command, data);
}

void TTwainWin::DoMenuCommand(long command, short shift, short control)
{
    if (command == 20003)
        return;
    CWindow::DoMenuCommand(command, shift, control);
}

void TTwainWin::DoNotify(long, long code, CObjectRWC*)
{
    if (code == 20003)
        return;
    // Only the code reaches the user, in a note with the window's title; kind and data are
    // ignored.
    xvt_dm_post_note("Command (%ld) not handled in dependent window %s", code, GetTitle().c_str());
}

void TTwainWin::UpdateMenus(CMenuBar* bar) { CWindow::UpdateMenus(bar); }
