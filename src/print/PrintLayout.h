#pragma once
// The print set-up of a project: the printer (a TPrinterDevice) and how the canvas goes on the
// paper (sizing mode, spacing, sheet margins, poster overlap, render resolution), stored as the
// print layout record after the printer device record in the project's "PRTS" chunk.
#include <cstdint>
#include <string>

#include "graphics/canvas/PageCanvas.h"
#include "foundation/Str255.h"
#include "print/PrinterDevice.h"

class PageRasterSource;

class TPrintLayout : public TPrinterDevice, public PrintAreaSource, public PrintLoopPrinter {
 public:
  TPrintLayout() = default;
  explicit TPrintLayout(Empty e) : TPrinterDevice(e) {}

  // Everything after the mark list: copied, compared and restored as a whole.
  struct Settings {
    int16_t sizingMode = 0;
    Str255 name;
    double posterOverlap = 0;
    uint8_t option1 = 0, option2 = 0;
    int32_t resolutionMode = 0;
    uint8_t option3 = 0;
    double real1 = 0;
    int16_t value16 = 0;
    double real2 = 0;
    int16_t renderResolution = 200;
    double hSpacing = 0, vSpacing = 0;
    double margins[4] = {0, 0, 0, 0};  // left, top, right, bottom of the upright sheet
    bool operator==(const Settings& o) const;
  };

  uint16_t Write(BinaryStream& stream) const;
  uint16_t Read(BinaryStream& stream);

  // The device's dialogs; the layout choices a customiser changes while the dialog is open are put
  // back unless it ends with OK.
  int PrintSetupDialog(const PrintDialogOptions& options, bool* changed, PrintDialogCustomiser* customiser);
  int PrintDialog(const PrintDialogOptions& options, bool* changed, PrintDialogCustomiser* customiser,
                  PrintDialogExtension* extension = nullptr);

  const Settings& GetSettings() const { return mSettings; }
  void SetSettings(const Settings& s) { mSettings = s; }
  int32_t MarkCount() const { return mMarks; }
  void SetMarkCount(int32_t n) { mMarks = n; }

  int16_t GetSizingMode() const override { return mSettings.sizingMode; }
  void SetSizingMode(int16_t mode) { mSettings.sizingMode = mode; }
  double GetPosterOverlap() const override { return mSettings.posterOverlap; }
  void SetPosterOverlap(double v);
  void SetSpacing(double horizontal, double vertical);
  // The orientation code; across and down follow the printed page.
  int GetOrientedSpacing(double* across, double* down) const override;
  void SetSheetMargins(double left, double top, double right, double bottom);
  void GetOrientedSheetMargins(double* left, double* top, double* right, double* bottom) const;
  double GetOrientedMarginLeft() const override;
  double GetOrientedMarginTop() const override;
  void SetRenderResolution(int16_t dpi) { mSettings.renderResolution = dpi; }
  int16_t GetRenderResolution() const { return mSettings.renderResolution; }
  int16_t GetEffectiveRenderResolution() const;

  // The page the printed sheets show (not owned).
  void SetPageSource(PageRasterSource* source) { mPageSource = source; }

  // What the page canvas asks, from the printer's page for the current settings.
  void GetPrintableSizeMm(float* width, float* height) const override {
    TPrinterDevice::GetPrintableSizeMm(width, height);
  }
  void GetPaperSizeMm(float* width, float* height) const override { TPrinterDevice::GetPaperSizeMm(width, height); }
  void GetUnprintableMargins(float* top, float* left, float* bottom, float* right) const override {
    TPrinterDevice::GetUnprintableMargins(top, left, bottom, right);
  }
  // The sheet margins as they lie on the printed page.
  void GetPaperMargins(float* left, float* top, float* right, float* bottom) const override;
  std::unique_ptr<PrintSheet> NewSheet() const override;

  // The printer's offsets in millimetres, kept per printer in the user's preferences ("Print",
  // "Printer Specific", the printer, "Soft Shift"); by orientation, X and Y trade places unless
  // the printer prints upright.
  double GetSoftShiftX(bool byOrientation) const override;
  double GetSoftShiftY(bool byOrientation) const override;
  void SetSoftShiftX(double mm);
  void SetSoftShiftY(double mm);
  // The printer's key: the device name after its last backslash, "Default" without a name.
  static std::string SoftShiftKey(const char* deviceName);

  // What the page print loop asks and sets.
  void GetResolution(int16_t* x, int16_t* y) const override { GetDeviceDpi(x, y); }
  void RestoreResolution(int16_t x, int16_t y) override { SetQualityFields(x, y); }
  int16_t GetCopies(int16_t* devmodeCopies) const override { return TPrinterDevice::GetCopies(devmodeCopies); }
  void SetCopies(int16_t n) override { TPrinterDevice::SetCopies(n); }
  int GetOrientation() const override { return TPrinterDevice::GetOrientation(); }
  // The print resolution table's answer for the printer becomes the render resolution.
  int16_t ChooseRenderResolution() override;

 private:
  int32_t mMarks = 0;
  int Protected(bool setup, const PrintDialogOptions& options, bool* changed, PrintDialogCustomiser* customiser,
                PrintDialogExtension* extension = nullptr);
  Settings mSettings;
  PageRasterSource* mPageSource = nullptr;
};

// Fixed-point reals of the record: trunc(value x scale + 0.5), saturated to 32 bits.
int32_t ScaledReal(double value, double scale);
