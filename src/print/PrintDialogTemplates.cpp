/*
 * Builds the print layout form in code from dialog-unit positions, converts them to pixels and
 * serves it by template id. The form is made once and shared by later lookups.
 */
#include "print/PrintDialogTemplates.h"

#include <cmath>

#include "xvt/xvt_printers.h"

namespace {

// Dialog units of an 8-point sans font: 6 by 13 pixels per 4 by 8 units.
int X(double units) { return int(std::lround(units * 6.0 / 4.0)); }
// Rounds to the nearest pixel: 50 units are 81.25, giving 81, and 30 units are 48.75, giving 49.
int Y(double units) { return int(std::lround(units * 13.0 / 8.0)); }

XvtPrintPanelControl Control(XvtPrintPanelControl::Kind kind, int id, double l, double t, double w, double h,
                             const char* text, bool visible = true) {
  XvtPrintPanelControl c;
  c.kind = kind;
  c.id = id;
  c.left = X(l);
  c.top = Y(t);
  c.width = X(w);
  c.height = Y(h);
  c.text = text;
  c.visible = visible;
  return c;
}

// Template 5000: the print layout choice, 300 by 50 units.
XvtPrintPanelForm LayoutChoice() {
  using K = XvtPrintPanelControl;
  XvtPrintPanelForm f;
  f.title = "Layout";
  f.width = X(300);
  f.height = Y(50);
  // Texts 5010 and 5011 fill the same rectangle and both start hidden, so whoever shows the form
  // must reveal at most one of them.
  f.controls = {
      Control(K::kGroup, 5015, 4, 0, 292, 48, "Layout"),
      Control(K::kPictureButton, 5001, 12, 11, 33, 30, "Layout1"),
      Control(K::kPictureButton, 5002, 50, 11, 33, 30, "Layout2"),
      Control(K::kPictureButton, 5003, 88, 11, 33, 30, "Layout3"),
      Control(K::kText, 5010, 130, 12, 160, 30,
              "The canvas fits on the available printing area. Select one of these options:", false),
      Control(K::kText, 5011, 130, 12, 160, 30,
              "The canvas is larger than the available printing area. Select one of these options or use larger "
              "paper:",
              false),
  };
  return f;
}

}  // namespace

const XvtPrintPanelForm* FindPrintDialogTemplate(int id) {
  // Built on the first call and kept until the program ends; callers must not free the pointer.
  static const XvtPrintPanelForm layoutChoice = LayoutChoice();
  return id == 5000 ? &layoutChoice : nullptr;
}
