#pragma once
// The application object of this product: its services made in a fixed order at start-up and
// deleted in order at shutdown, its requests, command line, new and open, and the quit command.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "framework/views/PAFactory.h"
#include "layouts/app/LayoutBindings.h"
#include "foundation/MemoryPool.h"
#include "app/ShellSlots.h"
#include "app/TCommandListener.h"
#include "app/XApplication.h"
#include "foundation/String.h"
#include "framework/views/TCommand.h"

class CMenuBar;
class ErrorReporter;
class GuardedList;
class NFSName;
class TMailLink;

// Project limit: New, Open and OpenFile refuse while this many project documents exist.
constexpr long kProjectLimit = 4;
// The memory reserve held for the warning paths.
constexpr std::size_t kMemoryReserveBytes = 153600;

// The shell's process-wide flags.
short IsAppReady();
void SetAppReady(short ready);
short IsAppExiting();
short AreWarningsAllowed();
// Tests: clears the flags (ready 0, exiting 0, warnings allowed 1) and frees the memory reserve.
void ResetShellState();
// The product name: the task window's title and the toolkit's names.
const char* ProductName();

class TVarnekApp : public XApplication {
public:
    // Files dropped from outside go to the drop target under the drop point.
    void DropFiles(void* nativeWindow, void* dropHandle) override;
    TVarnekApp();
    ~TVarnekApp() override;

    // The 27 steps of start-up.
    void StartUp() override;
    void ShutDown() override;
    // 1 when every document agreed to close.
    short CanQuit() override;

    short DoNew() override { return New(); }
    short DoOpen() override { return Open(); }
    // The menu commands that no window or document handled go to ApplicationDoCommand.
    void DoMenuCommand(long command, short shift, short control) override;
    void DoCommand(long command, CObjectRWC* data) override;
    void UpdateMenus(CMenuBar* bar) override;
    void SetUpMenus(CMenuBar* bar) override;
    virtual void AddHelpMenu(CMenuBar* bar);

    // The application's command handler: Exit, the application's own commands, then the framework's.
    void ApplicationDoCommand(long command, short shift, short control);
    // The application's own menu commands (a window item of the desktop's Window menu first); false
    // for a command it does not know.
    bool DoOwnCommand(long command);
    void DoAbout() override;
    void CloseAllProjectWindows();
    void SingleScan(long source);
    void MultipleScan(long source);
    void ChoosePluginFolder();
    // The help file ("Help" of "Paths"); opened with the desktop's viewer, reported when missing.
    static std::string HelpFile();
    // The help's index page: "index.html" beside the help file, else the help file itself.
    static std::string HelpIndexFile(const std::string& help);
    // Help's contents (232) or index (233), through the help manager when there is one.
    void OpenHelp(long command);
    // Opens the file with the desktop's viewer; reports 13000 when it is missing or nothing showed it.
    static void ShowHelpFile(const std::string& file);
    // A "Paths" preference; a missing one is written back with the default.
    static std::string ReadPathPreference(const char* key, const std::string& defaultValue);

    short New();
    short Open();
    // Opens one file in a new project document; the type is identified unless given.
    short OpenFile(const std::string& path, short typeGiven, int32_t type);
    long NextUntitledNumber() { return nextUntitled_++; }

    short OpenOrInsertFile(short kind, const char* name) override;
    short CanOpenOrInsertFile(short kind) override;

    // Accessors of the services (null while a service is missing).
    ShellFileServices* GetFileServices() const { return fileServices_; }
    ShellOnlineService* GetOnlineService() const { return onlineService_; }
    // The command channel: mail goes out through it, requests from outside come in through it.
    TMailLink* GetMailChannel() const { return mailChannel_; }
    // The list that hands the channel's requests to the command listener, one each native message.
    GuardedList* GetGuardedList() const { return guardedList_; }
    CDataMembers* GetViewBinder() { return &viewBinder_; }
    short IsTwainAvailable() const { return twainAvailable_; }
    // The scanning sources have been listed (in the background, after start-up): the flag, and the
    // task window's scanning menus filled and enabled.
    void ScanSourcesListed(short available);
    short GetOpenStartWindow() const { return openStartWindow_; }

    // Memory and disk (installed as hooks at start-up, removed at shutdown).
    static void LowMemoryWatch(TVarnekApp* app);
    static void OutOfMemory();
    static void SwapDiskHook(int32_t kind);
    static bool MemoryPurgeCallback(int32_t attempt, int32_t bytes);
    static bool DiskSpaceWarning(const NFSName& root, int32_t bytesWanted);
    // The toolkit's question box with two buttons: 0 for the first, 1 for the second or a close.
    static short InsertDiskPrompt(const String& message, const String& retry, const String& ignore);
    // Whether the memory reserve is held; frees or takes it again.
    static bool HoldsMemoryReserve();
    static void FreeMemoryReserve();
    static void TakeMemoryReserve();

    // Time source and memory status of the low-memory watch (tests replace them; null restores).
    static void SetClock(std::time_t (*now)());
    static void SetMemoryStatusSource(MemoryStatus (*status)());
    // Free bytes of a volume (64-bit; tests replace it, null restores statvfs through the name).
    static void SetFreeSpaceSource(int64_t (*freeBytes)(const NFSName& volume));

protected:
    // Whether the memory pool exists (tests replace the answer).
    virtual bool HasMemoryPool() const;
    // Start-up steps 25 and 26: the command line, then the start window.
    virtual void ProcessCommandLine();
    void WarnIfSettingsWereReset();
    void WarnOfUnusableFolders();
    // Runs a B-switch command file.
    virtual void RunCommandFile(const std::string& path);

protected:
    bool IsGalleryDocument(CDocument* document) const;
    std::vector<CDocument*> DocumentsWithoutWindows();

private:
    friend class TCommandListener;
    void ForcedQuit();
    void DeleteServices();
    // Says why a path cannot be opened, if it cannot; true when it said so.
    static bool SaidNotOpenable(const std::string& path);
    std::string DisplayName(const std::string& path) const;
    int32_t IdentifyFile(const std::string& path) const;

    // The application layout's binding, handed to the factory with the documents New and Open make.
    VarnekAppData viewBinder_;
    long nextUntitled_ = 1;
    short twainAvailable_ = 0;
    short openStartWindow_ = 1;
    TCommandListener listener_{this};
    std::time_t lastMemoryWarning_ = 0;
    short warningShown_ = 0;

    ClipboardRegistry* clipboardRegistry_ = nullptr;
    ShellService* dragService_ = nullptr;
    ShellService* galleryOpener_ = nullptr;
    ShellFileServices* fileServices_ = nullptr;
    ShellPluginManager* pluginManager_ = nullptr;
    GuardedList* guardedList_ = nullptr;
    TMailLink* mailChannel_ = nullptr;
    ShellOnlineService* onlineService_ = nullptr;
    ShellService* helpManager_ = nullptr;
    ShellService* progressMonitor_ = nullptr;
    ShellService* imageFileService_ = nullptr;
    ShellService* sharedObjectTable_ = nullptr;
    ErrorReporter* errorReporter_ = nullptr;
    CWindow* splash_ = nullptr;
};

// Posts itself to the queue; when run, quits: forced without asking, else when CanQuit agrees.
class TQuitCommand : public TCommand {
public:
    TQuitCommand(XApplication* application, int32_t forced);
    short Do() override;
    int32_t IsForced() const { return forced_; }

private:
    int32_t forced_;
};

// Makes room on a volume: the image cache gives up entries while the free space (64-bit) is below
// bytes; with ask, the user may free space (Retry) or give up (Cancel). True when the space is there.
bool EnsureDiskSpace(const NFSName& volume, int64_t bytes, short ask);

// Low memory: available physical plus page-file memory below 10 MiB, summed in 64 bits.
bool IsMemoryLow(const MemoryStatus& status);

// The product name for the task window's title: the program's own (there is no version block).
std::string ReadProductName();

// The processor test: true when the processor has the packed-integer instructions.
short CheckMmx();
