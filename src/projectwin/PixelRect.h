#pragma once
// A non-owning view of a rectangle of 32-bit pixels that fills itself from another one, copying
// or scaling by nearest-lower sampling; and a fixed-capacity array of traced point records.
#include <cstdint>

#include "foundation/PoolArray.h"

struct PixelRect {
  uint32_t* pixels = nullptr;  // the top-left pixel
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t stride = 0;  // pixels from one row to the next

  // This rectangle is the destination; every destination pixel is written once.
  void FillFrom(const PixelRect& source) const;
};

struct PointRecord {
  int32_t x = 0, y = 0, code = 0;
};

class PointArray {
 public:
  virtual ~PointArray() = default;

  int32_t Reserve(int32_t n) { return records_.Reserve(n); }  // answers the capacity; never shrinks
  // Stores (x, y, code) when there is room and answers the new count; 0 when full.
  int32_t Add(int32_t code, int32_t x, int32_t y) { return records_.Add(PointRecord{x, y, code}); }
  // A negative index counts from the end; one at or beyond the count is reduced once by it.
  void At(int32_t index, PointRecord& out) const;
  int32_t Count() const { return records_.Count(); }
  int32_t Capacity() const { return records_.Capacity(); }

  int16_t marker = -1000;

 private:
  PoolArray<PointRecord> records_;
};
