#pragma once
// Lossy nibble codecs of grid value arrays and the midpoint fill of a 4 x 4 block from its corners.
#include <cstddef>
#include <cstdint>

// The shared packing buffer: 67092 bytes, enough for a level-8 array (22364 values).
constexpr size_t kGridScratchBytes = 67092;
void AllocateGridScratch();
void FreeGridScratch();
const uint8_t* GridScratch();

// Coarse codec (12-bit codes, values lowered to a multiple of 4 in -8192..8188) and fine codec
// (15-bit codes, values lowered to a multiple of 2). Packing writes into the shared buffer and
// answers the packed length in bytes; 0 when the buffer is missing or too small.
size_t PackDisplacementGrid(const int16_t* values, size_t n);
size_t PackDisplacementGridFine(const int16_t* values, size_t n);

// Allocates *array with n values and fills it from the packed bytes; nothing when *array exists.
// Bytes beyond length read as zero nibbles are not taken: a stream that ends early answers false
// and leaves the rest of the array at the last value.
bool UnpackDisplacementGrid(const uint8_t* packed, size_t length, int16_t** array, size_t n);
bool UnpackDisplacementGridFine(const uint8_t* packed, size_t length, int16_t** array, size_t n);
// The same into an array the caller owns.
bool UnpackInto(const uint8_t* packed, size_t length, int16_t* out, size_t n, bool fine);

// Code <-> value of each codec.
int32_t CoarseCode(int32_t v);
int32_t FineCode(int32_t v);

// B[row][column], row-major; TL, TR, BL, BR are the values at the top-left pixels of this block
// and of the blocks to the right, below and below-right.
void InterpolateQuad4x4(int32_t tl, int32_t tr, int32_t bl, int32_t br, int16_t block[16]);
// Four channels per entry, channel by channel.
void InterpolateQuad4x4x4(const int16_t tl[4], const int16_t tr[4], const int16_t bl[4],
                          const int16_t br[4], int16_t block[16][4]);
// The same from corners held in 32 bits, each channel taken as 16 bits.
void InterpolateCorners4x4x4(const int32_t tl[4], const int32_t tr[4], const int32_t bl[4],
                             const int32_t br[4], int16_t block[16][4]);
// Whether a cell's coverage runs evenly enough to be interpolated from its corners: the coverage at
// its four corners and at the corner two steps down and right, against the fine or coarse limits.
bool EvenCoverage(int32_t tl, int32_t tr, int32_t bl, int32_t br, int32_t far, bool fine);
