#include "print/PrintJob.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "print/DoubleSidedPrintWin.h"
#include "print/PostScriptOutput.h"
#include "print/PrintAbort.h"
#include "print/PrintLayout.h"
#include "print/ToolkitPrintSurface.h"
#include "xvt/xvt.h"
#include "xvt/xvt_printers.h"

namespace {

constexpr double kClosedScale = 72 / 25.4;
enum { kCancelId = 2, kNameId = 129 };

// The process-wide state of the one running job.
struct AbortState {
  WINDOW window = NULL_WIN;
  WINDOW cancel = NULL_WIN;
  WINDOW name = NULL_WIN;
  WINDOW foreground = NULL_WIN;
  char documentName[256] = {};
};
AbortState gAbort;

long AbortWindowHandler(WINDOW, EVENT* ev) {
  switch (ev->type) {
    case E_CONTROL:
    case E_COMMAND:
    case E_CLOSE:
      // Any command stops the job.
      PrintAbort::SetAborted(true);
      break;
    case E_CHAR:
      // The window takes a dialog's keys: Esc, and Return for its one button, are Cancel.
      if (ev->v.chr.ch == K_ESC || ev->v.chr.ch == K_CR || ev->v.chr.ch == K_ENTER) PrintAbort::SetAborted(true);
      break;
    default:
      break;
  }
  return 0;
}

// The "Printing" window: 91 x 64 dialog units of an 8-point font, centred on the screen, with the
// document name and a Cancel button that has the focus.
WINDOW MakeAbortWindow() {
  const short w = 137, h = 104;
  RCT screen{};
  xvt_vobj_get_client_rect(WINDOW(xvt_vobj_get_attr(NULL_WIN, ATTR_SCREEN_WINDOW)), &screen);
  const short x = short(((screen.right - screen.left) - w) / 2), y = short(((screen.bottom - screen.top) - h) / 2);
  RCT r{y, x, short(y + h), short(x + w)};
  WINDOW win = xvt_win_create(W_DBL, &r, "", 0, WINDOW(xvt_vobj_get_attr(NULL_WIN, ATTR_TASK_WINDOW)), WSF_INVISIBLE, EM_ALL, AbortWindowHandler, 0);
  if (!win) return NULL_WIN;
  RCT t1{8, 4, 24, short(w - 4)}, t2{28, 4, 44, short(w - 4)}, t3{48, 4, 64, short(w - 4)};
  xvt_ctl_create(WC_TEXT, &t1, "Printing", win, 0, 0, 100);
  gAbort.name = xvt_ctl_create(WC_TEXT, &t2, "", win, 0, 0, kNameId);
  xvt_ctl_create(WC_TEXT, &t3, "Please wait...", win, 0, 0, 101);
  RCT b{short(h - 32), short(w / 2 - 36), short(h - 8), short(w / 2 + 36)};
  gAbort.cancel = xvt_ctl_create(WC_PUSHBUTTON, &b, "Cancel", win, 0, 0, kCancelId);
  return win;
}

}  // namespace

TPrintJob::TPrintJob(const TPrinterDevice* device)
    : mDevice(device), mPixelsPerMmX(kClosedScale), mPixelsPerMmY(kClosedScale) {
  gAbort.window = NULL_WIN;
  PrintAbort::SetAborted(false);
}

TPrintJob::~TPrintJob() {
  if (mOpen) Close();
}

bool TPrintJob::PumpMessages() {
  // The abort window's keys and clicks are among the pending events: its handler takes them.
  return PrintAbort::PumpMessages();
}

WINDOW TPrintJob::AbortWindow() { return gAbort.window; }

WINDOW TPrintJob::AbortControl(int id) {
  if (!gAbort.window) return NULL_WIN;
  return id == kCancelId ? gAbort.cancel : id == kNameId ? gAbort.name : NULL_WIN;
}

bool TPrintJob::StartDoc(const char* name) {
  if (!mDevice) {
    Record(kPrintJobFailed);
    return false;
  }
  return Start(*mDevice, name);
}

bool TPrintJob::Start(const TPrinterDevice& device, const char* documentName) {
  if (mOpen) return true;
  // The printer's page as its settings ask for it.
  mRecord = xvt_print_create(nullptr);
  const PrinterJobSetup setup = device.JobSetup();
  XvtPrintSetup toolkit;
  // Printing to a file makes the toolkit's PDF file; the stored port name is never taken as a path.
  toolkit.printer = device.IsPrintToFile() ? "" : device.DeviceName();
  if (device.IsPrintToFile()) toolkit.outputFile = device.OutputFile();
  toolkit.landscape = setup.landscape;
  toolkit.paperCode = setup.paperCode;
  toolkit.paperWidth = setup.paperWidth;
  toolkit.paperHeight = setup.paperLength;
  toolkit.resolution = setup.dpi;
  if (!mRecord || !device.IsValid() || !xvt_print_set_setup(mRecord, toolkit)) {
    Record(kPrintJobFailed);
    if (mRecord) xvt_print_destroy(mRecord);
    mRecord = nullptr;
    return false;
  }
  mOpen = true;
  mPixelsPerMmX = mPixelsPerMmY = setup.dpi * 0.03937008;
  mContext.xScale = float(mPixelsPerMmX);
  mContext.yScale = float(mPixelsPerMmY);
  PrintAbort::SetAborted(false);
  std::snprintf(gAbort.documentName, sizeof gAbort.documentName, "%s", documentName ? documentName : "");
  // The spooler's abort procedure: with no abort window the job goes on without pumping.
  PrintAbort::SetPump([] {
    if (AbortWindow()) xvt_print_pump_events();
  });

  gAbort.foreground = xvt_scr_get_focus_topwin();
  gAbort.window = MakeAbortWindow();
  if (AbortWindow()) mWindow = xvt_print_open(mRecord, gAbort.documentName);
  if (AbortWindow() && mWindow) {
    mPageOpen = false;
    mSurface = std::make_unique<ToolkitPrintSurface>(mWindow);
    mContext.device = mSurface.get();
    // On creation: the document's name in its place, the keys on Cancel.
    if (WINDOW name = AbortControl(kNameId)) xvt_vobj_set_title(name, gAbort.documentName);
    xvt_vobj_set_visible(AbortWindow(), TRUE);
    if (WINDOW cancel = AbortControl(kCancelId)) xvt_scr_set_focus_vobj(cancel);
    if (gAbort.foreground) xvt_vobj_set_enabled(gAbort.foreground, FALSE);
  } else {
    Record(kPrintJobFailed);
  }
  return mError == 0;
}

bool TPrintJob::StartPage() {
  if (mPageOpen || !mOpen || !mWindow) return false;
  if (!xvt_print_open_page(mWindow)) {
    mError = kPrintJobFailed;
    return false;
  }
  mPageOpen = true;
  return true;
}

bool TPrintJob::EndPage() {
  if (!mPageOpen || !mOpen) return true;
  mPageOpen = false;
  if (!xvt_print_close_page(mWindow)) {
    mError = kPrintJobFailed;
    return false;
  }
  return true;
}

bool TPrintJob::KeepsBothSides() const { return mOpen && mWindow && xvt_print_to_file(mWindow); }

void TPrintJob::Abort() {
  if (!mOpen || !mWindow) return;
  xvt_print_abort(mWindow);
  mWindow = NULL_WIN;
  mPageOpen = false;
}

void TPrintJob::Close() {
  if (mPageOpen) EndPage();
  if (mWindow && !xvt_print_close(mWindow)) Record(kPrintJobFailed);
  mWindow = NULL_WIN;
  if (gAbort.foreground && xvt_vobj_is_valid(gAbort.foreground)) xvt_vobj_set_enabled(gAbort.foreground, TRUE);
  gAbort.foreground = NULL_WIN;
  if (WINDOW abort = AbortWindow()) xvt_vobj_destroy(abort);
  gAbort.window = gAbort.cancel = gAbort.name = NULL_WIN;
  PrintAbort::SetPump(nullptr);
  mContext.device = nullptr;
  mSurface.reset();
  if (mRecord) xvt_print_destroy(mRecord);
  mRecord = nullptr;
  mOpen = false;
  mPageOpen = false;
  mPixelsPerMmX = mPixelsPerMmY = kClosedScale;
}

int16_t TPrintJob::End() {
  if (mOpen) Close();
  return mError;
}

PrintLoopServices PrintServicesFor(TPrintLayout& layout) {
  PrintLoopServices s;
  s.printer = &layout;
  s.makeJob = [&layout] { return std::unique_ptr<PrintJobSlot>(new (std::nothrow) TPrintJob(&layout)); };
  s.makePort = [&layout] { return std::unique_ptr<PrinterPort>(CreatePrinterPort(layout)); };
  s.askNextSide = [](bool landscape) { return AskForOtherSide(landscape); };
  return s;
}
