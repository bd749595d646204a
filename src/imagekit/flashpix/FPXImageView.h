#pragma once
// The view through which FlashPix files are opened, created and closed: an image view over a
// FlashPix image, with the view file's transform parameters when the file holds a view.
#include <cstdint>

#include "imagekit/view/PImageView.h"

class FicNom;
class SearchObserver;
class PFileFlashPixView;
class PFlashPixImage;

// Transform property ids of a view file.
enum : uint32_t {
  kFPXViewAspectRatio = 0x10000000,
  kFPXViewRegion = 0x10000001,
  kFPXViewFiltering = 0x10000002,
  kFPXViewSpatial = 0x10000003,
  kFPXViewColorTwist = 0x10000004,
  kFPXViewContrast = 0x10000005,
};

class FPXImageView : public PImageView {
 public:
  // Read-only view of an existing file. The locator is for finding a moved file.
  FPXImageView(const FicNom& name, const char* storageName, SearchObserver* locator);
  // View for modification: mode 0 read, 2 modify.
  FPXImageView(const FicNom& name, const char* storageName, int32_t mode, SearchObserver* locator);
  // New file: a view file holding the image when makeViewFile, else a plain image file.
  FPXImageView(const FicNom& name, int32_t width, int32_t height, float resolution, int32_t pixelType,
               uint32_t background, int32_t compression, uint8_t makeViewFile, uint8_t colourFlag);
  ~FPXImageView() override;

  int32_t SetWritable(uint8_t flag) override;
  // Writes and releases everything once; the error number.
  int32_t Close();
  void LoadParameters();
  int32_t WriteProperties();

  PFlashPixImage* FpxImage() const;
  PFileFlashPixView* ViewFile() const { return viewFile; }

  // Fields.
  uint32_t errorNumber = 0;
  // The OLE layer's error number for a file that did not open (sharing, access, not a compound file),
  // 0 when it opened or failed past that point.
  int32_t openError = 0;
  // The OLE layer's error number of a file that could not be made or written (a full disk among
  // them), 0 when none is known.
  int32_t fileError = 0;
  PFileFlashPixView* viewFile = nullptr;
  float aspectRatio = 1.0f;
  float region[4] = {0, 0, 1, 1};
  float filtering = 0;
  float spatial[16] = {};
  float twist[16] = {};
  float contrastValue = 1.0f;
  uint8_t readFlags[6] = {};
  uint8_t created = 0;
  uint8_t propertiesWritten = 0;
  uint8_t writable = 0;
  uint8_t closed = 0;
  uint8_t discard = 0;

 private:
  void Open(const FicNom& name, const char* storageName, int32_t mode);
  // Keeps file as the view file: false, with errorNumber set and nothing kept, when it failed.
  bool AttachViewFile(PFileFlashPixView* file);
  void Accept(PFlashPixImage* image);
  int32_t WriteThumbnail();
  int32_t WriteTransform();
};
