#pragma once
// A printer page of the toolkit's print job (a CUPS printer, or a PDF file without one) as the
// device a printer port stretches band bitmaps onto.
#include "graphics/render/PrinterPort.h"
#include "xvt/xvt_defs.h"

class ToolkitPrintSurface : public PrintSurface {
 public:
  explicit ToolkitPrintSurface(WINDOW printWindow) : mWindow(printWindow) {}
  uint32_t RasterCaps() override { return mWindow ? (RC_BITBLT | RC_STRETCHDIB) : 0; }
  bool StretchBits(int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                   const uint8_t* bits, int32_t width, int32_t height) override;
  uint16_t LastError() override { return mError; }

 private:
  WINDOW mWindow;
  uint16_t mError = 0;
};
