#pragma once
// Tile of a FlashPix resolution level: read from and written to the level's data stream,
// stored raw, packed, as one colour or as JPEG, with the image view's effects applied on
// the way in.
#include <cstdint>

#include "imagekit/core/PTile.h"

class PResolutionFlashPix;
class PFileFlashPix;

class PTileFlashPix : public PTile {
 public:
  PTileFlashPix();
  ~PTileFlashPix() override;

  // True on success.
  bool Load() override;
  // False on success.
  bool Write() override;
  void InitFromLevel(PResolutionLevel* level, int32_t offset, int32_t length, int32_t index) override;
  void EnsureEntry() override;
  int32_t GetCodecKind() override { return CodecKind(fpxCompression); }

  // From a tile header table entry.
  void InitFromEntry(PResolutionFlashPix* level, int32_t offset, int32_t length, int32_t index,
                     int32_t compression, uint32_t subtype);
  // Copies a rectangle of the tile's unfiltered data into destination; true on success.
  virtual bool CopyRect(uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t rowLength);
  bool LoadPixels();

  static int32_t CodecKind(int32_t compression);
  bool LoadJpegTables(PFileFlashPix* file);
  bool StoreJpegTables(PFileFlashPix* file, const uint8_t* header, uint32_t length);
  // Table selectors the file has not used yet.
  int32_t FreeJpegSelectors(PFileFlashPix* file);
  // Selectors a level leaves to the others and to later saves when it would take new tables.
  static constexpr int32_t kReservedJpegSelectors = 48;
  static bool ApplyContrast(float contrast, int32_t pixelType, uint8_t* pixels, int32_t count);

  PResolutionFlashPix* FpxLevel() const;

  // Fields.
  int32_t pixelType = 10;
  int16_t channelCount = 0;
  int32_t viewRevision = -1;
  uint8_t viewEffects = 0;
  uint8_t readFailed = 0;
  int32_t fpxCompression = 0;
  uint32_t fpxSubtype = 0;
  uint8_t jpegQuality = 0;
  uint8_t filler = 0;
  uint8_t entryPending = 0;  // the tile table's entry not read yet

 private:
  bool Read(bool fromLoadPixels);
  bool KeepsPixels(bool outsideTest);
  bool Produce();
  // Reads and decodes the stored data into a side x side block; false on failure.
  bool Decode(uint8_t* block, bool privateBuffers);
  void ApplyViewEffects(uint8_t* block, int32_t side, bool partial);
};

// The damaged-tile pattern over a side x side block.
void FPXFillDamaged(uint8_t* block, int32_t side);
void CopyPixelRect(const uint8_t* source, uint8_t* destination, int32_t rows, int32_t bytesPerRow,
                   int32_t sourceStep, int32_t destinationStep);
void FillWithPixel(uint8_t* destination, int32_t width, int32_t height, uint32_t value);
// 64 x 64 pixels of 4 bytes narrowed to their last 3; the portable form, and the form chosen for
// the processor.
void PixelRows32To24Portable(const uint8_t* source, uint8_t* destination);
void PixelRows32To24(const uint8_t* source, uint8_t* destination);
