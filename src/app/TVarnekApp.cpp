#include "app/TVarnekApp.h"

#include <filesystem>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CDocument.h"
#include "app/Requests.h"
#include "exchange/actions/PhotoPreview.h"
#include "exchange/services/MailLink.h"
#include "exchange/transfer/DragManager.h"
#include "foundation/ErrorReporter.h"
#include "foundation/FileType.h"
#include "foundation/BinaryStream.h"
#include "foundation/FicNom.h"
#include "foundation/GuardedList.h"
#include "foundation/MemoryPool.h"
#include "foundation/NFSName.h"
#include "foundation/Purge.h"
#include "foundation/Volumes.h"
#include "foundation/PurgeClient.h"
#include "layouts/app/AppViewFactory.h"
#include "layouts/app/LayoutPreview.h"
#include "plugins/host/FilterHost.h"
#include "framework/core/CGlobalClassLib.h"
#include "power/CString.h"
#include "Resources.h"
#include "rw/RWLocale.h"
#include "win/WinRegistry.h"
#include "foundation/ClipboardRegistry.h"
#include "foundation/DataFolder.h"
#include "win/SideFiles.h"
#include "xvt/xvt.h"
#include "xvt/xvt_args.h"
#include "xvt/xvt_printers.h"
#include "foundation/ToolkitFilePath.h"

namespace {

const char kProductName[] = "Tessaly";

short gReady = 0;
short gExiting = 0;
short gWarningsAllowed = 1;
void* gReserve = nullptr;
TVarnekApp* gApp = nullptr;
std::time_t (*gClock)() = nullptr;
RWLocaleSnapshot* gLocale = nullptr;

std::time_t Now() { return gClock ? gClock() : std::time(nullptr); }

MemoryStatus (*gMemoryStatus)() = nullptr;
int64_t (*gFreeSpace)(const NFSName&) = nullptr;

int64_t FreeBytes(const NFSName& volume)
{
    if (gFreeSpace)
        return gFreeSpace(volume);
    // Kilobytes times 1024 in 64 bits: volumes past 4 GB are not wrapped.
    return volume.IsNull() ? 0 : static_cast<int64_t>(volume->FreeSpaceKB()) * 1024;
}

XVT_MEMORY_FUNCS gToolkitMemory{};

int CodecRelease(void* p)
{
    PoolFree(p);
    return 0;
}

std::string ResText(long id)
{
    char buffer[256] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

CDocument* TaskDocument()
{
    CWindow* task = CApplication::GetTaskWindowObject();
    return task ? task->GetDocument() : nullptr;
}


template <class T>
void DeleteService(T*& service)
{
    delete service;
    service = nullptr;
}

uint32_t Code(const char (&c)[5]) { return TypeCode(c); }

}  // namespace

short IsAppReady() { return gReady; }
void SetAppReady(short ready) { gReady = ready; }
short IsAppExiting() { return gExiting; }
short AreWarningsAllowed() { return gWarningsAllowed; }
const char* ProductName() { return kProductName; }

void ResetShellState()
{
    gReady = 0;
    gExiting = 0;
    gWarningsAllowed = 1;
    TVarnekApp::FreeMemoryReserve();
    gClock = nullptr;
    gMemoryStatus = nullptr;
    gFreeSpace = nullptr;
}

void TVarnekApp::SetClock(std::time_t (*now)()) { gClock = now; }
void TVarnekApp::SetMemoryStatusSource(MemoryStatus (*status)()) { gMemoryStatus = status; }
void TVarnekApp::SetFreeSpaceSource(int64_t (*freeBytes)(const NFSName&)) { gFreeSpace = freeBytes; }

bool IsMemoryLow(const MemoryStatus& status)
{
    // Compared in 64 bits: more than 2 GB free is plenty, never a negative sum.
    return status.availPhys + status.availPageFile < 10485760u;
}

std::string ReadProductName() { return kProductName; }

bool TVarnekApp::HoldsMemoryReserve() { return gReserve != nullptr; }

void TVarnekApp::FreeMemoryReserve()
{
    if (gReserve) {
        PoolFree(gReserve);
        gReserve = nullptr;
    }
}

void TVarnekApp::TakeMemoryReserve()
{
    if (!gReserve)
        gReserve = PoolAlloc(kMemoryReserveBytes);
}

// Construction.

TVarnekApp::TVarnekApp()
{
    gApp = this;
    openStartWindow_ = 1;
    twainAvailable_ = 0;
    lastMemoryWarning_ = Now();
    warningShown_ = 0;
    xvt_vobj_set_attr(NULL_WIN, ATTR_APP_10012, 4243);
    AppViewFactory* factory = EnsureViewFactory();
    if (factory->FindRecord(1, factory->GetCurrentLayer()))
        factory->CreateApplicationView(1);
    if (auto& budget = GetShellSlots().setPixmapBudget) {
        const int64_t poolBytes = GetPoolSize();
        budget((poolBytes - 5 * 1024 * 1024) / 8);
    }
}

TVarnekApp::~TVarnekApp()
{
    // Without a shutdown (a test that never started the toolkit), the services still go.
    DeleteServices();
    FreeMemoryReserve();
    if (gApp == this)
        gApp = nullptr;
}

bool TVarnekApp::HasMemoryPool() const { return PoolPresent(); }

void TVarnekApp::ForcedQuit() { new TQuitCommand(this, 1); }

// Start-up.

void TVarnekApp::StartUp()
{
    ShellSlots& slots = GetShellSlots();
    // 1.
    XApplication::StartUp();
    // 2. The processor test.
    if (!CheckMmx()) {
        xvt_dm_post_error("%s", ResText(21028).c_str());
        ForcedQuit();
        return;
    }
    // 3. The memory hooks, and the pool's allocators for the toolkit and the JPEG codec.
    PoolSetBeforeHeapHook([] {
        if (gApp)
            LowMemoryWatch(gApp);
    });
    PoolSetHeapFailedHook(&TVarnekApp::OutOfMemory);
    PoolSetPurgeCallback(&TVarnekApp::MemoryPurgeCallback);
    if (slots.setSwapDiskHook)
        slots.setSwapDiskHook(&TVarnekApp::SwapDiskHook);
    SetDiskSpaceWarningHook(&TVarnekApp::DiskSpaceWarning);
    SetInsertDiskPrompt(&TVarnekApp::InsertDiskPrompt);
    SetLocatePrompt(&TVarnekApp::InsertDiskPrompt);  // the same two-button question box
    const PoolAllocators& pool = GetPoolAllocators();
    gToolkitMemory = XVT_MEMORY_FUNCS{pool.allocate, pool.free, pool.reallocate, pool.allocateZeroed};
    xvt_vobj_set_attr(NULL_WIN, ATTR_MEMORY_FUNCS, reinterpret_cast<long>(&gToolkitMemory));
    if (slots.setCodecAllocator)
        slots.setCodecAllocator(pool.allocateZeroed, &CodecRelease);
    // 4. No memory pool: warn and quit.
    if (!HasMemoryPool()) {
        LowMemoryWatch(this);
        ForcedQuit();
        SetAppReady(1);
        return;
    }
    // 5. The Gallery's desktop replaces the framework's.
    if (slots.makeDesktop) {
        CGlobalClassLib& g = CGlobalClassLib::Require();
        CDesktop* old = g.GetDesktop();
        if (CDesktop* replacement = slots.makeDesktop(this, old)) {
            if (old && replacement != old) {
                *replacement = *old;
                delete old;
            }
            g.SetDesktop(replacement);
        }
    }
    // 6.
    TakeMemoryReserve();
    // 7.
    BeginBusyCursor();
    if (slots.prepareCanvasCaption)
        slots.prepareCanvasCaption();
    // 8.
    delete gLocale;
    gLocale = new RWLocaleSnapshot("");
    RWLocale::global(gLocale);
    // 9.
    AppViewFactory* factory = EnsureViewFactory();
    if (factory->FindRecord(1, factory->GetCurrentLayer()))
        factory->InitExisting(this, 1);
    factory->SetDefaultLayer(1146);
    factory->SelectLayer(1146);
    // The task window exists already: its description sets it up.
    if (CWindow* task = GetTaskWindowObject(); task && factory->FindRecord(1004, factory->GetCurrentLayer()))
        factory->InitExisting(task, 1004);
    // 10.
    if (const std::string name = ReadProductName(); !name.empty())
        if (WINDOW task = static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)))
            xvt_vobj_set_title(task, name.c_str());
    // 11.
    splash_ = slots.showSplash ? slots.showSplash(TaskDocument()) : nullptr;
    // The program's data folder is the user's alone; side files left there by saves that were
    // killed go.
    const std::string dataFolder = ProgramDataFolder();
    ownfile::MakeFolder(dataFolder);
    sidefile::RemoveLeftoversIn(dataFolder);
    // So do the results of filter runs the program died in.
    RemoveUnfinishedFilterResults();
    // 12. The services, in order.
    if (slots.makeHelpManager)
        helpManager_ = slots.makeHelpManager();
    if (slots.makeProgressMonitor)
        progressMonitor_ = slots.makeProgressMonitor();
    errorReporter_ = new ErrorReporter;
    SetErrorReporter(errorReporter_);
    if (slots.makeFileServices)
        fileServices_ = slots.makeFileServices();
    if (fileServices_)
        fileServices_->StartUp();
    nextUntitled_ = 1;
    // Copied project objects wait for pasting in the registry's holders; the copy is put on the
    // system clipboard when it is made, so the registry has no service to flush.
    clipboardRegistry_ = new ClipboardRegistry(this, nullptr);
    if (slots.registerClipboardHolders)
        slots.registerClipboardHolders(clipboardRegistry_);
    if (slots.makeDragService)
        dragService_ = slots.makeDragService();
    if (slots.makeGalleryOpener && dragService_)
        galleryOpener_ = slots.makeGalleryOpener(dragService_);
    if (slots.makeNoiseTables)
        slots.makeNoiseTables();
    // Requests from outside go into the guarded list through the command channel; the list hands
    // them on to the command listener as native messages arrive.
    guardedList_ = new GuardedList;
    listener_.ListenTo(guardedList_);
    mailChannel_ = new TMailLink(guardedList_);
    SetCommandChannel(mailChannel_);
    if (slots.makeOnlineService)
        onlineService_ = slots.makeOnlineService(this);
    if (onlineService_)
        onlineService_->StartUp();
    mailChannel_->ReadSettings();
    if (slots.makeImageFileService)
        imageFileService_ = slots.makeImageFileService(this);
    // 13.
    if (slots.toolkitExists && !slots.toolkitExists()) {
        LowMemoryWatch(this);
        ForcedQuit();
        return;
    }
    // 14, 15.
    if (slots.makeSharedObjectTable)
        sharedObjectTable_ = slots.makeSharedObjectTable();
    if (slots.clearRenderingByte)
        slots.clearRenderingByte();
    // 18.
    if (slots.makePluginManager)
        pluginManager_ = slots.makePluginManager();
    const std::string pluginFolder = pluginManager_ && slots.checkPaths ? slots.checkPaths(this) : std::string();
    if (pluginManager_)
        pluginManager_->LoadModules(pluginFolder);
    // 19. The sources are listed in the background after the first paint: until then the
    // scanning menus stay disabled.
    twainAvailable_ = slots.twainProbe ? slots.twainProbe() : 0;
    // 20. The task window's menus.
    if (CWindow* taskWin = GetTaskWindowObject()) {
        if (CMenuBar* bar = taskWin->GetMenuBar()) {
            if (slots.fillTaskMenus)
                slots.fillTaskMenus(bar);
            // The films the online service found at step 12, before the bar was there.
            if (onlineService_)
                onlineService_->FillMenus(bar);
            UpdateMenus(bar);
        }
    }
    // 21, 22.
    SetScanFlag(0);
    if (slots.loadPrintTables)
        slots.loadPrintTables();
    // 23.
    if (splash_) {
        splash_->Close();
        splash_ = nullptr;
    }
    // 24.
    if (slots.systemFontHeight && slots.systemFontHeight() > 20)
        xvt_dm_post_warning("%s", ResText(21014).c_str());
    WarnIfSettingsWereReset();
    WarnOfUnusableFolders();
    // 25, 26.
    ProcessCommandLine();
    if (openStartWindow_ && slots.openStartWindow)
        slots.openStartWindow(TaskDocument());
    OpenLayoutPreviewsFromEnvironment(TaskDocument());
    // 27.
    SetAppReady(1);
}

void TVarnekApp::ScanSourcesListed(short available)
{
    twainAvailable_ = available;
    CWindow* taskWin = GetTaskWindowObject();
    if (CMenuBar* bar = taskWin ? taskWin->GetMenuBar() : nullptr) {
        if (auto& fill = GetShellSlots().fillTaskMenus)
            fill(bar);
        UpdateMenus(bar);
    }
}

// A settings file that could not be read was set aside when first opened: tell the user once.
void TVarnekApp::WarnIfSettingsWereReset()
{
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(hive, "Software", 0, KEY_READ, &key) == ERROR_SUCCESS)
            RegCloseKey(key);
    }
    if (WinRegTakeResetNotice())
        xvt_dm_post_warning("%s", ResText(21030).c_str());
}

// The settings and data folders are used only while they are the user's alone: one that is not
// a folder, or is someone else's or writable by others, is named once at the start (nothing is
// kept there this run).
void TVarnekApp::WarnOfUnusableFolders()
{
    const std::pair<std::string, int> folders[] = {{WinRegUserFolder(), 20114}, {NamedDataFolder(), 20116}};
    for (const auto& [folder, what] : folders) {
        const ownfile::FolderState state = ownfile::CheckFolder(folder, false);
        if (state == ownfile::kUsable)
            continue;
        char message[4096];
        std::snprintf(message, sizeof message, ResText(state == ownfile::kNotAFolder ? 20110 : 20112).c_str(),
                      folder.c_str(), ResText(what).c_str());
        xvt_dm_post_warning("%s", message);
    }
    if (DataFolderHeldElsewhere())
        xvt_dm_post_warning("%s", ResText(20118).c_str());
}

// The command line.

void TVarnekApp::ProcessCommandLine()
{
    XVT_BOOLEAN print = FALSE;
    const int count = xvt_app_get_files_count(&print);
    if (CWindow* taskWin = GetTaskWindowObject())
        if (WINDOW w = taskWin->GetOwnXVTWindow())
            xvt_scr_set_focus_vobj(w);
    if (count == 0 || print)
        return;
    if (onlineService_)
        onlineService_->HoldConnection();
    FILE_SPEC argument{};
    while (xvt_app_get_file(&argument)) {
        // A switch is an argument of its own that begins with "-"; a file is handed over with its
        // folder, whatever its name begins with.
        if (argument.dir.path[0] == '\0' && argument.name[0] == '-') {
            switch (argument.name[1]) {
            case 'B':
            case 'b': {
                // The path follows the letter, in quotes or (a shell took them away) without.
                const char* p = argument.name + 2;
                const bool quoted = *p == '"';
                std::string path;
                for (p += quoted ? 1 : 0; *p && !(quoted && *p == '"'); ++p)
                    path += *p;
                RunCommandFile(path);
                break;
            }
            case 'N': openStartWindow_ = 0; break;
            case 'D': SetAppReady(0); break;
            default: break;
            }
        } else {
            // The whole path: the record's folder holds only its first 1,023 bytes.
            const std::string path = *xvt_app_file_path() ? std::string(xvt_app_file_path()) : ToolkitFilePath(argument);
            const NFSName name = MakeFileName(MBString(path.c_str()), 1);
            if (SaidNotOpenable(path)) {
            } else if (IdentifyFile(path) != -1 ||
                (!name.IsNull() && name->IsOfType(FileTypePtr::ConstructFromCode(Code("VOX2"))))) {
                openStartWindow_ = 0;
                OpenFile(path, 0, -1);
            } else if (!name.IsNull() && name->IsOfType(FileTypePtr::ConstructFromCode(Code("TYVM")))) {
                // The swap file: passed over.
            } else {
                xvt_dm_post_message(ResText(20016).c_str(), DisplayName(path).c_str());
            }
        }
        SetAppReady(1);
        xvt_app_set_file_processed();
    }
    if (onlineService_)
        onlineService_->ReleaseHold();
}

void TVarnekApp::RunCommandFile(const std::string& path)
{
    // Each command goes through the checks of a request: open and insert of existing files only.
    std::vector<TCommandMessage> messages;
    if (!ReadCommandFile(path, &messages, RequestChecks{})) {
        // Said as for a file named on the command line.
        const PathRefusal refusal = CheckOpenablePath(path);
        const long text = refusal == kPathNotFound   ? 20094
                          : refusal == kPathIsFolder ? 20096
                          : refusal == kPathNotFile  ? 20100
                                                     : 20098;
        xvt_dm_post_message(ResText(text).c_str(), std::filesystem::path(path).filename().string().c_str());
        return;
    }
    for (const TCommandMessage& m : messages) {
        if (!mailChannel_)
            break;
        std::string text;
        text += std::to_string(m.code) + "\n" + std::to_string(m.paths.size()) + "\n";
        for (const std::string& p : m.paths)
            text += p + "\n";
        if (!m.extra.empty())
            text += m.extra + "\n";
        // Files opened or handed to the Gallery are what the user sees first: no start window over them.
        if (m.code == kOpenMessage || m.code == kMailReceiveMessage || m.code == kNetworkReceiveMessage)
            openStartWindow_ = 0;
        mailChannel_->Receive(text);
    }
}

// Requests.

short TVarnekApp::CanOpenOrInsertFile(short kind)
{
    return IsAppReady() && (kind == 0 || kind == 1) && listener_.MayServe() ? 1 : 0;
}

short TVarnekApp::OpenOrInsertFile(short kind, const char* name)
{
    if (!IsAppReady() || !name || !mailChannel_)
        return 0;
    short code;
    if (kind == 0) {
        openStartWindow_ = 0;
        code = kOpenMessage;
    } else if (kind == 1) {
        code = kInsertMessage;
    } else {
        return 0;
    }
    mailChannel_->Receive(BuildCommandMessage(code, name));
    return 1;
}

// New and open.

std::vector<CDocument*> TVarnekApp::DocumentsWithoutWindows()
{
    std::vector<CDocument*> out;
    CDocument* task = TaskDocument();
    if (RWOrdered* docs = GetDocuments())
        for (std::size_t i = 0; i < docs->entries(); ++i) {
            auto* d = static_cast<CDocument*>(docs->at(i));
            if (!d->HasWindows() && d != task)
                out.push_back(d);
        }
    return out;
}

bool TVarnekApp::IsGalleryDocument(CDocument* document) const
{
    const auto& isGallery = GetShellSlots().commands.isGalleryDocument;
    return document && isGallery && isGallery(document);
}

std::string TVarnekApp::DisplayName(const std::string& path) const
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int32_t TVarnekApp::IdentifyFile(const std::string& path) const
{
    return fileServices_ ? fileServices_->IdentifyFile(path) : -1;
}

namespace {

bool AtProjectLimit()
{
    const ProjectDocumentSlots& p = GetShellSlots().projects;
    if (!p.count || p.count() < kProjectLimit)
        return false;
    // A project opened just before (the first of several files chosen) shows its page behind the
    // message: the message's modal loop draws no page.
    if (auto& draw = GetShellSlots().drawPendingPages)
        draw();
    xvt_dm_post_message("%s", ResText(18944).c_str());
    return true;
}

}  // namespace

short TVarnekApp::New()
{
    if (AtProjectLimit())
        return 0;
    const ProjectDocumentSlots& p = GetShellSlots().projects;
    if (!p.newProject)
        return 0;
    BeginBusyCursor();
    EnsureViewFactory()->CreateDocuments(1, 0, GetViewBinder());
    short answer = 1;
    std::vector<CDocument*> failed;
    for (CDocument* d : DocumentsWithoutWindows()) {
        if (!p.newProject(d, NextUntitledNumber())) {
            failed.push_back(d);
            answer = 0;
        }
    }
    // The open Gallery (a document with windows of its own) shows its current folder afresh.
    if (auto& refresh = GetShellSlots().commands.refreshGallery)
        refresh();
    for (CDocument* d : failed)
        delete d;
    if (CGlobalClassLib* g = CGlobalClassLib::Get())
        if (CDesktop* desktop = g->GetDesktop())
            if (CWindow* front = desktop->GetFrontWindow())
                if (CMenuBar* bar = front->GetMenuBar())
                    front->UpdateMenus(bar);
    return answer;
}

// A file that is not there, a folder, a device, pipe or socket and a file that cannot be read each
// say so (named on the command line or chosen with File > Open alike); true when it was said.
bool TVarnekApp::SaidNotOpenable(const std::string& path)
{
    const PathRefusal refusal = CheckOpenablePath(path);
    if (refusal == kPathOk)
        return false;
    const long text = refusal == kPathNotFound    ? 20094
                      : refusal == kPathIsFolder  ? 20096
                      : refusal == kPathNotFile   ? 20100
                                                  : 20098;
    std::string shown = path;
    while (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    shown = std::filesystem::path(shown).filename().string();
    xvt_dm_post_message(ResText(text).c_str(), shown.c_str());
    return true;
}

short TVarnekApp::Open()
{
    if (AtProjectLimit())
        return 0;
    BeginBusyCursor();
    std::vector<std::string> names;
    short typeFixed = 0;
    int32_t type = -1;
    const std::string title = ResText(1198);
    // A project made from the file chosen asks for the default printer.
    xvt_printers_load_ahead();
    if (fileServices_) {
        if (fileServices_->ChooseFiles(title, static_cast<int32_t>(Code("VOX2")), &names, &typeFixed, &type))
            return 0;
    } else {
        // Without the file services, the toolkit's own open dialog.
        FILE_SPEC file{};
        if (xvt_dm_post_file_open(&file, title.c_str()) != FL_OK)
            return 0;
        names.push_back(ToolkitFilePath(file));
    }
    // A large photo's reduced picture is decoded while its project is made.
    if (names.size() == 1)
        StartReducedPictureAhead(names.front(), true);
    if (onlineService_)
        onlineService_->HoldConnection();
    for (const std::string& name : names)
        if (!SaidNotOpenable(name))
            OpenFile(name, typeFixed, typeFixed ? type : IdentifyFile(name));
    if (onlineService_)
        onlineService_->ReleaseHold();
    return 1;
}

short TVarnekApp::OpenFile(const std::string& path, short typeGiven, int32_t type)
{
    if (AtProjectLimit())
        return 0;
    const ProjectDocumentSlots& p = GetShellSlots().projects;
    if (!p.open)
        return 0;
    BeginBusyCursor();
    EnsureViewFactory()->CreateDocuments(1, 0, GetViewBinder());
    short result = 0;
    std::vector<CDocument*> failed;
    for (CDocument* d : DocumentsWithoutWindows()) {
        int32_t t = type;
        if (!typeGiven) {
            t = IdentifyFile(path);
            const NFSName name = MakeFileName(MBString(path.c_str()), 1);
            if (!name.IsNull() && name->IsOfType(FileTypePtr::ConstructFromCode(Code("VOX2"))))
                t = static_cast<int32_t>(Code("VOX2"));
        }
        if (GetShellSlots().showGallery)
            GetShellSlots().showGallery();
        result = p.open(d, DisplayName(path), t, path) ? 1 : 0;
        if (!result)
            failed.push_back(d);
    }
    for (CDocument* d : failed)
        delete d;
    return result;
}

// Commands and menus.

void TVarnekApp::DoCommand(long command, CObjectRWC* data)
{
    if (command == 20003)
        return;
    XApplication::DoCommand(command, data);
}

void TVarnekApp::DoMenuCommand(long command, short shift, short control)
{
    ApplicationDoCommand(command, shift, control);
}

void TVarnekApp::ApplicationDoCommand(long command, short shift, short control)
{
    if (command == 32009) {  // Exit
        if (CanQuit())
            xvt_app_destroy();
        return;
    }
    if (DoOwnCommand(command))
        return;
    XApplication::DoMenuCommand(command, shift, control);
}

void TVarnekApp::SetUpMenus(CMenuBar* bar)
{
    XApplication::SetUpMenus(bar);
    UpdateMenus(bar);
}

void TVarnekApp::AddHelpMenu(CMenuBar* bar)
{
    if (!bar || bar->FindItem(231))
        return;
    if (!resources::Menu(230))
        return;
    CMenuBar help(bar->GetWindow(), 230);
    if (CSubmenu* s = help.FindItem(231))
        bar->AppendItem(*s);
}

void TVarnekApp::UpdateMenus(CMenuBar* bar)
{
    AddHelpMenu(bar);
    if (!bar)
        return;
    const ShellSlots& slots = GetShellSlots();
    const ApplicationCommandSlots& c = slots.commands;
    XApplication::UpdateMenus(bar);
    for (short id : {7550, 7549, 32001, 32002, 32007})
        bar->SetItemEnabled(id, true);
    const bool galleryOpen = c.galleryOpen && c.galleryOpen();
    bar->SetItemEnabled(184, slots.showGallery && !galleryOpen);
    for (short id : {185, 186, 187})
        bar->SetItemEnabled(id, galleryOpen);
    bar->SetItemEnabled(283, false);
    // Items whose services are not there yet stay disabled.
    bar->SetItemEnabled(32001, static_cast<bool>(slots.projects.newProject));
    bar->SetItemEnabled(32002, static_cast<bool>(slots.projects.open));
    bar->SetItemEnabled(7549, static_cast<bool>(c.cascade));
    bar->SetItemEnabled(7550, static_cast<bool>(c.tile));
    bar->SetItemEnabled(181, static_cast<bool>(slots.openStartWindow));
    for (short id : {226, 227}) {
        const CMenuItem* scan = bar->FindMenuItem(id);
        const bool listed = scan && scan->GetSubmenu() && !scan->GetSubmenu()->GetItems().empty();
        bar->SetItemEnabled(id, twainAvailable_ != 0 && c.selectScanSource && listed);
    }
    // The Internet menu's items wait for the online service; its title shows as it will once the
    // service is made (the bar is on screen before).
    bar->SetItemEnabled(266, (onlineService_ != nullptr || slots.makeOnlineService) && c.confirmInternet);
    for (short id : {276, 267, 275, 273, 277})
        bar->SetItemEnabled(id, onlineService_ != nullptr && c.confirmInternet);
    bar->SetItemEnabled(10000, pluginManager_ != nullptr && c.chooseFolder);
    bar->Rebuild();
}

// Quitting.

short TVarnekApp::CanQuit()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    if (CDesktop* desktop = g ? g->GetDesktop() : nullptr)
        if (!desktop->CanCloseAll())
            return 0;
    CDocument* taskDoc = TaskDocument();
    CDocument* gallery = nullptr;
    short answer = 1;
    std::vector<CDocument*> agreed;
    if (RWOrdered* docs = GetDocuments()) {
        std::vector<CDocument*> walk;
        for (std::size_t i = 0; i < docs->entries(); ++i)
            walk.push_back(static_cast<CDocument*>(docs->at(i)));
        for (CDocument* d : walk) {
            if (d == taskDoc)
                continue;
            if (IsGalleryDocument(d)) {
                gallery = d;
                continue;
            }
            if (!d->DoClose()) {
                answer = 0;
                break;
            }
            agreed.push_back(d);
        }
    }
    ProcessQueuedMessages();
    if (answer && gallery) {
        if (gallery->DoClose())
            agreed.push_back(gallery);
        else
            answer = 0;
    }
    for (CDocument* d : agreed)
        delete d;
    if (answer && taskDoc)
        delete taskDoc;
    return answer;
}

TQuitCommand::TQuitCommand(XApplication* application, int32_t forced) : TCommand(application, 0, 1), forced_(forced)
{
}

short TQuitCommand::Do()
{
    auto* owner = dynamic_cast<XApplication*>(GetOwner());
    auto* app = dynamic_cast<TVarnekApp*>(owner);
    short answer = 1;
    if (forced_) {
        if (owner)
            owner->DeleteAllDocuments();
    } else {
        answer = app ? app->CanQuit() : 1;
    }
    if (answer)
        xvt_app_destroy();
    return answer;
}

void TVarnekApp::DeleteServices()
{
    DeleteService(pluginManager_);
    SetCommandChannel(nullptr);
    DeleteService(mailChannel_);
    DeleteService(guardedList_);
    DeleteService(onlineService_);
    if (clipboardRegistry_) {
        clipboardRegistry_->FlushClipboard();
        delete clipboardRegistry_;
        clipboardRegistry_ = nullptr;
    }
    DeleteService(helpManager_);
    if (auto& stop = GetShellSlots().stopGalleryTimers)
        stop();
    DeleteService(galleryOpener_);
    DeleteService(dragService_);
    DeleteService(imageFileService_);
    DeleteService(sharedObjectTable_);
    if (errorReporter_) {
        if (GetErrorReporter() == errorReporter_)
            SetErrorReporter(nullptr);
        DeleteService(errorReporter_);
    }
    DeleteService(progressMonitor_);
    DeleteService(fileServices_);
}

void TVarnekApp::ShutDown()
{
    if (HasMemoryPool() && !IsAppExiting()) {
        BeginBusyCursor();
        DeleteAllDocuments();
        if (auto& clear = GetShellSlots().clearSharingCopies)
            clear();
        OnAppDeactivated();
        DeleteServices();
    }
    PoolSetBeforeHeapHook(nullptr);
    PoolSetHeapFailedHook(nullptr);
    PoolSetPurgeCallback(nullptr);
    if (auto& swap = GetShellSlots().setSwapDiskHook)
        swap(nullptr);
    SetDiskSpaceWarningHook(nullptr);
    SetInsertDiskPrompt(nullptr);
    SetLocatePrompt(nullptr);
    // The toolkit and the codec keep the pool's entries: blocks they still hold go back to the pool.
    PoolSetHeapFreesOff();
    FreeMemoryReserve();
    RWLocale::global(nullptr);
    delete gLocale;
    gLocale = nullptr;
    XApplication::ShutDown();
    SetAppReady(0);
}

// Memory, disk and processor.

void TVarnekApp::LowMemoryWatch(TVarnekApp* app)
{
    if (!app || !DialogFreeFlag())
        return;
    const MemoryStatus status = gMemoryStatus ? gMemoryStatus() : ReadMemoryStatus();
    const bool pool = app->HasMemoryPool();
    const bool low = !pool || IsMemoryLow(status);
    if (app->warningShown_ || !low || !AreWarningsAllowed())
        return;
    const std::time_t now = Now();
    if (!(std::difftime(now, app->lastMemoryWarning_) > 120.0))
        return;
    app->warningShown_ = 1;
    long id = 21002;
    if (!pool) {
        gWarningsAllowed = 0;
        id = 21004;
    }
    xvt_dm_post_warning("%s", ResText(id).c_str());
    app->lastMemoryWarning_ = Now();
    app->warningShown_ = 0;
}

void TVarnekApp::OutOfMemory()
{
    xvt_scr_beep();
    FreeMemoryReserve();
    if (AreWarningsAllowed()) {
        gWarningsAllowed = 0;
        xvt_dm_post_warning("%s", ResText(21004).c_str());
    }
    gExiting = 1;
    xvt_app_destroy();
}

void TVarnekApp::SwapDiskHook(int32_t kind)
{
    TVarnekApp* app = gApp;
    if (app && app->warningShown_)
        return;
    const std::string message = ResText(kind == 1 ? 21010 : 21012);
    if (app)
        app->warningShown_ = 1;
    const int button = xvt_dm_post_ask(ResText(20058).c_str(), ResText(21000).c_str(), nullptr, "%s", message.c_str());
    if (button == 1) {
        gExiting = 1;
        gWarningsAllowed = 0;
        xvt_app_destroy();
    }
    if (app)
        app->warningShown_ = 0;
}

bool TVarnekApp::MemoryPurgeCallback(int32_t attempt, int32_t bytes)
{
    const bool purged = PurgeMemory(attempt, bytes);
    return PurgeClientList::Purge(attempt, bytes) != 0 || purged;
}

short TVarnekApp::InsertDiskPrompt(const String& message, const String& retry, const String& ignore)
{
    const int button = xvt_dm_post_ask(retry.CStr(), ignore.CStr(), nullptr, "%s", message.CStr());
    return button == 0 ? 0 : 1;
}

bool EnsureDiskSpace(const NFSName& volume, int64_t bytes, short ask)
{
    auto freeBytes = [&volume]() { return FreeBytes(volume); };
    const auto& evict = GetShellSlots().evictImageCacheEntry;
    while (freeBytes() < bytes && evict && evict()) {
    }
    if (ask) {
        TVarnekApp::FreeMemoryReserve();
        std::string text = ResText(21026);
        MBString disk;
        // A volume by its name; a file system the volume table leaves out by its mount point.
        if (!volume.IsNull() && volume->Kind() == kNameVolume)
            volume->Name(disk);
        else if (!volume.IsNull())
            volume->GetNativePath(disk);
        if (const std::size_t at = text.find("^0"); at != std::string::npos)
            text.replace(at, 2, disk.CStr());
        while (freeBytes() < bytes) {
            const int button =
                xvt_dm_post_ask(ResText(20058).c_str(), ResText(1188).c_str(), nullptr, "%s", text.c_str());
            if (button != 0)
                break;
        }
        TVarnekApp::TakeMemoryReserve();
    }
    return freeBytes() >= bytes;
}

bool TVarnekApp::DiskSpaceWarning(const NFSName& root, int32_t bytesWanted)
{
    return EnsureDiskSpace(root, bytesWanted, DialogFreeFlag());
}

short CheckMmx()
{
    // The packed-integer kernels are portable code: every target this program builds for runs them.
    return 1;
}

void TVarnekApp::DropFiles(void* nativeWindow, void* dropHandle)
{
    if (DragManager* manager = TheDragManager())
        manager->DropShellFiles(reinterpret_cast<long>(nativeWindow), dropHandle);
}
