/*
 * Runs the application from toolkit start to shut-down. Go passes the configuration and
 * TaskEventHandler to XVT; the task window's create event leads to StartUp, which makes the shared
 * objects through the installed factories, and its destroy event leads to ShutDown, which takes
 * them down. In between, menu commands and environment or font changes are spread over documents_,
 * the list that documents join and leave by themselves. Deleting a document changes that list, so
 * the loops that close or delete documents work on a copy.
 */
#include <cstring>
#include <vector>

#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/core/StandardFactories.h"
#include "framework/core/CApplication.h"
#include "framework/core/CController.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "framework/core/CFactoryMgr.h"
#include "framework/core/CResourceMgr.h"
#include "power/CAttachments.h"
#include "power/CFont.h"
#include "framework/core/CGlobalClassLib.h"
#include "framework/core/CPrintMgr.h"
#include "power/CTdiValue.h"
#include "power/CValuesRWC.h"
#include "power/PwrFatal.h"
#include "rw/RWCollectable.h"
#include "xvt/xvt.h"

PWR_DEFINE_CLASS(CApplication, 20000, "CApplication", CBoss)

namespace {
const char* const kFile = "XVTPatch/capplctn";
// Set by StartUp and cleared at the top of ShutDown, so it also tells the destroy event whether a
// shut-down is still to be done.
short gRunning = 0;

// Gives a class a plain function whose address RWFactory can store; the caller owns the new
// object.
template <class T>
RWCollectable* Make()
{
    return new T;
}

CDocument* DocAt(RWOrdered* list, std::size_t i) { return static_cast<CDocument*>(list->at(i)); }
}  // namespace

short CApplication::IsRunning() { return gRunning; }
void CApplication::SetRunning(short running) { gRunning = running; }

CWindow* CApplication::GetTaskWindowObject()
{
    return CWindow::FromNative(static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)));
}

CApplication::CApplication()
{
    if (gRunning)
        PwrFatalError(0, kFile, 97);
    // The pointer is not kept: the object is reached through CGlobalClassLib::Get() and deleted by
    // ShutDown or the destructor.
    new CGlobalClassLib(this);
    switchboard_ = new CSwitchBoard;
}

CApplication::CApplication(const CApplication& o) : CBoss(o) { PwrFatalError(1, kFile, 132); }

CApplication::~CApplication()
{
    // Without a shut-down (tests), take down what start-up or the constructor made.
    if (documents_)
        DeleteAllDocuments();
    delete documents_;
    documents_ = nullptr;
    delete environment_;
    environment_ = nullptr;
    // Only the global object that belongs to this application is taken down. The desktop goes
    // first and its pointer is cleared, so nothing that runs during the second delete can reach a
    // dead desktop.
    if (CGlobalClassLib* g = CGlobalClassLib::Get(); g && g->GetApplication() == this) {
        delete g->GetDesktop();
        g->SetDesktop(nullptr);
        delete g;
    }
    delete switchboard_;
    switchboard_ = nullptr;
    // The factories go after the global object, because its factory manager was given pointers to
    // them.
    if (factories_) {
        factories_->Delete();
        delete factories_;
        factories_ = nullptr;
    }
}

void CApplication::Go(int argc, char** argv, short menuBarId, short aboutBoxId, const char* baseName,
                      const char* appName, const char* taskTitle)
{
    RunToolkit(argc, argv, menuBarId, aboutBoxId, baseName, appName, taskTitle, &CApplication::TaskEventHandler);
}

void CApplication::RunToolkit(int argc, char** argv, short menuBarId, short aboutBoxId, const char* baseName,
                              const char* appName, const char* taskTitle, EVENT_HANDLER taskHandler)
{
    // The empty braces zero the fields that are not set below.
    XVT_CONFIG config{};
    config.menu_bar_ID = menuBarId;
    config.about_box_ID = aboutBoxId;
    config.base_appl_name = baseName;
    config.appl_name = appName;
    config.taskwin_title = taskTitle;
    xvt_app_create(argc, argv, 0, taskHandler, &config);
}

long CApplication::TaskEventHandler(WINDOW win, EVENT* ev)
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CApplication* app = g ? g->GetApplication() : nullptr;
    // Events that come before the global object exists, or after it has gone, are dropped.
    if (!app)
        return 0;
    switch (ev->type) {
    case E_CREATE:
        app->StartUp();
        return 0;
    case E_DESTROY:
        // Set before the window is torn down, so code run by the destroy event can already see
        // that the application is ending.
        g->SetQuitting(true);
        CWindow::EventHandler(win, ev);  // deletes the task window object bound to it
        if (IsRunning())  // not again when the shut-down itself closed the task window
            app->ShutDown();
        return 0;
    case E_CLOSE:
        // One refusal keeps the application running; the toolkit is told to end only when
        // DoCloseAll returns 1.
        if (app->DoCloseAll())
            xvt_app_destroy();
        return 0;
    default:
        return CWindow::EventHandler(win, ev);
    }
}

void CApplication::StartUp()
{
    RegisterPersistentCreators();
    SetRunning(1);
    CGlobalClassLib& g = CGlobalClassLib::Require();
    // The factories must be installed before kind 0 is asked for, as the managers and the task
    // document all come from that chain.
    InstallFactories(g.GetFactoryMgr());
    auto* singletons = g.GetFactoryMgr()->Get<TSingletonFactory>(0);
    if (singletons) {
        g.SetPrintMgr(singletons->MakePrintManager());
        g.SetDesktop(singletons->MakeDesktop(this));
        g.SetResourceMgr(singletons->MakeResourceManager());
        g.SetControllerMgr(singletons->MakeControllerManager());
    }
    CFontRegistry::Get()->MapAll();
    if (!documents_)
        documents_ = new RWOrdered;
    printRecord_ = nullptr;
    delete environment_;
    // Made before the task document, because a document without an environment of its own falls
    // back on this one.
    environment_ = new CEnvironment(COLOR_INVALID, COLOR_INVALID, 0x0BFFFFFF, 2, 0x07000000, 2, 1, CFont::Default(), 0,
                                    0, 0, 0x0BFFFFFF, 0x07000000, 0x0BFFFFFF, 0x07000000);
    if (singletons)
        if (CDocument* task = singletons->MakeTaskDocument(this, 20002))
            task->BuildWindow();
    // Looked up only now, since building the task document's window is what can give the task
    // window its object and menu bar; without them SetUpMenus gets null.
    CWindow* taskWin = GetTaskWindowObject();
    SetUpMenus(taskWin ? taskWin->GetMenuBar() : nullptr);
}

void CApplication::ShutDown()
{
    // Cleared first: deleting the documents can close the task window, and its destroy event would
    // otherwise start a second shut-down from inside this one.
    SetRunning(0);
    // The documents go while the desktop still exists, because a closing window is taken off the
    // desktop through CDocument::RemoveWindow.
    DeleteAllDocuments();
    delete documents_;
    documents_ = nullptr;
    delete environment_;
    environment_ = nullptr;
    if (CGlobalClassLib* g = CGlobalClassLib::Get()) {
        delete g->GetDesktop();
        g->SetDesktop(nullptr);
        delete g;
    }
    delete switchboard_;
    switchboard_ = nullptr;
    if (printRecord_) {
        xvt_print_destroy(printRecord_);
        printRecord_ = nullptr;
    }
    if (CFontRegistry* r = CFontRegistry::Existing())
        r->ReleaseAll();
    if (factories_) {
        factories_->Delete();
        delete factories_;
        factories_ = nullptr;
    }
}

void CApplication::InstallFactories(CFactoryMgr* mgr)
{
    // Made once and kept, since the application and not the manager deletes the factories.
    if (!factories_)
        factories_ = new StandardFactories;
    factories_->Install(mgr);
}

void CApplication::RegisterPersistentCreators()
{
    // When a stored object is read back, Rogue Wave looks up its class id here to make the empty
    // object first. An id must therefore stay with its class, or data written earlier can no
    // longer be restored.
    RWFactory* f = getRWFactory();
    if (!f)
        return;
    f->addFunction(&Make<CStringRWC>, 20112);
    f->addFunction(&Make<CFloatRWC>, 20107);
    f->addFunction(&Make<CLongRWC>, 20129);
    f->addFunction(&Make<CPointRWC>, 20109);
    f->addFunction(&Make<CRectRWC>, 20108);
    f->addFunction(&Make<CStringCollectionRWC>, 20115);
    f->addFunction(&Make<CTdiListValue>, 20145);
    f->addFunction(&Make<CTdiBooleanValue>, 20143);
    f->addFunction(&Make<CTdiIntegerValue>, 20147);
    f->addFunction(&Make<CTdiTimeValue>, 20148);
    f->addFunction(&Make<CTdiDateValue>, 20149);
    f->addFunction(&Make<CTdiFloatValue>, 20150);
    f->addFunction(&Make<CControlDelegate>, 20120);
}

// Commands end here.

void CApplication::DoCommand(long command, CObjectRWC* data) { CBoss::DoCommand(command, data); }

// A document handles 32003, 32004, 32005, 32007 and 32008 for itself, so through a document only
// the other numbers arrive here. Sent here directly, 32003 and 32004 act on all documents; unknown
// numbers are ignored.
void CApplication::DoMenuCommand(long command, short, short)
{
    switch (command) {
    case 32001: DoNew(); break;
    case 32002: DoOpen(); break;
    case 32003: DoCloseAll(); break;
    case 32004: DoSaveAll(); break;
    case 32005: DoSaveAs(); break;
    case 32007: DoPageSetup(); break;
    case 32008: DoPrint(); break;
    case 32009:
        if (DoCloseAll())
            xvt_app_destroy();
        break;
    case 32010: DoAbout(); break;
    default: break;
    }
}

void CApplication::DoAbout() { xvt_dm_post_about_box(); }

// Returns 1 when everything agreed to close, 0 at the first refusal. Documents asked before the
// refusal are still deleted: with A, B and C, if B refuses, A goes, C is never asked, and B, C and
// the task document stay.
short CApplication::DoCloseAll()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    if (CDesktop* d = g ? g->GetDesktop() : nullptr)
        if (!d->CanCloseAll())
            return 0;
    CWindow* taskWin = GetTaskWindowObject();
    CDocument* taskDoc = taskWin ? taskWin->GetDocument() : nullptr;
    std::vector<CDocument*> agreed;
    bool refused = false;
    if (documents_) {
        // DoClose closes windows and may change the list, so the walk uses its own copy.
        std::vector<CDocument*> walk;
        for (std::size_t i = 0; i < documents_->entries(); ++i)
            walk.push_back(DocAt(documents_, i));
        for (CDocument* doc : walk) {
            if (doc == taskDoc)
                continue;
            if (!doc->DoClose()) {
                refused = true;
                break;
            }
            agreed.push_back(doc);
        }
    }
    for (CDocument* doc : agreed)
        delete doc;
    // The task document goes last and is not asked. Closing its window can run ShutDown, so only
    // local variables may be used after this delete.
    if (!refused && taskDoc)
        delete taskDoc;
    return refused ? 0 : 1;
}

short CApplication::DoSaveAll()
{
    // A failed save does not stop the loop: the remaining documents are still saved, and the
    // result is 0 if one of them failed.
    short all = 1;
    if (!documents_)
        return 1;
    std::vector<CDocument*> docs;
    for (std::size_t i = 0; i < documents_->entries(); ++i)
        docs.push_back(DocAt(documents_, i));
    for (CDocument* doc : docs)
        if (doc->IsModified() && !doc->DoSave())
            all = 0;
    return all;
}

short CApplication::DoPageSetup()
{
    PRINT_RCD* rec = GetPrintRecord();
    if (!rec) {
        // The text goes through "%s" so that a percent sign in the resource string is not taken as
        // a format.
        xvt_dm_post_warning("%s", CString(32101L).c_str());
        return 0;
    }
    xvt_print_is_valid(rec);
    return xvt_dm_post_page_setup(rec) ? 1 : 0;
}

short CApplication::DoPrint()
{
    // Every window of the desktop on a page of its own.
    CGlobalClassLib* g = CGlobalClassLib::Get();
    CPrintMgr* pm = g ? g->GetPrintMgr() : nullptr;
    CDesktop* d = g ? g->GetDesktop() : nullptr;
    if (!d)
        return 0;
    // GetWindows hands over a list that this method must delete; the windows in it are not owned.
    RWOrdered* copy = d->GetWindows();
    short result = 0;
    if (pm) {
        for (std::size_t i = 0; i < copy->entries(); ++i) {
            auto* w = static_cast<CWindow*>(copy->at(i));
            pm->AddView(w, w->GetFrame(), CPrintMgr::kNewPage);
        }
        // The views were only queued above, one new page each; this call prints them together.
        result = pm->Print(GetPrintRecord(), CGlobalClassLib::GetNullString());
    }
    // Done even without a print manager, so the windows are redrawn in either case.
    for (std::size_t i = 0; i < copy->entries(); ++i)
        if (WINDOW w = static_cast<CWindow*>(copy->at(i))->GetOwnXVTWindow())
            xvt_dwin_invalidate_rect(w, nullptr);
    delete copy;
    return result;
}

// Documents.

CDocument* CApplication::FindDocument(long id) const
{
    if (documents_)
        for (std::size_t i = 0; i < documents_->entries(); ++i)
            if (DocAt(documents_, i)->GetId() == id)
                return DocAt(documents_, i);
    return nullptr;
}

void CApplication::DeleteAllDocuments()
{
    if (!documents_)
        return;
    std::vector<CDocument*> copy;
    for (std::size_t i = 0; i < documents_->entries(); ++i)
        copy.push_back(DocAt(documents_, i));
    // Newest first, so the task document, which StartUp makes first, normally goes last: T, A, B
    // is deleted as B, A, T. Testing before the decrement keeps the unsigned index from wrapping,
    // and an empty list is never entered.
    for (std::size_t i = copy.size(); i-- > 0;)
        delete copy[i];
}

void CApplication::AddDocument(CDocument* document)
{
    if (!document)
        PwrFatalError(3, kFile, 485);
    if (!documents_)
        documents_ = new RWOrdered;
    // Removing first keeps a document from being listed twice; adding it again moves it to the
    // end. The CDocument constructor calls this, so the object may be unfinished and only its
    // pointer may be stored.
    documents_->remove(document);
    documents_->append(document);
}

void CApplication::RemoveDocument(CDocument* document)
{
    if (documents_)
        documents_->remove(document);
}

// Environment and fonts.

void CApplication::SetEnvironment(const CEnvironment* env)
{
    if (!env)
        PwrFatalError(4, kFile, 565);
    // Copied before the environment is overwritten, or the comparison below would have nothing old
    // to compare with.
    CFont oldFont = environment_ ? environment_->GetFont() : CFont();
    if (environment_)
        *environment_ = *env;
    else
        environment_ = new CEnvironment(*env);
    CFont newFont = environment_->GetFont();
    if (!documents_)
        return;
    for (std::size_t i = 0; i < documents_->entries(); ++i) {
        CDocument* doc = DocAt(documents_, i);
        if (!doc->UsesInheritedEnvironment())
            continue;
        // The 1 marks the environment as inherited: the document hands it to its windows without
        // making a copy of its own.
        doc->SetEnvironment(env, 1);
        // The document cannot notice this font change itself: the application's environment is
        // already replaced, so it sees the same font before and after. The font is therefore sent
        // to the windows from here.
        if (newFont != oldFont) {
            RWOrdered* wins = doc->GetWindows();
            for (std::size_t k = 0; k < wins->entries(); ++k) {
                auto* w = static_cast<CWindow*>(wins->at(k));
                if (w->UsesInheritedEnvironment())
                    w->SetFont(newFont, 1);
            }
        }
    }
}

void CApplication::DoSetEnvironment(const CEnvironment* env)
{
    SetEnvironment(env);
    // SetEnvironment passed over the documents with their own environment; these now get the new
    // values too, passed as their own (0) rather than inherited.
    for (std::size_t i = 0; i < documents_->entries(); ++i)
        if (!DocAt(documents_, i)->UsesInheritedEnvironment())
            DocAt(documents_, i)->DoSetEnvironment(env, 0);
}

void CApplication::DoSetFont(const CFont& font)
{
    // Changed even when there are no documents, so that later ones inherit the new font.
    if (environment_)
        environment_->SetFont(font);
    if (!documents_)
        return;
    WINDOW task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW));
    for (std::size_t i = 0; i < documents_->entries(); ++i) {
        CDocument* doc = DocAt(documents_, i);
        if (!doc->UsesInheritedEnvironment())
            continue;
        RWOrdered* wins = doc->GetWindows();
        for (std::size_t k = 0; k < wins->entries(); ++k) {
            auto* w = static_cast<CWindow*>(wins->at(k));
            // Windows with their own environment keep their font, and so does the task window.
            if (!w->UsesInheritedEnvironment() || (task && w->GetOwnXVTWindow() == task))
                continue;
            w->SetFont(font, 1);
            if (WINDOW n = w->GetOwnXVTWindow())
                xvt_dwin_invalidate_rect(n, nullptr);
        }
    }
}

PRINT_RCD* CApplication::GetPrintRecord()
{
    // Created on first use and shared with the documents, which ask for it through
    // CDocument::GetPrintRecord. It stays null if creation fails, so callers must check.
    if (!printRecord_) {
        long size = 0;
        printRecord_ = xvt_print_create(&size);
    }
    return printRecord_;
}

Str255 LoadResStr255(long id)
{
    char buf[257] = {};
    Str255 s;
    if (!xvt_res_get_str(id, buf, 256))
        return s;
    std::size_t n = std::strlen(buf);
    // The length is kept in one byte. The buffer can hold 256 characters, and 256 cast to uint8_t
    // would give 0, so longer text is cut to 255.
    if (n > 255)
        n = 255;
    std::memcpy(s.Text(), buf, n);
    s.SetLength(static_cast<uint8_t>(n));
    return s;
}
