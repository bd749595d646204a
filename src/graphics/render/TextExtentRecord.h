#pragma once
// One line of text rendered once through the toolkit into a one-bit mask with its measured size,
// so that fixed labels ("Front", "Back", "Inside", ...) are drawn without the toolkit each time.
// Mask rows are top first, most significant bit leftmost; a clear bit is ink, a set bit background.
#include <cstdint>
#include <memory>

#include "foundation/String.h"

class TextExtentRecord {
 public:
  TextExtentRecord() = default;
  TextExtentRecord(const TextExtentRecord&) = delete;
  TextExtentRecord& operator=(const TextExtentRecord&) = delete;

  // Renders the text in the family, style bits and size (points). A record is measured once:
  // later calls change nothing. Without a toolkit surface the record stays unmeasured.
  void Measure(String text, const char* family, uint32_t style, int32_t size);
  // The string-table text of the id.
  void MeasureResourceText(long stringId, const char* family, uint32_t style, int32_t size);
  // The mask (null until measured), its row bytes, width and height; any out pointer may be null.
  void GetMetrics(const uint8_t** bits, int32_t* rowBytes, int32_t* width, int32_t* height) const;

  static int32_t RowBytesFor(int32_t width) { return (width + 7) >> 3; }

 private:
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  std::unique_ptr<uint8_t[]> mBits;
  int32_t mRowBytes = 0;
};
