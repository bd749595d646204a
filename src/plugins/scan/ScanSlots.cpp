// The project windows' scanning slots.
#include "plugins/scan/ScanSlots.h"

#include "exchange/services/FileServices.h"
#include "foundation/NFSName.h"
#include "plugins/scan/TwainScanner.h"
#include "plugins/scan/TwainSources.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"

namespace {

// Held as a function, not as its answer: each use asks again, so services created later are found.
// Null before installing and after removal.
TFileServices* (*gFiles)() = nullptr;
ReportSink* gReporter = nullptr;

}  // namespace

// The null monitor means a scanner made by the default constructor, as selectScanSource does,
// shows no progress; acquireScan hands over the window's own.
void UseScanningServices() { TTwainAcquire::SetServices(gFiles ? gFiles() : nullptr, gReporter, nullptr); }

void ForgetScannedCopy(const std::string& cacheFile)
{
    // Does nothing without services or with an empty path.
    if (TFileServices* files = gFiles ? gFiles() : nullptr; files && !cacheFile.empty())
        files->RemoveEntry(NFSName(cacheFile.c_str()));
}

ImageCache* ScanImageCache() { return gFiles ? gFiles() : nullptr; }

void InstallProjectScanning(TFileServices* (*files)(), ReportSink* reporter)
{
    gFiles = files;
    gReporter = reporter;
    ProjectWindowSlots& p = GetProjectWindowSlots();
    p.fillScanMenus = [](CMenuBar* bar) {
        // A source's command is the base plus its number, so source 3 becomes 9003 here and 9103
        // below. The base 9100 also makes the fill skip sources below protocol 1.5.
        FillTwainSourceMenu(bar, 182, 9000);
        FillTwainSourceMenu(bar, 183, 9100);
    };
    p.selectScanSource = [](int source) {
        UseScanningServices();
        return TTwainAcquire().SelectSourceByNumber(source);
    };
    p.acquireScan = [](TVarnekWin* window, std::string* file, uint32_t* type, std::string* cacheFile) {
        UseScanningServices();
        const WINDOW w = window ? window->GetOwnXVTWindow() : NULL_WIN;
        const long native = w != NULL_WIN ? xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW) : 0;
        TTwainAcquire scanner(native, window ? window->GetProgressMonitor() : nullptr);
        return scanner.AcquireOne(file, type, cacheFile);
    };
    p.imageCache = ScanImageCache;
}

void RemoveProjectScanning()
{
    ProjectWindowSlots& p = GetProjectWindowSlots();
    p.fillScanMenus = nullptr;
    p.selectScanSource = nullptr;
    p.acquireScan = nullptr;
    p.imageCache = nullptr;
    // The scanner's copies of the pointers are cleared too, since scanners read them at each use.
    TTwainAcquire::SetServices(nullptr, nullptr, nullptr);
    gFiles = nullptr;
    gReporter = nullptr;
}
