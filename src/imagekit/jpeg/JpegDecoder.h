#pragma once
// Baseline JPEG decoder of tile streams.
#include <cstddef>
#include <cstdint>

#include "imagekit/jpeg/JpegCommon.h"

enum JpegDecoderError : int32_t {
  kJpegDecOk = 0,
  kJpegDecNoSOI = 1,
  kJpegDecNoHuffman = 2,
  kJpegDecNoQuant = 3,
  kJpegDecBadInterleave = 3,
  kJpegDecBadFactor = 4,
  kJpegDecBadColorByte = 5,
  kJpegDecBadChannels = 6,
  kJpegDecEarlyEOI = 6,
  kJpegDecBadComponentCount = 7,
  kJpegDecNotBaseline = 8,
  kJpegDecBadHeight = 9,
  kJpegDecPlanarColor = 9,
  kJpegDecMalformed = 11,
  kJpegDecNoLayout = 12,
  kJpegDecNoMemory = 32,
  kJpegDecTruncated = 32,
};

struct JpegDecoderConfig {
  int32_t width, height, channels;
  uint8_t upsampling;
  uint8_t colorConversion;
  uint8_t interleave;      // sub-type byte 0
  uint8_t subsampling;     // sub-type byte 1
  uint8_t colorByte;       // sub-type byte 2
  uint8_t tablesSelector;  // sub-type byte 3
  uint8_t hFactor, vFactor;
  int32_t pairCount;
  const JpegHuffmanTable* dc[4];
  const JpegHuffmanTable* ac[4];
  int32_t quantCount;
  const JpegDequantTable* dq[4];
  // Three channels come out as four-byte pixels, a zero byte first (dest holds width x height x 4
  // bytes): the three-byte output with each pixel's bytes moved up behind a zero.
  uint8_t padPixels;
};

JpegDecoderConfig* JpegDecoderInit(JpegDecoderConfig* cfg);
void JpegDecoderEnableUpsampling(JpegDecoderConfig* cfg);
void JpegDecoderDisableUpsampling(JpegDecoderConfig* cfg);
void JpegDecoderEnableColorConversion(JpegDecoderConfig* cfg);
void JpegDecoderDisableColorConversion(JpegDecoderConfig* cfg);
int32_t JpegDecoderSetTileSize(JpegDecoderConfig* cfg, int32_t width, int32_t height, int32_t channels);
int32_t JpegDecoderSetSubtype(JpegDecoderConfig* cfg, uint32_t subtype);
// Parses a tables-only stream; with a cache, copies the tables into it and points the
// configuration at them.
int32_t JpegDecoderParseTables(JpegTableCache* cache, const uint8_t* tables, std::size_t length,
                               JpegDecoderConfig* cfg, int32_t mode);
// Decodes one tile into dest (width x height x channels bytes).
int32_t JpegDecoderDecodeTile(uint8_t* dest, std::size_t destSize, const uint8_t* stream,
                              std::size_t length, JpegDecoderConfig* cfg, int32_t tablesInStream,
                              int32_t mode);
int32_t JpegDecoderRelease(JpegDecoderConfig* cfg);
