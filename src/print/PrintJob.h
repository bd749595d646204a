#pragma once
// One spooled print document on the printer: the toolkit's print job (a CUPS queue, or a PDF file
// without one) with its page window, the small modeless "Printing" window with its Cancel button
// while the job runs, and the message pump long rendering loops poll.
#include <cstdint>
#include <memory>

#include "graphics/canvas/PageCanvas.h"
#include "graphics/render/PrinterPort.h"
#include "print/PrinterDevice.h"
#include "xvt/xvt_defs.h"

class ToolkitPrintSurface;

class TPrintJob : public PrintJobSlot {
 public:
  // Bound to the printer the loop's StartDoc uses.
  explicit TPrintJob(const TPrinterDevice* device = nullptr);
  ~TPrintJob() override;
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  // Opens the device's print job and the abort window; true when no error was recorded.
  bool Start(const TPrinterDevice& device, const char* documentName);
  // The recorded error; closes any page, ends the document and returns to the closed state.
  int16_t End();
  // When open, stops the document: nothing more reaches the printer.
  void Abort();
  // Unless stopped, runs the pending events; answers whether the user has stopped.
  static bool PumpMessages();

  bool StartDoc(const char* name) override;
  bool StartPage() override;
  bool EndPage() override;
  int16_t EndDoc() override { return End(); }
  void AbortDoc() override { Abort(); }
  // A job to a PDF file keeps its document between the sides: the file gets both, in order.
  bool KeepsBothSides() const override;
  int16_t Error() const override { return mError; }
  PrinterDeviceContext* DeviceContext() override { return mOpen ? &mContext : nullptr; }

  bool IsOpen() const { return mOpen; }
  double PixelsPerMmX() const { return mPixelsPerMmX; }
  double PixelsPerMmY() const { return mPixelsPerMmY; }
  WINDOW PrintWindow() const { return mWindow; }

  // The abort window and its controls (2 Cancel, 129 the document name); NULL_WIN when none.
  static WINDOW AbortWindow();
  static WINDOW AbortControl(int id);

 private:
  void Record(int16_t error) {
    if (mError == 0) mError = error;
  }
  void Close();

  const TPrinterDevice* mDevice;
  PRINT_RCD* mRecord = nullptr;
  WINDOW mWindow = NULL_WIN;
  std::unique_ptr<ToolkitPrintSurface> mSurface;
  PrinterDeviceContext mContext;
  double mPixelsPerMmX, mPixelsPerMmY;
  bool mOpen = false;
  bool mPageOpen = false;
  int16_t mError = 0;
};

enum : int16_t { kPrintJobFailed = 13020 };

class TPrintLayout;
// The print loop's services over a print layout: its printer, a job on it, its printer port and
// the double-sided question.
PrintLoopServices PrintServicesFor(TPrintLayout& layout);
