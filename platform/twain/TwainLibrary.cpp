// Acquisition through SANE in the raster library's terms.
#include "twain/TwainLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "twain/Twain.h"

namespace twain {
namespace {

// What the calls share. An empty current means no source is chosen, and an empty ui stands for
// RunScanDialog.
struct Library {
    std::string current;  // the current source's product name
    SourceInterface ui;
    ScanProgress progress;
};

Library& Lib()
{
    static Library l;
    return l;
}

}  // namespace

int16_t IsAvailable(void*)
{
    SaneSession session;
    return session.Ok() ? 1 : 0;
}

int32_t SelectSourceDialog(void*) { return 0; }

// Clears and fills 36 bytes from offset 108, up to 143: at most 35 characters and a closing zero.
// The rest of the record stays as the caller left it.
int32_t GetSourceProperties(uint8_t* record)
{
    if (!record)
        return kScanDeviceFailed;
    std::memset(record + kPropertiesNameAt, 0, kPropertiesNameMost + 1);
    const std::string& name = Lib().current;
    std::memcpy(record + kPropertiesNameAt, name.data(), std::min(name.size(), kPropertiesNameMost));
    return 1;
}

int32_t SetSourceProperties(void*, const uint8_t* record, int32_t)
{
    if (!record)
        return kScanDeviceFailed;
    // One byte more than the field, so a name that fills all 35 characters still ends in a zero.
    char name[kPropertiesNameMost + 1] = {};
    std::memcpy(name, record + kPropertiesNameAt, kPropertiesNameMost);
    // The name must be in the last device listing; otherwise the current source stays as it was.
    if (!*DeviceOfSource(name))
        return kScanDeviceFailed;
    Lib().current = name;
    return 1;
}

int32_t Acquire(void*, raster::Bitmap* bitmap, int32_t flags, PageCallback callback, void* data)
{
    const bool series = flags == kAcquireSeries;
    if ((series && !callback) || (!series && !bitmap))
        return kScanDeviceFailed;
    // Declared before the scanner, so that the scanner is destroyed first, while SANE is still
    // held.
    SaneSession session;
    if (!session.Ok())
        return kScanNoManager;
    const std::string device = DeviceOfSource(Lib().current.c_str());
    if (device.empty())
        return kScanDeviceFailed;
    SaneScanner scanner(device);
    if (const int32_t code = scanner.Open(); code != kScanOk)
        return code;
    ScanSettings settings = scanner.Settings();
    // Offers the feeder already ticked when a series is asked for.
    settings.useFeeder = series && settings.feeder;
    // The condition yields a copy, so an interface that calls SetSourceInterface does not destroy
    // the function being run.
    const SourceInterface& ui = Lib().ui ? Lib().ui : SourceInterface(RunScanDialog);
    if (!ui(Lib().current.c_str(), &settings))
        return kScanCancelled;
    // The interface may have set anything; a single image or a device without a feeder must not
    // scan from one.
    settings.useFeeder = series && settings.feeder && settings.useFeeder;
    if (const int32_t code = scanner.Apply(settings); code != kScanOk)
        return code;
    const ScanProgress progress = Lib().progress;
    if (!series)
        return scanner.ScanPage(bitmap, progress);
    // A series: pages until the feeder is empty, the callback stops it or a page fails.
    for (int32_t pages = 0;; ++pages) {
        raster::Bitmap page;
        const int32_t code = scanner.ScanPage(&page, progress);
        // An empty feeder after the first page is the normal end: three sheets make three
        // callbacks, then the fourth scan ends with 1. Empty at the very start, it is reported as
        // kScanNoDocuments.
        if (code == kScanNoDocuments && pages > 0)
            return 1;
        if (code != kScanOk)
            return code;
        // The Bitmap object lives for this round alone, so the callback must not keep its pointer.
        const int32_t answer = callback(&page, data);
        if (answer != 1)
            return answer;
        // Without the feeder nothing would end the loop, so a series is one page.
        if (!settings.useFeeder)
            return 1;
    }
}

void FreeBitmap(raster::Bitmap* bitmap)
{
    if (bitmap)
        bitmap->Free();
}

void SetSourceInterface(SourceInterface ui) { Lib().ui = std::move(ui); }
void SetScanProgress(ScanProgress progress) { Lib().progress = std::move(progress); }

void ResetLibrary()
{
    Lib() = Library{};
}

}  // namespace twain
