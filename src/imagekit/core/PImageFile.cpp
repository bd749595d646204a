/*
 * Keeps an owned copy of a file's name and reports errors with it to the toolkit context; without
 * a context the reports are dropped, though SignalError still counts.
 */
#include "imagekit/core/PImageFile.h"

#include "imagekit/core/FoundationLink.h"
#include "imagekit/core/TarnFileName.h"
#include "imagekit/core/ToolkitContext.h"

PImageFile::PImageFile() = default;

PImageFile::PImageFile(const FicNom& name) : fileName(ToolkitCopyFileName(name)) {}

PImageFile::~PImageFile() { ToolkitDeleteFileName(fileName); }

void PImageFile::Record(int16_t code) {
  if (!gToolkitContext) return;
  gToolkitContext->RecordFileError(code, fileName);
}

void PImageFile::SignalError() {
  ++errorCount;
  Record(int16_t(GetError()));
}

// Reports with the fixed code -1 and leaves errorCount alone.
void PImageFile::SignalDataError() { Record(-1); }
void PImageFile::KeepFileOpen() {}
void PImageFile::CloseFileOnDestroy() {}
int64_t PImageFile::GetFileSize() { return 0; }
