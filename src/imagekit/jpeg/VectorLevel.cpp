/*
 * Picks the vector cap by exact, case-sensitive match, so "AVX2" counts as unknown and sets no
 * cap.
 */
#include "imagekit/jpeg/VectorLevel.h"

#include <cstdlib>
#include <cstring>

VectorLevel ParseVectorLevel(const char* value) {
  if (!value) return VectorLevel::kAvx512;
  if (std::strcmp(value, "portable") == 0) return VectorLevel::kPortable;
  if (std::strcmp(value, "ssse3") == 0) return VectorLevel::kSsse3;
  if (std::strcmp(value, "avx2") == 0) return VectorLevel::kAvx2;
  return VectorLevel::kAvx512;
}

VectorLevel VectorLevelCap() {
  // Initialised once, even when threads race to the first call.
  static const VectorLevel cap = ParseVectorLevel(std::getenv("TESSALY_VECTOR_LEVEL"));
  return cap;
}
