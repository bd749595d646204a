/*
 * Turns tiles of 4-byte pixels into coded data and back through a table of interchangeable
 * compressors: one that refuses all work, one that packs channels, one for a single colour and one
 * for JPEG. The pack and JPEG compressors write coded data into a buffer they own and hand out a
 * pointer to it, so a later call on the same object can overwrite or free it. For JPEG,
 * SetParameters comes before EncodeTile or DecodeTile, and LoadTables follows it where the tables
 * are not sent with each tile. The table owns the compressors and gives their buffers back one at
 * a time.
 */
#include "imagekit/jpeg/TileCompressor.h"

#include <cstring>
#include <new>

#include "imagekit/jpeg/CodecMemory.h"
#include "imagekit/jpeg/VectorLevel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// ---------------------------------------------------------------------------------------------
// Pixel runs

namespace {

#if defined(__x86_64__) || defined(__i386__)
#define PIXEL_RUNS_X86 1
// Sixteen pixels at a time: 64 bytes loaded, 48 stored; the last few one by one.
__attribute__((target("ssse3"))) void PixelsNarrowVector(const uint8_t* s, uint8_t* d, int32_t count) {
  // Drops byte 0 of each pixel and closes the gap: twelve bytes at the bottom, and zeros in the
  // top four (index -128) so that neighbours can be merged with OR.
  const __m128i pack = _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -128, -128, -128, -128);
  int32_t i = 0;
  for (; i + 16 <= count; i += 16, s += 64, d += 48) {
    const auto* in = reinterpret_cast<const __m128i*>(s);
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(in), pack);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), pack);
    const __m128i e = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), pack);
    const __m128i f = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), pack);
    auto* out = reinterpret_cast<__m128i*>(d);
    // Four runs of 12 bytes fill three registers of 16: a with 4 bytes of b, the other 8 of b with
    // 8 of e, the last 4 of e with all 12 of f.
    _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(e, 8)));
    _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(e, 8), _mm_slli_si128(f, 4)));
  }
  for (; i < count; ++i, s += 4, d += 3) d[0] = s[1], d[1] = s[2], d[2] = s[3];
}

// Sixteen pixels at a time: 48 bytes loaded, 64 stored; the last few one by one.
__attribute__((target("ssse3"))) void PixelsWidenVector(const uint8_t* s, uint8_t* d, int32_t count) {
  // The reverse of the narrowing: the low twelve bytes become four pixels, each with a zero byte
  // in front.
  const __m128i spread = _mm_setr_epi8(-128, 0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11);
  int32_t i = 0;
  for (; i + 16 <= count; i += 16, s += 48, d += 64) {
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i s2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    auto* out = reinterpret_cast<__m128i*>(d);
    _mm_storeu_si128(out, _mm_shuffle_epi8(s0, spread));
    // Each shuffle needs its twelve source bytes at the bottom of a register: alignr brings down
    // bytes 12 to 27, then 24 to 39, and the last shift bytes 36 to 47. This way nothing past the
    // 48 bytes is read.
    _mm_storeu_si128(out + 1, _mm_shuffle_epi8(_mm_alignr_epi8(s1, s0, 12), spread));
    _mm_storeu_si128(out + 2, _mm_shuffle_epi8(_mm_alignr_epi8(s2, s1, 8), spread));
    _mm_storeu_si128(out + 3, _mm_shuffle_epi8(_mm_srli_si128(s2, 4), spread));
  }
  for (; i < count; ++i, s += 3, d += 4) d[0] = 0, d[1] = s[0], d[2] = s[1], d[3] = s[2];
}

// Decided once, at the first call, and kept: both the allowed vector level and the processor
// itself must permit SSSE3.
bool PixelsVector() {
  static const bool vector = VectorLevelAllows(VectorLevel::kSsse3) && __builtin_cpu_supports("ssse3");
  return vector;
}
#endif

}  // namespace

// Writes bytes 1 to 3 of each 4-byte pixel and drops byte 0; the vector and plain paths give the
// same bytes.
void PixelsNarrow(const uint8_t* s, uint8_t* d, int32_t count) {
#if defined(PIXEL_RUNS_X86)
  if (PixelsVector()) return PixelsNarrowVector(s, d, count);
#endif
  for (int32_t i = 0; i < count; ++i, s += 4, d += 3) d[0] = s[1], d[1] = s[2], d[2] = s[3];
}

// Byte 0 of each widened pixel is set to 0, so narrowing and then widening does not bring back
// what was there.
void PixelsWiden(const uint8_t* s, uint8_t* d, int32_t count) {
#if defined(PIXEL_RUNS_X86)
  if (PixelsVector()) return PixelsWidenVector(s, d, count);
#endif
  for (int32_t i = 0; i < count; ++i, s += 3, d += 4) d[0] = 0, d[1] = s[0], d[2] = s[1], d[3] = s[2];
}

// ---------------------------------------------------------------------------------------------
// Base

bool PTileCompressor::Compress(uint8_t*, uint16_t, uint16_t, uint8_t**, uint32_t*) { return false; }
// The base refuses to code or decode and has no buffer to release, so a table entry of this type
// reports failure without touching the caller's outputs.
bool PTileCompressor::Decompress(uint8_t*, uint16_t, uint16_t, const uint8_t*, uint32_t) { return false; }
bool PTileCompressor::ReleaseBuffer() { return false; }

// Either pointer may be null; a caller that passes them gets an empty block.
void PTileCompressor::GetOptionBlock(void** data, uint32_t* size) const {
  if (data) *data = nullptr;
  if (size) *size = 0;
}

bool PTileCompressor::Configure(const void*) { return true; }

// ---------------------------------------------------------------------------------------------
// Pack

PTilePackCompressor::~PTilePackCompressor() { CodecFree(buffer); }

// The result stays owned by this object: the next Compress overwrites it, and a larger tile or
// ReleaseBuffer frees it.
bool PTilePackCompressor::Compress(uint8_t* source, uint16_t width, uint16_t height, uint8_t** data,
                                   uint32_t* length) {
  const uint32_t count = uint32_t(width) * height;
  const int n = channelCount < 1 ? 1 : (channelCount > 4 ? 4 : channelCount);
  // Room is reckoned at four bytes a pixel whatever the channel count, so a change of channels
  // alone never needs a new buffer. The product is 64-bit because 65535 x 65535 pixels fit in 32
  // bits but four times that does not; such a tile fails below.
  const uint64_t need = uint64_t(count) * 4;
  if (capacity < need) {
    CodecFree(buffer);
    buffer = need <= UINT32_MAX ? static_cast<uint8_t*>(CodecCalloc(count, 4)) : nullptr;
    capacity = buffer ? uint32_t(need) : 0;
    if (!buffer) {
      if (data) *data = nullptr;
      if (length) *length = 0;
      return false;
    }
  }
  // Where the kept channels start in a pixel: at byte 0 when they come first, otherwise they are
  // the last n. With n = 3 that is byte 1, with n = 1 byte 3.
  const int skip = channelsFirst ? 0 : 4 - n;
  uint8_t* o = buffer;
  const uint8_t* s = source;
  if (n == 3 && skip == 1) PixelsNarrow(s, o, int32_t(count));
  else if (n == 4) std::memcpy(o, s, std::size_t(count) * 4);
  else
    for (uint32_t i = 0; i < count; ++i, s += 4, o += n) std::memcpy(o, s + skip, n);
  if (data) *data = buffer;
  if (length) *length = count * n;
  return true;
}

bool PTilePackCompressor::Decompress(uint8_t* dest, uint16_t width, uint16_t height, const uint8_t* data,
                                     uint32_t length) {
  const uint32_t count = uint32_t(width) * height;
  const int n = channelCount < 1 ? 1 : (channelCount > 4 ? 4 : channelCount);
  // Coded data shorter than the tile leaves the rest of the pixels 0.
  const uint32_t whole = length / n;
  const int skip = channelsFirst ? 0 : 4 - n;
  uint8_t* o = dest;
  const uint8_t* s = data;
  if (n == 3 && skip == 1) {
    const uint32_t given = whole < count ? whole : count;
    PixelsWiden(s, o, int32_t(given));
    std::memset(o + std::size_t(given) * 4, 0, std::size_t(count - given) * 4);
    return true;
  }
  for (uint32_t i = 0; i < count; ++i, o += 4) {
    // Clearing the pixel first leaves 0 in the channels the coded data does not carry, as well as
    // in pixels past its end.
    std::memset(o, 0, 4);
    if (i < whole) {
      std::memcpy(o + skip, s, n);
      s += n;
    }
  }
  return true;
}

// Returns true only when memory was really given back, which TileCodecTable::ReleaseBuffers relies
// on to know when to stop. A buffer in use is kept.
bool PTilePackCompressor::ReleaseBuffer() {
  if (inUse) return false;
  bool freed = buffer != nullptr;
  CodecFree(buffer);
  buffer = nullptr;
  capacity = 0;
  return freed;
}

// ---------------------------------------------------------------------------------------------
// Single colour

PTileSingleColorCompressor::~PTileSingleColorCompressor() {
  // The buffer may belong to someone else, so it is freed only when this object owns it.
  if (ownsBuffer) CodecFree(buffer);
}

// ---------------------------------------------------------------------------------------------
// JPEG

PTileJpegCompressor::PTileJpegCompressor() {
  canCompress = 0;
  canDecompress = 0;
  if (JpegEncoderCreate(&encoder) == kJpegEncOk) {
    uint32_t len = 0;
    if (JpegEncoderWriteHeader(encoder, kTablesCapacity, encoderHeader, &len) == kJpegEncOk) {
      encoderHeaderLength = len;
      canCompress = 1;
      // The encoder's own header doubles as the first decoder tables, so decoding has tables to
      // parse before SetParameters supplies others.
      std::memcpy(decoderTables, encoderHeader, len);
      decoderTablesLength = len;
    }
  }
  JpegDecoderInit(&decoder);
  canDecompress = 1;
  JpegDecoderParseTables(nullptr, decoderTables, decoderTablesLength, &decoder, 1);
}

PTileJpegCompressor::~PTileJpegCompressor() {
  CodecFree(outputRaw);
  if (encoder) JpegEncoderFree(encoder);
  if (canDecompress) JpegDecoderRelease(&decoder);
}

// Grows the shared output buffer and never shrinks it. The old contents are not carried over, so
// it must be called before anything is written.
bool PTileJpegCompressor::EnsureBuffer(std::size_t capacity) {
  if (outputCapacity >= capacity && outputRaw) return true;
  CodecFree(outputRaw);
  outputRaw = static_cast<uint8_t*>(CodecAlloc(capacity + 11));
  if (!outputRaw) {
    output = nullptr;
    outputCapacity = 0;
    return false;
  }
  // Rounds up to a multiple of 8, moving on by 1 to 8 bytes: 1003 becomes 1008, and 1000 also
  // becomes 1008. The 11 extra bytes allocated cover that move.
  output = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(outputRaw) + 8) & ~uintptr_t(7));
  outputCapacity = capacity;
  return true;
}

int32_t PTileJpegCompressor::SetParameters(uint8_t interleaveByte, uint8_t subsamplingByte,
                                           uint8_t colorByte, uint32_t subtype, uint8_t qualityByte,
                                           int16_t channels, const uint8_t* tables,
                                           uint32_t tablesLength, bool forDecoding) {
  // The top byte of the subtype says where the tables live: 0 means they travel with each tile,
  // anything else that they are loaded separately.
  const uint8_t selector = uint8_t(subtype >> 24);
  if (forDecoding) {
    channelCount = channels;
    interleave = interleaveByte;
    subsampling = subsamplingByte;
    colorConversion = colorByte;
    tablesSelector = selector;
    if (tablesLength > kTablesCapacity || (tablesLength && !tables)) return kTileJpegTablesTooLong;
    if (tablesLength) std::memcpy(decoderTables, tables, tablesLength);
    decoderTablesLength = tablesLength;
    // Values other than these four leave the decoder's upsampling as it was.
    if (subsamplingByte == 33 || subsamplingByte == 34) JpegDecoderEnableUpsampling(&decoder);
    else if (subsamplingByte == 0 || subsamplingByte == 17) JpegDecoderDisableUpsampling(&decoder);
    decoder.interleave = interleaveByte != 0;
    if (colorByte) JpegDecoderEnableColorConversion(&decoder);
    else JpegDecoderDisableColorConversion(&decoder);
    // 64 x 64 only stands in until DecodeTile sets the real size; EncodeTile does likewise for the
    // encoder.
    if (int32_t r = JpegDecoderSetTileSize(&decoder, 64, 64, channels)) return r;
    if (int32_t r = JpegDecoderSetSubtype(&decoder, subtype)) return r;
    decoderReady = 1;
    return 0;
  }
  if (!encoder) return kJpegEncNoContext;
  // All settings that shape the header are packed into one number to compare at once. Quality 75,
  // subsampling 34, colour 1, interleave 0, 3 channels and selector 0 give 0x30001224B. The cast
  // to uint16_t stops a negative channel count from spreading into the selector's bit.
  const uint64_t settings = uint64_t(qualityByte) | uint64_t(subsamplingByte) << 8 | uint64_t(colorByte) << 16 |
                            uint64_t(interleaveByte) << 24 | uint64_t(uint16_t(channels)) << 32 |
                            uint64_t(selector != 0) << 48;
  const bool same = encoderHeaderValid && settings == encoderSettings;
  quality = qualityByte;
  subsampling = subsamplingByte;
  colorConversion = colorByte;
  channelCount = channels;
  interleave = interleaveByte;
  tablesSelector = selector;
  if (same) return 0;
  // Marked invalid until every step below has succeeded, so after a failure the next call sets the
  // encoder up again even with equal settings.
  encoderHeaderValid = 0;
  int32_t r = JpegEncoderSetQuality(encoder, qualityByte);
  if (r) return r;
  if (subsamplingByte == 0 || subsamplingByte == 17) {
    r = JpegEncoderSetNoSubsampling(encoder);
  } else if (subsamplingByte == 33 || subsamplingByte == 34) {
    r = JpegEncoderSetSubsampling(encoder, subsamplingByte);
    encoder->noSubsampling = 0;
  }
  if (r) return r;
  r = interleaveByte ? JpegEncoderSetPlanar(encoder) : JpegEncoderSetInterleaved(encoder);
  if (r) return r;
  r = colorByte ? JpegEncoderEnableColorConversion(encoder) : JpegEncoderDisableColorConversion(encoder);
  if (r) return r;
  r = JpegEncoderSetTileSize(encoder, 64, 64, channels);
  if (r) return r;
  uint32_t len = 0;
  // With a selector the header bytes go into encoderHeader as a block of their own; without one,
  // that array is left alone and only the length is taken.
  if (selector != 0) {
    r = JpegEncoderWriteHeader(encoder, kTablesCapacity, encoderHeader, &len);
  } else {
    r = JpegEncoderKeepHeader(encoder, nullptr, &len);
  }
  if (r) return r;
  encoderHeaderLength = len;
  encoderHeaderValid = 1;
  encoderSettings = settings;
  return 0;
}

int32_t PTileJpegCompressor::EncodeTile(uint8_t* source, int32_t width, int32_t height, uint8_t** data,
                                        uint32_t* length) {
  // Cleared first, so every failure below leaves the caller with a null pointer and length 0.
  if (data) *data = nullptr;
  if (length) *length = 0;
  if (!encoder) return kJpegEncNoContext;
  if (int32_t r = JpegEncoderSetTileSize(encoder, width, height, channelCount)) return r;
  // Room for the worst case of the entropy-coded data, which can exceed the raw size.
  const std::size_t raw = std::size_t(channelCount) * width * height;
  // A 256 x 256 tile of 3 channels is 196608 raw bytes, so 1376256 bytes are reserved besides the
  // tables' room.
  const std::size_t capacity = raw * 7 + kTablesCapacity;
  if (!EnsureBuffer(capacity)) return kTileJpegNoMemory;
  uint32_t n = JpegEncoderEncodeTile(encoder, source, output, capacity);
  if (n == 0) return kTileJpegEmpty;
  if (data) *data = output;
  if (length) *length = n;
  return 0;
}

int32_t PTileJpegCompressor::DecodeTile(uint8_t* dest, int32_t width, int32_t height, const uint8_t* data,
                                        uint32_t length, bool padded) {
  // Three channels can be written as four-byte pixels, which raises the room needed at dest: 16384
  // bytes instead of 12288 for a 64 x 64 tile.
  decoder.padPixels = padded && channelCount == 3 ? 1 : 0;
  const std::size_t raw = std::size_t(decoder.padPixels ? 4 : channelCount) * width * height;
  int32_t r;
  if (tablesSelector != 0) {
    if ((r = JpegDecoderSetTileSize(&decoder, width, height, channelCount))) return r;
    r = JpegDecoderDecodeTile(dest, raw, data, length, &decoder, 0, 1);
  } else {
    // The tables block and the coded tile are decoded as one stream.
    const std::size_t total = std::size_t(decoderTablesLength) + length;
    // This is the buffer EncodeTile returns, so decoding here invalidates an encoded tile not yet
    // copied. Asking for at least the raw size keeps small differences in coded length from
    // forcing a new allocation.
    if (!EnsureBuffer(total > raw + kTablesCapacity ? total : raw + kTablesCapacity))
      return kTileJpegNoMemory;
    if ((r = JpegDecoderSetTileSize(&decoder, width, height, channelCount))) return r;
    std::memcpy(output, decoderTables, decoderTablesLength);
    if (length) std::memcpy(output + decoderTablesLength, data, length);
    r = JpegDecoderDecodeTile(dest, raw, output, total, &decoder, 1, 1);
  }
  // Runs whether or not the decode worked; the same decoder object then serves the next tile.
  JpegDecoderRelease(&decoder);
  return r;
}

// Parses the block last copied by SetParameters, so it has to follow that call. An unchanged
// identity skips the work, so new tables need a new identity or force.
int32_t PTileJpegCompressor::LoadTables(JpegTableCache* cache, bool force, uintptr_t identity) {
  if (!cache) return 0;
  if (force || identity != loadedTables) {
    loadedTables = identity;
    // The decoder is pointed at the cache entries the tables block defines; a scan that needs
    // another one fails instead of reading an empty entry.
    JpegDecoderParseTables(cache, decoderTables, decoderTablesLength, &decoder, 1);
  }
  return 0;
}

int32_t PTileJpegCompressor::SetHuffmanTables(const JpegHuffmanDesc* tables, uint64_t identity) {
  if (!encoder) return kJpegEncNoContext;
  // The caller's identity stands for the contents: the tables themselves are not compared, and the
  // defaults (null tables) need an identity of their own.
  if (identity == huffmanIdentity) return 0;
  JpegHuffmanDesc defaults[4];
  if (!tables) {
    JpegDefaultHuffmanTables(defaults);
    tables = defaults;
  }
  const uint8_t ids[4] = {0, 1, 1, 1};
  if (int32_t r = JpegEncoderSetHuffmanTables(encoder, 4, tables, ids, ids)) return r;
  // Recorded only after success, so a failed change is tried again. Clearing the header flag makes
  // the next SetParameters rebuild the header with the new tables, even when its settings are the
  // same.
  huffmanIdentity = identity;
  encoderHeaderValid = 0;
  return 0;
}

void PTileJpegCompressor::CountSymbols(uint32_t* counts) {
  // Without an encoder the counts are left untouched.
  if (encoder) JpegEncoderCountSymbols(encoder, counts);
}

// ---------------------------------------------------------------------------------------------
// Table

TileCodecTable::TileCodecTable() {
  // Zeroed memory makes the unused slots null, the same state a failed nothrow new leaves, so one
  // null check covers both.
  slots = static_cast<PTileCompressor**>(CodecCalloc(kSlots, sizeof(PTileCompressor*)));
  if (!slots) return;
  slots[0] = new (std::nothrow) PTileCompressor();
  slots[2] = new (std::nothrow) PTilePackCompressor();
  slots[6] = new (std::nothrow) PTileSingleColorCompressor();
  slots[7] = new (std::nothrow) PTileJpegCompressor();
}

TileCodecTable::~TileCodecTable() {
  if (!slots) return;
  // Deleting a null entry does nothing, so empty slots need no test.
  for (int i = 0; i < kSlots; ++i) delete slots[i];
  CodecFree(slots);
}

// Frees at most one compressor's buffer a call, the lowest slot first. Calling until it returns
// false releases all that can be released.
bool TileCodecTable::ReleaseBuffers() {
  if (!slots) return false;
  for (int i = 0; i < kSlots; ++i)
    if (slots[i] && slots[i]->ReleaseBuffer()) return true;
  return false;
}

// The requested amount is ignored: one buffer goes, whatever its size, and true tells the caller
// that another try may free more.
bool TileCodecTable::Purge(std::size_t) { return ReleaseBuffers(); }
