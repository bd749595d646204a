#pragma once
// The print resolution table: driver-name prefixes from "pqcf" files whose drivers render at half
// or full device resolution; every other driver renders at three eighths.
#include <cstdint>
#include <string>
#include <vector>

class TPrinterDevice;

struct ResolutionEntry {
  std::string prefix;
  int32_t factor;  // thousandths: 500 or 1000
};

// Reads "pqcf" in each folder (a missing file is skipped); once per process.
void LoadPrintResolutionTable(const char* firstFolder, const char* secondFolder);
// Reads one table file by its path into the table (which is made when missing).
void ReadPrintResolutionFile(const char* path);
// Adds one entry under the prefix rules.
void AddPrintResolutionEntry(const std::string& prefix, int32_t factor);
const std::vector<ResolutionEntry>* PrintResolutionTable();
void ResetPrintResolutionTable();

// dpi = the larger device resolution, times the factor of the first entry the driver name
// begins with (letter case ignored), else times 3 / 8.
int16_t RenderResolutionFor(int32_t dpiX, int32_t dpiY, const char* driverName);
