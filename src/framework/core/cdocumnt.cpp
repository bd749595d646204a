/*
 * Holds a document's windows, its optional environment and its file name, and carries out the File
 * commands. A document joins the application's list when constructed and leaves it when destroyed;
 * its windows are listed both here and on the desktop. Commands it does not handle go on to the
 * application, and without an environment of its own it uses the application's. The modified flag
 * decides whether closing must first ask about saving.
 */
#include <cstring>
#include <vector>

#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/core/CApplication.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CPrintMgr.h"
#include "power/PwrFatal.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CDocument, 20004, "CDocument", CBoss)

namespace {
const char* const kFile = "XVTPatch/cdocumnt";

CDesktop* Desktop()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? g->GetDesktop() : nullptr;
}

CWindow* WindowAt(RWOrdered* list, std::size_t i) { return static_cast<CWindow*>(list->at(i)); }
}  // namespace

CDocument::CDocument(CApplication* application, long id) : application_(application)
{
    windows_ = new RWOrdered;
    SetId(id);
    // A document without an application is allowed: it joins no list and has no environment or
    // print record to fall back on.
    if (application_) {
        application_->AddDocument(this);
        if (!GetUnits())
            units_ = application_->GetUnits();
    }
}

CDocument::~CDocument()
{
    // Off the application's list first: closing the last window may end the application, whose
    // shut-down deletes the documents still listed.
    if (application_)
        application_->RemoveDocument(this);
    // The windows close while the environment and the list still exist, since closing them uses
    // both the list and possibly the environment.
    CloseAllWindows();
    delete environment_;
    environment_ = nullptr;
    delete windows_;
    windows_ = nullptr;
    delete fileSpec_;
    fileSpec_ = nullptr;
}

// Commands pass on to the application unless the document is broadcasting.

void CDocument::DoCommand(long command, CObjectRWC* data)
{
    CBoss::DoCommand(command, data);
    if (!IsBroadcasting() && application_)
        application_->DoCommand(command, data);
}

void CDocument::DoMenuCommand(long command, short shift, short control)
{
    switch (command) {
    case 32003: DoClose(); return;
    case 32004: DoSave(); return;
    case 32005: DoSaveAs(); return;
    case 32007: DoPageSetup(); return;
    case 32008: DoPrint(); return;
    default: break;
    }
    if (!IsBroadcasting() && application_)
        application_->DoMenuCommand(command, shift, control);
}

void CDocument::DoSetFont(const CFont& font)
{
    // Without its own environment the document has no font of its own to change, so the request
    // changes the font of the whole application.
    if (!environment_) {
        if (application_)
            application_->DoSetFont(font);
        return;
    }
    environment_->SetFont(font);
    for (std::size_t i = 0; i < windows_->entries(); ++i)
        if (WindowAt(windows_, i)->UsesInheritedEnvironment())
            WindowAt(windows_, i)->SetFont(font, 1);
}

void CDocument::DoTimer(long timerId)
{
    if (!IsBroadcasting() && application_)
        application_->DoTimer(timerId);
}

void CDocument::DoUser(long userId, void* data)
{
    if (!IsBroadcasting() && application_)
        application_->DoUser(userId, data);
}

// Environment.

const CEnvironment* CDocument::GetEnvironment() const
{
    if (environment_)
        return environment_;
    return application_ ? application_->GetEnvironment() : nullptr;
}

// With inherited set, the document's own environment stays as it is and env is only passed on to
// the windows. Otherwise env is copied, or, if null, the own environment is dropped and the
// application's applies again.
void CDocument::SetEnvironment(const CEnvironment* env, short inherited)
{
    const CEnvironment* before = GetEnvironment();
    // The font is copied now because the environment behind this pointer may be overwritten or
    // deleted below.
    CFont oldFont = before ? before->GetFont() : CFont();
    if (!inherited) {
        if (env) {
            if (environment_)
                *environment_ = *env;
            else
                environment_ = new CEnvironment(*env);
        } else {
            delete environment_;
            environment_ = nullptr;
        }
    }
    const CEnvironment* after = GetEnvironment();
    CFont newFont = after ? after->GetFont() : CFont();
    for (std::size_t i = 0; i < windows_->entries(); ++i) {
        CWindow* w = WindowAt(windows_, i);
        if (!w->UsesInheritedEnvironment())
            continue;
        if (env)
            w->SetEnvironment(*env, 1);
        // Checked apart from env, so that dropping the own environment (env null) still brings the
        // windows to the application's font.
        if (newFont != oldFont)
            w->SetFont(newFont, 1);
    }
}

void CDocument::DoSetEnvironment(const CEnvironment* env, short inherited)
{
    SetEnvironment(env, inherited);
    if (inherited || !env)
        return;
    // SetEnvironment skipped the windows with their own environment; a direct change reaches them
    // as well.
    for (std::size_t i = 0; i < windows_->entries(); ++i) {
        CWindow* w = WindowAt(windows_, i);
        if (!w->UsesInheritedEnvironment())
            w->SetEnvironmentAll(*env, 0);
    }
}

PRINT_RCD* CDocument::GetPrintRecord() { return application_ ? application_->GetPrintRecord() : nullptr; }

// Windows.

void CDocument::CloseAllWindows()
{
    // Cleared first, so that CanCloseWindow lets the last window go without asking about changes
    // again.
    modified_ = 0;
    while (windows_->entries() > 0) {
        CWindow* last = WindowAt(windows_, windows_->entries() - 1);
        if (!last->Close() || windows_->index(last) != RW_NPOS) {
            // A window that stays open (a child refused, or its destroy event has not come yet)
            // would be offered Close without end: leave it.
            break;
        }
    }
}

CWindow* CDocument::FindWindow(long id) const
{
    for (std::size_t i = 0; i < windows_->entries(); ++i)
        if (WindowAt(windows_, i)->GetId() == id)
            return WindowAt(windows_, i);
    return nullptr;
}

void CDocument::AddWindow(CWindow* window)
{
    if (!window)
        PwrFatalError(300, kFile, 418);
    // A window added again moves to the end instead of being listed twice.
    windows_->remove(window);
    windows_->append(window);
    if (CDesktop* d = Desktop())
        d->AddWindow(window);
}

void CDocument::RemoveWindow(CWindow* window)
{
    windows_->remove(window);
    if (CDesktop* d = Desktop())
        d->RemoveWindow(window);
}

void CDocument::SetModified(short modified)
{
    // Brought to 0 or 1 before comparing: 5 on a document already modified counts as no change,
    // and the menus are not updated.
    modified = modified ? 1 : 0;
    if (modified == modified_)
        return;
    modified_ = modified;
    for (std::size_t i = 0; i < windows_->entries(); ++i)
        WindowAt(windows_, i)->UpdateMenus(WindowAt(windows_, i)->GetMenuBar());
}

void CDocument::UpdateMenus(CMenuBar* bar)
{
    if (application_)
        application_->UpdateMenus(bar);
}

// The close prompt and the File commands.

int CDocument::AskClosePrompt()
{
    CString save(32103L), discard(32105L), cancel(32107L), text(32109L);
    return xvt_dm_post_ask(save.c_str(), discard.c_str(), cancel.c_str(), "%s", text.c_str());
}

// Returns 1 only when no window is left; CApplication::DoCloseAll deletes the document on that
// answer. A cancelled prompt or a failed save leaves everything open.
short CDocument::DoClose()
{
    if (modified_) {
        switch (AskToSaveChanges()) {
        case 0:
            if (!DoSave())
                return 0;
            break;
        case 1:
            // Choosing to discard drops the flag, which also updates the menus of the windows.
            SetModified(0);
            break;
        default:
            return 0;
        }
    }
    CloseAllWindows();
    // A window that stayed open (a child window of another document refused) still needs its document.
    return HasWindows() ? 0 : 1;
}

short CDocument::CanCloseWindow(CWindow*)
{
    // Only the last window of a modified document asks: with two windows open, the first closes at
    // once and the second brings up the prompt.
    if (windows_->entries() >= 2 || !modified_)
        return 1;
    // A failed or cancelled save asks again instead of refusing, so the user can still discard or
    // cancel.
    for (;;) {
        switch (AskToSaveChanges()) {
        case 1:
            return 1;
        case 0:
            if (DoSave()) {
                SetModified(0);
                return 1;
            }
            break;
        default:
            return 0;
        }
    }
}

void CDocument::MakeFileSpec()
{
    if (fileSpec_)
        return;
    fileSpec_ = new FILE_SPEC;
    // Zeroed so that an empty name means no file has been chosen yet, which DoSave tests.
    std::memset(fileSpec_, 0, sizeof *fileSpec_);
    xvt_fsys_get_default_dir(&fileSpec_->dir);
}

short CDocument::DoOpen()
{
    MakeFileSpec();
    CString prompt(32113L);
    if (xvt_dm_post_file_open(fileSpec_, prompt.c_str()) != FL_OK)
        return 0;
    // The chosen file's directory becomes the current one before the window is built, so
    // BuildWindow can rely on it.
    xvt_fsys_set_dir(&fileSpec_->dir);
    BuildWindow();
    return 1;
}

short CDocument::DoSave()
{
    // Without a name the work goes to DoSaveAs, which comes back here once the user has chosen a
    // file; cancelling there returns 0 and leaves the modified flag set.
    if (!fileSpec_ || fileSpec_->name[0] == 0)
        return DoSaveAs();
    SetModified(0);
    return 1;
}

short CDocument::DoSaveAs()
{
    // An earlier file specification is kept, so the dialog starts from the last file and
    // directory.
    MakeFileSpec();
    CString prompt(32111L);
    if (xvt_dm_post_file_save(fileSpec_, prompt.c_str()) != FL_OK)
        return 0;
    return DoSave();
}

short CDocument::DoNew() { return BuildWindow() ? 1 : 0; }

short CDocument::DoPageSetup() { return application_ ? application_->DoPageSetup() : 0; }

short CDocument::DoPrint()
{
    // Every window of the document on a page of its own.
    CGlobalClassLib* g = CGlobalClassLib::Get();
    short result = 0;
    if (CPrintMgr* pm = g ? g->GetPrintMgr() : nullptr) {
        for (std::size_t i = 0; i < windows_->entries(); ++i)
            pm->AddView(WindowAt(windows_, i), WindowAt(windows_, i)->GetFrame(), CPrintMgr::kNewPage);
        // Prints the queued windows as one job with the application's print record, which is null
        // for a document without an application.
        result = pm->Print(GetPrintRecord(), CGlobalClassLib::GetNullString());
    }
    for (std::size_t i = 0; i < windows_->entries(); ++i)
        if (WINDOW w = WindowAt(windows_, i)->GetOwnXVTWindow())
            xvt_dwin_invalidate_rect(w, nullptr);
    return result;
}
