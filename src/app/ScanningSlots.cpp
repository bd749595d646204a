// The scanning slots of the shell; the project windows' come with them.
#include "app/ScanningSlots.h"

#include "app/ShellSlots.h"
#include "plugins/scan/ScanSlots.h"
#include "plugins/scan/TwainScanner.h"
#include "plugins/scan/TwainSources.h"

void InstallScanning(TFileServices* (*files)(), ReportSink* reporter)
{
    InstallProjectScanning(files, reporter);
    ShellSlots& shell = GetShellSlots();
    shell.twainProbe = [] {
        UseScanningServices();
        // The memory warnings wait while the scanner has control.
        TTwainAcquire::SetWarningFlagHook([](bool allowed) { DialogFreeFlag() = allowed ? 1 : 0; });
        return ProbeScanning();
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
