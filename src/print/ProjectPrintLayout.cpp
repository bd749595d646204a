#include "print/ProjectPrintLayout.h"

#include "exchange/services/ProjectPaper.h"
#include "foundation/ChunkStream.h"

uint16_t ProjectPrintLayout::Write(ChunkStream& stream) { return layout.Write(stream); }
uint16_t ProjectPrintLayout::Read(ChunkStream& stream, uint32_t, uint32_t) { return layout.Read(stream); }

TPrintLayout* GetPrintLayout(const ProjectModel& model) {
  auto* record = dynamic_cast<ProjectPrintLayout*>(model.PrintLayout());
  return record ? &record->Layout() : nullptr;
}

namespace {
std::unique_ptr<PrintLayoutRecord> MakeProjectPrintLayout() { return std::make_unique<ProjectPrintLayout>(); }

bool PaperOfProjectPrinter(const ProjectModel& model, float* width, float* height) {
  TPrintLayout* layout = GetPrintLayout(model);
  if (!layout) return false;
  layout->GetPaperSizeMm(width, height);
  return *width > 0 && *height > 0;
}

const bool gRegistered = [] {
  SetPrintLayoutMaker(&MakeProjectPrintLayout);
  SetProjectPaperSize(&PaperOfProjectPrinter);
  return true;
}();
}  // namespace
