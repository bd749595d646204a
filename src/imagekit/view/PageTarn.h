#pragma once
// A rectangle of page pixels laid over an image view's output space, rendered in blocks of
// 4 x 4 samples through a four-row buffer.
#include <cstdint>

#include "imagekit/core/PerspectiveMatrix.h"
#include "imagekit/view/PImageView.h"

class PHierarchicalImage;

struct PageDescription {
  PHierarchicalImage* image = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  float scale = 1.0f;  // page pixels per output unit
  float xOrigin = 0;   // output position of page pixel (0, 0)
  float yOrigin = 0;
  PerspectiveMatrix transform;
};

class PageTarn {
 public:
  explicit PageTarn(const PageDescription& description);
  // Over view's image, scale = height, fitted to the page rotated by angle (radians).
  PageTarn(PImageView* view, int32_t width, int32_t height, float angle);
  virtual ~PageTarn();
  PageTarn(const PageTarn&) = delete;
  PageTarn& operator=(const PageTarn&) = delete;

  // Columns x0 .. x1 - 1 of rows y0 .. y1 - 1 into destination (may be null; rows
  // rowLength pixels apart). The last block read's result, 0 when none, 24 without memory.
  uint8_t ReadRectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* destination,
                        int32_t rowLength, uint8_t highQuality);
  // The row's pixels (buffer width pixels from page column 0); null without a buffer.
  uint8_t* GetRow(int32_t row, uint8_t& ok);
  // Whole page into width x height pixels: 0, 253 or 254.
  int32_t ReadPage(uint8_t* destination);

  PImageView* View() const { return view; }

  // Fields.
  int32_t height = 0;
  int32_t width = 0;
  PImageView* view = nullptr;  // owned
  PHierarchicalImage* image = nullptr;
  float xOrigin = 0;
  float yOrigin = 0;
  float scale = 1.0f;
  int32_t cachedBlockRow = -1;
  int32_t bufferWidth = 0;
  uint8_t* rowBuffer = nullptr;  // owned
  uint8_t* rowPointers[4] = {nullptr, nullptr, nullptr, nullptr};

 private:
  void FitRotated(float angle);
  int32_t bufferColumn = 0;  // page column of the buffer's first pixel
  PImageView::SpanColumns spanColumns;  // the last row of blocks' columns
  void FreeBuffer();
};

enum : int32_t {
  kPageRowUnreadable = 254,
  kPageRowNotCopied = 253,
};
