// The program's start-up wiring: fills the slots through which the lower folders reach the
// services of the higher ones, before the application starts.
#include "app/StartUpWiring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <cstdio>
#include <cstring>

#include "app/AlignRects.h"
#include "app/DisplayPalette.h"
#include "gallery/AlbumDoc.h"
#include "gallerywin/AddGalleryFilesAction.h"
#include "gallerywin/AlbumWin.h"
#include "gallerywin/GalleryDragSource.h"
#include "gallerywin/GalleryOpenTarget.h"
#include "gallerywin/GalleryServices.h"
#include "app/HelpManager.h"
#include "app/Main.h"
#include "app/OnlineServiceSlots.h"
#include "app/ScanningSlots.h"
#include "app/StartOption.h"
#include "ui/AboutBox.h"
#include "ui/PathPreferences.h"
#include "ui/TextFileWindow.h"
#include "app/ShellSlots.h"
#include "app/TVarnekApp.h"
#include "framework/views/WindowPlacer.h"
#include "framework/core/CGlobalClassLib.h"
#include "engine/images/ImageFileService.h"
#include "engine/images/Progress.h"
#include "exchange/services/PictraShare.h"
#include "exchange/services/ProjectPaper.h"
#include "foundation/ProgramData.h"
#include "foundation/Purge.h"
#include "gallery/ViewTimer.h"
#include "graphics/canvas/CanvasKinds.h"
#include "graphics/render/TextExtentRecord.h"
#include "imagekit/core/ToolkitContext.h"
#include "print/ProjectPrintLayout.h"
#include "print/ResolutionTable.h"
#include "ui/TipsFolder.h"
#include "engine/images/ReportSink.h"
#include "engine/images/SharedObjects.h"
#include "exchange/dialogs/FileDialog.h"
#include "exchange/dialogs/PhotoSearch.h"
#include "exchange/actions/PhotoImport.h"
#include "exchange/actions/GallerySend.h"
#include "exchange/actions/ProjectExport.h"
#include "exchange/actions/SubstituteAction.h"
#include "exchange/services/MailLink.h"
#include "exchange/services/FileServices.h"
#include "exchange/transfer/DragManager.h"
#include "foundation/ErrorReporter.h"
#include "engine/render/PictureNodes.h"
#include "graphics/render/OffscreenPool.h"
#include "graphics/render/OffscreenTile.h"
#include "imagekit/jpeg/CodecMemory.h"
#include "engine/render/DitherTables.h"
#include "graphics/TimedAnimation.h"
#include "plugins/FilterAction.h"
#include "plugins/PluginManager.h"
#include "plugins/host/FilterHost.h"
#include "print/ProjectPrintCommands.h"
#include "foundation/ClipboardRegistry.h"
#include "tools/photo/PhotoToolResults.h"
#include "foundation/Launch.h"
#include "projectwin/InsertObjectsAction.h"
#include "projectwin/ProjectClipboard.h"
#include "projectwin/ProjectWorkArea.h"
#include "projectwin/TVarnekDoc.h"
#include "projectwin/TVarnekWin.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CWindow.h"
#include "xvt/xvt_calls.h"

namespace {

// The plug-in manager as the shell owns it.
class PluginManagerService : public ShellPluginManager {
public:
    // The destructor body runs while manager_ still holds the manager, so StopPluginManager
    // receives it before the unique_ptr lets it go.
    PluginManagerService() : manager_(StartPluginManager()) {}
    ~PluginManagerService() override { StopPluginManager(manager_.get()); }
    void LoadModules(const std::string& folder) override { manager_->LoadModules(folder); }

private:
    std::unique_ptr<PluginManager> manager_;
};

// The application's shared progress monitor, which shows nothing: the image-file service reports
// to it when its caller gives no monitor of its own.
class ProgressMonitorService : public ShellService {
public:
    // ImageFileServiceHolder reads Current() once, in its constructor, so this service has to be
    // made first. TVarnekApp::StartUp does so, and DeleteServices deletes this one after the
    // image-file service.
    ProgressMonitorService() { Current() = &monitor_; }
    ~ProgressMonitorService() override
    {
        // Cleared only while it still points here: if a second service has taken the place since,
        // deleting the first must not take away the second one's monitor.
        if (Current() == &monitor_)
            Current() = nullptr;
    }
    // Returned by reference so that the constructor and destructor can assign it. It is null
    // before the first service is made and after the current one goes.
    static TAppProgressMonitor*& Current()
    {
        static TAppProgressMonitor* current = nullptr;
        return current;
    }

private:
    TAppProgressMonitor monitor_;
};

// Publishes its table as the global one for as long as the service lives. The purge functions set
// in FillStartUpSlots look the table up through Global() on each call and answer false while there
// is none. The destructor body runs before table_ is destroyed, so the global pointer is cleared
// first.
class SharedObjectService : public ShellService {
public:
    SharedObjectService() { TSharedObjectTable::SetGlobal(&table_); }
    ~SharedObjectService() override { TSharedObjectTable::SetGlobal(nullptr); }

private:
    TSharedObjectTable table_;
};

// Image operations report through the application's error reporter; no retry is offered.
class ErrorReporterSink : public ReportSink {
public:
    // The reporter is looked up on each call because TVarnekApp sets it during start-up and clears
    // it in DeleteServices. With none set, the code is dropped and the answer is still 0.
    int32_t Report(int32_t code, int32_t) override
    {
        if (ErrorReporter* r = GetErrorReporter())
            r->Run(code, 0);
        return 0;
    }
    int32_t ReportFile(const NFSName& name, const FileTypePtr& type, int32_t code, int32_t) override
    {
        if (ErrorReporter* r = GetErrorReporter())
            r->Run(name, type, code, 0);
        return 0;
    }
};

// The file services as the shell reaches them.
class FileServicesService : public ShellFileServices {
public:
    // Called by TVarnekApp::StartUp directly after the service is made; constructing the service
    // alone does not register the handlers.
    void StartUp() override { services_.RegisterHandlers(); }
    int32_t IdentifyFile(const std::string& path) override
    {
        // A file whose type is not recognised gives a null type and the answer -1, which
        // TVarnekApp::ProcessCommandLine tests for before it opens a file.
        const FileTypePtr t = services_.IdentifyFile(NFSName(path.c_str()));
        return t.Get() ? static_cast<int32_t>(t->GetTypeCode()) : -1;
    }
    short ChooseFiles(const std::string& title, int32_t type, std::vector<std::string>* names, short* typeFixed,
                      int32_t* chosenType) override
    {
        // The type asked for goes in, and the same variable is read again after the dialog to fill
        // chosenType.
        FileTypePtr t = FileTypePtr::ConstructFromCode(static_cast<uint32_t>(type));
        int16_t chosen = 0;
        // Any answer but 0 returns early and leaves typeFixed and chosenType unwritten; 12040 is
        // handed on as 1. TVarnekApp::Open gives up on any non-zero answer. When chosen stays 0,
        // chosenType becomes -1 and Open identifies each file by itself.
        const int32_t err = services_.AskFilesToOpen(title, t, chosen, *names);
        if (err != 0)
            return static_cast<short>(err == 12040 ? 1 : err);
        *typeFixed = chosen;
        *chosenType = chosen && t.Get() ? static_cast<int32_t>(t->GetTypeCode()) : -1;
        return 0;
    }
    // A borrowed pointer, good only while this service lives. Code that has just the application
    // reaches it by casting GetFileServices() to this class.
    TFileServices* Services() { return &services_; }

private:
    TFileServices services_;
};

// The image-file service over the file services' image cache.
class ImageFileServiceHolder : public ShellService {
public:
    // Members are built in the order they are declared, not in the order written here: sink_,
    // locator_, then service_, which therefore receives the addresses of finished objects. The
    // file services must outlive this holder; DeleteServices deletes them last.
    ImageFileServiceHolder(TFileServices* files, TMailLink* mail)
        : locator_(files), service_(files, &locator_, ProgressMonitorService::Current(), &sink_)
    {
        TImageFileService::SetGlobal(&service_);
        InstallPhotoImport(files, &service_, &sink_);
        InstallProjectExport(files, &sink_);
        InstallSubstitution(files);
        InstallProjectMail(files, &sink_, mail);
        InstallGallerySending(files);
    }
    ~ImageFileServiceHolder() override
    {
        // Undone in the reverse order of the constructor, and while sink_ and service_ still
        // exist, since the installed parts were given their addresses.
        RemoveGallerySending();
        RemoveProjectMail();
        RemoveSubstitution();
        RemoveProjectExport();
        RemovePhotoImport();
        TImageFileService::SetGlobal(nullptr);
    }

private:
    // Declared ahead of service_ so that it is built before it and destroyed after it. Moving it
    // below would leave the service with the address of a destroyed sink during its own
    // destruction.
    ErrorReporterSink sink_;
    // The photo locator lives with the service that asks it to find moved photos.
    TPhotoLocator locator_;
    TImageFileService service_;
};

// The application's drag manager, from start-up to shutdown.
class DragService : public ShellService {
public:
    // GalleryOpenerService asks TheDragManager() for this manager, so start-up makes this service
    // first and DeleteServices deletes it second.
    DragService() { InstallDragManager(); }
    ~DragService() override { RemoveDragManager(); }
};

// The Gallery's drops on the task window and the services its drops use, from start-up until
// the drag manager goes.
class GalleryOpenerService : public ShellService {
public:
    // The application may be null, in which case the slots are still filled but do nothing. The
    // functions capture the application and not its services, because the online service is made
    // later in start-up than this object.
    explicit GalleryOpenerService(TVarnekApp* app)
    {
        GalleryWinSlots& slots = GetGalleryWinSlots();
        auto* files = app ? dynamic_cast<FileServicesService*>(app->GetFileServices()) : nullptr;
        // Null when the application has no file services of this class. The pointer is taken once,
        // here, so the file services must already exist.
        slots.files = files ? files->Services() : nullptr;
        slots.reporter = &sink_;
        // The type passed in is ignored: 0 and -1 make TVarnekApp::OpenFile identify the file
        // itself.
        slots.openFile = [app](const std::string& path, uint32_t) {
            if (app)
                app->OpenFile(path, 0, -1);
        };
        // Asks for the online service at each call, so a hold requested before that service exists
        // simply does nothing.
        slots.holdService = [app] {
            if (ShellOnlineService* s = app ? app->GetOnlineService() : nullptr)
                s->HoldConnection();
        };
        slots.releaseService = [app] {
            if (ShellOnlineService* s = app ? app->GetOnlineService() : nullptr)
                s->ReleaseHold();
        };
        CWindow* task = app ? app->GetTaskWindowObject() : nullptr;
        // Drops are accepted only when there is both a task window and a drag manager; otherwise
        // target_ stays null and the other slots work without it.
        if (task && TheDragManager())
            target_ = std::make_unique<GalleryOpenTarget>(task, TheDragManager());
    }
    ~GalleryOpenerService() override
    {
        // Drags still under way end first, then the drop target goes. Resetting the slots last
        // removes the pointer to sink_ before that member is destroyed.
        GalleryDragSource::EndAll();
        target_.reset();
        GetGalleryWinSlots() = GalleryWinSlots();
    }

private:
    ErrorReporterSink sink_;
    std::unique_ptr<GalleryOpenTarget> target_;
};

// A string-table text rendered once in the "system" font at size 12, kept until the program ends.
CaptionImage RenderCaption(uint32_t stringId)
{
    // Allocated and not freed, so the records are not destroyed with the static objects at exit
    // while a caption may still refer to them.
    static auto* records = new std::map<uint32_t, std::unique_ptr<TextExtentRecord>>;
    // A new id inserts a null pointer in the map; the reference lets the next lines fill that same
    // entry.
    std::unique_ptr<TextExtentRecord>& record = (*records)[stringId];
    if (!record)
        record = std::make_unique<TextExtentRecord>();
    record->MeasureResourceText(long(stringId), "system", 0, 12);
    CaptionImage image;
    record->GetMetrics(&image.bits, &image.rowBytes, &image.width, &image.height);
    return image;
}

}  // namespace

// Must run before the TVarnekApp object is built, not merely before its StartUp: the constructor
// already calls setPixmapBudget. Most lines only store a function, and the services themselves are
// made when StartUp calls the slots. That is why the functions find the application when they are
// called instead of capturing it here.
void FillStartUpSlots()
{
    ShellSlots& slots = GetShellSlots();
    SetCaptionRenderer(&RenderCaption);
    // Offscreen pictures reach a display they cannot draw on through the sink of its kind.
    SetDisplayConverterMaker(&MakeDisplayConverter);
    // An exported project without a page size takes the paper of its printer.
    SetProjectPaperSize([](const ProjectModel& model, float* width, float* height) {
        // Answers true only when the layout gives a positive width and height. On false the two
        // values are not to be used, even though they may have been written.
        TPrintLayout* layout = GetPrintLayout(model);
        if (!layout)
            return false;
        layout->GetPaperSizeMm(width, height);
        return *width > 0 && *height > 0;
    });
    // The caption is rendered once, by whoever asks first: a project opened before the window's first
    // paint renders it then, else it is ready before the user can open one.
    slots.prepareCanvasCaption = [] {
        xvt_native_after_first_paint([](void*) { GetCanvasCaption(CanvasCaption::Canvas); }, nullptr);
    };
    slots.showSplash = [](CDocument* taskDocument) -> CWindow* { return OpenSplash(taskDocument); };
    // This slot and the other make slots for services return a new object that the caller owns.
    // TVarnekApp keeps the pointer and deletes it in DeleteServices through the base class.
    slots.makeProgressMonitor = []() -> ShellService* { return new ProgressMonitorService; };
    slots.makeNoiseTables = [] { MakeDitherTables(); };
    // StartUp asks this after the image-file service is made and quits the program when the answer
    // is false.
    slots.toolkitExists = [] { return gToolkitContext != nullptr; };
    // The program's own folder first, then the tips folder.
    slots.loadPrintTables = [] {
        std::string own = ProgramDataPath("pqcf");
        // Cuts the file name off to leave its folder: in "/opt/prog/pqcf" the last slash is at 9,
        // so "/opt/prog" remains. Without a slash everything is erased and the folder is empty.
        own.erase(own.find_last_of('/') == std::string::npos ? 0 : own.find_last_of('/'));
        MBString tips;
        // With no tips folder the second argument stays an empty string.
        if (NFSName folder = GetTipsFolder(); !folder.IsNull())
            folder->GetNativePath(tips);
        LoadPrintResolutionTable(own.c_str(), tips.CStr());
    };
    slots.systemFontHeight = [] {
        // Measures one blank in the same font and size as the captions. StartUp warns the user
        // when the height is over 20; the initial 0 keeps the warning away if no height is
        // delivered.
        TextExtentRecord blank;
        blank.Measure(String(" "), "system", 0, 12);
        int32_t height = 0;
        blank.GetMetrics(nullptr, nullptr, nullptr, &height);
        return int(height);
    };
    slots.stopGalleryTimers = [] { StopAllTimers(); };
    slots.clearSharingCopies = [] { TPictraShare::ClearCopies(); };
    slots.setCodecAllocator = [](void* (*alloc)(std::size_t), int (*release)(void*)) {
        JpegCodecSetAllocator(alloc, release);
    };
    slots.makeSharedObjectTable = []() -> ShellService* { return new SharedObjectService; };
    slots.makeFileServices = []() -> ShellFileServices* { return new FileServicesService; };
    slots.registerClipboardHolders = [](ClipboardRegistry* registry) { RegisterProjectObjectsHolder(registry); };
    slots.makeDragService = []() -> ShellService* { return new DragService; };
    InsertObjectsAction::SetPageOpener([](const std::string& page) { return OpenWithDesktop(page); });
    slots.makeImageFileService = [](TVarnekApp* app) -> ShellService* {
        // The application is used without a test, so the caller must pass a real one. Both the
        // file services and the mail channel have to exist by now. Without the file services the
        // answer is null, and the application then runs without this service.
        auto* files = dynamic_cast<FileServicesService*>(app->GetFileServices());
        return files ? new ImageFileServiceHolder(files->Services(), app->GetMailChannel()) : nullptr;
    };
    slots.setSwapDiskHook = [](void (*hook)(int32_t)) { TSharedObjectTable::SetSwapFailureHandler(hook); };
    // A memory pool short of room asks the shared-object table and the tile cache for memory,
    // through the services alive at that moment; the toolkit registers its tile codecs itself.
    PurgeClients purges = GetPurgeClients();
    // The byte count is ignored here and in swapOutUnlocked: the table is compacted or swapped out
    // as a whole. False means that there was no table or that it reported no success.
    purges.releasePurgeable = [](int32_t) {
        TSharedObjectTable* table = TSharedObjectTable::Global();
        return table && table->CompactAll();
    };
    purges.swapOutUnlocked = [](int32_t) {
        TSharedObjectTable* table = TSharedObjectTable::Global();
        return table && table->SwapOut();
    };
    // Unlike the two above, this one passes on how many bytes are wanted.
    purges.purgeTiles = [](int32_t bytes) {
        TImageFileService* service = TImageFileService::Global();
        return service && service->PurgeTiles(bytes);
    };
    purges.clearProtectedImage = [] {
        if (TImageFileService* service = TImageFileService::Global())
            service->ProtectImage(nullptr);
    };
    // Puts the whole set back. It began as a copy of the current one, so fields not assigned above
    // keep their earlier values.
    SetPurgeClients(purges);
    slots.setPixmapBudget = [](int64_t bytes) {
        // A negative budget (a memory pool under 5 MB) wraps as the 32-bit value it was.
        const int64_t clamped = bytes > int64_t(UINT32_MAX) ? int64_t(UINT32_MAX) : bytes;
        // TVarnekApp asks for (pool size - 5 MB) / 8. A 4 MB pool gives -131072, which the cast
        // turns into 4294836224; a 100 MB pool gives 12451840. Only values above the 32-bit range
        // are held at its top.
        OffscreenPool::Instance().SetBudget(static_cast<uint32_t>(clamped));
    };
    slots.makeHelpManager = []() -> ShellService* { return new HelpManager; };
    InstallStartWindow();
    // The answer is the plug-in folder, which StartUp passes to LoadModules.
    slots.checkPaths = [](TVarnekApp*) { return PathPreferences::CheckPathPreferences(); };
    slots.makePluginManager = []() -> ShellPluginManager* { return new PluginManagerService; };
    // A disk short of room gives up the image cache's oldest working copy first.
    slots.evictImageCacheEntry = [] {
        // False ends the loop in EnsureDiskSpace, which keeps evicting while space is short and
        // this answers true. It must therefore answer false once nothing is left to evict or no
        // file services exist.
        CGlobalClassLib* g = CGlobalClassLib::Get();
        auto* app = g ? dynamic_cast<TVarnekApp*>(g->GetApplication()) : nullptr;
        auto* files = app ? dynamic_cast<FileServicesService*>(app->GetFileServices()) : nullptr;
        return files && files->Services()->EvictOne();
    };
    SetPluginCacheEviction([] {
        // The slot is read at each call, so a later replacement takes effect here too; an empty
        // slot counts as nothing evicted.
        auto& evict = GetShellSlots().evictImageCacheEntry;
        return evict && evict();
    });
    // Filter results a saved project shows go to the open Gallery; recompression errors are shown
    // as the Gallery's are.
    FilterResultSlots& filterResults = GetFilterResultSlots();
    filterResults.galleryOpen = [] { return IsGalleryOpen(); };
    filterResults.addToGallery = [](const std::string& file) {
        // Without an open Gallery document the file is left out without a message, and the Gallery
        // is not opened for it.
        TGalleryAccess* access = TGalleryAccess::Get();
        if (TAlbumDoc* doc = access ? access->GetAlbumDoc() : nullptr)
            AddFileToGallery(*doc, GetGalleryWinSlots().files,
                             FicNom(NFSName(file.c_str()), FileTypePtr::ConstructFromCode(0x46506978u)), String(),
                             GetGalleryWinSlots().reporter);
    };
    // Read when asked for, since GalleryOpenerService sets the reporter only during start-up and
    // resets it when it goes.
    filterResults.reporter = [] { return GetGalleryWinSlots().reporter; };
    slots.commands.removePluginMenus = [] { ClearAllPhotoMenuPlugins(); };
    slots.commands.addPluginMenus = [] { FillAllPhotoMenus(); };
    // Filling this slot also affects the menus: TVarnekApp::UpdateMenus enables item 10000 only
    // when it is set and a plug-in manager exists.
    slots.commands.chooseFolder = [](const std::string& start, std::string* chosen) {
        return ChooseFolderPath(start, chosen);
    };
    slots.tickAnimations = [] { TickAnimations(); };
    slots.nextAnimationDue = [] { return NextAnimationDue(); };
    slots.drawPendingPages = [] {
        // A window just made asks for its page's tiles as it is painted.
        xvt_app_process_pending_events();
        RefreshGroup::RenderAll();
    };
    slots.clearRenderingByte = [] { PictureRawReads() = 0; };
    InstallGalleryWindow();
    // The old desktop is ignored here. StartUp copies its contents into the one returned, deletes
    // it and installs the replacement.
    slots.makeDesktop = [](CApplication* app, CDesktop*) { return MakeGalleryDesktop(app); };
    slots.showGallery = [] { ShowGallery(); };
    slots.commands.galleryOpen = [] { return IsGalleryOpen(); };
    slots.commands.isGalleryDocument = [](CDocument* d) { return IsGalleryDocument(d); };
    slots.commands.closeGallery = [] { PostCloseGallery(); };
    slots.commands.refreshGallery = [] { RefreshGalleryFolder(); };
    slots.commands.organizeGallery = [] { OrganizeGallery(); };
    slots.commands.repositionGallery = [] {
        if (TGalleryAccess* access = TGalleryAccess::Get())
            access->ResetGallery();
    };
    slots.commands.galleryStartOption = [](short option) { GalleryStartOption(option); };
    // Files Save As wrote, and photos acquired into new canvases, go into the Gallery.
    const auto addToGallery = [](const std::string& path, int32_t type) {
        // The Gallery is shown before its document is asked for. If there is still no document,
        // the file is left out without a message.
        if (auto& show = GetShellSlots().showGallery)
            show();
        TGalleryAccess* access = TGalleryAccess::Get();
        if (TAlbumDoc* doc = access ? access->GetAlbumDoc() : nullptr)
            AddFileToGallery(*doc, GetGalleryWinSlots().files,
                             FicNom(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(uint32_t(type))), String(),
                             GetGalleryWinSlots().reporter);
    };
    // The two slots differ only in the sign of the type. Converting to int32_t here and back to
    // uint32_t inside the shared function keeps the same 32 bits.
    GetProjectSaveSlots().addToGallery = [addToGallery](const std::string& path, uint32_t type) {
        addToGallery(path, int32_t(type));
    };
    slots.commands.addToGallery = addToGallery;
    slots.commands.receiveIntoGallery = [](const std::vector<std::string>& paths, const std::string& title) {
        ReceiveIntoGallery(paths, title);
    };
    slots.makeGalleryOpener = [](ShellService*) -> ShellService* {
        // The drag service passed in is not used; StartUp calls this slot only when one was made.
        // A null application is allowed, as GalleryOpenerService tests for it.
        CGlobalClassLib* g = CGlobalClassLib::Get();
        return new GalleryOpenerService(g ? dynamic_cast<TVarnekApp*>(g->GetApplication()) : nullptr);
    };
    // A Gallery entry opens as a file handed to the program.
    GetGallerySlots().openEntry = [](TAlbumDoc&, TAlbumEntry& entry) {
        CGlobalClassLib* g = CGlobalClassLib::Get();
        auto* app = g ? dynamic_cast<TVarnekApp*>(g->GetApplication()) : nullptr;
        // An entry without a file name is ignored. With 0 and -1, OpenFile identifies the type
        // from the file.
        if (app && !entry.GetFileName().IsNull())
            app->OpenFile(NativePath(entry.GetFileName()), 0, -1);
    };
    GetGallerySlots().projectCount = [] { return int(TVarnekDoc::Count()); };
    // Finds the file services at the moment of use, because they do not exist yet while this
    // function runs. A missing library, application or service gives null.
    const auto fileServices = []() -> TFileServices* {
        CGlobalClassLib* g = CGlobalClassLib::Get();
        auto* app = g ? dynamic_cast<TVarnekApp*>(g->GetApplication()) : nullptr;
        auto* files = app ? dynamic_cast<FileServicesService*>(app->GetFileServices()) : nullptr;
        return files ? files->Services() : nullptr;
    };
    // Answers true only when at least one file was chosen; a cancelled dialog and missing file
    // services both give false.
    TAlbumWin::ChooseFiles() = [fileServices](const std::string& title, bool projects,
                                              TAlbumWin::ChosenFiles* chosen) {
        TFileServices* services = fileServices();
        if (!services)
            return false;
        if (projects) {
            // Projects, and every file beside them; each one chosen is a project.
            TPreviewOpenDialog dialog(services);
            dialog.PrependType(FileTypePtr::ConstructFromCode(TypeCode("VOX2")));
            dialog.EnableAllFilesEntry();
            if (!dialog.Open(title, kPreviewOpenTemplate, true))
                return false;
            chosen->files = dialog.GetFileNames();
            chosen->type = FileTypePtr::ConstructFromCode(TypeCode("VOX2"));
            chosen->typeChosen = 1;
            return !chosen->files.empty();
        }
        // The type goes in as the one to offer and is passed on together with typeChosen. The test
        // for an empty list comes second because the dialog fills that list.
        chosen->type = FileTypePtr::ConstructFromCode(TypeCode("TARN"));
        return services->AskFilesToOpen(title, chosen->type, chosen->typeChosen, chosen->files) == 0 &&
               !chosen->files.empty();
    };
    // Null unless the desktop is also a WindowPlacer. Cascade and Tile then do nothing, and
    // windowItem reports the command as not handled.
    const auto placer = [] {
        CGlobalClassLib* g = CGlobalClassLib::Get();
        return g ? dynamic_cast<WindowPlacer*>(g->GetDesktop()) : nullptr;
    };
    slots.commands.showAbout = [](CDocument* taskDocument) {
        // Set anew each time, before the box opens, because it captures the task document of this
        // call.
        TAboutBoxWin::SetTextShower([taskDocument](const std::string& path, const std::string& title) {
            return OpenTextFileWindow(taskDocument, path, title) != nullptr;
        });
        OpenAboutBox(taskDocument);
    };
    slots.commands.cascade = [placer] {
        if (WindowPlacer* p = placer())
            p->Cascade();
    };
    slots.commands.tile = [placer] {
        if (WindowPlacer* p = placer())
            p->Tile();
    };
    slots.commands.windowItem = [placer](long command) {
        WindowPlacer* p = placer();
        return p && p->DoWindowMenuCommand(command);
    };
    // A reference, so the assignments below go straight into the shell's slots.
    ProjectDocumentSlots& projects = slots.projects;
    projects.count = [] { return TVarnekDoc::Count(); };
    projects.newProject = [](CDocument* d, long number) { return projectwin::NewProject(d, number); };
    projects.open = [](CDocument* d, const std::string& title, int32_t type, const std::string& path) {
        return projectwin::OpenProject(d, title, type, path);
    };
    // A file handed to the program for insertion goes into the front project.
    projects.isProjectWindow = [](CWindow* window) { return dynamic_cast<TVarnekWin*>(window) != nullptr; };
    projects.insertIntoFront = [](const std::vector<std::string>& paths) {
        // No project takes files while the Gallery is organising.
        if (TGalleryAccess* access = TGalleryAccess::Get())
            if (TAlbumWin* gallery = access->GetGalleryWindow(); gallery && gallery->IsExpanded())
                return false;
        CDesktop* desktop = CGlobalClassLib::Get() ? CGlobalClassLib::Get()->GetDesktop() : nullptr;
        // The front window is preferred. If it is not a project window the cast gives null and the
        // list is searched instead.
        auto* window = desktop ? dynamic_cast<TVarnekWin*>(desktop->GetFrontWindow()) : nullptr;
        const RWOrdered* list = desktop ? &desktop->WindowList() : nullptr;
        // Walks from the last entry to the first and stops at the first project window: three
        // entries are tried as 2, 1, 0. Testing i before lowering it keeps the unsigned index from
        // wrapping into the loop. Without a desktop the count is 0 and nothing is tried.
        for (std::size_t i = list ? list->entries() : 0; !window && i-- > 0;)
            window = dynamic_cast<TVarnekWin*>(static_cast<CWindow*>(list->at(i)));
        // No project window, no work area or an empty insert slot all answer false, so
        // TCommandListener reports the message as not served.
        const auto& insert = GetProjectToolSlots().insertImagesInto;
        if (!window || !window->GetWorkArea() || !insert)
            return false;
        // Into the part of the page the window shows.
        const CRect v = window->GetWorkArea()->GetVisibleDocRect();
        return insert(window->GetProjectDocument(), paths, TVarnekDoc::kGenericType,
                      RealRect(v.left, v.top, v.right, v.bottom));
    };
    // Static, so that the address given to InstallScanning remains good after this function
    // returns.
    static ErrorReporterSink scanReports;
    InstallScanning(
        []() -> TFileServices* {
            CGlobalClassLib* g = CGlobalClassLib::Get();
            auto* app = g ? dynamic_cast<TVarnekApp*>(g->GetApplication()) : nullptr;
            auto* files = app ? dynamic_cast<FileServicesService*>(app->GetFileServices()) : nullptr;
            return files ? files->Services() : nullptr;
        },
        &scanReports);
    // Takes a function rather than a pointer because the file services are made only later, during
    // start-up.
    InstallOnlineService([]() -> TFileServices* {
        CGlobalClassLib* g = CGlobalClassLib::Get();
        auto* app = g ? dynamic_cast<TVarnekApp*>(g->GetApplication()) : nullptr;
        auto* files = app ? dynamic_cast<FileServicesService*>(app->GetFileServices()) : nullptr;
        return files ? files->Services() : nullptr;
    });
    InstallProjectPrinting();
    InstallAlignRects();
    InstallPhotoTools();
}
