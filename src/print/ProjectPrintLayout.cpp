/*
 * Stores the print layout as the model's record by passing reads and writes on to the layout, and
 * finds it again from a model.
 */
#include "print/ProjectPrintLayout.h"

#include "foundation/ChunkStream.h"

uint16_t ProjectPrintLayout::Write(ChunkStream& stream) { return layout.Write(stream); }
uint16_t ProjectPrintLayout::Read(ChunkStream& stream, uint32_t, uint32_t) { return layout.Read(stream); }

TPrintLayout* GetPrintLayout(const ProjectModel& model) {
  auto* record = dynamic_cast<ProjectPrintLayout*>(model.PrintLayout());
  return record ? &record->Layout() : nullptr;
}

namespace {
std::unique_ptr<PrintLayoutRecord> MakeProjectPrintLayout() { return std::make_unique<ProjectPrintLayout>(); }

// Runs during static initialisation, so the maker is set without an explicit call.
const bool gRegistered = [] {
  SetPrintLayoutMaker(&MakeProjectPrintLayout);
  return true;
}();
}  // namespace
