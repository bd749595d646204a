#pragma once
// Hierarchical image stored in a FlashPix file: the image contents carry the size, resolution
// count and display size; each resolution level is a storage of 64 x 64 tiles.
#include <cstdint>

#include "imagekit/core/PHierarchicalImage.h"

class FicNom;
class OLEStorage;
class PFileFlashPix;

// Image contents property ids.
enum : uint32_t {
  kFPXResolutionCount = 0x01000000,
  kFPXWidth = 0x01000002,
  kFPXHeight = 0x01000003,
  kFPXDisplayHeight = 0x01000004,
  kFPXDisplayWidth = 0x01000005,
  kFPXDisplayUnit = 0x01000006,
  kFPXJpegTables = 0x03000001,     // + selector << 16
  kFPXMaxJpegTable = 0x03000002,
};

// Levels of an image: one, plus one per halving until neither side exceeds the tile side.
int32_t FPXLevelCount(int32_t width, int32_t height, int32_t tileSide);

// One entry of the compression description.
struct FPXLevelCompression {
  int32_t compressionType = 0;
  uint8_t qualityPercent = 0;
  uint8_t tablesSelector = 0;
  uint8_t levelInfo[36] = {};
  uint8_t reserved[6] = {};
};
static_assert(sizeof(FPXLevelCompression) == 48);

class PFlashPixImage : public PHierarchicalImage {
 public:
  static constexpr int32_t kMaxDescribedLevels = 29;

  // Open over a file (storage name may be null).
  PFlashPixImage(const FicNom& name, const char* storageName, int32_t accessMode, int32_t openMode);
  // Open over a sub-storage of an open view file.
  PFlashPixImage(OLEStorage* parent, const char* storageName, int32_t accessMode);
  // Create.
  PFlashPixImage(const FicNom& name, int32_t width, int32_t height, float resolution,
                 int32_t pixelType, uint32_t background, int32_t compression, uint8_t colourFlag);
  PFlashPixImage(OLEStorage* parent, const char* storageName, int32_t width, int32_t height,
                 float resolution, int32_t pixelType, uint32_t background, int32_t compression,
                 uint8_t colourFlag);
  ~PFlashPixImage() override;

  int32_t GetFileName(FicNom& name) override;
  int32_t GetResolution(float& resolution) override;
  uint8_t GetUseAlpha() override;
  // Level -1: whether any level holds premultiplied alpha; else that level's has-alpha flag.
  uint8_t GetUseAlpha(int32_t level);
  int16_t Reserved25(int32_t a, int32_t b, int32_t c) override;
  int16_t Reserved38() override;
  int32_t Init(int32_t width, int32_t height, float resolution) override;
  void SetCompression(int32_t type) override;
  int32_t OpenFile(int32_t mode) override;
  // True when the header was written (or nothing had to be).
  int32_t CloseFile() override;
  int32_t BuildLevelArray() override;
  int32_t ReadLevels() override;
  int32_t CreateLevels() override;
  int32_t Reserved53() override { return 0; }
  int32_t Reserved54() override { return 0; }

  virtual PResolutionLevel* NewLevel(int32_t width, int32_t height, int32_t* counter);
  virtual PResolutionLevel* NewLevelAt(void* unused, int32_t levelNumber);
  // 0, or 19 when the header could not be written.
  virtual int32_t Commit();
  virtual void SetJpegSubtype(uint32_t subtype);
  virtual uint32_t GetJpegSubtype() const { return jpegSubtype; }
  virtual int32_t GetCompression(int32_t level);
  virtual void SetJpegQuality(int32_t quality);

  int32_t GetLevelCompression(FPXLevelCompression* entries, bool fromFile);
  void SetResolution(float r);
  PFileFlashPix* FpxFile() const;
  // Makes sure the file is open and the levels are built; the error state.
  int32_t Ready();

  // Fields.
  OLEStorage* parentStorage = nullptr;
  char* storageName = nullptr;  // owned copy
  int32_t compressionType = 0;
  uint32_t jpegSubtype = 0x01012200;
  int32_t jpegQuality = 10;
  int32_t displayUnit = 3;
  int32_t resolutionCount = 0;
  uint8_t modified = 0;
  uint8_t headerWritten = 0;
  float ownResolution = 11.811024f;
  uint8_t committed = 0;
  uint8_t discard = 0;
  // The OLE layer's error number of the file's failure to be made or written (kOLEErrMediumFull
  // for a full disk); 0 when none is known.
  int32_t fileError = 0;

  // The OLE error number of a failed write to the file or its levels (a full disk first), 0 when
  // none failed.
  int32_t WriteFailure() const;

 private:
  void InitFields(const char* storage);
  void SetUpCreated(int32_t pixelType, uint32_t background, int32_t compression, uint8_t colourFlag,
                    int32_t width, int32_t height, float resolution);
  bool WriteThumbnail();
};
