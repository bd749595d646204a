/*
 * Keeps the size, crop rectangle and hot spot of an image, and answers the pixel operations with
 * not-implemented codes until a subclass overrides them. Init sets size, full crop and centred hot
 * spot together, so calling it again discards an earlier crop. Crop and hot spot are stored in
 * image coordinates, but the hot spot is passed in and out relative to the crop corner.
 */
#include "imagekit/core/PRIImage.h"

#include <utility>

#include "imagekit/core/ToolkitContext.h"

PRIImage::PRIImage() {
  if (gToolkitContext) useAlpha = gToolkitContext->useAlphaDefault;
}

// Init is virtual; the qualified name shows that the base version runs here, as no subclass part
// exists yet.
PRIImage::PRIImage(int32_t w, int32_t h, float r) : PRIImage() { PRIImage::Init(w, h, r); }

PRIImage::~PRIImage() = default;

int32_t PRIImage::ReadRectangle(int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t) {
  return kTkNotImplemented;
}
int32_t PRIImage::ReadScaledImage(uint8_t*, int16_t, int16_t, int16_t, const ToolkitCurves*,
                                  uint8_t, const CombinMatrix*) {
  return kTkNotImplemented;
}
uint8_t PRIImage::VisitSampleTiles(const int32_t*, SampleTileVisitor, int32_t) {
  return kTkNotImplementedByte;
}
uint8_t PRIImage::ReadSamplesWrapped(const int32_t*, uint8_t*, int32_t) {
  return kTkNotImplementedByte;
}
uint8_t PRIImage::ReadSamples(const int32_t*, uint8_t*, int32_t) { return kTkNotImplementedByte; }
uint8_t PRIImage::ReadSamplesAtOffsets(int32_t, int32_t, uint8_t*, int32_t) {
  return kTkNotImplementedByte;
}
uint8_t PRIImage::ReadSamplesAtOffsetsRows(int32_t, int32_t, uint8_t**, int32_t) {
  return kTkNotImplementedByte;
}
uint8_t PRIImage::ReadPixel(int32_t, int32_t, uint8_t*, int32_t) { return kTkNotImplementedByte; }
uint8_t PRIImage::HasPremultipliedAlpha() { return 0; }
int32_t PRIImage::GetFileName(FicNom&) { return kTkNotImplemented; }

int32_t PRIImage::GetDimensions(int32_t& w, int32_t& h) {
  w = width;
  h = height;
  return 0;
}

int32_t PRIImage::GetResolution(float& r) {
  r = resolution;
  return 0;
}

int32_t PRIImage::ComputeHistograms(int32_t**, int32_t*, const ToolkitCurves*) {
  return kTkNotImplemented;
}

int32_t PRIImage::GetCropRect(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
  x0 = cropX0;
  y0 = cropY0;
  x1 = cropX1;
  y1 = cropY1;
  return 0;
}

int32_t PRIImage::GetHotSpot(int32_t& x, int32_t& y) {
  x = hotSpotX - cropX0;
  y = hotSpotY - cropY0;
  return 0;
}

// Corners may come in either order. On a 200 x 100 image, (300, 10, -5, 50) is swapped and clamped
// to (0, 10, 200, 50).
int32_t PRIImage::SetCropRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  int32_t w = 0, h = 0;
  if (GetDimensions(w, h) != kTkNotImplemented) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > w) x1 = w;
    if (y1 > h) y1 = h;
  }
  cropX0 = x0;
  cropY0 = y0;
  cropX1 = x1;
  cropY1 = y1;
  return 0;
}

void PRIImage::ResetCropRect() {
  cropX0 = 0;
  cropY0 = 0;
  cropX1 = width;
  cropY1 = height;
}

void PRIImage::SetBackgroundColor(int32_t, uint32_t) {}
uint8_t PRIImage::GetUseAlpha() { return useAlpha; }

uint8_t PRIImage::SetUseAlpha(uint8_t flag) {
  useAlpha = flag;
  return 1;
}

int32_t PRIImage::SetComposite(uint8_t flag) {
  composite = flag;
  return 0;
}

// InvertAlpha runs only on a change, so repeating a flag does not invert twice. While useAlpha is
// off the request is dropped, not remembered.
int32_t PRIImage::SetInvertAlpha(uint8_t flag) {
  if (useAlpha && flag != invertAlpha) {
    invertAlpha = flag;
    InvertAlpha();
  }
  return 0;
}

int16_t PRIImage::Reserved25(int32_t, int32_t, int32_t) { return kTkNotImplemented; }
int32_t PRIImage::GetErrorState() { return errorState; }

// Writes -1 for no level and leaves status untouched.
void PRIImage::GetLastReadLevel(int32_t& level, int32_t&) { level = -1; }

int32_t PRIImage::ReadScaledRectangle(int32_t, int32_t, int32_t, int32_t, uint8_t*, int16_t,
                                      int32_t, int32_t, uint8_t, float) {
  return kTkNotImplemented;
}

int32_t PRIImage::SnapToSampleGrid(int32_t&, int32_t&, float) { return kTkNotImplemented; }

int32_t PRIImage::SetHotSpot(int32_t x, int32_t y) {
  hotSpotX = x + cropX0;
  hotSpotY = y + cropY0;
  return 0;
}

int32_t PRIImage::Init(int32_t w, int32_t h, float r) {
  width = w;
  height = h;
  resolution = r;
  cropX0 = 0;
  cropY0 = 0;
  cropX1 = w;
  cropY1 = h;
  hotSpotX = w / 2;
  hotSpotY = h / 2;
  return 0;
}

int32_t PRIImage::InvertAlpha() { return 0; }

// Five errors are tolerated; the sixth sets errorState to -1, and later calls keep it there.
int32_t PRIImage::CountError() {
  ++errorCount;
  if (errorCount > 5) errorState = -1;
  return errorState;
}
