#include "print/ProjectPrint.h"

#include "foundation/ErrorReporter.h"
#include "foundation/BinaryStream.h"
#include "document/model/ProjectModel.h"
#include "print/PrintJob.h"
#include "print/ProjectPageRaster.h"
#include "print/ProjectPrintLayout.h"
#include "xvt/xvt.h"

#include <string>

namespace {

constexpr long kPdfWrittenString = 21540;

// Tells the user why a print run failed; a run the user stopped needs no word.
void ReportPrintFailure(int16_t result) {
  if (result == 0 || result == kPrintCancelled) return;
  if (ErrorReporter* reporter = GetErrorReporter())
    reporter->Run(result == kPrintOutOfMemory ? int32_t(kErrNoMemory) : int32_t(result), 0);
}

// Pages that went to a PDF file the user did not choose (no printer at all): tells where it is.
void ReportPdfFile(const TPrintLayout& layout) {
  char path[1024] = {};
  xvt_print_get_pdf_file(path, sizeof path);
  if (!path[0] || layout.IsPrintToFile()) return;
  char format[512] = {};
  if (!xvt_res_get_str(kPdfWrittenString, format, sizeof format)) return;
  std::string text = format;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  xvt_dm_post_note("%s", text.c_str());
}

}  // namespace

int16_t PrintProject(ProjectModel& model, const char* documentName) {
  TPrintLayout* layout = GetPrintLayout(model);
  PageCanvas* canvas = model.Settings().Canvas();
  if (!layout || !canvas) return kPrintOutOfMemory;
  ProjectPageRaster page(&model);
  layout->SetPageSource(&page);
  int16_t result = kPrintOutOfMemory;
  if (canvas->PreparePrint(*layout)) result = canvas->PrintPages(PrintServicesFor(*layout), documentName);
  canvas->DropPageList();
  layout->SetPageSource(nullptr);
  ReportPrintFailure(result);
  if (result == 0) ReportPdfFile(*layout);
  return result;
}
