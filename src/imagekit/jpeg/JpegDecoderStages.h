#pragma once
// The decoder's stages, shared by its files: the tables built from their segments
// (JpegDecodeTables.cpp), the markers (JpegDecoder.cpp), the entropy-coded scans (JpegDecodeScan.cpp)
// and the output (JpegDecodeOutput.cpp).
#include <cstddef>
#include <cstdint>

#include "imagekit/jpeg/CodecMemory.h"
#include "imagekit/jpeg/JpegDecoder.h"

namespace jpeg::decode {

inline int16_t Sat16(int32_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
inline uint8_t Sat8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline int16_t W16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// ---------------------------------------------------------------------------------------------
// Bit reader over entropy-coded data: stops at a marker, then supplies zero bits.

struct BitReader {
  const uint8_t* p;
  const uint8_t* end;
  uint64_t acc;
  int n;
  bool stopped;

  void Reset(const uint8_t* from, const uint8_t* e) {
    p = from;
    end = e;
    acc = 0;
    n = 0;
    stopped = false;
  }
};

// ---------------------------------------------------------------------------------------------
// Parser

struct Component {
  int id;
  int h, v;
  int tq;
  int width, height;  // in samples
  uint8_t* plane;
  int stride, rows;   // padded to whole MCUs
};

struct Frame {
  int precision;
  int height, width;
  int count;
  Component comp[4];
  int hmax, vmax;
  int mcuX, mcuY;
};

enum Kind { kTablesOnly, kTablesInStream, kConfigTables };

struct Decoder {
  Kind kind;
  const uint8_t* p;
  const uint8_t* end;
  JpegDecoderConfig* cfg;
  JpegTableCache* own = nullptr;  // tables parsed from the stream
  const JpegHuffmanTable* dc[4] = {};
  const JpegHuffmanTable* ac[4] = {};
  const JpegDequantTable* dq[4] = {};
  int huffDefined = 0;
  int quantCount = 0;
  int restart = 0;
  bool haveFrame = false;
  bool scanDone = false;
  bool decoded[4] = {};
  Frame f{};
  uint8_t* planes = nullptr;
  // Memory the planes may use when they fit (the caller's, kept from one tile to the next).
  uint8_t* reuse = nullptr;
  std::size_t reuseSize = 0;
  // destination checks
  std::size_t destSize = 0;

  ~Decoder() {
    CodecFree(own);
    if (planes != reuse) CodecFree(planes);
  }

  bool EnsureOwn() {
    if (!own) own = static_cast<JpegTableCache*>(CodecAlloc(sizeof(JpegTableCache)));
    return own != nullptr;
  }

  // Next marker code (0xE1..0xEF fold to 0xE0, 0xF0..0xFD to 0xF0), or -1 at end of input.
  int NextMarker();
  // Reads a segment length; sets len to the payload size.
  int32_t Segment(std::size_t& len);
  int32_t ParseDHT(std::size_t len);
  int32_t ParseDQT(std::size_t len);
  int32_t ParseSOF(std::size_t len);
  int32_t CheckLayout();
  int32_t ParseSOS(std::size_t len);
  int32_t DecodeScan(Component** sc, const JpegHuffmanTable** dcs, const JpegHuffmanTable** acs,
                     const JpegDequantTable** dqs, int ns);
  int32_t Run();
};

// Builds table t from the DHT entry at s (17 + n bytes); false when the counts do not form a code.
bool HuffmanFromSegment(JpegHuffmanTable& t, const uint8_t* s, int n);
// Builds table t, id tq, from the DQT entry at s (65 bytes).
void DequantFromSegment(JpegDequantTable& t, int tq, const uint8_t* s);

enum Post { kNone, kUpsample, kColor, kColorUpsample };

// Writes the frame's samples into dest: the plain layout, or pixels after post-processing.
void WriteOutput(const Frame& f, const JpegDecoderConfig& cfg, Post post, uint8_t* dest);
// Chooses the post-processing; 0 or an error code.
int32_t ChoosePost(const Frame& f, const JpegDecoderConfig& cfg, Post& post);

}  // namespace jpeg::decode
