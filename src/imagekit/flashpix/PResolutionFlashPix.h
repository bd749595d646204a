#pragma once
// A resolution level kept in a FlashPix file: one storage "Resolution %04d" holding the
// subimage header (size and tile table) and the subimage data (the tiles), plus the level's
// description properties in the image contents.
#include <cstdint>
#include <memory>
#include <vector>

#include "imagekit/core/PResolutionLevel.h"
#include "imagekit/core/PixelTypes.h"
#include "imagekit/jpeg/AdaptiveHuffmanTables.h"
#include "ole/ole.h"

class OLEStorage;
class OLEHeaderStream;
class PFlashPixImage;
class PFileFlashPix;
struct JpegTableCache;

// Class ids of a resolution's storage and streams.
extern const GUID kFPXResolutionClass;
extern const GUID kFPXSubimageHeaderClass;
extern const GUID kFPXSubimageDataClass;

// Colour space number of a description: the last channel that names one decides.
uint32_t FPXColourSpace(const ColorSpaceDescription& description);
// Channel description word of a channel code in a colour space, and back.
uint32_t FPXChannelSpec(int32_t code, uint32_t space, bool flag, bool premultipliedColour);
// The channel code of a description word, or fallback when it names none.
int32_t FPXChannelCode(uint32_t channelDesc, int32_t fallback);

class PResolutionFlashPix : public PResolutionLevel {
 public:
  static constexpr int32_t kTableCacheBytes = 18784;

  PResolutionFlashPix(PHierarchicalImage* image, int32_t value, int32_t levelNumber);
  PResolutionFlashPix(PHierarchicalImage* image, int32_t width, int32_t height, int32_t* counter);
  ~PResolutionFlashPix() override;

  int32_t WriteLine(const uint8_t* pixels, int32_t channel) override;
  int32_t WriteRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* pixels,
                         int32_t channel) override;
  int32_t ReadRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* pixels) override;
  int32_t ReadRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixelRowVisitor& visitor) override;
  int32_t WriteRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixelRowVisitor& visitor,
                             bool whole) override;
  int32_t ReadScaledRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* pixels,
                              int32_t rowStride, int32_t width, int32_t height, uint8_t option,
                              float scale) override;
  uint8_t VisitSampleTiles(const int32_t xs[16], const int32_t ys[16], int32_t value,
                           SampleTileVisitor callback) override;
  bool ReadDescription() override;
  uint8_t ReadSamplesRows(const int32_t positions[32], uint8_t* rows[4]) override;
  int32_t ReadBlockSpanRows(const int32_t* x, int32_t count, int32_t y, uint8_t* rows[4],
                            uint8_t* results) override;
  uint8_t ReadSamples(const int32_t xs[16], const int32_t ys[16], uint8_t* pixels) override;
  uint8_t ReadSamplesInterpolatedRows(const int32_t xs[16], const int32_t ys[16], uint8_t* rows[4]) override;
  uint8_t ReadSamplesInterpolated(const int32_t xs[16], const int32_t ys[16], uint8_t* pixels) override;
  uint8_t ReadPixel(int32_t x, int32_t y, uint8_t* pixel) override;
  uint8_t ReadPixelInterpolated(int32_t x, int32_t y, uint8_t* pixel) override;
  int32_t ComputeHistograms(int32_t* channels[4], int32_t* combined, const ToolkitCurves* curves) override;
  bool IsNearCropEdge(int32_t x, int32_t y) override;
  int32_t SnapToSampleGrid(int32_t& x, int32_t& y, float scale) override;
  int32_t GetInfo(int32_t& width, int32_t& height, int32_t& columns, int32_t& rows) override;
  void AllocateTiles() override;
  PTile* MakeTile(int32_t index) override;
  int32_t ReadFitted(uint8_t* pixels, int32_t rowStride, int32_t boxWidth, int32_t boxHeight,
                     const ToolkitCurves* curves, uint8_t option, const CombinMatrix* matrix) override;
  // Writes the subimage header; true when every write succeeded.
  bool Commit() override;
  int32_t ReceiveQuadrant(int32_t column, int32_t row, const uint8_t* pixels, int32_t width,
                          int32_t height) override;
  int32_t ReceiveQuadrantHooked(int32_t column, int32_t row, const uint8_t* pixels, int32_t width,
                                int32_t height) override;
  int32_t PropagateAll() override;
  int32_t PropagateTile(int32_t index) override;
  int32_t PropagateTileHooked(int32_t index) override;

  // False on success.
  bool ReadHeader();
  // Reads the block of the tile table that holds tile index's entry (a level opened for reading
  // reads its table a block of kTableBlock entries at a time, as views reach them) and gives the
  // block's tile objects their entries. False when the block could not be read.
  bool ReadTableEntries(int32_t index);
  static constexpr int32_t kTableBlock = 32;
  bool Create();
  bool Open();
  bool Load();
  // 0 when the level has tiles, -1 when it has none and could not get them.
  int32_t EnsureLoaded();
  bool ReadProperties();
  bool WriteProperties();

  PFlashPixImage* FpxImage() const;
  PFileFlashPix* File() const;
  int32_t ResolutionNumber() const;
  OLEHeaderStream* DataStream() const { return dataStream; }
  // Size of the data stream (from the start of its tile area), cached after the first ask.
  int64_t DataStreamSize();

  // Fields.
  ColorSpaceDescription colorSpace;
  uint16_t channelCount = 0;
  int32_t storedType = 0;
  int32_t defaultCompression = 0;
  uint32_t defaultJpegSubtype = 0;
  uint8_t jpegQuality = 10;
  uint8_t tablesSelector = 0;
  JpegTableCache* tableCache = nullptr;  // owned, kTableCacheBytes
  uint8_t* jpegTables = nullptr;         // owned copy of the loaded tables
  int32_t jpegTablesLength = 0;
  uint8_t loadedSelector = 0;
  uint8_t reloadTables = 0;
  // The Huffman tables the level's JPEG tiles are written with, made at the first such tile.
  std::unique_ptr<AdaptiveHuffmanTables> huffmanTables;
  OLEStorage* storage = nullptr;
  OLEHeaderStream* headerStream = nullptr;
  OLEHeaderStream* dataStream = nullptr;
  int64_t dataSize = -1;
  uint8_t gaveUp = 0;
  uint32_t tableOffset = 0;              // of the tile table in the header stream
  // Per block of kTableBlock tiles, while the table is read in pieces: the block's entries once
  // read (empty before).
  std::vector<std::vector<uint8_t>> tableBlocks;

 private:
  void InitFields();
  void CloseStorage();
  bool ReadFailed();
  bool Loaded() { return EnsureLoaded() == 0; }
  bool ReadLoaded();
};
