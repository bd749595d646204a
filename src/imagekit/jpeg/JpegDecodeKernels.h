#pragma once
// Pixel kernels of the decoder's output: each portable form has a vector twin with the same
// bytes, chosen at compile time where the target has 128-bit integer vectors (x86-64 always does).
#include <cstdint>

// YCbCr to RGB of count pixels into three planes. The codec's scalar formulas:
//   R = Y + ((359 Cr - 45645) >> 8), G = (256 Y - 88 Cb - 183 Cr + 34542) >> 8, B = Y + ((454 Cb - 57838) >> 8);
// with centred, the vector formulas on Cb - 128 and Cr - 128:
//   R = (256 Y + 359 Cr') >> 8, G = (256 Y - 88 Cb' - 183 Cr') >> 8, B = (256 Y + 454 Cb') >> 8;
// each saturated to 0..255, and with invert stored as 255 - value.
void JpegYccToRgbPortable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, bool centred,
                          bool invert, uint8_t* r, uint8_t* g, uint8_t* b);
void JpegYccToRgb(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, bool centred, bool invert,
                  uint8_t* r, uint8_t* g, uint8_t* b);

// The centred formulas for two rows of count pixels that share a row of chroma at half width
// (pixel i takes cb[i / 2] and cr[i / 2]): the same bytes as JpegYccToRgb of each row with its
// chroma doubled, the chroma terms worked out once per four pixels. y1 null: the first row alone.
void JpegYcc420ToRgb(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, int count,
                     uint8_t* r0, uint8_t* g0, uint8_t* b0, uint8_t* r1, uint8_t* g1, uint8_t* b1);
