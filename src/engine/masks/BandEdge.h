#pragma once
// Where the brightness changes most across a band: a grid resampled along a highlighter band
// (columns along it, rows across) becomes an 8-bit image of the step between each row and the row
// above, and every column takes the row of its strongest step, smoothed with a running median of
// five along the columns.
#include <cstddef>
#include <cstdint>

// The widest grid the band snapper makes: its pieces keep at most this many columns.
constexpr int32_t kBandMaxColumns = 10000;
// The tallest grid accepted (the band's width in grid rows, borders included).
constexpr int32_t kBandMaxRows = 1024;

// True when a grid of W x H pixels can be handled: 3 <= W <= kBandMaxColumns, 3 <= H <= kBandMaxRows.
bool BandGridSizeValid(int32_t W, int32_t H);

// Pixels are 4 bytes (byte 0 unused, bytes 1..3 the colour), row-major. The edge image (W x H
// bytes) comes from the memory pool; the caller frees it with PoolFree. Null when the size is not
// valid or a working block cannot be allocated.
uint8_t* BandEdgeImage(const uint8_t* pixels, int32_t W, int32_t H);
void BandGreyLevels(const uint8_t* pixels, int32_t W, int32_t H, float* out);
// k0..k2 weigh the row above (x-1, x, x+1), k3..k5 the row itself; results cut to 0..255.
void BandRowDifference(const float k[6], const float* grey, int32_t W, int32_t H, uint8_t* out);
void AddEdgeImages(uint8_t* into, const uint8_t* other, int32_t W, int32_t H);
// The row 1..H-2 of the column's strongest step (the uppermost of equals); H / 2 when none.
int32_t BandPeakRow(const uint8_t* edge, int32_t W, int32_t H, int32_t column);
// Every column's peak row into out (W entries), smoothed when asked. False when the size is not
// valid or the smoothing's scratch cannot be allocated (out is then left as it was).
bool BandPeakRows(const uint8_t* edge, int32_t W, int32_t H, bool smooth, int32_t* out);
// dst[k] = median of src[k-2..k+2]; the two entries at each end are copied; fewer than five are copied.
void RunningMedian5(const int32_t* src, int32_t* dst, int32_t n);
// list[0] is the count, the values follow in ascending order; value goes after any equal ones.
void SortedInsert(int32_t* list, int32_t value);

// A working block from the memory pool (or the test allocator); freed with PoolFree.
void* BandAllocate(size_t bytes);
// Tests: replaces the allocator of the working blocks (null restores the memory pool's).
using BandEdgeAllocator = void* (*)(size_t bytes);
void SetBandEdgeAllocator(BandEdgeAllocator allocator);
