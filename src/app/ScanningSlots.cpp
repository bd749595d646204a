// The scanning slots of the shell; the project windows' come with them.
#include "app/ScanningSlots.h"

#include "framework/core/CMenuBar.h"
#include "app/ShellSlots.h"
#include "app/TVarnekApp.h"
#include "framework/core/CGlobalClassLib.h"
#include "gallery/ViewTimer.h"
#include "gallerywin/AlbumWin.h"
#include "plugins/scan/ScanSlots.h"
#include "plugins/scan/TwainScanner.h"
#include "plugins/scan/TwainSources.h"
#include "projectwin/ProjectWindowSlots.h"
#include "projectwin/TVarnekWin.h"
#include "xvt/xvt_calls.h"

void FillScanningMenus()
{
    // Without a source the menus stay as start-up left them (empty and disabled): nothing is
    // rebuilt under the user's hands.
    if (TwainSourceListIsEmpty())
        return;
    CGlobalClassLib* g = CGlobalClassLib::Get();
    if (auto* app = dynamic_cast<TVarnekApp*>(g ? g->GetApplication() : nullptr))
        app->ScanSourcesListed(TwainAvailability() > 0 ? TwainAvailability() : 0);
    if (CDesktop* desktop = g ? g->GetDesktop() : nullptr) {
        const RWOrdered& list = desktop->WindowList();
        for (std::size_t i = 0; i < list.entries(); ++i)
            if (auto* w = dynamic_cast<TVarnekWin*>(static_cast<CWindow*>(list.at(i))))
                if (CMenuBar* bar = w->GetMenuBar()) {
                    if (auto& fill = GetProjectWindowSlots().fillScanMenus)
                        fill(bar);
                    w->UpdateMenus(bar);
                }
    }
    if (TGalleryAccess* access = IsGalleryOpen() ? TGalleryAccess::Get() : nullptr)
        if (TAlbumWin* gallery = access->GetGalleryWindow())
            gallery->FillSourceList(true);
}

void InstallScanning(TFileServices* (*files)(), ReportSink* reporter)
{
    InstallProjectScanning(files, reporter);
    // The windows' timers rest while the scanning source has control.
    TTwainAcquire::SetTimerPauseHook([](bool stop) { stop ? StopAllTimers() : StartAllTimers(); });
    TwainSourcesListedHook() = &FillScanningMenus;
    ShellSlots& shell = GetShellSlots();
    shell.twainProbe = [] {
        UseScanningServices();
        // The memory warnings wait while the scanner has control.
        TTwainAcquire::SetWarningFlagHook([](bool allowed) { DialogFreeFlag() = allowed ? 1 : 0; });
        // SANE's device walk may take seconds (every backend of its configuration, the network):
        // it runs on a thread of its own once the first window is on screen.
        if (TwainAvailability() == -1)
            xvt_native_after_first_paint([](void*) { StartTwainSourceListing(); }, nullptr);
        return TwainAvailability() > 0 ? TwainAvailability() : short(0);
    };
    shell.fillTaskMenus = [](CMenuBar* bar) {
        FillTwainSourceMenu(bar, 226, 9000);
        FillTwainSourceMenu(bar, 227, 9100);
    };
    ApplicationCommandSlots& c = shell.commands;
    c.selectScanSource = [](long source) {
        UseScanningServices();
        return TTwainAcquire().SelectSourceByNumber(int32_t(source));
    };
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
    c.forgetCachedFile = ForgetScannedCopy;
}
