#pragma once
// SANE underneath the source manager and the acquisition: one reference-counted initialisation, the
// device list with the names the sources carry, and a device session that scans pages.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/RasterLibrary.h"

namespace twain {

struct SaneDevice {
    std::string device;        // SANE's device name ("test:0")
    std::string vendor;
    std::string model;
    std::string type;
    std::string product;       // the source's name: vendor and model, at most 33 characters, unique
    bool feeder = false;       // has an automatic document feeder (several pages a scan)
};

// Holds SANE initialised while alive; false from Ok() when SANE cannot start.
class SaneSession {
public:
    SaneSession();
    ~SaneSession();
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Lists the devices (SANE must be initialised); each device is opened once to learn whether it
// has a feeder. The names are made unique by a number after a repeated one.
std::vector<SaneDevice> ListSaneDevices();
// The devices of the last listing.
const std::vector<SaneDevice>& KnownSaneDevices();
void ForgetSaneDevices();

// What a scan asks of the device: its modes and resolutions, and the user's choice.
struct ScanSettings {
    std::vector<std::string> modes;    // "Color", "Gray", ...
    std::vector<int32_t> resolutions;  // dpi a user may choose (a range is sampled)
    std::string mode;                  // chosen
    int32_t dpi = 0;                   // chosen
    bool feeder = false;               // the device has a feeder
    bool useFeeder = false;            // scan from it (several pages)
};

// Result codes of a scan (the library's).
enum : int32_t {
    kScanOk = 1,
    kScanCancelled = -90,   // the user cancelled the source's interface
    kScanNoDocuments = -84, // the feeder is empty
    kScanStopped = -100,    // stopped while reading
    kScanNoMemory = -81,
    kScanNoManager = -79,
    kScanDeviceFailed = -83,
    kScanWriteFailed = -102,
};

// One open device.
class SaneScanner {
public:
    explicit SaneScanner(const std::string& device);
    ~SaneScanner();
    SaneScanner(const SaneScanner&) = delete;
    SaneScanner& operator=(const SaneScanner&) = delete;

    // kScanOk when the device opened.
    int32_t Open();
    // The device's choices, with its current mode and resolution chosen.
    ScanSettings Settings();
    // Applies the user's choice; kScanOk or why not.
    int32_t Apply(const ScanSettings& settings);
    // Scans one page into a 24-bit top-down bitmap (colour order blue, green, red) with the
    // device's resolution; progress (rows done, rows expected or -1) answers false to stop.
    int32_t ScanPage(raster::Bitmap* bitmap, const std::function<bool(int32_t, int32_t)>& progress);

private:
    int FindOption(const char* name) const;
    void* handle_ = nullptr;
    std::string device_;
};

// SANE status as a scan result.
int32_t ScanResultOfStatus(int status);

}  // namespace twain
