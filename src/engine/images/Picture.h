#pragma once
// A photo as placed in a project: the toolkit image (shared by the pictures of one file) with the
// project's own curves, colour matrix, sharpness, crop, placement, read level and clone records.
#include <cstdint>

#include "foundation/FicNom.h"
#include "foundation/RefObject.h"
#include "imagekit/core/CombinMatrix.h"
#include "imagekit/core/PerspectiveMatrix.h"
#include "engine/images/PickedColorSet.h"

class PHierarchicalImage;
class PImageView;

class TImagePicture {
 public:
  TImagePicture(PHierarchicalImage* image, PImageView* view, const FicNom& file, bool inMemory);
  TImagePicture(const TImagePicture& other);
  TImagePicture& operator=(const TImagePicture&) = delete;
  virtual ~TImagePicture();

  // Crop height and width when cropped, else the image's.
  void GetSize(int32_t& height, int32_t& width) const;
  // 20.12 values; with clamp each axis is ordered and clamped to the image.
  void SetCropRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool clamp);
  // Whole pixels (every 20.12 value shifted right by 12).
  void GetCropRect(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const;
  void GetCropRect20_12(int32_t out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = crop[i];
  }
  void ResetCrop();
  int32_t GetResolutionDpi() const;
  void ChooseLevel(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2);
  void SetAutoLevel() { level = -1; }
  int32_t Level() const { return level; }
  void SetLevel(int32_t l) { level = l; }
  // Sixteen toolkit pixels for the eight 20.12 corner values; false when the read failed.
  bool ReadPixels16(const int32_t corners[8], uint8_t* pixels) const;
  bool ReadPixel(int32_t x, int32_t y, uint8_t* pixel) const;
  // The image's own pixels, without the cloning overlay and the colour changes.
  bool ReadImage16(const int32_t corners[8], uint8_t* pixels) const;
  bool ReadImage1(int32_t x, int32_t y, uint8_t* pixel) const;
  int32_t ReadScaledImage(uint8_t* pixels, int16_t width, int16_t minimumSourceWidth, int16_t height) const;
  float GetFilteringValue() const { return filtering; }
  // Gives a picture that shares its image a view of its own first; an error code.
  int32_t SetFilteringValue(float value);
  PerspectiveMatrix GetTransform() const { return transform; }
  void SetTransform(const PerspectiveMatrix& m) { transform = m; }
  // Whether the masks of the clone records are written with the project.
  void NotifyClip(int32_t value);
  FicNom GetFileName() const { return file; }

  PHierarchicalImage* Image() const { return image; }
  PImageView* View() const { return view; }
  bool InMemory() const { return inMemory != 0; }
  bool UsesAlpha() const { return useAlpha != 0; }
  void SetUseAlpha(bool on) { useAlpha = on; }

  // The spare words of a toolkit image: save identity and picture count.
  static int32_t& SaveId(PHierarchicalImage* image);
  static int32_t& PictureCount(PHierarchicalImage* image);

  PickedColorSet curves;
  CombinMatrix matrix;
  // The chain of clone records (MaskClone) painted with the cloning tool, shared; none when the
  // photo has none.
  PSmartPtr cloningOverlay;
  // The links of the service's list of open pictures.
  TImagePicture* next = nullptr;
  TImagePicture* prev = nullptr;

 private:
  void Apply(uint8_t* pixel) const;
  void TakeViewTransform();

  PHierarchicalImage* image = nullptr;
  PImageView* view = nullptr;
  float filtering = 0;
  int32_t level = 0;
  int32_t crop[4] = {0, 0, 4096, 4096};
  uint8_t useAlpha = 0;
  uint8_t inMemory = 0;
  FicNom file;
  PerspectiveMatrix transform;
};
