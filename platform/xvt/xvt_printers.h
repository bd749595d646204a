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

// The PDF printer, which stands in for a printer when the machine has none: its pages go to a
// PDF file, on paper of any size. Its name is no printer queue's (queue names have no blanks).
extern const char* const kXvtPdfPrinter;
bool xvt_printers_is_pdf(const char* name);

// The PDF printer's settings.
void xvt_printers_pdf_defaults(XvtPrinterDefaults* out);

// Loads the printer support's libraries on a thread of their own (once), so that the next asking
// about printers (a new project takes the default printer's settings) does not wait for them.
void xvt_printers_load_ahead();

bool xvt_printers_exists(const char* name);
// The default printer; the PDF printer when the machine has no printer queue.
bool xvt_printers_default(XvtPrinterDefaults* out);
// A printer's own default settings (its default paper); false when there is no such printer.
bool xvt_printers_defaults_of(const char* name, XvtPrinterDefaults* out);
std::vector<int32_t> xvt_printers_resolutions(const char* name);
// The printer's make and model as CUPS names its driver; false when there is no such printer.
bool xvt_printers_make_and_model(const char* name, std::string* out);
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
  std::string outputFile;  // the PDF file the user chose in the Print dialog; empty: none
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

// What the Print and Print Setup dialogs start from and give back.
struct XvtPrintChoice {
  std::string printer;   // queue name; empty: the default printer
  std::string driver;    // the printer's make and model (given back)
  bool landscape = false;
  XvtPaper paper{};      // windowsId 0 and no size: the printer's default paper
  int32_t copies = 1;
  bool collate = false;
  int32_t resolution = 0;  // dots per inch, 0: the printer's own
  enum Range { kAll, kPages, kSelection } range = kAll;
  int32_t fromPage = 0, toPage = 0;
  bool printToFile = false;
  std::string outputFile;  // the file chosen for printing to a file (given back)
  std::string documentName;  // names the PDF file the dialog proposes
  // What the Print dialog offers.
  struct Offer {
    bool printToFile = false, pages = false, selection = false, copies = false;
    int32_t minPage = 1, maxPage = 1;
  } offer;
};
// A panel of the caller's own on a tab of the Print dialog: a form built from a control list with
// the ids its caller knows (a group box, buttons whose pictures the caller gives, texts).
struct XvtPrintPanelControl {
  enum Kind { kGroup, kPictureButton, kText } kind = kText;
  int id = 0;
  int left = 0, top = 0, width = 0, height = 0;  // pixels within the panel
  std::string text;
  bool visible = true;
};
struct XvtPrintPanelForm {
  std::string title;  // the tab's title
  int width = 0, height = 0;
  std::vector<XvtPrintPanelControl> controls;
};
// The open panel, handed to the panel hooks (null while the dialog answers from a script).
struct XvtPrintPanel;
// Ids with which the dialog's own changes reach the panel's command hook (notification 0).
enum : int { kXvtPrintPrinterChanged = 1139, kXvtPrintPropertiesChanged = 1025 };
void xvt_print_panel_enable(XvtPrintPanel* panel, int id, bool on);
void xvt_print_panel_show(XvtPrintPanel* panel, int id, bool on);
// Draws the control again (its picture is asked for anew).
void xvt_print_panel_invalidate(XvtPrintPanel* panel, int id);

// Called when the dialog opens (with the starting choice) and when it closes (OK or not).
struct XvtPrintDialogHooks {
  void (*init)(void* data, const XvtPrintChoice& start) = nullptr;
  void (*close)(void* data, bool ok) = nullptr;
  void* data = nullptr;
  // The Print dialog's panel (not the Print Setup's): the form, and its hooks. panel_init runs when
  // the dialog opens; panel_picture gives a picture button's picture (drawn 48 x 47 at its top-left
  // corner; null draws nothing); panel_command gets a button's click (its id, notification 0) and
  // every other change made in the dialog (kXvtPrint... ids) with the choice the dialog shows now,
  // and answers whether it handled it; panel_end runs when the dialog closes.
  const XvtPrintPanelForm* panel = nullptr;
  void (*panel_init)(void* data, XvtPrintPanel* panel, const XvtPrintChoice& start) = nullptr;
  XVT_IMAGE (*panel_picture)(void* data, XvtPrintPanel* panel, int id) = nullptr;
  bool (*panel_command)(void* data, XvtPrintPanel* panel, int id, int notification, const XvtPrintChoice& now) = nullptr;
  void (*panel_end)(void* data, XvtPrintPanel* panel, bool ok) = nullptr;
};
// The Print dialog being run, for tests (a QPrintDialog); null when none.
void* xvt_print_dialog_widget();
// The Print dialog, or with setup the Print Setup (page set-up) dialog; TRUE on OK with *choice
// updated, FALSE on Cancel (choice untouched).
XVT_BOOLEAN xvt_dm_post_print(XvtPrintChoice* choice, XVT_BOOLEAN setup, const XvtPrintDialogHooks* hooks);
