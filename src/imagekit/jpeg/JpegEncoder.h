#pragma once
// Baseline JPEG encoder of 8-bit tiles.
#include <cstddef>
#include <cstdint>

enum JpegEncoderError : int32_t {
  kJpegEncOk = 0,
  kJpegEncNoContext = 2,
  kJpegEncBadSubsampling = 3,
  kJpegEncBadChannels = 4,
  kJpegEncNoMemory = 5,
  kJpegEncBadHuffmanCount = 6,
  kJpegEncBadQuantCount = 7,
};

struct JpegHuffmanDesc {
  uint8_t counts[16];
  uint8_t symbols[256];
  uint8_t tableClass;  // 0 = DC, 1 = AC
  uint8_t id;
};

struct JpegQuantDesc {
  uint8_t entries[64];  // zig-zag order
  uint8_t id;
};

struct JpegEncoder {
  uint8_t subsampling;   // 17, 33 or 34
  int32_t hFactor[4];
  int32_t vFactor[4];
  // Coding tables, per component, indexed by the symbol's magnitude bit count times 16 plus
  // its run: the code shifted up over that many magnitude bits, and the code length plus them.
  uint32_t dcCode[4][256];
  uint8_t dcLen[4][256];
  uint32_t acCode[4][256];
  uint8_t acLen[4][256];
  int16_t recip[4][64];  // natural order
  int16_t pred[4];
  uint8_t noSubsampling;
  uint8_t noColorConversion;
  int32_t width, height, channels;
  int32_t quality;
  int32_t planar;
  int32_t huffCount, quantCount;
  uint8_t* work;
  std::size_t workSize;
  uint8_t* keptHeader;  // SOI and tables, no EOI
  uint32_t keptLength;  // length of the kept copy minus 2
  JpegHuffmanDesc huff[8];
  JpegQuantDesc quant[4];
  uint8_t dcId[4], acId[4], qId[4];
  // When set, each tile coded adds the symbols it codes here: 8 tables of 256 counts, the one of
  // Huffman table id i and class k (0 = DC, 1 = AC) at (i * 2 + k) * 256, each indexed as the
  // coding tables are (a symbol's bits 0..3 times 16 plus its bits 4..7).
  uint32_t* symbolCounts;
};

int32_t JpegEncoderCreate(JpegEncoder** out);
int32_t JpegEncoderSetNoSubsampling(JpegEncoder* e);
int32_t JpegEncoderSetSubsampling(JpegEncoder* e, int32_t code);
int32_t JpegEncoderDisableColorConversion(JpegEncoder* e);
int32_t JpegEncoderEnableColorConversion(JpegEncoder* e);
int32_t JpegEncoderSetInterleaved(JpegEncoder* e);
int32_t JpegEncoderSetPlanar(JpegEncoder* e);
int32_t JpegEncoderSetQuality(JpegEncoder* e, int32_t quality);
int32_t JpegEncoderSetHuffmanTables(JpegEncoder* e, int32_t count, const JpegHuffmanDesc* descs,
                                    const uint8_t dcIds[4], const uint8_t acIds[4]);
int32_t JpegEncoderSetQuantTables(JpegEncoder* e, int32_t count, const JpegQuantDesc* descs,
                                  const uint8_t qIds[4]);
int32_t JpegEncoderSetTileSize(JpegEncoder* e, int32_t width, int32_t height, int32_t channels);
// Writes the tables header (SOI, DQT..., DHT, EOI); fails with 5 when it does not fit.
int32_t JpegEncoderWriteHeader(JpegEncoder* e, uint32_t capacity, uint8_t* buffer, uint32_t* length);
// Writes the tables header and keeps it (without EOI) to put in front of every tile.
int32_t JpegEncoderKeepHeader(JpegEncoder* e, uint8_t* buffer, uint32_t* length);
// Encodes one tile; returns the stream length, 0 when it could not be written (also when it
// would not fit in capacity bytes). May overwrite the source (colour conversion with 2 x 2).
uint32_t JpegEncoderEncodeTile(JpegEncoder* e, uint8_t* source, uint8_t* dest, std::size_t capacity);
int32_t JpegEncoderFree(JpegEncoder* e);
// Counts the symbols of the tiles coded from now on into counts (JpegEncoder::symbolCounts), or
// stops counting (null).
int32_t JpegEncoderCountSymbols(JpegEncoder* e, uint32_t* counts);

// The four default Huffman tables (DC 0, AC 0, DC 1, AC 1).
void JpegDefaultHuffmanTables(JpegHuffmanDesc out[4]);
// The Huffman table of least total code length for the symbol counts (256, indexed as
// JpegEncoder::symbolCounts) of a table class,
// codes of at most 16 bits (ISO/IEC 10918-1 Annex K.2), every symbol that class can code given
// a code, seen or not.
void JpegOptimalHuffmanTable(const uint32_t* counts, uint8_t tableClass, uint8_t id, JpegHuffmanDesc* out);
// Bits the counted symbols (indexed as JpegEncoder::symbolCounts) take with the table's codes
// (magnitude bits left out); a counted
// symbol the table cannot code counts as 32 bits.
uint64_t JpegHuffmanCodeBits(const JpegHuffmanDesc& d, const uint32_t* counts);
