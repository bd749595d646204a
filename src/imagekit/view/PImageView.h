#pragma once
// Viewing state of a hierarchical image: the transform from output positions to image
// positions (millimetres), the region of interest, the result size and the pixel effects
// (contrast, colour twist, filtering) that tiles apply when they are read.
#include <cstdint>

#include "imagekit/core/PerspectiveMatrix.h"

class PHierarchicalImage;
class PColorTwist;

class PImageView {
 public:
  // No image, owned-image mode; a subclass stores its image and calls SetDefaults.
  PImageView();
  // Over a borrowed image; starts as a copy of the image's first view when it has one.
  explicit PImageView(PHierarchicalImage* image);
  virtual ~PImageView();
  PImageView(const PImageView&) = delete;
  PImageView& operator=(const PImageView&) = delete;

  virtual int32_t ApplyAffine(float x, float y, float m00, float m01, float m10, float m11);
  // transform = transform x m (m acts first on output positions); the result size follows.
  virtual int32_t ApplyTransform(const PerspectiveMatrix& m);
  virtual int32_t SetWritable(uint8_t flag);

  void SetDefaults();

  int32_t SetTransform(const PerspectiveMatrix& m);
  int32_t GetTransform(PerspectiveMatrix* m) const;
  // dx, dy in toolkit units: the image moves by (dx, dy) in output space.
  int32_t Translate(float dx, float dy);
  // Output positions of the corners (0, 0), (w, 0), (0, h), (w, h) of the image (mm).
  void GetImageCorners(PerspectivePoint corners[4]) const;
  void GetBoundingBox(PerspectivePoint& min, PerspectivePoint& max) const;
  // Bounding box in toolkit units.
  int32_t GetOutputBox(float& x0, float& y0, float& x1, float& y1) const;
  int32_t GetResultSize(float& width, float& height) const;

  // -2 when x1 < x0 or y1 < y0.
  int32_t SetRegionOfInterest(float x0, float y0, float x1, float y1);
  int32_t ResetRegion();

  int32_t SetContrast(float c);
  int32_t SetColorTwist(const PColorTwist* twist);
  int32_t SetFilteringValue(float v);
  int32_t GetContrast(float& c) const;
  int32_t GetFilteringValue(float& v) const;
  int32_t GetColorTwist(PColorTwist& twist) const;
  int32_t GetRevision() const { return revision; }

  bool ContrastActive() const { return contrastActive != 0; }
  bool FilteringActive() const { return filteringActive != 0; }
  bool ColorTwistActive() const { return colorTwistActive != 0 && colorTwist; }
  // The view's own twist, null when inactive.
  const PColorTwist* ColorTwist() const { return colorTwistActive ? colorTwist : nullptr; }
  PHierarchicalImage* Image() const { return image; }
  // The first view of an image, null when it has none.
  static PImageView* FirstViewOf(const PHierarchicalImage* image);

  void UpdateFixedScale();
  uint8_t UpdateRotatedFlag();
  // One 4 x 4 block of samples whose top-left sample is at output (x, y), extent to
  // (xEnd, yEnd); samples outside the result area keep the caller's pixels. block: 64 bytes.
  uint8_t Read16Samples(float x, float y, float xEnd, float yEnd, uint8_t* block);
  // Read16Samples of count blocks side by side, block n at x = xOrigin + (column + 4 n) / scale
  // and y, each step wide and high, its rows 16 bytes into the four rows from rows[r] + 16 n.
  // Reads the leading blocks that lie inside the result area with samples one pixel apart
  // (last: the last one's result); returns how many, or -1 when no block at this y can be read so.
  // columns (may be null) keeps the blocks' columns between calls for the same row of blocks at
  // another y: an unturned view's columns do not change with y.
  struct SpanColumns;
  int32_t ReadBlockSpan(float xOrigin, float scale, int32_t column, int32_t count, float y,
                        float step, uint8_t* rows[4], uint8_t& last, SpanColumns* columns = nullptr);

  // Fields.
  float fixedScale = 0;
  uint8_t rotated = 0;
  PerspectiveMatrix transform;
  PHierarchicalImage* image = nullptr;
  uint8_t borrowed = 0;
  float attachHeight = 0;
  float attachWidth = 0;
  float imageHeight = 0;
  float imageWidth = 0;
  float regionX0 = 0;
  float regionY0 = 0;
  float regionX1 = 0;
  float regionY1 = 0;
  uint8_t resultFollows = 1;
  float resultHeight = 0;
  float resultWidth = 0;
  uint8_t contrastActive = 0;
  float contrast = 1.0f;
  uint8_t filteringActive = 0;
  float filteringValue = 0;
  uint8_t colorTwistActive = 0;
  PColorTwist* colorTwist = nullptr;  // owned
  int32_t revision = 0;

 protected:
  void ResultFollows();
  // Image size in mm from its crop rectangle.
  void ImageSizeMm(float& width, float& height) const;
};

// The columns of a row of blocks as ReadBlockSpan found them, with what they were found from.
struct PImageView::SpanColumns {
  static constexpr int32_t kMost = 256;
  bool valid = false;
  float xOrigin = 0, scale = 0, step = 0, resultWidth = 0;
  int32_t column = 0, count = 0;
  double k = 0;
  float a = 0, x0 = 0;
  int32_t leading = 0;  // the leading blocks inside the result area
  float first = 0;      // the first block's x
  int32_t ox[kMost] = {};
};
