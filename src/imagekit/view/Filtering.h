#pragma once
// Sharpening and blurring of tiles: a table of 24 symmetric separable kernels, the kernel
// choice against a viewing-blur estimate, margins gathered from neighbouring tiles and the
// fixed-point line filter (three quarter-unit products packed per 32-bit table entry).
#include <cstdint>

class PTile;
struct FilterKernelForms;

struct FilterKernel {
  double amount = 0;
  int32_t taps = 0;   // 3 to 7; the kernel spans 2 x taps - 1 samples
  double c[9] = {};   // c[0] centre, c[k] at distance k on either side
};

constexpr int32_t kFilterKernelCount = 24;

// Copies the table (24 entries) into kernels; count = 24; 0.
int32_t GetFilterKernels(FilterKernel* kernels, int32_t& count);

// Per-kernel lookup tables: entry v of group g packs three 10-bit quarter-unit products.
struct FilterTables {
  uint32_t table[3][256] = {};
  int32_t totalOffset = 0;
  int32_t groups = 0;
  // The signed products behind the packed fields (coefficient k, sample value), so that a
  // field one below zero cannot borrow from its neighbour.
  int16_t products[9][256] = {};
};

// 0, or 19 when a group's absolute coefficient sum (centre halved) exceeds 1.
int32_t BuildFilterTables(const double coefficients[9], int32_t taps, FilterTables& tables);

// Filters count samples step bytes apart from first into out (same step); edges replicated.
void FilterLine(const uint8_t* first, int32_t count, int32_t step, const FilterTables& tables,
                uint8_t* out);

// Filters one channel of a width x height region of 4-byte pixels (src and dst point at
// the channel's byte of the first pixel): rows, then columns. 0, or 19.
int32_t FilterChannel(const uint8_t* src, int32_t width, int32_t height,
                      const double coefficients[9], int32_t taps, uint8_t* dst);

// Filters the channels of a pixel type in a width x height block of 4-byte pixels in place,
// edges replicated: sharpening (x + gain (x - blurred)) when gain >= 0, else blurring. Rows,
// then columns, in integers through the given kernel forms (null: the active ones); the same
// bytes as FilterChannel per channel. 0, or -1 (a type that cannot be filtered, a bad kernel,
// no memory).
int32_t FilterPixels(uint8_t* pixels, int32_t width, int32_t height, const FilterKernel& kernel, double gain,
                     int32_t pixelType, const FilterKernelForms* forms = nullptr);

// Viewing-blur estimate R of a level (number, smaller side in pixels).
double ViewingBlurEstimate(int32_t levelNumber, int32_t smallerSide);

// Sharpening kernel for filtering value f > 0: table index and unsharp gain; false when none.
bool ChooseSharpenKernel(double f, double blur, int32_t& index, double& gain);
// Blurring blend for f < 0: kernels a and b and weight of b; false when no pair qualifies.
bool ChooseBlurKernels(double f, double blur, int32_t& a, int32_t& b, double& weight);
// weight x b + (1 - weight) x a, with the larger tap count.
FilterKernel BlendKernels(const FilterKernel& a, const FilterKernel& b, double weight);

// Reads a width x height rectangle at (x, y) of a neighbouring tile's unfiltered pixels into
// dest (rows rowLength pixels apart); true on success.
using FilterCopyRectFunc = bool (*)(PTile* tile, uint8_t* dest, int32_t x, int32_t y,
                                    int32_t width, int32_t height, int32_t rowLength);

struct FilterParameters {
  double value = 0;      // filtering value
  double blur = 0;       // viewing-blur estimate R
  int32_t pixelType = 0;
};

// Filters a tile's pixels in place with the filtering value of its image's first view.
// copyRect null: neighbours are loaded and copied from their pixels.
// 0, or the failure of the sharpening (-1) or blurring (-1, -2); failures change nothing.
int32_t FilterTile(PTile& tile, int32_t pixelType, FilterCopyRectFunc copyRect);
// 0 or -1.
int32_t SharpenTile(PTile& tile, const FilterParameters& p, FilterCopyRectFunc copyRect);
// 0, -1 or -2.
int32_t BlurTile(PTile& tile, const FilterParameters& p, FilterCopyRectFunc copyRect);
