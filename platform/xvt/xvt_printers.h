#pragma once
// The machine's printers (CUPS queues through Qt), as the printing code asks about them: whether a
// printer exists, the default printer's settings, its resolutions and its papers.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct XvtPaper {
  int16_t windowsId;        // the paper's Windows code (DMPAPER_*), 256 for a custom size
  int32_t width, height;    // tenths of a millimetre, portrait
};

struct XvtPrinterDefaults {
  std::string name;
  std::string makeAndModel;
  XvtPaper paper{};
  bool landscape = false;
  int32_t copies = 1;
  int32_t resolution = 0;  // dots per inch, 0 when the printer does not say
};

bool xvt_printers_exists(const char* name);
// The default printer; false when there is none.
bool xvt_printers_default(XvtPrinterDefaults* out);
std::vector<int32_t> xvt_printers_resolutions(const char* name);
std::vector<XvtPaper> xvt_printers_papers(const char* name);
