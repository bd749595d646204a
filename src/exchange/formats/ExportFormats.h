#pragma once
// The image objects the file services make for saving: each format's object with its save-options
// window and, for FlashPix and TIFF, the check that the target and the temporary disk have room.
#include <cstdint>

#include "engine/images/FileImageObject.h"
#include "engine/images/TiffImageObject.h"
#include "exchange/formats/FlashPixImageObject.h"
#include "exchange/formats/LeadImageObject.h"

// The common raster formats. Requested options: bit 0 format options, bit 1 resolution.
class TLeadExportFormat : public TLeadImageObject {
 public:
  using TLeadImageObject::TLeadImageObject;
  void ChooseSaveOptions(int32_t kinds) override { ShowOptions(kinds); }
  // The window's result, or the request when no window opens.
  virtual int32_t ShowOptions(int32_t request);
};

// The same object under the imaging library's name: the plain formats' object with its windows.
using TLeadImageWithOptions = TLeadExportFormat;

// FlashPix with its options window and the disk checks.
class TExportFormat : public TFlashPixImageObject {
 public:
  using TFlashPixImageObject::TFlashPixImageObject;
  int32_t HasSaveOptions() override { return 1; }
  void ChooseSaveOptions(int32_t kinds) override { ShowOptions(kinds); }
  virtual int32_t ShowOptions(int32_t kind);
  int32_t CheckDiskSpace() override;
};

// An existing TIFF file the raster library cannot read: the program's own TIFF object.
class TTiffExportFormat : public TTiffImageObject {
 public:
  using TTiffImageObject::TTiffImageObject;
  void ChooseSaveOptions(int32_t kinds) override { ShowOptions(kinds); }
  virtual int32_t ShowOptions(int32_t kind);
  int32_t CheckDiskSpace() override;
};

// TARN files saved or converted: the resolution window for a source of free resolution and the
// file services' check of the disk before writing.
class TTarnFileImage : public TTarnImageObject {
 public:
  using TTarnImageObject::TTarnImageObject;
  // Kind 2 (saving at a chosen resolution) opens the simple window; other kinds do nothing.
  void ChooseSaveOptions(int32_t kind) override;
  int32_t OpenForWrite() override;
};
