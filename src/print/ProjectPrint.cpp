#include "print/ProjectPrint.h"

#include "foundation/ErrorReporter.h"
#include "foundation/BinaryStream.h"
#include "document/model/ProjectModel.h"
#include "print/PrintJob.h"
#include "print/ProjectPageRaster.h"
#include "print/ProjectPrintLayout.h"

namespace {

// Tells the user why a print run failed; a run the user stopped needs no word.
void ReportPrintFailure(int16_t result) {
  if (result == 0 || result == kPrintCancelled) return;
  if (ErrorReporter* reporter = GetErrorReporter())
    reporter->Run(result == kPrintOutOfMemory ? int32_t(kErrNoMemory) : int32_t(result), 0);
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
  return result;
}
