// Scanning through the raster library's scanning roles, and the program's scanned-photo files.
#include "plugins/scan/TwainScanner.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "framework/base/BusyCursor.h"
#include "framework/core/CMenuBar.h"
#include "framework/core/CWindow.h"
#include "framework/core/CDesktop.h"
#include "framework/core/CGlobalClassLib.h"
#include "engine/images/Progress.h"
#include "exchange/services/FileServices.h"
#include "foundation/FileType.h"
#include "foundation/NFSName.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/flashpix/PFlashPixImage.h"
#include "plugins/scan/TwainSources.h"
#include "power/CMenus.h"
#include "twain/TwainLibrary.h"
#include "xvt/xvt.h"

namespace {

constexpr uint32_t kFlashPixCode = 0x46506978;  // "FPix"

// One set shared by all scanners. The pointers are borrowed and any of them may be null, so each
// use tests first.
struct Services {
    TFileServices* files = nullptr;
    ReportSink* reporter = nullptr;
    TProgressMonitor* appProgress = nullptr;
    void (*warnings)(bool) = nullptr;
    void (*timers)(bool) = nullptr;
    TTwainAcquire::FreeSpaceProbe freeSpace = nullptr;
    // Native handle of the last foreign window seen in front when a page arrived; 0 when none is
    // remembered.
    long foreground = 0;
};

Services& Svc()
{
    static Services s;
    return s;
}

// Answers an empty string when the resource cannot be read.
std::string ResText(long id)
{
    char buffer[512] = {};
    if (!xvt_res_get_str(id, buffer, sizeof buffer))
        buffer[0] = '\0';
    return buffer;
}

// A volume that cannot be queried counts as 0 KB free, which PrepareTempFile treats as full.
uint64_t FreeKb(const std::string& folder)
{
    if (Svc().freeSpace)
        return Svc().freeSpace(folder);
    std::error_code ec;
    const auto space = std::filesystem::space(folder, ec);
    return ec ? 0 : uint64_t(space.available / 1024);
}

long NativeOf(WINDOW w) { return w == NULL_WIN ? 0 : xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW); }

WINDOW TaskWindow() { return static_cast<WINDOW>(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)); }

CDesktop* Desktop()
{
    CGlobalClassLib* g = CGlobalClassLib::Get();
    return g ? g->GetDesktop() : nullptr;
}

void SetAllItems(CMenuBar* bar, bool enabled)
{
    // SetInteraction may find no menu bar at all, so null is accepted here.
    if (!bar)
        return;
    for (CSubmenu* top : bar->GetItems()) {
        top->SetEnabledFlag(enabled);
        for (CMenuItem* item : top->GetItems())
            item->SetEnabledFlag(enabled);
    }
    bar->Rebuild();
}

// Rows of a page as the application's progress; false stops the scan.
bool ScanProgress(TProgressMonitor* progress, int32_t rows, int32_t expected)
{
    // The windows are kept drawn and Esc heard a few times a second, not at every row.
    static uint32_t nextPump = 0;
    // The signed difference keeps the test right when the tick counter wraps: with nextPump at
    // 0x10 and now at 0xFFFFFFF0 it is -32, so the pump still waits.
    const uint32_t now = ProgressTicks();
    if (rows == 1 || int32_t(now - nextPump) >= 0) {
        nextPump = now + 100;
        xvt_app_process_pending_events();
    }
    if (!progress)
        return true;
    // Row 1 marks a new page, so each page of a series begins the progress afresh. An unknown row
    // count is passed as 0.
    if (rows == 1)
        progress->Begin(expected > 0 ? uint32_t(expected) : 0);
    return progress->Advance(uint32_t(rows), 1) != 0;
}

}  // namespace

// ---- TwainScanner ----

TwainScanner::TwainScanner(long window, OwnWindowPredicate own) : windowField_(&window_), window_(window), own_(own)
{
    // A reference to the shared flag: -1 means not probed yet, so the first scanner built pays for
    // the probe and later ones reuse its answer. The probe also fills the source list, and only
    // when it succeeds is the library asked for the final value.
    int16_t& flag = TwainAvailability();
    if (flag == -1) {
        flag = ProbeTwainSources(reinterpret_cast<void*>(window_)) ? 1 : 0;
        if (flag)
            flag = twain::IsAvailable(reinterpret_cast<void*>(window_));
    }
}

bool TwainScanner::SelectSourceDialog()
{
    if (TwainAvailability() == 0)
        return false;
    return twain::SelectSourceDialog(reinterpret_cast<void*>(window_)) == 1;
}

bool TwainScanner::SelectSourceByNumber(int32_t number)
{
    // The number is the one a source got when it was listed, which menu commands carry; it is not
    // its place in the sorted list. An unknown number answers false.
    TwainSourceRecord* r = FindTwainSourceByNumber(number);
    return r && SelectSourceByName(r->Name());
}

bool TwainScanner::SelectSourceByPosition(int32_t position)
{
    TwainSourceRecord* r = TwainSourceAt(position);
    return r && SelectSourceByName(r->Name());
}

// Makes the named source the library's current one. The name is not looked up in the source list
// here; the callers by number and position take it from a record.
bool TwainScanner::SelectSourceByName(const std::string& name)
{
    // The name must fit its field in the record, so a longer one is refused, not cut.
    if (name.empty() || name.size() > twain::kPropertiesNameMost)
        return false;
    uint8_t record[twain::kPropertiesSize] = {};
    // Nothing is set when the source is already current. The comparison takes in the terminating
    // zero, so "Scan" does not match a stored "Scanner".
    if (twain::GetSourceProperties(record) == 1 &&
        std::strncmp(reinterpret_cast<const char*>(record + twain::kPropertiesNameAt), name.c_str(),
                     twain::kPropertiesNameMost + 1) == 0)
        return true;
    // The record as the program fills it: its names, the source, then the library's numbers.
    std::memset(record, 0, sizeof record);
    // The copies stop at 71 and 35 characters, so the zeroed bytes 71 and 107 still end the two
    // texts at their longest.
    std::strncpy(reinterpret_cast<char*>(record), "The Tessaly Company", 71);
    std::strncpy(reinterpret_cast<char*>(record + 72), "Tessaly", 35);
    // Copied without its terminator; the zeroed record supplies the end of a shorter name.
    std::memcpy(record + twain::kPropertiesNameAt, name.data(), name.size());
    const int32_t numbers[] = {0, -1, -1, -1, -1, -1, -1, -1, 2000, 2000, -1, 2, 2};
    // Thirteen 32-bit values go in from byte 144, lowest byte first whatever the machine's own
    // order. The value at index 8 is 2000, or 0x7D0, so bytes 176 to 179 become D0 07 00 00.
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        const uint32_t v = uint32_t(numbers[i]);
        uint8_t* at = record + 144 + 4 * i;
        at[0] = uint8_t(v);
        at[1] = uint8_t(v >> 8);
        at[2] = uint8_t(v >> 16);
        at[3] = uint8_t(v >> 24);
    }
    return twain::SetSourceProperties(reinterpret_cast<void*>(window_), record, 0) == 1;
}

// Matches the library's current source to a listed record by name. Null when the library gives no
// properties or the name is not in the list; the record stays owned by the list.
TwainSourceRecord* TwainScanner::CurrentSource()
{
    uint8_t record[twain::kPropertiesSize] = {};
    if (twain::GetSourceProperties(record) != 1)
        return nullptr;
    // The extra byte keeps the name terminated even when it fills the whole field.
    char name[twain::kPropertiesNameMost + 1] = {};
    std::memcpy(name, record + twain::kPropertiesNameAt, twain::kPropertiesNameMost);
    return FindTwainSourceByName(name);
}

bool TwainScanner::CurrentSourceSupportsProtocol15()
{
    TwainSourceRecord* r = CurrentSource();
    return r && r->SupportsProtocol15();
}

namespace {

// Lives on Acquire's stack, so it is valid only while the library's series call runs.
struct PageContext {
    TwainScanner* scanner;
    ScanFiles* files;
};

// The library's plain callback: it leads back to the scanner's virtual OnPageAcquired and hands
// that method's code to the library.
int32_t PageArrived(raster::Bitmap* page, void* data)
{
    auto* c = static_cast<PageContext*>(data);
    return c->scanner->OnPageAcquired(page, c->files);
}

// Codes that end a scan without a message. 1 is success, and -90 is StorePage's answer when
// StoreScannedFile stored nothing.
bool SilentCode(int32_t code) { return code == 1 || code == -90 || code == -100 || code == -84; }

}  // namespace

// Runs the source once and appends what was stored to files. The answer is whether the list holds
// a file, not whether the last code was good: a series that fails on page three after two stored
// pages reports the error and still answers true. A caller who wants this scan's result alone
// passes an empty list.
bool TwainScanner::Acquire(int16_t* multi, ScanFiles* files)
{
    if (TwainAvailability() == 0) {
        ReportError(-79);
        return false;
    }
    // The caller's flag is changed as well, so it can see that a series was reduced to one page.
    if (!CurrentSourceSupportsProtocol15())
        *multi = 0;
    int32_t code;
    if (*multi) {
        PageContext context{this, files};
        // The program's windows are off while the source's interface runs; OnPageAcquired turns
        // them on for each page and off again, and the call after the series restores them.
        SetInteraction(false);
        code = twain::Acquire(reinterpret_cast<void*>(window_), nullptr, twain::kAcquireSeries, &PageArrived,
                              &context);
        SetInteraction(true);
        BringToFront();
    } else {
        raster::Bitmap bitmap;
        SetInteraction(false);
        code = twain::Acquire(reinterpret_cast<void*>(window_), &bitmap, twain::kAcquireOne, nullptr, nullptr);
        SetInteraction(true);
        BringToFront();
        // Here the page is stored after the source has finished, so the windows are already
        // enabled for the save dialog. StorePage's code replaces the library's, and the bitmap is
        // freed whether or not storing worked.
        if (code == 1) {
            code = StorePage(&bitmap, files);
            twain::FreeBitmap(&bitmap);
        }
    }
    if (!SilentCode(code))
        ReportError(code);
    return !files->names.empty();
}

bool TwainScanner::AcquireOne(std::string* name, uint32_t* type, std::string* cacheFile)
{
    ScanFiles files;
    int16_t multi = 0;
    // The call is virtual, so a TTwainAcquire adds its progress and timer handling. Its answer is
    // not needed: the list tells the same.
    Acquire(&multi, &files);
    // On failure the three outputs are left as the caller had them.
    if (files.names.empty())
        return false;
    *name = files.names[0];
    *type = files.types[0];
    *cacheFile = files.cacheFiles[0];
    return true;
}

// Handles one page in the middle of a series. The windows must be enabled and in front before
// StorePage, which may ask where to save, and disabled again before control returns to the source.
// The bitmap is freed on every outcome.
int32_t TwainScanner::OnPageAcquired(raster::Bitmap* bitmap, ScanFiles* files)
{
    RememberForeground();
    SetInteraction(true);
    BringToFront();
    const int32_t code = StorePage(bitmap, files);
    twain::FreeBitmap(bitmap);
    RestoreForeground();
    SetInteraction(false);
    return code;
}

void TwainScanner::RememberForeground()
{
    const long front = NativeOf(xvt_scr_get_focus_topwin());
    // Only a foreign window is remembered, and without a predicate none is.
    if (front != 0 && own_ && !own_(front))
        Svc().foreground = front;
}

void TwainScanner::RestoreForeground()
{
    if (Svc().warnings)
        Svc().warnings(false);
    // Another program's window cannot be raised from here; the remembered one is only forgotten.
    if (Svc().foreground == window_)
        Svc().foreground = 0;
}

void TwainScanner::BringToFront()
{
    const WINDOW task = TaskWindow();
    // The task window is raised only when this scanner was made for it; the warning flag is set in
    // either case.
    if (task != NULL_WIN && NativeOf(task) == window_)
        xvt_vobj_raise(task);
    if (Svc().warnings)
        Svc().warnings(true);
}

// Reckons 16/3 bytes a pixel and rounds down twice. A page of 2480 x 3508 has 8,699,840 pixels,
// giving 46,399,146 bytes and so 45311 KB.
uint32_t TwainScanner::TempFileNeedKb(int32_t width, int32_t height)
{
    // 32-bit arithmetic, as the estimate has always been made.
    const uint32_t bytes = uint32_t(width) * uint32_t(height) * 16u / 3u;
    return bytes / 1024u;
}

// One value serves both directions: 300 x 600 gives 300, and 0 x 600 gives 300 through the
// fallback.
int32_t TwainScanner::StampResolution(int32_t xdpi, int32_t ydpi)
{
    const int32_t r = xdpi < ydpi ? xdpi : ydpi;
    return r < 1 ? 300 : r;
}

// ---- TTwainAcquire ----

TTwainAcquire::TTwainAcquire() : TTwainAcquire(NativeOf(TaskWindow()), Svc().appProgress) {}

// The monitor is borrowed and must outlive the scanner.
TTwainAcquire::TTwainAcquire(long window, TProgressMonitor* progress)
    : TwainScanner(window, &IsOwnWindow), progress_(progress)
{
}

// Files and reporter are read at each use, so a change reaches scanners that already exist. The
// monitor is different: the default constructor takes it once.
void TTwainAcquire::SetServices(TFileServices* files, ReportSink* reporter, TProgressMonitor* appProgress)
{
    Svc().files = files;
    Svc().reporter = reporter;
    Svc().appProgress = appProgress;
}

void TTwainAcquire::SetWarningFlagHook(void (*hook)(bool)) { Svc().warnings = hook; }
void TTwainAcquire::SetTimerPauseHook(void (*hook)(bool)) { Svc().timers = hook; }
void TTwainAcquire::SetFreeSpaceProbe(FreeSpaceProbe probe) { Svc().freeSpace = probe; }

namespace {

// A selection through the scanner: the manager's absence or the selection's failure is said.
template <class Select>
bool SelectWithNotes(Select select)
{
    if (TwainAvailability() == 0) {
        // The text goes through "%s" so that a percent sign in the resource is not read as a
        // format.
        xvt_dm_post_note("%s", ResText(20038).c_str());
        return false;
    }
    if (select())
        return true;
    xvt_dm_post_note("%s", ResText(20040).c_str());
    return false;
}

}  // namespace

bool TTwainAcquire::SelectSourceDialog()
{
    // The qualified name calls the base version; an unqualified call would enter this override
    // again without end.
    return SelectWithNotes([this] { return TwainScanner::SelectSourceDialog(); });
}

bool TTwainAcquire::SelectSourceByNumber(int32_t number)
{
    return SelectWithNotes([this, number] { return TwainScanner::SelectSourceByNumber(number); });
}

bool TTwainAcquire::SelectSourceByPosition(int32_t position)
{
    return SelectWithNotes([this, position] { return TwainScanner::SelectSourceByPosition(position); });
}

// Wraps the base scan in paused timers, the busy cursor and the row progress. There is no return
// between the two halves, so each of these is undone whatever the scan answers.
bool TTwainAcquire::Acquire(int16_t* multi, ScanFiles* files)
{
    if (Svc().timers)
        Svc().timers(true);
    BeginBusyCursor();
    // The callback captures the pointer alone and not the scanner.
    TProgressMonitor* progress = progress_;
    twain::SetScanProgress([progress](int32_t rows, int32_t expected) {
        return ScanProgress(progress, rows, expected);
    });
    const bool acquired = TwainScanner::Acquire(multi, files);
    // The callback is withdrawn before End, so no later row can reach a monitor that has finished.
    twain::SetScanProgress(nullptr);
    if (progress_)
        progress_->End();
    CancelBusyCursor();
    if (Svc().timers)
        Svc().timers(false);
    return acquired;
}

// Enables or disables the program around the source's interface: the warning flag, the desktop's
// windows and one menu bar. Calls come in pairs, off and then on, and OnPageAcquired nests the
// reverse pair inside.
void TTwainAcquire::SetInteraction(bool enabled)
{
    if (Svc().warnings)
        Svc().warnings(enabled);
    CDesktop* desktop = Desktop();
    const WINDOW task = TaskWindow();
    CMenuBar* bar = nullptr;
    if (desktop) {
        const RWOrdered& list = desktop->WindowList();
        for (std::size_t i = 0; i < list.entries(); ++i) {
            const WINDOW w = static_cast<CWindow*>(list.at(i))->GetOwnXVTWindow();
            // Windows without an XVT window are passed over, and the task window is left as it is.
            if (w != NULL_WIN && w != task)
                xvt_vobj_set_enabled(w, enabled);
        }
        if (CWindow* front = desktop->GetFrontWindow())
            bar = front->GetMenuBar();
    }
    // With no front window, or one without a menu bar, the task window's bar is used.
    if (!bar)
        if (CGlobalClassLib* g = CGlobalClassLib::Get(); g && g->GetTaskWin())
            bar = g->GetTaskWin()->GetMenuBar();
    SetAllItems(bar, enabled);
}

void TTwainAcquire::ReportError(int32_t code)
{
    // The general failure text, kept for codes that have no case of their own.
    long id = 20040;
    switch (code) {
    case -102: id = 16070; break;
    case -82:
    case -79: id = 20038; break;
    case -81: id = 16040; break;
    case -78: id = 20052; break;
    case -5: id = 16036; break;
    case kCacheFolderNotFolder: {
        MBString folder;
        if (Svc().files && !Svc().files->Folder().IsNull())
            Svc().files->Folder()->GetNativePath(folder);
        // This text is itself the format and takes the folder's path, which is empty when the
        // services or the folder are gone.
        xvt_dm_post_note(ResText(20106).c_str(), folder.CStr());
        return;
    }
    default: break;
    }
    xvt_dm_post_note("%s", ResText(id).c_str());
}

int32_t TTwainAcquire::PrepareTempFile(std::string* file, int32_t width, int32_t height)
{
    TFileServices* files = Svc().files;
    // Without services or a folder path there is nowhere to write, and the code is -102.
    if (!files)
        return -102;
    NFSName folderName = files->Folder();
    MBString native;
    if (!folderName.IsNull())
        folderName->GetNativePath(native);
    const std::string folder = native.CStr();
    if (folder.empty())
        return -102;
    std::error_code ec;
    // The error is not examined here, because the directory test below decides, and a folder that
    // already exists is fine.
    std::filesystem::create_directories(folder, ec);
    *file = folder + "/twain.tmp";
    // A file of the folder's name stands in the way: said as such, not as a scanning failure.
    if (!std::filesystem::is_directory(folder, ec))
        return kCacheFolderNotFolder;
    const uint64_t need = TempFileNeedKb(width, height);
    // Cache entries are given up one at a time until the page fits or EvictOne has nothing more to
    // drop.
    while (FreeKb(folder) < need)
        if (!files->EvictOne())
            break;
    // Measured again, since the loop may have stopped for either reason.
    return FreeKb(folder) >= need ? 1 : -5;
}

namespace {

// Sets the written file's resolution through the image toolkit; false when it cannot.
bool StampFile(const std::string& path, int32_t dpi)
{
    FPXImageView view(FicNom(NFSName(path.c_str()), FileTypePtr::ConstructFromCode(kFlashPixCode)), nullptr, 2, nullptr);
    PFlashPixImage* image = view.FpxImage();
    if (!image)
        return false;
    // Converts dots per inch to dots per millimetre: 300 dpi becomes about 11.81.
    image->SetResolution(float(dpi) / 25.4f);
    const bool committed = image->Commit() == 0;
    // Close stands first in the condition so that the view is closed even when the commit failed.
    return view.Close() == 0 && committed;
}

}  // namespace

// Takes a page from bitmap to stored file. Each step runs only while the code is still 1, so the
// first failure is the one returned. The bitmap stays the caller's to free.
int32_t TTwainAcquire::StorePage(raster::Bitmap* bitmap, ScanFiles* files)
{
    BeginBusyCursor();
    std::string file;
    int32_t code = PrepareTempFile(&file, bitmap->width, bitmap->height);
    const int32_t dpi = StampResolution(bitmap->xdpi, bitmap->ydpi);
    // The resolution is stamped only after this, because StampFile opens the written file.
    if (code == 1)
        code = raster::SaveBitmap(file.c_str(), *bitmap, raster::kFormatFlashPix, 24, 0);
    if (code == 1 && !StampFile(file, dpi))
        code = -102;
    if (code == 1 && !StoreScannedFile(file, files))
        code = -90;
    // On -90 StoreScannedFile has already removed the file, and on success the cache entry refers
    // to it; any other failure cleans up here. The error_code form does not throw when nothing was
    // written.
    if (code != 1 && code != -90) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
    CancelBusyCursor();
    return code;
}

// Asks for the destination and adds the temporary file to the cache as the chosen file's copy.
// False when there are no services, no file was chosen or the entry could not be added; the
// temporary file is then deleted and the lists stay unchanged.
bool TTwainAcquire::StoreScannedFile(const std::string& temporary, ScanFiles* files)
{
    TFileServices* services = Svc().files;
    NFSName chosen;
    FileTypePtr type = FileTypePtr::ConstructFromCode(kFlashPixCode);
    bool stored = false;
    NFSName cacheFile(temporary.c_str());
    if (services && services->AskFileToSave(ResText(19190), type, chosen, "", 1, 1, NFSName(), 0) == 0 &&
        !chosen.IsNull() && type.Get()) {
        const FileTypePtr fpx = FileTypePtr::ConstructFromCode(kFlashPixCode);
        stored = services->AddEntry(cacheFile, fpx, chosen, type, progress_, Svc().reporter, 0) == 0;
    }
    if (!stored) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        return false;
    }
    MBString chosenPath, cachePath;
    chosen->GetNativePath(chosenPath);
    cacheFile->GetNativePath(cachePath);
    // The three lists grow together, so one index describes one page in all of them.
    files->names.push_back(chosenPath.CStr());
    files->types.push_back(type->GetTypeCode());
    files->cacheFiles.push_back(cachePath.CStr());
    return true;
}

int16_t ProbeScanning()
{
    // Building a scanner is the probe: its constructor fills the availability flag if it is still
    // -1. Later calls just read the flag.
    TTwainAcquire probe;
    return TwainAvailability();
}
