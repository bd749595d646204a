#pragma once
// One scan: the source is picked, the source's interface runs, and the image or the series of
// pages arrives as bitmaps handed to StorePage. TTwainAcquire is the program's scanner: each page
// becomes the FlashPix file "twain.tmp" in the image cache folder, stamped with its resolution,
// saved where the user says and recorded in the image cache as that file's copy.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/RasterLibrary.h"

class ReportSink;
class TFileServices;
class TProgressMonitor;
class TwainSourceRecord;

// The parallel lists a scan appends to: the chosen file, its type, its FlashPix cache copy.
struct ScanFiles {
    std::vector<std::string> names;
    std::vector<uint32_t> types;
    std::vector<std::string> cacheFiles;
};

class TwainScanner {
public:
    // Answers 1 when a native window handle belongs to one of the program's windows.
    using OwnWindowPredicate = bool (*)(long nativeHandle);

    TwainScanner(long window, OwnWindowPredicate own);
    virtual ~TwainScanner() = default;

    virtual bool SelectSourceDialog();
    virtual bool SelectSourceByNumber(int32_t number);
    virtual bool SelectSourceByPosition(int32_t position);
    virtual bool AcquireOne(std::string* name, uint32_t* type, std::string* cacheFile);
    virtual bool Acquire(int16_t* multi, ScanFiles* files);
    virtual int32_t OnPageAcquired(raster::Bitmap* bitmap, ScanFiles* files);
    virtual int32_t StorePage(raster::Bitmap* bitmap, ScanFiles* files) = 0;
    virtual void SetInteraction(bool enabled) = 0;
    virtual void ReportError(int32_t code) = 0;
    virtual void RememberForeground();
    virtual void RestoreForeground();
    virtual void BringToFront();

    bool SelectSourceByName(const std::string& name);
    TwainSourceRecord* CurrentSource();
    bool CurrentSourceSupportsProtocol15();

    // Free kilobytes needed for a page's FlashPix file of width x height.
    static uint32_t TempFileNeedKb(int32_t width, int32_t height);
    // The resolution a page is stamped with: the smaller of the two, 300 below 1.
    static int32_t StampResolution(int32_t xdpi, int32_t ydpi);

protected:
    long* windowField_;
    long window_;
    OwnWindowPredicate own_;
};

class TTwainAcquire : public TwainScanner {
public:
    // The task window's scanner, over the application's file services and reporter.
    TTwainAcquire();
    // A scanner over a given window and its progress monitor (may be null).
    TTwainAcquire(long window, TProgressMonitor* progress);

    bool SelectSourceDialog() override;
    bool SelectSourceByNumber(int32_t number) override;
    bool SelectSourceByPosition(int32_t position) override;
    bool Acquire(int16_t* multi, ScanFiles* files) override;
    int32_t StorePage(raster::Bitmap* bitmap, ScanFiles* files) override;
    void SetInteraction(bool enabled) override;
    void ReportError(int32_t code) override;

    // 1 when the page's file can be written, -5 when the disk stays too full after emptying the
    // image cache of what it can lose, kCacheFolderNotFolder when a file has the cache folder's name.
    int32_t PrepareTempFile(std::string* file, int32_t width, int32_t height);
    static constexpr int32_t kCacheFolderNotFolder = -103;
    bool StoreScannedFile(const std::string& temporary, ScanFiles* files);

    // The services every scanner uses, set at start-up.
    static void SetServices(TFileServices* files, ReportSink* reporter, TProgressMonitor* appProgress);
    // The application's low-memory-warning flag (set while the program has control).
    static void SetWarningFlagHook(void (*hook)(bool allowed));
    // Stops (true) or restarts the windows' timers around a scan.
    static void SetTimerPauseHook(void (*hook)(bool pause));
    // Free kilobytes of a folder's volume (tests replace it; null restores).
    using FreeSpaceProbe = uint64_t (*)(const std::string& folder);
    static void SetFreeSpaceProbe(FreeSpaceProbe probe);

private:
    TProgressMonitor* progress_;
};

// Start-up: probes the sources once and answers the availability flag.
int16_t ProbeScanning();
