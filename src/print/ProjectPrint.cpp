#include "print/ProjectPrint.h"

#include "document/model/ProjectModel.h"
#include "print/PrintJob.h"
#include "print/ProjectPageRaster.h"
#include "print/ProjectPrintLayout.h"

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
  return result;
}
