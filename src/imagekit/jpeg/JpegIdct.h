#pragma once
// Accurate integer inverse DCT of the decoder (the Loeffler-Ligtenberg-Moschytz factoring with
// 13-bit constants): columns, then rows, in 32-bit sums of 16-bit products; the columns' results
// descaled by 11 bits (rounded) and kept in 16 bits, the rows' by 18 bits (rounded), + 128,
// saturated to 0..255. Coefficients are dequantised (times their table entry) and saturated to
// 16 bits first.
#include <cstdint>

// Portable form of dequantised coefficients in natural order (row = vertical frequency).
void JpegIdctScalar(const int16_t* coef, uint8_t* out, int stride);
// The same results, eight lanes at a time where the processor has 128-bit integer vectors.
void JpegIdct(const int16_t* coef, uint8_t* out, int stride);

// Coefficients as coded times their table entries (both in natural order), saturated to 16 bits;
// then JpegIdctScalar.
void JpegIdctDequantScalar(const int16_t* coef, const uint16_t* mult, uint8_t* out, int stride);
// The same results with vectors; coefficients and entries 16-byte aligned.
void JpegIdctDequantVector(const int16_t* coef, const uint16_t* mult, uint8_t* out, int stride);

// The sample every position of a block takes when only its DC coefficient (as coded) is non-zero:
// what the inverse DCT gives for it.
uint8_t JpegIdctDcOnly(int32_t dc, uint16_t mult);

// Two blocks of JpegIdctDequantVector at once, chosen at run time: null where the processor
// lacks 256-bit integer vectors.
using JpegIdctPair = void (*)(const int16_t* coef0, const uint16_t* mult0, uint8_t* out0, int stride0,
                              const int16_t* coef1, const uint16_t* mult1, uint8_t* out1, int stride1);
JpegIdctPair JpegIdctDequantPair();
// Off: JpegIdctDequantPair answers null everywhere, so every block takes the one-block form
// (tests run whole tiles through it on processors that have the pair).
void JpegIdctSetPairAllowed(bool allowed);
