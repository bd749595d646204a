/*
 * Gives callers one set of virtual calls for pixels, samples and scaled views, whatever image
 * stands behind them. A concrete subclass must supply GetLevelInfo and GetInfo and overrides the
 * other reads it supports. The public fields are shared state: resolution levels read the crop and
 * alpha switches directly, so a change takes effect at their next read.
 */
#pragma once
// Abstract raster image of the toolkit: size, resolution, crop rectangle, hot spot, alpha
// switches and error counting; most pixel operations answer "not implemented".
#include <cstdint>

class FicNom;
class CombinMatrix;

// Optional tone curves: a flag byte at offset 4, then three 256-byte tables.
struct ToolkitCurves {
  uint8_t reserved[4] = {0, 0, 0, 0};
  // Zero makes readers ignore the tables even when a curves pointer is given.
  uint8_t enabled = 0;
  // Table k - 1 maps pixel byte k, for k = 1 to 3; byte 0 is not mapped.
  uint8_t tables[3][256] = {};
};

// Callback of sample-tile visits: (value, tile index).
using SampleTileVisitor = void (*)(int32_t value, int32_t tile);

class PRIImage {
 public:
  PRIImage();
  PRIImage(int32_t width, int32_t height, float resolution);
  virtual ~PRIImage();
  // Subclasses own raw pointers, such as the level chain; a member-wise copy would delete them
  // twice.
  PRIImage(const PRIImage&) = delete;
  PRIImage& operator=(const PRIImage&) = delete;

  virtual int32_t ReadRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* pixels,
                                int32_t level);
  virtual int32_t ReadScaledImage(uint8_t* pixels, int16_t bufferWidth, int16_t boxWidth,
                                  int16_t bufferHeight, const ToolkitCurves* curves,
                                  uint8_t option, const CombinMatrix* matrix);
  virtual uint8_t VisitSampleTiles(const int32_t corners[8], SampleTileVisitor callback,
                                   int32_t level);
  virtual uint8_t ReadSamplesWrapped(const int32_t corners[8], uint8_t* pixels, int32_t level);
  virtual uint8_t ReadSamples(const int32_t corners[8], uint8_t* pixels, int32_t level);
  virtual uint8_t ReadSamplesAtOffsets(int32_t x, int32_t y, uint8_t* pixels, int32_t unused);
  virtual uint8_t ReadSamplesAtOffsetsRows(int32_t x, int32_t y, uint8_t* rows[4], int32_t unused);
  virtual uint8_t ReadPixel(int32_t x, int32_t y, uint8_t* pixel, int32_t level);
  virtual uint8_t HasPremultipliedAlpha();
  virtual int32_t GetFileName(FicNom& name);
  virtual int32_t GetDimensions(int32_t& width, int32_t& height);
  virtual int32_t GetResolution(float& resolution);
  virtual int32_t ComputeHistograms(int32_t* channels[4], int32_t* combined,
                                    const ToolkitCurves* curves);
  // The right and bottom ends are excluded: the full crop of a 200 x 100 image is (0, 0, 200,
  // 100).
  virtual int32_t GetCropRect(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);
  // Relative to the crop corner: a stored hotSpotX of 50 with cropX0 at 20 gives 30.
  virtual int32_t GetHotSpot(int32_t& x, int32_t& y);
  virtual int32_t GetLevelInfo(int32_t level, int32_t& width, int32_t& height, int32_t& columns,
                               int32_t& rows) = 0;
  virtual int32_t GetInfo(int32_t& width, int32_t& height, int32_t& tileWidth,
                          int32_t& tileHeight, int32_t& compression) = 0;
  virtual int32_t SetCropRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  virtual void ResetCropRect();
  virtual void SetBackgroundColor(int32_t pixelType, uint32_t colour);
  virtual uint8_t GetUseAlpha();
  virtual uint8_t SetUseAlpha(uint8_t flag);
  virtual int32_t SetComposite(uint8_t flag);
  virtual int32_t SetInvertAlpha(uint8_t flag);
  virtual int16_t Reserved25(int32_t a, int32_t b, int32_t c);
  virtual int32_t GetErrorState();
  virtual void GetLastReadLevel(int32_t& level, int32_t& status);
  virtual int32_t ReadScaledRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                      uint8_t* pixels, int16_t rowStride, int32_t width,
                                      int32_t height, uint8_t option, float scale);
  virtual int32_t SnapToSampleGrid(int32_t& x, int32_t& y, float scale);
  virtual int32_t SetHotSpot(int32_t x, int32_t y);
  virtual int32_t Init(int32_t width, int32_t height, float resolution);
  virtual int32_t InvertAlpha();
  virtual int32_t CountError();

  // Fields.
  int32_t height = 0;
  int32_t width = 0;
  float resolution = 11.811024f;
  // Blending in a level needs this flag plus alpha, either in the level or through useAlpha.
  uint8_t composite = 0;
  uint8_t useAlpha = 0;
  // The last flag SetInvertAlpha accepted, kept to detect a change.
  uint8_t invertAlpha = 0;
  // In image coordinates, so a new crop changes what GetHotSpot answers but not the point itself.
  int32_t hotSpotX = 0;
  int32_t hotSpotY = 0;
  int32_t cropX0 = 0;
  int32_t cropY0 = 0;
  int32_t cropX1 = 0;
  int32_t cropY1 = 0;
  void* owner = nullptr;
  uint8_t subclassFlag = 1;
  int32_t userValues[2] = {0, 0};
  // Stays 0 until CountError has been called six times, then -1.
  int32_t errorState = 0;
  int32_t errorCount = 0;
};
