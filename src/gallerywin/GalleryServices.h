#pragma once
// Services of the application that the Gallery window's drops use; filled at start-up. An empty
// slot means the service is not there.
#include <cstdint>
#include <functional>
#include <string>

class ReportSink;
class TFileServices;

struct GalleryWinSlots {
    TFileServices* files = nullptr;
    ReportSink* reporter = nullptr;
    // The application's open-file operation for a file of a known type.
    std::function<void(const std::string& path, uint32_t type)> openFile;
    // Holds and lets go of the online print service's connection around a run of openings.
    std::function<void()> holdService;
    std::function<void()> releaseService;
};
GalleryWinSlots& GetGalleryWinSlots();

// The string-table text of an id.
std::string GalleryText(long id);
