#pragma once
// The services that later subsystems put into the application's start-up. Each slot is empty until
// its subsystem fills it (from its own registration code); an empty slot makes no service and
// start-up goes on, as a service that could not be made.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ClipboardRegistry.h"
#include "foundation/MemoryPool.h"

class CApplication;
class ClipboardRegistry;
class CDesktop;
class CDocument;
class CMenuBar;
class CWindow;
class TVarnekApp;

// A service object the application owns and deletes at shutdown.
class ShellService {
public:
    virtual ~ShellService() = default;
};

// What the shell asks of the file services.
class ShellFileServices : public ShellService {
public:
    // Registers the file handlers with the image cache.
    virtual void StartUp() {}
    // The file's four-character type code, or -1 when no handler knows it.
    virtual int32_t IdentifyFile(const std::string& path) = 0;
    // The open dialog: 0 when files were chosen (names, whether their type is fixed, the type).
    virtual short ChooseFiles(const std::string& title, int32_t type, std::vector<std::string>* names,
                              short* typeFixed, int32_t* chosenType) = 0;
};

// The online print service's connection hold.
class ShellOnlineService : public ShellService {
public:
    virtual void StartUp() {}
    // Lists the service's films in a menu bar made after the start-up.
    virtual void FillMenus(CMenuBar* bar) { (void)bar; }
    virtual void HoldConnection() {}
    virtual void ReleaseHold() {}
};

class ShellPluginManager : public ShellService {
public:
    virtual void LoadModules(const std::string& folder) { (void)folder; }
};

// The project documents of the project window subsystem (the documents themselves are the document
// children of the application's layout, view 1, made by the view factory).
struct ProjectDocumentSlots {
    // The number of project documents in existence.
    std::function<long()> count;
    // Makes a new empty project in a document without windows ("Untitled" + number).
    std::function<bool(CDocument*, long untitledNumber)> newProject;
    // Opens a file in a document without windows: title, type code (-1 none), path.
    std::function<bool(CDocument*, const std::string& title, int32_t type, const std::string& path)> open;
    // Inserts files into the front project window's document, all in one step; false when there
    // is no project window to take them (or the Gallery is organising).
    std::function<bool(const std::vector<std::string>& paths)> insertIntoFront;
    // Whether a window is a project window.
    std::function<bool(CWindow*)> isProjectWindow;
};

// What the application's own commands reach of later subsystems.
struct ApplicationCommandSlots {
    // The desktop's Window menu: true when the command was one of its window items (and handled).
    std::function<bool(long command)> windowItem;
    std::function<void()> cascade;
    std::function<void()> tile;
    // Gallery: whether one is open; whether a document is the Gallery's; close it (from the queue); organize it.
    std::function<bool()> galleryOpen;
    std::function<bool(CDocument*)> isGalleryDocument;
    std::function<void()> closeGallery;
    std::function<void()> organizeGallery;
    // The Gallery window's current folder shown afresh (after a new project), when it is open.
    std::function<void()> refreshGallery;
    // The Gallery window docked again and brought forward (Reposition Gallery).
    std::function<void()> repositionGallery;
    // The Gallery's part of a start-window choice (0 to 3), after it was shown.
    std::function<void(short option)> galleryStartOption;
    // The about box (window 1807) in its about mode.
    std::function<void(CDocument* taskDocument)> showAbout;
    // The Internet confirmation window (2558): true when ended by a button.
    std::function<bool()> confirmInternet;
    std::function<void()> importNewFilm;
    std::function<void(long index)> runOnlineItem;
    // Scanning: select a source; acquire one file ("FPix"; path, type, temporary file); a series.
    std::function<bool(long source)> selectScanSource;
    std::function<bool(std::string* path, int32_t* type, std::string* temporary)> acquireOne;
    struct Acquired {
        std::string path;
        int32_t type = -1;
        std::string temporary;
    };
    std::function<bool(std::vector<Acquired>* files)> acquireSeries;
    std::function<void(const std::string& path, int32_t type)> addToGallery;
    // Files handed over from outside (command codes 2001, 2002) into the Gallery folder of the title.
    std::function<void(const std::vector<std::string>& paths, const std::string& title)> receiveIntoGallery;
    std::function<void(const std::string& temporary)> forgetCachedFile;
    // The folder chooser, starting at a folder; true with the chosen folder.
    std::function<bool(const std::string& start, std::string* chosen)> chooseFolder;
    // Plug-in menus of every window's menu bar: removed before the manager changes, added after.
    std::function<void()> removePluginMenus;
    std::function<void()> addPluginMenus;
};

struct ShellSlots {
    // The offscreen pixmap pool's byte budget (set before any window exists).
    std::function<void(int64_t bytes)> setPixmapBudget;
    // Gallery access: the desktop that replaces the framework's, given the current one to copy.
    std::function<CDesktop*(CApplication*, CDesktop* current)> makeDesktop;
    // Renders the canvas caption once before the first project.
    std::function<void()> prepareCanvasCaption;
    // The about box shown as a splash (window 1807); null when none.
    std::function<CWindow*(CDocument* taskDocument)> showSplash;
    std::function<ShellService*()> makeHelpManager;
    std::function<ShellService*()> makeProgressMonitor;
    std::function<ShellFileServices*()> makeFileServices;
    // Registers the keyed holders (the project objects' "SOSL" holder) in the application's
    // clipboard registry.
    std::function<void(ClipboardRegistry*)> registerClipboardHolders;
    std::function<ShellService*()> makeDragService;
    std::function<ShellService*(ShellService* dragService)> makeGalleryOpener;
    // The shared clamp and noise tables, made once; they stay until the program ends.
    std::function<void()> makeNoiseTables;
    std::function<ShellOnlineService*(TVarnekApp*)> makeOnlineService;
    // The image-file service (starts the image toolkit).
    std::function<ShellService*(TVarnekApp*)> makeImageFileService;
    // Whether the image toolkit's system object exists; an empty slot counts as yes.
    std::function<bool()> toolkitExists;
    // The shared-object table with its swap file.
    std::function<ShellService*()> makeSharedObjectTable;
    std::function<void()> clearRenderingByte;
    std::function<ShellPluginManager*()> makePluginManager;
    // Path preferences: checks the "Paths" entries and answers the plug-in folder.
    std::function<std::string(TVarnekApp*)> checkPaths;
    // The scanning probe: availability known now (0 until the background listing has ended).
    std::function<short()> twainProbe;
    // Fills the task window's scanning and online-service menus.
    std::function<void(CMenuBar*)> fillTaskMenus;
    // The print resolution tables ("pqcf" files).
    std::function<void()> loadPrintTables;
    // Height of a blank in the "system" font at size 12 (ascent + descent + 2).
    std::function<int()> systemFontHeight;
    // The "Getting Started" window (1853).
    std::function<void(CDocument* taskDocument)> openStartWindow;
    // The swap file's disk hook: the shell hands its handler for kinds 0 to 3.
    std::function<void(void (*)(int32_t kind))> setSwapDiskHook;
    // The JPEG codec's allocator.
    std::function<void(void* (*alloc)(std::size_t), int (*release)(void*))> setCodecAllocator;
    // One tick of the timed frame animations (each main-loop pass).
    std::function<void()> tickAnimations;
    // The windows' waiting events handled and their pages drawn now, before a modal message.
    std::function<void()> drawPendingPages;
    // Milliseconds until the next animation is due (0: now), -1 while none runs.
    std::function<int32_t()> nextAnimationDue;
    // Stops the toolkit timers of the Gallery's timed mouse handlers (at shutdown).
    std::function<void()> stopGalleryTimers;
    // The photo-sharing hand-off deletes the copies it left in its folder (at shutdown).
    std::function<void()> clearSharingCopies;
    // The image cache removes one of its entries; false when it has none to remove.
    std::function<bool()> evictImageCacheEntry;
    // Gallery: shows it (made when none is open).
    std::function<void()> showGallery;
    ProjectDocumentSlots projects;
    ApplicationCommandSlots commands;
};

ShellSlots& GetShellSlots();

// Tests: empties every slot.
void ResetShellSlots();
