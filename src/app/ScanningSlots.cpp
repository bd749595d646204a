// The scanning slots of the shell and of the project windows.
#include "app/ScanningSlots.h"

#include "app/ShellSlots.h"
#include "exchange/services/FileServices.h"
#include "foundation/NFSName.h"
#include "plugins/scan/TwainScanner.h"
#include "plugins/scan/TwainSources.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt.h"

namespace {

TFileServices* (*gFiles)() = nullptr;

void Forget(const std::string& cacheFile)
{
    if (TFileServices* files = gFiles ? gFiles() : nullptr; files && !cacheFile.empty())
        files->RemoveEntry(NFSName(cacheFile.c_str()));
}

}  // namespace

void InstallScanning(TFileServices* (*files)(), ReportSink* reporter)
{
    gFiles = files;
    static ReportSink* sink = nullptr;
    sink = reporter;
    ShellSlots& shell = GetShellSlots();
    shell.twainProbe = [] {
        TTwainAcquire::SetServices(gFiles ? gFiles() : nullptr, sink, nullptr);
        // The memory warnings wait while the scanner has control.
        TTwainAcquire::SetWarningFlagHook([](bool allowed) { DialogFreeFlag() = allowed ? 1 : 0; });
        return ProbeScanning();
    };
    shell.fillTaskMenus = [](CMenuBar* bar) {
        FillTwainSourceMenu(bar, 226, 9000);
        FillTwainSourceMenu(bar, 227, 9100);
    };
    ApplicationCommandSlots& c = shell.commands;
    c.selectScanSource = [](long source) { return TTwainAcquire().SelectSourceByNumber(int32_t(source)); };
    c.acquireOne = [](std::string* path, int32_t* type, std::string* temporary) {
        uint32_t t = 0;
        const bool acquired = TTwainAcquire().AcquireOne(path, &t, temporary);
        *type = int32_t(t);
        return acquired;
    };
    c.acquireSeries = [](std::vector<ApplicationCommandSlots::Acquired>* out) {
        ScanFiles files;
        int16_t multi = 1;
        TTwainAcquire().Acquire(&multi, &files);
        for (std::size_t i = 0; i < files.names.size(); ++i)
            out->push_back({files.names[i], int32_t(files.types[i]), files.cacheFiles[i]});
        return !out->empty();
    };
    c.forgetCachedFile = Forget;

    ProjectWindowSlots& p = GetProjectWindowSlots();
    p.fillScanMenus = [](CMenuBar* bar) {
        FillTwainSourceMenu(bar, 182, 9000);
        FillTwainSourceMenu(bar, 183, 9100);
    };
    p.selectScanSource = [](int source) { return TTwainAcquire().SelectSourceByNumber(source); };
    p.acquireScan = [](TVarnekWin* window, std::string* file, uint32_t* type, std::string* cacheFile) {
        const WINDOW w = window ? window->GetOwnXVTWindow() : NULL_WIN;
        const long native = w != NULL_WIN ? xvt_vobj_get_attr(w, ATTR_NATIVE_WINDOW) : 0;
        TTwainAcquire scanner(native, window ? window->GetProgressMonitor() : nullptr);
        return scanner.AcquireOne(file, type, cacheFile);
    };
    p.forgetCachedImage = Forget;
}
