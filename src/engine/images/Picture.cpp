/*
 * Reads a placed photo's pixels and applies the project's colour changes to them. A one- or
 * sixteen-pixel read goes through the cloning overlay when there is one, otherwise straight to the
 * toolkit image, and then through the colour matrix and the curves. Pictures of one file share the
 * image and its view; the image itself carries the count of pictures using it, so constructors,
 * the destructor and SetFilteringValue must keep that count in step.
 */
#include "engine/images/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/images/ImageObject.h"
#include "engine/images/MaskClone.h"
#include "imagekit/core/PHierarchicalImage.h"
#include "imagekit/flashpix/FPXImageView.h"
#include "imagekit/view/PImageView.h"

namespace {
constexpr int64_t kOne = 4096;  // one pixel in 20.12
}  // namespace

int32_t& TImagePicture::SaveId(PHierarchicalImage* img) { return img->userValues[0]; }
int32_t& TImagePicture::PictureCount(PHierarchicalImage* img) { return img->userValues[1]; }

TImagePicture::TImagePicture(PHierarchicalImage* img, PImageView* v, const FicNom& f, bool memory)
    : image(img), view(v), inMemory(memory), file(f) {
  if (image) {
    ++PictureCount(image);
    useAlpha = (image->GetUseAlpha() || image->HasPremultipliedAlpha()) ? 1 : 0;
  }
  if (view) {
    TakeViewTransform();
    view->GetFilteringValue(filtering);
  } else if (image) {
    int32_t h = 0, w = 0;
    GetSize(h, w);
    // Without a view the placement is a plain scale: a height of 3000 pixels at a resolution of 10
    // gives 300. A resolution of 0 falls back to 1.
    const float k = image->resolution > 0 ? float(h) / image->resolution : 1.0f;
    transform = PerspectiveMatrix(k, 0, 0, k, 0, 0, 0, 0);
  }
  ResetCrop();
}

// The copy shares the image, the view and the clone chain, so the image's count goes up. The list
// links are not copied: next and prev stay null until the copy is put in a list itself.
TImagePicture::TImagePicture(const TImagePicture& o)
    : curves(o.curves),
      matrix(o.matrix),
      cloningOverlay(o.cloningOverlay),
      image(o.image),
      view(o.view),
      filtering(o.filtering),
      level(o.level),
      useAlpha(o.useAlpha),
      inMemory(o.inMemory),
      file(o.file),
      transform(o.transform) {
  std::copy(o.crop, o.crop + 4, crop);
  if (image) ++PictureCount(image);
}

TImagePicture::~TImagePicture() {
  // The last picture frees the toolkit objects. When there is a view only the view is deleted, and
  // the image is left to it.
  if (image && --PictureCount(image) <= 0) {
    if (view)
      delete view;
    else
      delete image;
  }
}

// Moves the placement from the view to the picture, leaving the default matrix in the view so that
// the placement is held in one place.
void TImagePicture::TakeViewTransform() {
  view->GetTransform(&transform);
  view->SetTransform(PerspectiveMatrix());
}

void TImagePicture::GetSize(int32_t& height, int32_t& width) const {
  height = width = 0;
  if (!image) return;
  int32_t x0, y0, x1, y1;
  image->GetCropRect(x0, y0, x1, y1);
  // Equal edges mean no crop on that axis, and the image's own extent is used. Reversed edges are
  // accepted: 100 and 40 give 60.
  width = x1 != x0 ? std::abs(x1 - x0) : image->width;
  height = y1 != y0 ? std::abs(y1 - y0) : image->height;
}

void TImagePicture::SetCropRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool clamp) {
  if (clamp) {
    int32_t h = 0, w = 0;
    GetSize(h, w);
    auto axis = [](int32_t& lo, int32_t& hi, int32_t size) {
      if (hi < lo) std::swap(lo, hi);
      // The product is taken in 64 bits and capped, since 524288 pixels in 20.12 no longer fit an
      // int32_t. For 100 pixels the extent is 409600: the low edge is held to 0..409599 and the
      // high edge to 1..409600, so a crop wholly beyond the image shrinks to its last 1/4096
      // pixel.
      const int64_t extent = std::min<int64_t>(int64_t(size) * kOne, INT32_MAX);
      lo = int32_t(std::clamp<int64_t>(lo, 0, std::max<int64_t>(extent - 1, 0)));
      hi = int32_t(std::clamp<int64_t>(hi, 1, std::max<int64_t>(extent, 1)));
    };
    axis(x0, x1, w);
    axis(y0, y1, h);
  }
  crop[0] = x0;
  crop[1] = y0;
  crop[2] = x1;
  crop[3] = y1;
}

void TImagePicture::GetCropRect(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) const {
  // Every edge is a 20.12 value: whole pixels by the same shift.
  x0 = crop[0] >> 12;
  y0 = crop[1] >> 12;
  x1 = crop[2] >> 12;
  y1 = crop[3] >> 12;
}

void TImagePicture::ResetCrop() {
  if (!image) {
    // With no image to measure, the crop is a square of one pixel.
    SetCropRect(0, 0, 4096, 4096, false);
    return;
  }
  int32_t h = 0, w = 0;
  GetSize(h, w);
  SetCropRect(0, 0, int32_t(std::min<int64_t>(w * kOne, INT32_MAX)),
              int32_t(std::min<int64_t>(h * kOne, INT32_MAX)), false);
}

int32_t TImagePicture::GetResolutionDpi() const {
  if (!image) return 0;
  // The factor 25.4 turns samples per millimetre into samples per inch, rounded to the nearest:
  // 11.811 gives 299.9994 and so 300.
  return int32_t(std::floor(double(image->resolution) * 25.4 + 0.5));
}

void TImagePicture::ChooseLevel(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2) {
  int64_t s = 0;
  for (int32_t v : {dx1, dy1, dx2, dy2}) {
    const int64_t whole = v >> 12;
    s += whole * whole;
  }
  int32_t n = 0;
  // Counts the bits of a quarter of the summed squares; half that count is the whole part of the
  // step's base-2 logarithm. Steps of (4, 0) and (0, 4) sum to 32, a quarter is 8, which has 4
  // bits, so the level is 2. Steps of one pixel give level 0.
  for (uint64_t q = uint64_t(s) / 4; q; q >>= 1) ++n;
  level = n / 2;
}

void TImagePicture::Apply(uint8_t* pixel) const {
  if (matrix.active) {
    // The matrix reads from a copy because its result is written over the pixel.
    uint8_t in[4] = {pixel[0], pixel[1], pixel[2], pixel[3]};
    matrix.ApplyToPixel(pixel, in);
  }
  // The curves index with the values the matrix produced, so the two steps cannot be swapped. Byte
  // 0 is not touched by them.
  if (curves.valid)
    for (int c = 0; c < 3; ++c) pixel[1 + c] = curves.tables[c][pixel[1 + c]];
}

bool TImagePicture::ReadImage16(const int32_t corners[8], uint8_t* pixels) const {
  if (!image) return false;
  // Block reads use a level two below the chosen one, not under 0: 3 becomes 1 and 1 becomes 0.
  // The automatic setting, -1, is passed on as it is.
  const int32_t finer = level == -1 ? -1 : std::max(0, level - 2);
  return image->ReadSamples(corners, pixels, finer) != 0;
}

bool TImagePicture::ReadImage1(int32_t x, int32_t y, uint8_t* pixel) const {
  if (!image) return false;
  return image->ReadPixel(x, y, pixel, level) != 0;
}

bool TImagePicture::ReadPixels16(const int32_t corners[8], uint8_t* pixels) const {
  if (!image) return false;
  const auto* overlay = dynamic_cast<const MaskClone*>(cloningOverlay.Get());
  const bool ok = overlay ? overlay->ReadPixels16(*this, corners, pixels) : ReadImage16(corners, pixels);
  if (!ok) return false;
  // Colour changes come after the cloning, so copied and original pixels get them alike, and once.
  if (matrix.active || curves.valid)
    for (int i = 0; i < 16; ++i) Apply(pixels + 4 * i);
  return true;
}

bool TImagePicture::ReadPixel(int32_t x, int32_t y, uint8_t* pixel) const {
  if (!image) return false;
  const auto* overlay = dynamic_cast<const MaskClone*>(cloningOverlay.Get());
  const bool ok = overlay ? overlay->ReadPixel(*this, x, y, pixel) : ReadImage1(x, y, pixel);
  if (ok) Apply(pixel);
  return ok;
}

int32_t TImagePicture::ReadScaledImage(uint8_t* pixels, int16_t w, int16_t minimum, int16_t h) const {
  if (!image) return kErrFileNotFound;
  // useAlpha is also set for an image that merely has premultiplied alpha, so the image's own
  // setting is asked again here.
  const uint8_t alpha = useAlpha && image->GetUseAlpha();
  ToolkitCurves tables;
  tables.enabled = curves.valid;
  std::memcpy(tables.tables, curves.tables, sizeof tables.tables);
  return image->ReadScaledImage(pixels, w, minimum, h, &tables, alpha, &matrix);
}

int32_t TImagePicture::SetFilteringValue(float value) {
  if (value == filtering) return 0;
  // The view's sharpness would change for the other pictures too, so a shared picture first opens
  // the file again. The checks come before any member changes: on an error the picture keeps its
  // old image, view and value.
  if (image && PictureCount(image) > 1) {
    FicNom name;
    if (image->GetFileName(name) != 0 || name.IsNull()) return 13003;
    const FileTypePtr type = name.GetFileType();
    if (!type.Get() || type->GetTypeCode() != TypeCode("FPix")) return kErrWrongType;
    auto* own = new (std::nothrow) FPXImageView(name, nullptr, nullptr);
    if (!own) return 13003;
    if (own->errorNumber != 0 || !own->Image()) {
      delete own;
      return 13003;
    }
    // The old image loses this picture from its count before the pointer is replaced. The old view
    // is not deleted, as the remaining pictures still use it.
    --PictureCount(image);
    view = own;
    image = own->Image();
    ++PictureCount(image);
    TakeViewTransform();
  }
  filtering = value;
  if (view) view->SetFilteringValue(value);
  return 0;
}

void TImagePicture::NotifyClip(int32_t value) {
  if (auto* overlay = dynamic_cast<const MaskClone*>(cloningOverlay.Get())) overlay->SetMaskFlag(value != 0);
}
