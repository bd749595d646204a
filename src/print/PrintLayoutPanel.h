#pragma once
// The Print dialog's layout choice: three picture buttons that choose how the canvas goes on the
// paper. Center, Enlarge and Repeat while the canvas lies within the printable area; Fit, Crop and
// Tile while it is larger. The choice follows the printer and paper chosen in the dialog, and OK
// stores it as the print layout's sizing mode.
#include <array>
#include <cstdint>
#include <functional>

#include "print/PrinterDevice.h"

class PageCanvas;
class TPrintLayout;

class PrintLayoutPanel : public PrintDialogExtension {
 public:
  enum : int {
    kTemplateId = 5000,
    kFirstButton = 5001,  // 5001-5003
    kTextFits = 5010,
    kTextLarger = 5011,
    kFirstBitmap = 5000,  // 5000-5013
  };
  // Loads a bitmap by id; the program's resources unless given.
  using BitmapLoader = std::function<XVT_IMAGE(long id)>;

  // Neither the canvas nor the layout is owned; without either the panel does nothing.
  PrintLayoutPanel(PageCanvas* canvas, TPrintLayout* layout, BitmapLoader loader = {});
  ~PrintLayoutPanel() override;
  PrintLayoutPanel(const PrintLayoutPanel&) = delete;
  PrintLayoutPanel& operator=(const PrintLayoutPanel&) = delete;

  int TemplateId() const override { return kTemplateId; }
  void Initialise(XvtPrintPanel* dialog, const TPrinterDevice& settings) override;
  bool DrawItem(XvtPrintPanel* dialog, int control, XVT_IMAGE* picture) override;
  bool Command(XvtPrintPanel* dialog, uint32_t command, const TPrinterDevice& settings) override;
  bool End(XvtPrintPanel* dialog, bool okPressed) override;

  // The bitmap index each button shows (even: pressed), the pressed button (0-2), whether the
  // canvas is larger than the printable area, and whether the panel works at all.
  const std::array<int16_t, 3>& Looks() const { return looks_; }
  int16_t Selected() const { return selected_; }
  bool TooLarge() const { return tooLarge_; }
  bool Active() const { return layout_ != nullptr; }
  XVT_IMAGE Bitmap(int index) const { return index >= 0 && index < 12 ? bitmaps_[size_t(index)] : nullptr; }

 private:
  void SetLooks(int16_t a, int16_t b, int16_t c, int16_t selected);
  void ShowExplanation(XvtPrintPanel* dialog) const;
  void InvalidateButtons(XvtPrintPanel* dialog) const;
  void DeleteBitmaps();

  TPrintLayout* layout_;
  PageCanvas* canvas_;
  BitmapLoader loader_;
  std::array<XVT_IMAGE, 12> bitmaps_{};
  std::array<int16_t, 3> looks_{0, 5, 9};
  int16_t selected_ = 0;
  bool tooLarge_ = false;
};
