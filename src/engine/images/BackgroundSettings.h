#pragma once
// The project's background settings, kept by the project file's reader and writer.
#include <cstdint>

struct TBackgroundSettings {
  uint32_t words[2] = {0, 0};
  uint16_t values[7] = {0, 0, 0, 32768, 32768, 32768, 32768};  // three colour components, then four
  void* maker = nullptr;
  // Copies the values and makes the toolkit's background (0, red, green, blue low bytes).
  void Set(const uint16_t v[7]);
};
