#pragma once
// Multi-resolution image: a chain of resolution levels, each half the size of the one before,
// with the image's file. Subclasses open and create the files and build the levels.
#include <cstdint>

#include "imagekit/core/PRIImage.h"
#include "imagekit/core/TarnFileName.h"
#include "imagekit/core/ToolkitMemoryBlock.h"

class PImageFile;
class PResolutionLevel;
class PixelRowVisitor;

class PHierarchicalImage : public PRIImage {
 public:
  PHierarchicalImage(const FicNom& name, int32_t width, int32_t height, float resolution);
  PHierarchicalImage(const FicNom& name, int32_t openMode);
  PHierarchicalImage(const FicNom& name, int32_t accessMode, int32_t openMode);
  PHierarchicalImage(int32_t storage, int32_t width, int32_t height, float resolution);
  explicit PHierarchicalImage(int32_t storage);
  PHierarchicalImage(int32_t storage, int32_t accessMode);
  ~PHierarchicalImage() override;

  int32_t ReadRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* pixels,
                        int32_t level) override;
  int32_t ReadScaledImage(uint8_t* pixels, int16_t bufferWidth, int16_t boxWidth,
                          int16_t bufferHeight, const ToolkitCurves* curves, uint8_t option,
                          const CombinMatrix* matrix) override;
  uint8_t VisitSampleTiles(const int32_t corners[8], SampleTileVisitor callback,
                           int32_t level) override;
  uint8_t ReadSamplesWrapped(const int32_t corners[8], uint8_t* pixels, int32_t level) override;
  uint8_t ReadSamples(const int32_t corners[8], uint8_t* pixels, int32_t level) override;
  uint8_t ReadSamplesAtOffsets(int32_t x, int32_t y, uint8_t* pixels, int32_t unused) override;
  uint8_t ReadSamplesAtOffsetsRows(int32_t x, int32_t y, uint8_t* rows[4], int32_t unused) override;
  // Blocks as ReadSamplesAtOffsetsRows reads them, at offsets (x[n], y), block n 16 bytes into
  // the four rows from rows[r] + 16 n, where the offsets give samples one pixel apart at nearest
  // sampling. Reads the leading blocks it can (last: the last one's result) and returns how
  // many, or -1 when no block at this y can be read so.
  int32_t ReadSampleSpanRows(const int32_t* x, int32_t count, int32_t y, uint8_t* rows[4],
                             uint8_t& last);
  uint8_t ReadPixel(int32_t x, int32_t y, uint8_t* pixel, int32_t level) override;
  uint8_t HasPremultipliedAlpha() override;
  int32_t GetFileName(FicNom& name) override;
  int32_t ComputeHistograms(int32_t* channels[4], int32_t* combined,
                            const ToolkitCurves* curves) override;
  int32_t GetLevelInfo(int32_t level, int32_t& width, int32_t& height, int32_t& columns,
                       int32_t& rows) override;
  int32_t GetInfo(int32_t& width, int32_t& height, int32_t& tileWidth, int32_t& tileHeight,
                  int32_t& compression) override;
  void SetBackgroundColor(int32_t pixelType, uint32_t colour) override;
  uint8_t SetUseAlpha(uint8_t flag) override;
  int16_t Reserved25(int32_t a, int32_t b, int32_t c) override;
  void GetLastReadLevel(int32_t& level, int32_t& status) override;
  int32_t ReadScaledRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* pixels,
                              int16_t rowStride, int32_t width, int32_t height, uint8_t option,
                              float scale) override;
  int32_t SnapToSampleGrid(int32_t& x, int32_t& y, float scale) override;
  int32_t InvertAlpha() override;
  int32_t CountError() override;

  virtual int32_t GetTileBytes(int32_t& bytes);
  virtual void SetDecimationFilter(int32_t filter);
  virtual void SetAutoRegenerate(uint8_t flag);
  virtual void SetCompression(int32_t kind);
  virtual int16_t Reserved38();
  virtual int32_t OpenImage();
  virtual int32_t FileOperation3();
  virtual uint8_t EnoughDiskSpace();
  virtual int32_t WriteLine(const uint8_t* pixels);
  virtual int32_t WriteRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                 const uint8_t* pixels, int32_t channel, int32_t level);
  // The level's ReadRectangleRows and WriteRectangleRows (see PResolutionLevel).
  int32_t ReadRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixelRowVisitor& visitor,
                            int32_t level);
  int32_t WriteRectangleRows(int32_t x0, int32_t y0, int32_t x1, int32_t y1, PixelRowVisitor& visitor,
                             bool whole, int32_t level);
  virtual int32_t RegenerateLevels();
  virtual int32_t RegenerateTile(int32_t level, int32_t tile);
  virtual int32_t SetTileSize(int32_t width, int32_t height);
  virtual int32_t OpenFile(int32_t mode);
  virtual int32_t CloseFile();
  virtual int32_t FileOperation4();
  virtual int32_t BuildLevelArray();
  virtual int32_t ReadLevels();
  virtual int32_t CreateLevels();
  virtual int32_t Reserved53();
  virtual int32_t Reserved54();

  // Level by number, null outside 0 .. count - 1.
  PResolutionLevel* Level(int32_t n) const;

  // Fields.
  int32_t offsetX[16] = {};
  int32_t offsetY[16] = {};
  int32_t offsetShift = 0;
  int32_t levelCount = 0;
  TarnFileName* fileName = nullptr;  // owned copy; null for images inside a storage
  int32_t openMode = 0;
  PImageFile* file = nullptr;  // owned
  int32_t storage = 0;
  int32_t accessMode = 0;
  PResolutionLevel* firstLevel = nullptr;  // owns the chain
  PResolutionLevel** levels = nullptr;     // owned array
  int32_t basePixelType = 0;
  uint8_t flagByte = 0;
  int32_t tilePixelType = 0;
  uint8_t tileAlphaIndex = 0;
  uint8_t baseBackground[4] = {0, 0, 0, 0};
  uint8_t tileBackground[4] = {0, 0, 0, 0};
  int32_t decimationFilter = 1;
  uint8_t autoRegenerate = 1;
  int32_t compression = 0;
  ToolkitMemoryBlock compressionOptions;
  int32_t tileSide = 256;
  int32_t tileBytes = 262144;
  int32_t tileLineBytes = 1024;
  int32_t tileShift = 8;
  int32_t tileMask = 255;
  int32_t lastReadLevel = -1;
  int32_t lastReadStatus = 0;

 private:
  void InitFields();
  int32_t AutoLevel(const int32_t corners[8]) const;
  uint8_t SampleRead(const int32_t corners[8], uint8_t* pixels, int32_t level, bool wrap);
  void RecordRead(int32_t level);
};

// The 2 x 2 black and white check pattern written by failed 16-sample reads.
void FillFailedSamples(uint8_t* pixels);
