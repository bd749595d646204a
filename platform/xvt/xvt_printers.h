#pragma once
// The machine's printers (CUPS queues through Qt), as the printing code asks about them: whether a
// printer exists, the default printer's settings, its resolutions and its papers.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "xvt/xvt_defs.h"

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

// What a print job starts with: the printer queue (empty: a PDF file), orientation, copies, paper
// (tenths of a millimetre, portrait, else a Windows paper code; 0: the printer's default paper) and the print window's
// resolution (dots an inch; 0: 96).
struct XvtPrintSetup {
  std::string printer;
  bool landscape = false;
  int32_t copies = 1;
  int16_t paperCode = 0;  // Windows paper code, used when no size is given
  int32_t paperWidth = 0, paperHeight = 0;
  int32_t resolution = 0;
};
// False for a record that is not valid.
bool xvt_print_set_setup(PRINT_RCD* rec, const XvtPrintSetup& setup);

// The record's page as its printer lays it out, orientation applied: the paper and the printable
// rectangle within it in millimetres, and the print window's resolution.
struct XvtPageMetrics {
  double paperWidth = 0, paperHeight = 0;
  double left = 0, top = 0, width = 0, height = 0;
  int32_t dpi = 0;
};
bool xvt_print_page_metrics(const PRINT_RCD* rec, XvtPageMetrics* out);

// Stops a job: nothing more reaches the printer, a PDF file is removed; the print window is destroyed.
void xvt_print_abort(WINDOW print_win);

// Runs the events waiting now, without waiting for more (for loops that must stay responsive).
void xvt_print_pump_events(void);
