#pragma once
// Conversions of reals to 32-bit coordinates, saturated at the type's limits.
#include <cmath>
#include <cstdint>
#include <limits>

// Truncation toward zero into 32 bits, saturated; NaN gives 0.
inline int32_t TruncSat(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}
