/*
 * Connects the project window's print commands to the print layout by filling a shared set of
 * slots with functions. The functions capture nothing: they look the layout up from the document
 * on every call, so no pointer is held between commands. Printing goes on to PrintProject and the
 * preview to OpenPrintPreview.
 */
#include "print/ProjectPrintCommands.h"

#include <string>

#include "document/model/ProjectModel.h"
#include "print/PrintLayoutPanel.h"
#include "print/PrintPreviewWin.h"
#include "print/ProjectPrint.h"
#include "print/ProjectPrintLayout.h"
#include "projectwin/PaperLayouts.h"
#include "projectwin/TVarnekDoc.h"

namespace {

// Null for a null document, a document without a model, or a model without a print layout; the
// slots below test this one result.
TPrintLayout* LayoutOf(TVarnekDoc* doc) { return doc && doc->GetModel() ? GetPrintLayout(*doc->GetModel()) : nullptr; }

}  // namespace

void InstallProjectPrinting() {
  RegisterPrintLayoutClasses();
  ProjectPrintSlots& slots = GetProjectPrintSlots();
  slots.ensurePrinter = [](TVarnekDoc* doc) {
    TPrintLayout* layout = LayoutOf(doc);
    return layout && layout->EnsureValid();
  };
  slots.runDialog = [](TVarnekDoc* doc, bool setup, bool* changed) {
    TPrintLayout* layout = LayoutOf(doc);
    if (!layout) return -1;
    // Both dialogs: print to file offered, no page range, no selection, the copies the program's.
    const PrintDialogOptions offers(true, false, false, true);
    // Setup ends here, so the document title and the layout panel are made only for the Print
    // dialog.
    if (setup) return layout->PrintSetupDialog(offers, changed, nullptr);
    PrintDialogOptions options = offers;
    options.documentName = doc->GetTitle();
    // The dialog's layout panel: OK stores its choice as the layout's sizing mode.
    PrintLayoutPanel panel(doc->GetModel() ? doc->GetModel()->Settings().Canvas() : nullptr, layout);
    return layout->PrintDialog(options, changed, nullptr, &panel);
  };
  slots.setCopies = [](TVarnekDoc* doc, int16_t copies) {
    if (TPrintLayout* layout = LayoutOf(doc)) layout->SetCopies(copies);
  };
  slots.print = [](TVarnekDoc* doc) -> int16_t {
    if (!doc || !doc->GetModel()) return kPrintOutOfMemory;
    // The title is cut to its first 255 bytes. The local string must live until PrintProject
    // returns, since only its characters are passed.
    const std::string title = doc->GetTitle().substr(0, 255);
    return PrintProject(*doc->GetModel(), title.c_str());
  };
  slots.applyPaperLayout = [](TVarnekDoc* doc, const PaperLayoutRow& row) {
    TPrintLayout* layout = LayoutOf(doc);
    if (!layout) return;
    // A row need not set everything: a negative sizing mode leaves the layout's mode as it is.
    if (row.sizingMode >= 0) layout->SetSizingMode(row.sizingMode);
    // The scale value of the by-scale mode is the posters' overlap.
    if (row.scale == row.scale) layout->SetPosterOverlap(row.scale);
    // A NaN is unequal to itself, so these tests skip fields that hold NaN. Spacing is set only
    // when both values are numbers; the margins below are always set.
    if (row.hSpacing == row.hSpacing && row.vSpacing == row.vSpacing) layout->SetSpacing(row.hSpacing, row.vSpacing);
    layout->SetSheetMargins(row.margins[0], row.margins[1], row.margins[2], row.margins[3]);
  };
  slots.setPaperSize = [](TVarnekDoc* doc, double width, double height) {
    if (TPrintLayout* layout = LayoutOf(doc)) layout->SelectPaper(float(width), float(height));
  };
  // Without a layout the outputs stay untouched. With one they are written even when the answer is
  // false because a side is not above zero.
  slots.paperSizeMm = [](TVarnekDoc* doc, double* width, double* height) {
    TPrintLayout* layout = LayoutOf(doc);
    if (!layout) return false;
    float w = 0, h = 0;
    layout->GetPaperSizeMm(&w, &h);
    *width = w;
    *height = h;
    return w > 0 && h > 0;
  };
  slots.openPreview = [](TVarnekDoc* doc) { return OpenPrintPreview(doc) != nullptr; };
  // Fitted to the sheet; 5 mm between repeated copies, posters overlapping by 10 mm.
  slots.layoutStartValues = [](TVarnekDoc* doc) {
    if (TPrintLayout* layout = LayoutOf(doc)) {
      layout->SetSpacing(5.0, 5.0);
      layout->SetPosterOverlap(10.0);
      layout->SetSizingMode(1);
    }
  };
}

void RemoveProjectPrinting() { GetProjectPrintSlots() = ProjectPrintSlots(); }
