#pragma once
// The project windows' scanning: the "Single Scan" and "Acquire Photos" submenus filled with the
// sources, and each scan's acquisition through the program's scanner.
#include <string>

class ImageCache;
class ReportSink;
class TFileServices;

// files answers the application's file services once they exist; reporter takes the scan's
// failures to save. Makes the scanners use them.
void InstallProjectScanning(TFileServices* (*files)(), ReportSink* reporter);
void RemoveProjectScanning();
// Hands the services to the scanner (the file services may have come since installing).
void UseScanningServices();
// Drops a scanned file's copy from the image cache's locks.
void ForgetScannedCopy(const std::string& cacheFile);
// The image cache of the file services that scanning uses (null when there are none).
ImageCache* ScanImageCache();
