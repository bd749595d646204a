#pragma once
// Fixed-point inverse DCT of the decoder: multipliers 362, 277, 473, -669 over 256, each product
// shifted right by 8 and saturated to 16 bits, sums in 16-bit lanes; rows, then columns; each
// output >> 5, + 128, saturated to 0..255.
#include <cstdint>

// Portable form, one lane at a time.
void JpegIdctScalar(const int16_t* coef, uint8_t* out, int stride);
// The same results, eight lanes at a time where the processor has 128-bit integer vectors.
void JpegIdct(const int16_t* coef, uint8_t* out, int stride);

// Coefficients as coded times the multipliers, + 32, >> 6, saturated to 16 bits; then JpegIdct.
void JpegIdctDequantScalar(const int16_t* coef, const uint16_t* mult, uint8_t* out, int stride);
// The same from coefficients and multipliers both stored a column at a time (index column * 8 +
// row), 16-byte aligned.
void JpegIdctDequantTransposed(const int16_t* coef, const uint16_t* mult, uint8_t* out, int stride);

// Two blocks of JpegIdctDequantTransposed at once, chosen at run time: null where the processor
// lacks 256-bit integer vectors.
using JpegIdctPair = void (*)(const int16_t* coef0, const uint16_t* mult0, uint8_t* out0, int stride0,
                              const int16_t* coef1, const uint16_t* mult1, uint8_t* out1, int stride1);
JpegIdctPair JpegIdctDequantTransposedPair();
// Off: JpegIdctDequantTransposedPair answers null everywhere, so every block takes the one-block
// form (tests run whole tiles through it on processors that have the pair).
void JpegIdctSetPairAllowed(bool allowed);
