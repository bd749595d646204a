#pragma once
// Forward DCT and quantiser of the encoder, on 16-bit values.
// DCT: rows, then columns; multipliers 23168/32768, 25088/65536, 17792/32768 and 21376/16384,
// keeping the high bits of each product; sums wrap in 16 bits.
// Quantiser: x clamped to -8192..8191, times 4, times the reciprocal keeping the high 16 bits,
// plus 1, arithmetic shift right by 1.
#include <cstdint>

// Portable forms, one lane at a time.
void JpegFdctScalar(int16_t* block);
void JpegQuantizeScalar(const int16_t* block, const int16_t* reciprocals, int16_t* out);
// The same results, eight lanes at a time where the processor has 128-bit integer vectors.
void JpegFdct(int16_t* block);
void JpegQuantize(const int16_t* block, const int16_t* reciprocals, int16_t* out);
// An 8 x 8 block of samples (rows stride bytes apart) less 128, transformed and quantized: the
// same as the three steps above, with the block kept in registers where the processor allows.
void JpegFdctQuantizeSamplesScalar(const uint8_t* p, int stride, const int16_t* reciprocals, int16_t* out);
void JpegFdctQuantizeSamples(const uint8_t* p, int stride, const int16_t* reciprocals, int16_t* out);
// A row of `blocks` blocks side by side (8 rows from p) to quantized coefficients, 64 to a block
// at out: the portable steps, the vector ones a block at a time, or (AVX2 processors only) two
// blocks at a time in 256-bit registers.
void JpegFdctQuantizeRowScalar(const uint8_t* p, int stride, int blocks, const int16_t* reciprocals, int16_t* out);
void JpegFdctQuantizeRow(const uint8_t* p, int stride, int blocks, const int16_t* reciprocals, int16_t* out);
void JpegFdctQuantizeRowAvx2(const uint8_t* p, int stride, int blocks, const int16_t* reciprocals, int16_t* out);
