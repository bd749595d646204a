#pragma once
// Row kernels of the sharpen and blur filter. Each has a portable form and vector forms with the
// same results byte for byte; the filter calls them through the table chosen once at run time
// (FilterKernelsActive, capped by TESSALY_VECTOR_LEVEL as the codec's kernels are).
#include <cstdint>

// A symmetric kernel in integers: the product of coefficient k and sample v in quarter units is
// (v a[k] + b[k]) >> kFilterShift (an arithmetic shift), chosen to equal the rounded product for
// every v. Coefficients of magnitude at most 1 keep v a[k] + b[k] within 31 bits.
constexpr int32_t kFilterShift = 20;
constexpr int64_t kFilterOne = int64_t(1) << kFilterShift;
struct FilterTaps {
  int32_t reach = 0;  // taps - 1 on either side of the centre
  int32_t a[9] = {};
  int32_t b[9] = {};
  int32_t rounding = 0;
};

// Integer taps equal to the quarter-unit products q[k][v] of coefficients c[k] for k = 0..reach
// and all 256 values; false when some coefficient has no such form.
bool FitFilterTaps(const double* c, const int16_t (*q)[256], int32_t reach, int32_t rounding, FilterTaps& taps);

struct FilterKernelForms {
  const char* name;
  // out[i] = clamp(((2 q0(s[r][i]) + sum over k of qk(s[r-k][i]) + qk(s[r+k][i])) + rounding) >> 2),
  // r = reach, for count bytes; s holds 2 reach + 1 sample rows.
  void (*combine)(const uint8_t* const* s, int32_t count, const FilterTaps& taps, uint8_t* out);
  // For count 4-byte pixels: bytes whose lane of mask is 0xFF become blurred[i] when gain < 0,
  // else clamp(x + int(gain (x - blurred) + 0.5)); the other bytes keep x. In place on x.
  void (*finish)(uint8_t* x, const uint8_t* blurred, int32_t pixels, double gain, uint32_t mask);
};

const FilterKernelForms& FilterKernelsPortable();
// The SSE2 and AVX2 forms, or null when the processor lacks them.
const FilterKernelForms* FilterKernelsSse2();
const FilterKernelForms* FilterKernelsAvx2();
// The widest forms the processor and the cap allow (SSSE3 adds nothing here: the SSE2 forms).
const FilterKernelForms& FilterKernelsActive();
