#pragma once
// The engine's pixel record: a window of 32-bit pixel words (red bits 16-23, green 8-15, blue 0-7)
// that never owns its pixels, and the growing work buffer the transfer loops keep.
#include <cstddef>
#include <cstdint>

struct PixelBuffer {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // in pixels

  void Clear() { *this = PixelBuffer(); }
  void Assign(const PixelBuffer& other) { *this = other; }
  // A window of other at (x, y) of w x h pixels; no pixels are copied.
  void InitView(const PixelBuffer& other, int32_t x, int32_t y, int32_t w, int32_t h);
  uint32_t* PixelAddress(int32_t x, int32_t y) const { return pixels + (x + ptrdiff_t(y) * stride); }
  uint32_t* RowAddress(int32_t y) const { return pixels + ptrdiff_t(y) * stride; }
  size_t RowBytes() const { return size_t(stride) * 4; }
  // Nearest-neighbour point sampling of the whole source into this buffer.
  void ResampleFrom(const PixelBuffer& source);
  void ResampleInto(PixelBuffer& target) const { target.ResampleFrom(*this); }
};

// Pixel storage that grows only when a larger area is asked for; new storage starts at 0.
class WorkBuffer {
 public:
  WorkBuffer() = default;
  ~WorkBuffer();
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;

  // Points view at w x h pixels (stride w); false when the memory cannot be had.
  bool Fit(int32_t w, int32_t h, PixelBuffer& view);
  size_t Capacity() const { return capacity; }

 private:
  uint32_t* block = nullptr;
  size_t capacity = 0;  // in pixels
};
