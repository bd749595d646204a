#pragma once
// The widest vector instructions the codec and the tile kernels may use: the processor's, capped
// by the environment variable TESSALY_VECTOR_LEVEL, read once at start-up ("portable": no vector
// form beyond SSE2, "ssse3", "avx2", "avx512"; unset or any other value: no cap). A processor
// without the instructions of a level never gets its forms, whatever the cap says.
#include <cstdint>

enum class VectorLevel : uint8_t { kPortable = 0, kSsse3 = 1, kAvx2 = 2, kAvx512 = 3 };

// The level that a value of the variable names; kAvx512 (no cap) for null or an unknown value.
VectorLevel ParseVectorLevel(const char* value);
// The cap in effect (the variable as read at the first call).
VectorLevel VectorLevelCap();
// Whether forms of that level may be used (the processor is asked separately).
inline bool VectorLevelAllows(VectorLevel level) { return uint8_t(level) <= uint8_t(VectorLevelCap()); }
