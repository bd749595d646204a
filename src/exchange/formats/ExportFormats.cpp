/*
 * Picks the save-options window for each format from the requested bits, and adds the temporary
 * disk check to the formats' own checks. A request that opens no window is returned unchanged or,
 * for the raster formats, with the unsupported bits cleared.
 */
#include "exchange/formats/ExportFormats.h"

#include "exchange/dialogs/SaveAsWindows.h"
#include "exchange/services/FileServices.h"

int32_t TLeadExportFormat::ShowOptions(int32_t request) {
  const uint8_t bits = OptionBits();
  // The bits are crossed: bit 0 of OptionBits allows the resolution request (2), the higher bits
  // allow the format request (1). Request 3 with OptionBits 1 becomes 2 and opens the simple
  // window.
  if (!(bits & 1)) request &= ~2;
  if (!(bits & ~1)) request &= ~1;
  if (request == 1 || request == 3) return RunSaveAsLead(this, request);
  if (request == 2) return RunSimpleSaveAs(this);
  return request;
}

int32_t TExportFormat::ShowOptions(int32_t kind) {
  if (kind == 1 || kind == 3) return RunSaveAsNifty(this, kind == 3);
  if (kind == 2) return RunSimpleSaveAs(this);
  return kind;
}

int32_t TExportFormat::CheckDiskSpace() {
  const int32_t err = TFlashPixImageObject::CheckDiskSpace();
  if (err != 0) return err;
  return TFileServices::CheckTempDiskSpace(fileName, EstimateSize());
}

int32_t TTiffExportFormat::ShowOptions(int32_t kind) {
  if (kind == 2) return RunSimpleSaveAs(this);
  return kind;
}

int32_t TTiffExportFormat::CheckDiskSpace() {
  const int32_t err = TTiffImageObject::CheckDiskSpace();
  if (err != 0) return err;
  return TFileServices::CheckTempDiskSpace(fileName, EstimateSize());
}

void TTarnFileImage::ChooseSaveOptions(int32_t kind) {
  if (kind == 2) RunSimpleSaveAs(this);
}

int32_t TTarnFileImage::OpenForWrite() {
  const int32_t err = TTarnImageObject::OpenForWrite();
  if (err != 0) return err;
  const int32_t room = TFileServices::CheckTempDiskSpace(fileName, EstimateSize());
  // A file opened for nothing is not left behind.
  if (room != 0) CloseAndDelete();
  return room;
}
