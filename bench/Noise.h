#pragma once
// Reproducible pseudo-random RGBA bytes for the benchmarks.
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> Noise(size_t pixels) {
  std::vector<uint8_t> v(pixels * 4);
  uint32_t s = 12345;
  for (auto& b : v) {
    s = s * 1103515245u + 12345u;
    b = uint8_t(s >> 16);
  }
  return v;
}
