/*
 * Makes windows onto pixels held elsewhere, resizes between them by picking the nearest earlier
 * source pixel, and supplies growing storage for them. Windows carry a bare pointer, so the
 * storage must outlive them, and a larger Fit on the same WorkBuffer ends the use of views it gave
 * out before.
 */
#include "engine/images/PixelBuffer.h"

#include <cstring>
#include <new>

void PixelBuffer::InitView(const PixelBuffer& other, int32_t x, int32_t y, int32_t w, int32_t h) {
  pixels = other.PixelAddress(x, y);
  width = w;
  height = h;
  stride = other.stride;
}

namespace {
// Source index for each target index: the step in single precision, accumulated by addition.
void Positions(int32_t sourceExtent, int32_t targetExtent, int32_t* out) {
  const float step = float(sourceExtent) / float(targetExtent);
  float at = 0;
  for (int32_t i = 0; i < targetExtent; ++i, at += step) {
    int32_t p = int32_t(at);
    // Going from 5 to 2 steps by 2.5 and picks 0 and 2. Rounding adds up over many steps, so an
    // index that reaches the extent is held at the last one.
    out[i] = p < sourceExtent ? p : sourceExtent - 1;
  }
}
}  // namespace

void PixelBuffer::ResampleFrom(const PixelBuffer& source) {
  if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0) return;
  if (source.width == width) {
    if (source.height == height) {
      for (int32_t y = 0; y < height; ++y)
        std::memmove(RowAddress(y), source.RowAddress(y), size_t(width) * 4);
      return;
    }
  }
  int32_t* rows = new (std::nothrow) int32_t[size_t(height)];
  int32_t* cols = new (std::nothrow) int32_t[size_t(width)];
  // If either table cannot be had, the target is left unchanged.
  if (rows && cols) {
    Positions(source.height, height, rows);
    Positions(source.width, width, cols);
    const bool sameWidth = source.width == width;
    for (int32_t y = 0; y < height; ++y) {
      const uint32_t* from = source.RowAddress(rows[y]);
      uint32_t* to = RowAddress(y);
      if (sameWidth) {
        std::memmove(to, from, size_t(width) * 4);
      } else {
        for (int32_t x = 0; x < width; ++x) to[x] = from[cols[x]];
      }
    }
  }
  delete[] rows;
  delete[] cols;
}

WorkBuffer::~WorkBuffer() { delete[] block; }

bool WorkBuffer::Fit(int32_t w, int32_t h, PixelBuffer& view) {
  if (w < 0 || h < 0) return false;
  const uint64_t area = uint64_t(w) * uint64_t(h);
  if (area > capacity) {
    if (area > (uint64_t(1) << 34)) return false;
    uint32_t* grown = new (std::nothrow) uint32_t[size_t(area)]();
    if (!grown) return false;
    // The old block goes only once the new one exists, so a failed Fit keeps the earlier storage
    // usable. Its contents are not carried over.
    delete[] block;
    block = grown;
    capacity = size_t(area);
  }
  view.pixels = block;
  view.width = w;
  view.height = h;
  view.stride = w;
  return true;
}
