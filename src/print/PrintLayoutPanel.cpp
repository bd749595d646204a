/*
 * Runs three picture buttons inside a print dialog and turns the pressed one into a sizing mode
 * for the print layout. Initialise must come first: it loads the bitmaps, measures the canvas
 * against the printable area and picks the starting looks. DrawItem then serves bitmaps from those
 * looks, Command moves the press or swaps the button set when new settings change the fit, and End
 * stores the mode on OK. A null layout_ is the off switch that these calls test.
 */
#include "print/PrintLayoutPanel.h"

#include "graphics/canvas/PageCanvas.h"
#include "print/PrintLayout.h"
#include "xvt/xvt.h"
#include "xvt/xvt_printers.h"

PrintLayoutPanel::PrintLayoutPanel(PageCanvas* canvas, TPrintLayout* layout, BitmapLoader loader)
    : layout_(canvas ? layout : nullptr), canvas_(canvas), loader_(std::move(loader)) {
  if (!loader_) loader_ = [](long id) { return xvt_res_get_image(id); };
}

PrintLayoutPanel::~PrintLayoutPanel() { DeleteBitmaps(); }

void PrintLayoutPanel::DeleteBitmaps() {
  for (XVT_IMAGE& b : bitmaps_) {
    if (b) xvt_image_destroy(b);
    b = nullptr;
  }
}

void PrintLayoutPanel::SetLooks(int16_t a, int16_t b, int16_t c, int16_t selected) {
  looks_ = {a, b, c};
  selected_ = selected;
}

void PrintLayoutPanel::ShowExplanation(XvtPrintPanel* dialog) const {
  xvt_print_panel_show(dialog, kTextFits + (tooLarge_ ? 0 : 1), false);
  xvt_print_panel_show(dialog, kTextFits + (tooLarge_ ? 1 : 0), true);
}

void PrintLayoutPanel::InvalidateButtons(XvtPrintPanel* dialog) const {
  for (int i = 0; i < 3; ++i) xvt_print_panel_invalidate(dialog, kFirstButton + i);
}

void PrintLayoutPanel::Initialise(XvtPrintPanel* dialog, const TPrinterDevice&) {
  if (!canvas_) layout_ = nullptr;
  const bool tile = canvas_ && canvas_->AllowsSizingMode(2);
  const bool repeat = canvas_ && canvas_->AllowsSizingMode(3);
  // Pairs of a pressed and a released look; Repeat and Tile crossed out where the canvas refuses them.
  DeleteBitmaps();
  bool missing = false;
  for (int i = 0; i < 12; ++i) {
    long id = kFirstBitmap + i;
    // Slots 9 and 11 hold the released look of the third button, for a fitting and a too large
    // canvas. A refused mode gets its crossed-out picture there, so the look numbers stay the
    // same.
    if (i == 9 && !repeat) id = 5013;
    if (i == 11 && !tile) id = 5012;
    bitmaps_[size_t(i)] = loader_(id);
    missing = missing || !bitmaps_[size_t(i)];
  }
  // One missing picture turns the whole panel off: DrawItem and Command then return false and End
  // stores nothing.
  if (missing) layout_ = nullptr;
  if (!layout_) return;
  tooLarge_ = canvas_->DoesNotFit(*layout_);
  int16_t mode = layout_->GetSizingMode();
  if (tooLarge_) {
    xvt_print_panel_enable(dialog, kFirstButton + 2, tile);
    if (mode == 2 && !tile) mode = 1;
    if (mode == 0)
      SetLooks(7, 2, 11, 1);  // Crop
    else if (mode == 2)
      SetLooks(7, 3, 10, 2);  // Tile
    else
      SetLooks(6, 3, 11, 0);  // Fit
  } else {
    xvt_print_panel_enable(dialog, kFirstButton + 2, repeat);
    if (mode == 3 && !repeat) mode = 1;
    if (mode == 1)
      SetLooks(1, 4, 9, 1);  // Enlarge
    else if (mode == 3)
      SetLooks(1, 5, 8, 2);  // Repeat
    else
      SetLooks(0, 5, 9, 0);  // Center
  }
  ShowExplanation(dialog);
}

bool PrintLayoutPanel::DrawItem(XvtPrintPanel*, int control, XVT_IMAGE* picture) {
  if (!layout_ || control < kFirstButton || control > kFirstButton + 2) return false;
  const int16_t look = looks_[size_t(control - kFirstButton)];
  if (picture) *picture = Bitmap(look);
  return true;
}

bool PrintLayoutPanel::Command(XvtPrintPanel* dialog, uint32_t command, const TPrinterDevice& settings) {
  if (!layout_) return false;
  const int control = int(command & 0xFFFF);
  const int notification = int(command >> 16);
  if (control >= kFirstButton && control <= kFirstButton + 2) {
    if (notification != 0) return false;
    const int16_t button = int16_t(control - kFirstButton);
    if (button == selected_) return false;
    // Even looks are pressed and odd ones released, so adding 1 lets the old button up and
    // subtracting 1 presses the new one: from 0, 5, 9 a click on the second button gives 1, 4, 9.
    looks_[size_t(selected_)] += 1;
    selected_ = button;
    looks_[size_t(button)] -= 1;
    InvalidateButtons(dialog);
    return true;
  }
  // Another change in the dialog: the printable area may have changed with the printer or paper.
  TPrintLayout now(*layout_);
  static_cast<TPrinterDevice&>(now) = settings;
  const bool larger = canvas_->DoesNotFit(now);
  if (larger != tooLarge_) {
    xvt_print_panel_enable(dialog, kFirstButton + 2, canvas_->AllowsSizingMode(larger ? 2 : 3));
    if (larger)
      SetLooks(6, 3, 11, 0);
    else
      SetLooks(0, 5, 9, 0);
    tooLarge_ = larger;
    ShowExplanation(dialog);
    InvalidateButtons(dialog);
  }
  return false;
}

bool PrintLayoutPanel::End(XvtPrintPanel*, bool okPressed) {
  DeleteBitmaps();
  if (layout_ && okPressed) {
    static const int16_t kModes[3][2] = {{0, 1}, {1, 0}, {3, 2}};  // [selected][too large]
    // The same button means another mode on each side: the third stores 2 when the canvas is too
    // large and 3 otherwise.
    layout_->SetSizingMode(kModes[selected_][tooLarge_ ? 1 : 0]);
  }
  return true;
}
