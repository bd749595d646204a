#pragma once
// The raster library's scanning roles over SANE: availability, the current source (the 196-byte
// source properties record), the source's own interface (mode and resolution) and acquisition of
// one image or of a series handed page by page to a callback. Results are the library's: 1 is
// success, the codes of SaneDevices.h otherwise.
#include <cstdint>
#include <functional>

#include "imaging/RasterLibrary.h"
#include "twain/SaneDevices.h"

namespace twain {

constexpr std::size_t kPropertiesSize = 196;
constexpr std::size_t kPropertiesNameAt = 108;
constexpr std::size_t kPropertiesNameMost = 35;

// Acquisition flags: one image returned in the bitmap, or pages handed one at a time.
enum : int32_t { kAcquireOne = 3, kAcquireSeries = 11 };

using PageCallback = int32_t (*)(raster::Bitmap* page, void* data);

// Non-zero when scanning can run (SANE starts).
int16_t IsAvailable(void* window);
// The library's own source choice; 1 when a source was chosen (none is offered here: 0).
int32_t SelectSourceDialog(void* window);
// Fills the record (kPropertiesSize bytes) with the current source's name at kPropertiesNameAt.
int32_t GetSourceProperties(uint8_t* record);
// Makes the source named in the record current; 1 when the manager lists it.
int32_t SetSourceProperties(void* window, const uint8_t* record, int32_t flags);
// Runs the current source's interface, then scans: kAcquireOne fills *bitmap; kAcquireSeries
// hands each page to callback (its answer other than 1 ends the series with that code).
int32_t Acquire(void* window, raster::Bitmap* bitmap, int32_t flags, PageCallback callback, void* data);
void FreeBitmap(raster::Bitmap* bitmap);

// The source's own interface: the device's choices in, the user's choice out; false cancels.
// The default is a small dialog (ScanDialog.cpp).
using SourceInterface = std::function<bool(const char* source, ScanSettings* settings)>;
void SetSourceInterface(SourceInterface ui);
// Told the rows read of each page (rows expected, -1 when the device does not know); false stops.
using ScanProgress = std::function<bool(int32_t rows, int32_t expected)>;
void SetScanProgress(ScanProgress progress);

// The dialog that stands for the source's interface.
bool RunScanDialog(const char* source, ScanSettings* settings);

// Tests: no current source, default interface, no progress.
void ResetLibrary();

}  // namespace twain
