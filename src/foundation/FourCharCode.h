#pragma once
// The four-character code of a text such as "SOSL": the first character in the most significant byte.
#include <cstdint>

constexpr uint32_t FourCharCode(const char (&text)[5])
{
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}
