#pragma once
// TARN files: a multi-resolution tiled image, every integer big-endian.
//
//   directory at 0:   u32 header offset (0 while created), u32 level count N (1..40),
//                     N x u32 level record offsets, full resolution first
//   image header:     u32 version (2; 0 and 1 read), u32 resolution (pixels per inch x 100);
//                     from 1: u32 use-alpha, u32 hot spot x, y, u32 background, u32 crop x0, y0,
//                     x1, y1; from 2: u32 path block offset, u32 path record count
//   level record:     u32 index, u16 tile rows, u16 tile columns, u32 height, u32 width,
//                     rows x columns u32 tile offsets (0xFFFFFFFF: never written)
//   tile record:      u32 index, u16 height, u16 width, u32 codec kind, u32 length, data
//   path block:       "PATH" "0001" u32 length, count x 26 bytes of records, u32 value
#include <cstdint>

#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PTile.h"

class BinaryStream;
class FicNom;
class PFileTarn;
class SearchObserver;

class PTarnImage;

class PTileTarn : public PTile {
 public:
  PTileTarn() = default;
  ~PTileTarn() override;

  // Read: true when the tile's pixels are in memory and undamaged.
  bool Load() override;
  // False on success.
  bool Write() override;
  void Init(PResolutionLevel* level, int32_t width, int32_t height, int32_t index) override;
  // The image's compression kind.
  int32_t GetCodecKind() override;
  int32_t DefaultCompression();

  PTarnImage* TarnImage() const;
  bool ReadFailed() const { return subFlags[0] != 0; }

  // Pixel value of the damaged-tile pattern at (x, y).
  static uint32_t DamagedPixel(int32_t x, int32_t y);

 private:
  void FillDamaged();
  // Reads the record at the tile's offset from stream into the tile; false on failure.
  bool ReadRecord(PFileTarn* file, bool& damaged);
};

class PResolutionTarn : public PResolutionLevel {
 public:
  PResolutionTarn(PHierarchicalImage* image, int32_t width, int32_t height, int32_t* levelCount);
  PResolutionTarn(PHierarchicalImage* image, uint32_t offset, int32_t index);
  ~PResolutionTarn() override;

  // True when the record could not be read.
  bool ReadDescription() override;
  bool ReadHeader() { return ReadDescription(); }
  void Hook20() override;
  void Hook21() override;
  void AllocateTiles() override;
  // True when the record could not be written.
  bool Commit() override;

  int32_t Prepare();
  void ReadAndCheck();

  uint32_t Offset() const { return uint32_t(keptValue); }
  bool IsMarkedLast() const { return subclassBytes[0] != 0; }

 private:
  PTarnImage* TarnImage() const;
  void MarkBad();
};

class PTarnImage : public PHierarchicalImage {
 public:
  static constexpr int32_t kMaxLevels = 40;
  static constexpr int32_t kTileSide = 256;
  static constexpr uint32_t kVersion = 2;
  static constexpr uint32_t kPathRecordSize = 26;
  static constexpr uint32_t kCreateBuffer = 0x80000;
  // Statuses of the path operations.
  enum : int16_t {
    kPathNoMemory = -108,
    kPathReadFailed = -19,
    kPathWriteFailed = -20,
    kPathBadTag = -451,
    kPathBadVersion = -5502,
  };

  // A new file of that size (resolution in pixels per millimetre).
  PTarnImage(const FicNom& name, int32_t width, int32_t height, float resolution);
  // An existing file, for reading.
  PTarnImage(const FicNom& name, SearchObserver* locator);
  // An existing file over a caller's open descriptor (0: none).
  explicit PTarnImage(int32_t handle);
  ~PTarnImage() override;

  int32_t GetInfo(int32_t& width, int32_t& height, int32_t& tileWidth, int32_t& tileHeight,
                  int32_t& compression) override;
  int32_t OpenFile(int32_t mode) override;
  // Writes the header and the directory; the file stays open. 0 or -1.
  int32_t CloseFile() override;
  // Ends a created image: writes the tiles still in memory, the level records, the header and
  // the directory, and puts the file in place; every write is checked up to the last byte.
  // 0, or -1 when any of it failed (the stream's error tells which). Nothing is written after.
  int32_t CloseImage();
  // Drops a created image: nothing more is written and the stream deletes its file (a file
  // that would have replaced another is dropped, and the other stays).
  void Discard();
  int32_t ReadLevels() override;
  int32_t CreateLevels() override;

  // True on failure.
  bool GetFirstTileInfo(int32_t& width, int32_t& height, int32_t& tileWidth,
                        int32_t& tileHeight, int32_t& compression);
  // The path block: records are count x 26 bytes, released with ToolkitDelete.
  int16_t ReadPaths(uint8_t*& records, int32_t& count, uint32_t& value);
  int16_t WritePaths(const uint8_t* records, int32_t count, uint32_t value);

  PResolutionTarn* NewLevel(int32_t width, int32_t height, int32_t& levelCount);
  PResolutionTarn* NewLevelAt(uint32_t& offset, int32_t index);

  PFileTarn* TarnFile() const;
  BinaryStream* Stream() const;
  bool Creating() const { return accessMode == 1; }

  // Fields.
  uint32_t* levelOffsets = nullptr;  // owned; null for a created image
  uint32_t headerOffset = 0;
  uint32_t version = kVersion;
  uint32_t background = 0;
  uint32_t pathOffset = 0;
  uint32_t pathCount = 0;
  SearchObserver* locator = nullptr;
  // Tile reads that failed since the image was made: damaged records, records that could not be
  // read, a file that would not open.
  int32_t tileReadFailures = 0;

 private:
  void InitTarn();
  bool closed_ = false;  // CloseImage ran: the destructor writes nothing
  // Crop and hot spot as the header stored them, applied once the levels are read.
  int32_t storedCrop[4] = {0, 0, 0, 0};
  int32_t storedHotSpot[2] = {0, 0};
};
