#pragma once
// Shared definitions of the tile JPEG codec: sub-type bytes, default tables, quality scaling,
// marker codes and the decoder's table records.
#include <cstdint>

namespace jpeg {

enum : uint8_t {
  kSOF0 = 0xC0, kDHT = 0xC4, kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA, kDQT = 0xDB, kDRI = 0xDD,
  kRST0 = 0xD0, kAPP0 = 0xE0,
};

// Zig-zag position -> natural (row-major) index.
extern const uint8_t kNaturalOrder[64];
// Natural index -> zig-zag position.
extern const uint8_t kZigzagOrder[64];

// Base quantisation tables, natural order.
extern const uint8_t kBaseQuant0[64];
extern const uint8_t kBaseQuant1[64];

// Huffman tables K.3 to K.6 (code counts for lengths 1..16, then the symbols).
extern const uint8_t kDcLumCounts[16];
extern const uint8_t kDcLumSymbols[12];
extern const uint8_t kDcChromCounts[16];
extern const uint8_t kDcChromSymbols[12];
extern const uint8_t kAcLumCounts[16];
extern const uint8_t kAcLumSymbols[162];
extern const uint8_t kAcChromCounts[16];
extern const uint8_t kAcChromSymbols[162];

// a(0) = 1, a(j) = sqrt(2) cos(j pi / 16).
double AanFactor(int j);

// Scales one base entry by quality q (already clamped to 1..255).
inline int ScaleQuantEntry(int base, int q) {
  int v = q * base / 50;
  return v < 1 ? 1 : (v > 255 ? 255 : v);
}

// Clamps a quality value to 1..255.
inline int ClampQuality(int q) { return q < 1 ? 1 : (q > 255 ? 255 : q); }

}  // namespace jpeg

// Huffman decoding table (2264 bytes): also the record layout of the caller's table cache.
struct JpegHuffmanTable {
  int32_t tableClass;
  int32_t id;
  uint32_t lookahead[256];  // L * 65536 + symbol for prefixes starting with a code of length L <= 8
  int32_t symbols[256];
  int32_t mincode[16];
  int32_t maxcode[17];      // -1 for lengths without codes, then 0xFFFFF
  int32_t valptr[16];
  int32_t count;            // number of symbols
  int32_t reserved[2];
};
static_assert(sizeof(JpegHuffmanTable) == 2264);

// Dequantisation table (168 bytes): multipliers in natural order.
struct JpegDequantTable {
  int32_t precision;
  int32_t id;
  uint16_t mult[64];
  uint8_t zero[32];
};
static_assert(sizeof(JpegDequantTable) == 168);

// The caller's table cache: four DC tables, four AC tables, four dequantisation tables.
struct JpegTableCache {
  JpegHuffmanTable dc[4];
  JpegHuffmanTable ac[4];
  JpegDequantTable dq[4];
};
static_assert(sizeof(JpegTableCache) == 18784);
