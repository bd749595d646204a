#pragma once
// The print layout as the project model keeps it in "PRTS".
#include "document/model/ProjectModel.h"
#include "print/PrintLayout.h"

class ProjectPrintLayout : public PrintLayoutRecord {
 public:
  uint16_t Write(ChunkStream& stream) override;
  uint16_t Read(ChunkStream& stream, uint32_t version, uint32_t end) override;
  TPrintLayout& Layout() { return layout; }

 private:
  TPrintLayout layout;
};

// The model's print layout, or null when the model keeps another record.
TPrintLayout* GetPrintLayout(const ProjectModel& model);
