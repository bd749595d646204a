#include "projectwin/PixelRect.h"

#include <cstring>


namespace {

const uint32_t* Row(const PixelRect& r, int64_t y) { return r.pixels + y * r.stride; }
uint32_t* Row(uint32_t* pixels, int32_t stride, int64_t y) { return pixels + y * stride; }

// The source index of a running position. A single-precision running sum can pass the last
// row on large enlargements, so the index is held to the source.
int64_t Index(double position, uint32_t size) {
  const int64_t i = int64_t(position);
  return i < int64_t(size) ? i : int64_t(size) - 1;
}

// Fills one destination row from a source row, column positions in double precision.
void ScaleRow(uint32_t* dst, uint32_t width, const uint32_t* src, uint32_t srcWidth, double step) {
  double x = 0.0;
  for (uint32_t j = 0; j < width; ++j, x += step) dst[j] = src[Index(x, srcWidth)];
}

}  // namespace

void PixelRect::FillFrom(const PixelRect& source) const {
  if (width == 0 || height == 0 || source.width == 0 || source.height == 0) return;
  const float sx = float(double(source.width) / double(width));
  const float sy = float(double(source.height) / double(height));
  const bool sameWidth = source.width == width, sameHeight = source.height == height;
  if (sameWidth && sameHeight) {
    for (uint32_t i = 0; i < height; ++i)
      std::memmove(Row(pixels, stride, i), Row(source, i), size_t(width) * 4);
  } else if (sameWidth) {
    float y = 0.0f;  // the running position has single precision
    for (uint32_t i = 0; i < height; ++i, y = float(y + sy))
      std::memmove(Row(pixels, stride, i), Row(source, Index(y, source.height)), size_t(width) * 4);
  } else if (sameHeight) {
    for (uint32_t i = 0; i < height; ++i) ScaleRow(Row(pixels, stride, i), width, Row(source, i), source.width, sx);
  } else {
    double y = 0.0;
    for (uint32_t i = 0; i < height; ++i, y += sy)
      ScaleRow(Row(pixels, stride, i), width, Row(source, Index(y, source.height)), source.width, sx);
  }
}

void PointArray::At(int32_t index, PointRecord& out) const {
  if (index < 0) index += Count();
  if (index >= Count()) index -= Count();
  out = records_[index];
}
