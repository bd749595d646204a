#pragma once
// Kernels of the grid-mesh renderer's 4 x 4 cells of 12-bit pixels (four signed 16-bit lanes):
// the corner expansion and the two ways a contribution is added to a cell's accumulator.
#include <cstdint>

// The 4 x 4 block, row by row, from corners top left, top right, bottom left, bottom right, by
// repeated halving in 16-bit lane arithmetic (the pixel kernels' corner interpolation).
void ExpandCornerColours(const int16_t corners[4][4], int16_t block[16][4]);
// The same rule for four weights, in 32-bit arithmetic, stored as 16-bit values.
void ExpandCornerWeights(const int16_t corners[4], int16_t block[16]);

// Adds the expansion of four 12-bit corner colours to the cell, saturating each lane.
void AddCornerBlend(int16_t accumulator[16][4], const int16_t corners[4][4]);
// Adds 16 pixels of 8-bit channels weighted by the expansion of four 4.12 corner weights:
// (value x weight) >> 8 cut to 16 bits, saturating each lane (4096 makes 255 into 4080).
void AddWeightedPixels(int16_t accumulator[16][4], const int16_t weights[4],
                       const uint8_t pixels[16][4]);
