#pragma once
// The compound file format's constants and little-endian fields, shared by the compound file's
// sources.

#include <cstdint>
#include <cstring>

#include "ole/ole.h"
#include "win/LittleEndian.h"

namespace cfb {

inline constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr uint32_t kHeaderDifat = 109;
// Reserved header bytes that hold the mark of an unfinished direct write.
inline constexpr uint32_t kWritingMarkAt = 34;
inline constexpr uint16_t kWritingMark = 0x5754;
inline constexpr uint32_t kEntrySize = 128;
// Most bytes of FAT sectors read in one go.
inline constexpr size_t kFatRunBytes = 64 << 10;
// Bytes of FAT sectors a file grows by at a time.
inline constexpr size_t kFatGroupBytes = 8 << 10;

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint64_t Get64(const uint8_t* p) { return ReadLe32(p) | (static_cast<uint64_t>(ReadLe32(p + 4)) << 32); }
inline void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline GUID GetGuid(const uint8_t* p) {
  GUID g;
  g.Data1 = ReadLe32(p);
  g.Data2 = Get16(p + 4);
  g.Data3 = Get16(p + 6);
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}
inline void PutGuid(uint8_t* p, const GUID& g) {
  Put32(p, g.Data1);
  Put16(p + 4, g.Data2);
  Put16(p + 6, g.Data3);
  std::memcpy(p + 8, g.Data4, 8);
}

inline char16_t Upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    // Latin Extended-A pairs: upper case even below 0x138 and odd above it.
    if ((c < 0x138 && (c & 1)) || (c > 0x138 && c < 0x149 && !(c & 1)) ||
        (c > 0x149 && c < 0x178 && (c & 1)) || (c > 0x178 && !(c & 1)))
      return static_cast<char16_t>(c - 1);
  }
  return c;
}

inline uint64_t DivUp(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

}  // namespace cfb
