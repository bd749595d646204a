#pragma once
// Pixel kernels of the tile codec. Each has a portable form and, where the processor has the
// instructions, a vector form with the same results byte for byte; the codec calls them through
// the table chosen once at run time (JpegKernelsActive).
#include <cstdint>

struct JpegKernels {
  const char* name;
  // YCbCr by the codec's scalar formulas of count pixels of n bytes (3 or 4) into planes;
  // 4 channels convert the inverted colour and copy the fourth byte to a.
  void (*rgbToYcc)(const uint8_t* src, int n, int count, uint8_t* y, uint8_t* cb, uint8_t* cr, uint8_t* a);
  // YCbCr by the vector formulas of two rows of count (even) 3-byte pixels: the Y of both rows,
  // and per 2 x 2 square the rounded mean of the four saturated Cb and of the four Cr values.
  void (*rgbToYcc22)(const uint8_t* row0, const uint8_t* row1, int count, uint8_t* y0, uint8_t* y1,
                     uint8_t* cb, uint8_t* cr);
  // The same for two rows of count (even) 4-byte pixels by the scalar formulas on inverted
  // colour: Y and the fourth byte of both rows, and per 2 x 2 square Cb and Cr as the sums of
  // the four unshifted terms shifted right by 10.
  void (*rgbaToYcc22)(const uint8_t* row0, const uint8_t* row1, int count, uint8_t* y0, uint8_t* y1,
                      uint8_t* a0, uint8_t* a1, uint8_t* cb, uint8_t* cr);
  // An 8 x 8 block of samples minus 128.
  void (*loadBlock)(const uint8_t* p, int stride, int16_t* block);
  // Interleaves count values of three (or, with a, four) planes into pixels of 3 (or 4) bytes.
  void (*interleave)(const uint8_t* r, const uint8_t* g, const uint8_t* b, const uint8_t* a, int count,
                     uint8_t* out);
};

const JpegKernels& JpegKernelsPortable();
// The vector forms, or null when the processor lacks them.
const JpegKernels* JpegKernelsVector();
// The vector forms when present, else the portable ones.
const JpegKernels& JpegKernelsActive();
