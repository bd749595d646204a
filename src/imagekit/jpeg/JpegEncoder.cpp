#include "imagekit/jpeg/JpegEncoder.h"

#include <cmath>
#include <cstring>

#include "imagekit/jpeg/CodecMemory.h"
#include "imagekit/jpeg/JpegCommon.h"
#include "imagekit/jpeg/JpegFdct.h"
#include "imagekit/jpeg/JpegKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace jpeg;

namespace {

// Output with bounds: nothing is written past end; a stream that does not fit fails.
struct BitWriter {
  uint8_t* start = nullptr;
  uint8_t* pos = nullptr;
  uint8_t* end = nullptr;
  uint64_t buf = 0;
  int free = 64;
  bool overflow = false;

  void Init(uint8_t* p, std::size_t cap) {
    start = pos = p;
    end = p + cap;
    buf = 0;
    free = 64;
    overflow = false;
  }
  void Byte(uint8_t b) {
    if (pos < end) *pos++ = b;
    else overflow = true;
  }
  void Word(uint16_t v) {
    Byte(uint8_t(v >> 8));
    Byte(uint8_t(v));
  }
  void Marker(uint8_t m) {
    Byte(0xFF);
    Byte(m);
  }
  void Bytes(const uint8_t* p, std::size_t n) {
    if (std::size_t(end - pos) < n) {
      overflow = true;
      return;
    }
    std::memcpy(pos, p, n);
    pos += n;
  }
  // Appends len (<= 32) bits, most significant first; code holds no bits above them. The bits
  // gather in a 64-bit word (free = its unused low bits) that goes out whole when full.
  inline void Put(uint64_t code, int len) {
    if (len < free) {
      buf = (buf << len) | code;
      free -= len;
      return;
    }
    const int rest = len - free;
    const uint64_t word = (buf << free) | (code >> rest);
    buf = code;  // bits above the rest shift out before they are written
    free = 64 - rest;
    if (end - pos < 16) {
      overflow = true;
      pos = end;
      return;
    }
    const uint64_t x = ~word;  // a 0xFF byte of the word is a zero byte of x
    if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) {
      const uint64_t be = __builtin_bswap64(word);
      std::memcpy(pos, &be, 8);
      pos += 8;
    } else {
      pos = StuffWord(pos, word);
    }
  }
  // Writes the eight bytes of w, each 0xFF followed by 0x00.
  static uint8_t* StuffWord(uint8_t* p, uint64_t w) {
    for (int s = 56; s >= 0; s -= 8) {
      uint8_t b = uint8_t(w >> s);
      *p++ = b;
      if (b == 0xFF) *p++ = 0;
    }
    return p;
  }
  // Writes the pending bits, the last byte completed with 0 bits.
  void Flush() {
    int bits = 64 - free;
    uint64_t w = bits ? buf << free : 0;
    for (; bits > 0; bits -= 8, w <<= 8) {
      uint8_t b = uint8_t(w >> 56);
      Byte(b);
      if (b == 0xFF) Byte(0);
    }
    buf = 0;
    free = 64;
  }
};

thread_local BitWriter gWriter;

inline int16_t W16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// Builds code tables (Annex C) for one description.
void BuildCodes(const JpegHuffmanDesc& d, uint16_t* codes, uint8_t* lens) {
  std::memset(codes, 0, 256 * sizeof(uint16_t));
  std::memset(lens, 0, 256);
  uint32_t code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < d.counts[l - 1] && k < 256; ++i, ++k) {
      uint8_t s = d.symbols[k];
      codes[s] = uint16_t(code++);
      lens[s] = uint8_t(l);
    }
    code <<= 1;
  }
}

const JpegHuffmanDesc* FindHuff(const JpegEncoder* e, int cls, int id) {
  for (int i = 0; i < e->huffCount; ++i)
    if (e->huff[i].tableClass == cls && e->huff[i].id == id) return &e->huff[i];
  return nullptr;
}


void InstallDefaults(JpegEncoder* e) {
  JpegHuffmanDesc h[4];
  std::memset(h, 0, sizeof h);
  auto fill = [](JpegHuffmanDesc& d, const uint8_t* c, const uint8_t* s, int n, int cls, int id) {
    std::memcpy(d.counts, c, 16);
    std::memcpy(d.symbols, s, n);
    d.tableClass = uint8_t(cls);
    d.id = uint8_t(id);
  };
  fill(h[0], kDcLumCounts, kDcLumSymbols, 12, 0, 0);
  fill(h[1], kAcLumCounts, kAcLumSymbols, 162, 1, 0);
  fill(h[2], kDcChromCounts, kDcChromSymbols, 12, 0, 1);
  fill(h[3], kAcChromCounts, kAcChromSymbols, 162, 1, 1);
  const uint8_t ids[4] = {0, 1, 1, 1};
  JpegEncoderSetHuffmanTables(e, 4, h, ids, ids);
  JpegQuantDesc q[2];
  for (int k = 0; k < 64; ++k) {
    q[0].entries[k] = kBaseQuant0[kNaturalOrder[k]];
    q[1].entries[k] = kBaseQuant1[kNaturalOrder[k]];
  }
  q[0].id = 0;
  q[1].id = 1;
  JpegEncoderSetQuantTables(e, 2, q, ids);
}

int HuffSymbolCount(const JpegHuffmanDesc& d) {
  int n = 0;
  for (int i = 0; i < 16; ++i) n += d.counts[i];
  return n;
}

// Writes SOI, DQT..., DHT, EOI at the writer; fills reciprocals and code tables.
void WriteTables(JpegEncoder* e, BitWriter& w) {
  w.Marker(kSOI);
  int q = ClampQuality(e->quality);
  for (int t = 0; t < e->quantCount; ++t) {
    const JpegQuantDesc& d = e->quant[t];
    uint8_t scaled[64];
    for (int k = 0; k < 64; ++k) scaled[k] = uint8_t(ScaleQuantEntry(d.entries[k], q));
    if (scaled[63] < 2) scaled[63] = 2;
    w.Marker(kDQT);
    w.Word(67);
    w.Byte(d.id & 0x0F);
    w.Bytes(scaled, 64);
    for (int c = 0; c < 4; ++c) {
      if (e->qId[c] != d.id) continue;
      for (int k = 0; k < 64; ++k) {
        int n = kNaturalOrder[k];
        double s = 1.0 / (8.0 * AanFactor(n >> 3) * AanFactor(n & 7));
        int r = int(std::floor(32768.0 * s / scaled[k] + 0.5));
        e->recip[c][n] = W16(r);
      }
    }
  }
  int len = 2;
  for (int t = 0; t < e->huffCount; ++t) len += 17 + HuffSymbolCount(e->huff[t]);
  w.Marker(kDHT);
  w.Word(uint16_t(len));
  for (int t = 0; t < e->huffCount; ++t) {
    const JpegHuffmanDesc& d = e->huff[t];
    w.Byte(uint8_t(d.tableClass * 16 + d.id));
    w.Bytes(d.counts, 16);
    w.Bytes(d.symbols, HuffSymbolCount(d));
  }
  for (int c = 0; c < 4; ++c) {
    const JpegHuffmanDesc* dc = FindHuff(e, 0, e->dcId[c]);
    const JpegHuffmanDesc* ac = FindHuff(e, 1, e->acId[c]);
    if (dc) BuildCodes(*dc, e->dcCode[c], e->dcLen[c]);
    else std::memset(e->dcLen[c], 0, 256);
    if (ac) BuildCodes(*ac, e->acCode[c], e->acLen[c]);
    else std::memset(e->acLen[c], 0, 256);
  }
  w.Marker(kEOI);
}

// Effective sub-sampling code for the current settings.
int EffectiveCode(const JpegEncoder* e) {
  if (e->noSubsampling || e->channels < 3) return 17;
  if (e->subsampling == 33 || e->subsampling == 34) return e->subsampling;
  return 17;
}

void ComputeFactors(JpegEncoder* e) {
  for (int i = 0; i < 4; ++i) e->hFactor[i] = e->vFactor[i] = 1;
  int code = EffectiveCode(e);
  if (code == 34 || code == 33) {
    e->hFactor[0] = 2;
    e->vFactor[0] = code == 34 ? 2 : 1;
    if (e->channels == 4) {
      e->hFactor[3] = 2;
      e->vFactor[3] = e->vFactor[0];
    }
  }
}

enum Layout { kInterleaved, kPlanar, kGroup22, kGroup21 };

inline void ScalarYcc(int r, int g, int b, uint8_t* out) {
  out[0] = uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
  out[1] = uint8_t((-43 * r - 85 * g + 127 * b + 32896) >> 8);
  out[2] = uint8_t((127 * r - 107 * g - 21 * b + 32896) >> 8);
}

// Scalar conversion of n-channel interleaved pixels (4 channels: inverted colour, A copied).
void ConvertPixels(const uint8_t* src, uint8_t* dst, std::size_t count, int n) {
  for (std::size_t i = 0; i < count; ++i, src += n, dst += n) {
    int r = src[0], g = src[1], b = src[2];
    if (n == 4) {
      r = 255 - r;
      g = 255 - g;
      b = 255 - b;
      dst[3] = src[3];
    }
    ScalarYcc(r, g, b, dst);
  }
}

void ConvertPlanes(const uint8_t* src, uint8_t* dst, std::size_t count, int n) {
  const uint8_t *r = src, *g = src + count, *b = src + 2 * count;
  for (std::size_t i = 0; i < count; ++i) {
    int R = r[i], G = g[i], B = b[i];
    if (n == 4) {
      R = 255 - R;
      G = 255 - G;
      B = 255 - B;
    }
    uint8_t o[3];
    ScalarYcc(R, G, B, o);
    dst[i] = o[0];
    dst[count + i] = o[1];
    dst[2 * count + i] = o[2];
  }
  if (n == 4) std::memcpy(dst + 3 * count, src + 3 * count, count);
}

// 2 x 2 groups from interleaved pixels (no conversion).
void Group22(const uint8_t* src, uint8_t* dst, int w, int h, int n) {
  for (int y = 0; y < h; y += 2) {
    const uint8_t* r0 = src + std::size_t(y) * w * n;
    const uint8_t* r1 = r0 + std::size_t(w) * n;
    for (int x = 0; x < w; x += 2) {
      const uint8_t *a = r0 + x * n, *b = a + n, *c = r1 + x * n, *d = c + n;
      dst[0] = a[0];
      dst[1] = b[0];
      dst[2] = c[0];
      dst[3] = d[0];
      dst[4] = uint8_t((a[1] + b[1] + c[1] + d[1] + 2) >> 2);
      dst[5] = uint8_t((a[2] + b[2] + c[2] + d[2] + 2) >> 2);
      if (n == 4) {
        dst[6] = a[3];
        dst[7] = b[3];
        dst[8] = c[3];
        dst[9] = d[3];
        dst += 10;
      } else {
        dst += 6;
      }
    }
  }
}

void Group21(const uint8_t* src, uint8_t* dst, int w, int h, int n) {
  std::size_t pairs = std::size_t(w / 2) * h;
  for (std::size_t i = 0; i < pairs; ++i, src += 2 * n) {
    const uint8_t *a = src, *b = src + n;
    dst[0] = a[0];
    dst[1] = b[0];
    dst[2] = uint8_t((a[1] + b[1] + 1) >> 1);
    dst[3] = uint8_t((a[2] + b[2] + 1) >> 1);
    if (n == 4) {
      dst[4] = a[3];
      dst[5] = b[3];
      dst += 6;
    } else {
      dst += 4;
    }
  }
}

struct Plane {
  uint8_t* data;
  int stride;  // padded width
  int rows;    // padded height
};

// Copies a w x h area into a padded plane, replicating the last column and row.
void PadPlane(Plane& p, int w, int h) {
  for (int y = 0; y < h; ++y) {
    uint8_t* row = p.data + std::size_t(y) * p.stride;
    std::memset(row + w, row[w - 1], p.stride - w);
  }
  for (int y = h; y < p.rows; ++y)
    std::memcpy(p.data + std::size_t(y) * p.stride, p.data + std::size_t(h - 1) * p.stride, p.stride);
}

inline int BitLength(uint32_t v) { return 32 - __builtin_clz(v); }  // v != 0

// Bit k of the zig-zag position mask for each set bit of a natural-order nibble: kZigzagBits[i][m]
// covers natural indices 4i..4i+3.
struct ZigzagBits {
  uint64_t t[16][16];
  ZigzagBits() {
    for (int i = 0; i < 16; ++i)
      for (int m = 0; m < 16; ++m) {
        uint64_t v = 0;
        for (int b = 0; b < 4; ++b)
          if (m & (1 << b)) v |= uint64_t(1) << kZigzagOrder[4 * i + b];
        t[i][m] = v;
      }
  }
};
const ZigzagBits kZigzagBits;

// Bit k set for each non-zero coefficient at zig-zag position k, from a block in natural order.
inline uint64_t ZigzagNonZero(const int16_t* q) {
  uint64_t nat = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 16) {
    __m128i a = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(q + i)), zero);
    __m128i b = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(q + i + 8)), zero);
    nat |= uint64_t(~uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b))) & 0xFFFFu) << i;
  }
#else
  for (int k = 0; k < 64; ++k) nat |= uint64_t(q[k] != 0) << k;
#endif
  uint64_t zz = 0;
  for (int i = 0; nat; ++i, nat >>= 4) zz |= kZigzagBits.t[i][nat & 15];
  return zz;
}

void EncodeBlock(JpegEncoder* e, BitWriter& out, int c, int16_t* blk) {
  BitWriter w = out;  // held in registers while the block is coded
  JpegFdct(blk);
  alignas(16) int16_t q[64];
  JpegQuantize(blk, e->recip[c], q);
  int dc = q[0];
  int diff = W16(dc - e->pred[c]);
  e->pred[c] = int16_t(dc);
  if (diff > 2047) diff = 2047;
  if (diff < -2047) diff = -2047;
  {
    const int size = diff ? BitLength(uint32_t(diff < 0 ? -diff : diff)) : 0;
    const uint32_t bits = uint32_t(diff + (diff >> 31)) & ((1u << size) - 1);  // diff - 1 when negative
    w.Put((uint64_t(e->dcCode[c][size]) << size) | bits, e->dcLen[c][size] + size);
  }
  uint64_t mask = ZigzagNonZero(q) & ~uint64_t(1);
  // Per coefficient, in natural order: the value clamped to +-1023 less 1 when negative (its low
  // bits are the magnitude bits), and its bit length.
  alignas(16) int16_t bitsOf[64];
  alignas(16) int16_t sizeOf[64];
#if defined(__SSE2__)
  {
    const __m128i lo = _mm_set1_epi16(-1023), hi = _mm_set1_epi16(1023), zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(126);
    for (int i = 0; i < 64; i += 8) {
      __m128i v = _mm_min_epi16(_mm_max_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(q + i)), lo), hi);
      __m128i sign = _mm_srai_epi16(v, 15);
      __m128i mag = _mm_sub_epi16(_mm_xor_si128(v, sign), sign);
      _mm_store_si128(reinterpret_cast<__m128i*>(bitsOf + i), _mm_add_epi16(v, sign));
      // Bit length from the exponent of the magnitude as a float (0 stays 0).
      __m128i e0 = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(_mm_unpacklo_epi16(mag, zero))), 23);
      __m128i e1 = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(_mm_unpackhi_epi16(mag, zero))), 23);
      __m128i n = _mm_packs_epi32(_mm_sub_epi32(e0, bias), _mm_sub_epi32(e1, bias));
      _mm_store_si128(reinterpret_cast<__m128i*>(sizeOf + i), _mm_max_epi16(n, zero));
    }
  }
#else
  for (int i = 0; i < 64; ++i) {
    int v = q[i] > 1023 ? 1023 : (q[i] < -1023 ? -1023 : q[i]);
    bitsOf[i] = int16_t(v + (v >> 31));
    sizeOf[i] = int16_t(v ? BitLength(uint32_t(v < 0 ? -v : v)) : 0);
  }
#endif
  const uint16_t* acc = e->acCode[c];
  const uint8_t* acl = e->acLen[c];
  int last = 0;
  while (mask) {
    const int k = __builtin_ctzll(mask);
    mask &= mask - 1;
    int run = k - last - 1;
    last = k;
    for (; run >= 16; run -= 16) w.Put(acc[0xF0], acl[0xF0]);
    const int nat = kNaturalOrder[k];
    const int size = sizeOf[nat];
    const uint32_t bits = uint32_t(bitsOf[nat]) & ((1u << size) - 1);
    const int sym = run * 16 + size;
    w.Put((uint64_t(acc[sym]) << size) | bits, acl[sym] + size);
  }
  if (last < 63) w.Put(acc[0x00], acl[0x00]);
  out = w;
}

inline void LoadBlock(const JpegKernels& k, const Plane& p, int bx, int by, int16_t* blk) {
  k.loadBlock(p.data + std::size_t(by) * 8 * p.stride + bx * 8, p.stride, blk);
}

}  // namespace

int32_t JpegEncoderCreate(JpegEncoder** out) {
  if (!out) return kJpegEncNoContext;
  *out = nullptr;
  auto* e = static_cast<JpegEncoder*>(CodecCalloc(1, sizeof(JpegEncoder)));
  if (!e) return kJpegEncNoMemory;
  e->subsampling = 17;
  for (int i = 0; i < 4; ++i) e->hFactor[i] = e->vFactor[i] = 1;
  e->width = 64;
  e->height = 64;
  e->channels = 3;
  e->quality = 50;
  InstallDefaults(e);
  *out = e;
  return kJpegEncOk;
}

int32_t JpegEncoderSetNoSubsampling(JpegEncoder* e) {
  if (!e) return kJpegEncNoContext;
  e->noSubsampling = 1;
  return kJpegEncOk;
}

int32_t JpegEncoderSetSubsampling(JpegEncoder* e, int32_t code) {
  if (!e) return kJpegEncNoContext;
  if (code != 17 && code != 33 && code != 34) return kJpegEncBadSubsampling;
  e->subsampling = uint8_t(code);
  for (int i = 0; i < 4; ++i) e->hFactor[i] = e->vFactor[i] = 1;
  if (code != 17) {
    e->hFactor[0] = e->hFactor[3] = 2;
    e->vFactor[0] = e->vFactor[3] = code == 34 ? 2 : 1;
  }
  return kJpegEncOk;
}

int32_t JpegEncoderDisableColorConversion(JpegEncoder* e) {
  if (!e) return kJpegEncNoContext;
  e->noColorConversion = 1;
  return kJpegEncOk;
}

int32_t JpegEncoderEnableColorConversion(JpegEncoder* e) {
  if (!e) return kJpegEncNoContext;
  e->noColorConversion = 0;
  return kJpegEncOk;
}

int32_t JpegEncoderSetInterleaved(JpegEncoder* e) {
  if (!e) return kJpegEncNoContext;
  e->planar = 0;
  return kJpegEncOk;
}

int32_t JpegEncoderSetPlanar(JpegEncoder* e) {
  if (!e) return kJpegEncNoContext;
  e->planar = 1;
  return kJpegEncOk;
}

int32_t JpegEncoderSetQuality(JpegEncoder* e, int32_t quality) {
  if (!e) return kJpegEncNoContext;
  e->quality = quality < 0 ? 0 : (quality > 255 ? 255 : quality);
  return kJpegEncOk;
}

int32_t JpegEncoderSetHuffmanTables(JpegEncoder* e, int32_t count, const JpegHuffmanDesc* descs,
                                    const uint8_t dcIds[4], const uint8_t acIds[4]) {
  if (!e) return kJpegEncNoContext;
  if (count < 2 || count > 8 || (count & 1) || !descs) return kJpegEncBadHuffmanCount;
  for (int i = 0; i < count; ++i)
    if (HuffSymbolCount(descs[i]) > 239) return kJpegEncBadHuffmanCount;
  std::memset(e->huff, 0, sizeof e->huff);
  std::memcpy(e->huff, descs, sizeof(JpegHuffmanDesc) * count);
  e->huffCount = count;
  std::memcpy(e->dcId, dcIds, 4);
  std::memcpy(e->acId, acIds, 4);
  return kJpegEncOk;
}

int32_t JpegEncoderSetQuantTables(JpegEncoder* e, int32_t count, const JpegQuantDesc* descs,
                                  const uint8_t qIds[4]) {
  if (!e) return kJpegEncNoContext;
  if (count < 1 || count > 4 || !descs) return kJpegEncBadQuantCount;
  std::memset(e->quant, 0, sizeof e->quant);
  std::memcpy(e->quant, descs, sizeof(JpegQuantDesc) * count);
  e->quantCount = count;
  std::memcpy(e->qId, qIds, 4);
  return kJpegEncOk;
}

int32_t JpegEncoderSetTileSize(JpegEncoder* e, int32_t width, int32_t height, int32_t channels) {
  if (!e) return kJpegEncNoContext;
  if (channels < 1 || channels > 4) return kJpegEncBadChannels;
  if (width < 1 || height < 1 || width > 65535 || height > 65535) return kJpegEncBadChannels;
  e->width = width;
  e->height = height;
  e->channels = channels;
  std::size_t need = std::size_t(width) * height * channels;
  if (e->workSize != need) {
    CodecFree(e->work);
    e->work = nullptr;
    e->workSize = 0;
    e->work = static_cast<uint8_t*>(CodecAlloc(need));
    if (!e->work) return kJpegEncNoMemory;
    e->workSize = need;
  }
  ComputeFactors(e);
  return kJpegEncOk;
}

namespace {
int32_t WriteHeaderTo(JpegEncoder* e, uint32_t capacity, uint8_t* buffer, uint32_t* length) {
  BitWriter& w = gWriter;
  w.Init(buffer, capacity);
  WriteTables(e, w);
  if (w.overflow) {
    if (length) *length = 0;
    return kJpegEncNoMemory;
  }
  if (length) *length = uint32_t(w.pos - w.start);
  return kJpegEncOk;
}
}  // namespace

int32_t JpegEncoderWriteHeader(JpegEncoder* e, uint32_t capacity, uint8_t* buffer, uint32_t* length) {
  if (!e) return kJpegEncNoContext;
  // Tiles coded after a stand-alone header are abbreviated: drop any kept header.
  CodecFree(e->keptHeader);
  e->keptHeader = nullptr;
  e->keptLength = 0;
  return WriteHeaderTo(e, capacity, buffer, length);
}

int32_t JpegEncoderKeepHeader(JpegEncoder* e, uint8_t* buffer, uint32_t* length) {
  if (!e) return kJpegEncNoContext;
  uint8_t scratch[1440];
  uint8_t* out = buffer ? buffer : scratch;
  uint32_t len = 0;
  int32_t r = WriteHeaderTo(e, sizeof scratch, out, &len);
  if (r) return r;
  if (length) *length = len;
  CodecFree(e->keptHeader);
  e->keptHeader = nullptr;
  e->keptLength = 0;
  auto* copy = static_cast<uint8_t*>(CodecAlloc(len - 2));
  if (!copy) return kJpegEncNoMemory;
  std::memcpy(copy, out, len - 2);
  e->keptHeader = copy;
  e->keptLength = len - 4;
  return kJpegEncOk;
}

uint32_t JpegEncoderEncodeTile(JpegEncoder* e, uint8_t* source, uint8_t* dest, std::size_t capacity) {
  if (!e || !source || !dest) return 0;
  const int w = e->width, h = e->height, n = e->channels;
  const int code = EffectiveCode(e);
  const bool color = !e->noColorConversion && n >= 3;
  if (code != 17 && ((w & 1) || (code == 34 && (h & 1)))) return 0;
  const std::size_t raw = std::size_t(w) * h * n;
  if (!e->work || e->workSize < raw) return 0;

  // Component planes, padded to whole MCUs.
  int hmax = 1, vmax = 1;
  for (int c = 0; c < n; ++c) {
    if (e->hFactor[c] > hmax) hmax = e->hFactor[c];
    if (e->vFactor[c] > vmax) vmax = e->vFactor[c];
  }
  const int mcuX = (w + 8 * hmax - 1) / (8 * hmax);
  const int mcuY = (h + 8 * vmax - 1) / (8 * vmax);
  Plane planes[4];
  std::size_t total = 0;
  for (int c = 0; c < n; ++c) {
    planes[c].stride = mcuX * e->hFactor[c] * 8;
    planes[c].rows = mcuY * e->vFactor[c] * 8;
    total += std::size_t(planes[c].stride) * planes[c].rows;
  }
  auto* pbuf = static_cast<uint8_t*>(CodecAlloc(total));
  if (!pbuf) return 0;
  {
    uint8_t* p = pbuf;
    for (int c = 0; c < n; ++c) {
      planes[c].data = p;
      p += std::size_t(planes[c].stride) * planes[c].rows;
    }
  }
  const JpegKernels& kern = JpegKernelsActive();
  const bool direct = color && ((code == 17 && !e->planar) || code == 34);
  if (direct && code == 17) {
    // Colour conversion straight into the component planes.
    for (int y = 0; y < h; ++y) {
      const std::size_t o0 = std::size_t(y) * planes[0].stride, o1 = std::size_t(y) * planes[1].stride;
      kern.rgbToYcc(source + std::size_t(y) * w * n, n, w, planes[0].data + o0, planes[1].data + o1,
                    planes[2].data + o1, n == 4 ? planes[3].data + std::size_t(y) * planes[3].stride : nullptr);
    }
    for (int c = 0; c < n; ++c) PadPlane(planes[c], w, h);
  } else if (direct && n == 4) {
    // 4 channels with 2 x 2: converted into the planes; the source stays as it is.
    for (int y = 0; y < h; y += 2) {
      uint8_t* y0 = planes[0].data + std::size_t(y) * planes[0].stride;
      uint8_t* a0 = planes[3].data + std::size_t(y) * planes[3].stride;
      kern.rgbaToYcc22(source + std::size_t(y) * w * 4, source + std::size_t(y + 1) * w * 4, w, y0,
                       y0 + planes[0].stride, a0, a0 + planes[3].stride,
                       planes[1].data + std::size_t(y / 2) * planes[1].stride,
                       planes[2].data + std::size_t(y / 2) * planes[2].stride);
    }
    PadPlane(planes[0], w, h);
    PadPlane(planes[1], w / 2, h / 2);
    PadPlane(planes[2], w / 2, h / 2);
    PadPlane(planes[3], w, h);
  } else if (direct) {
    // 3 channels with 2 x 2: converted into the planes, then the groups written over the source.
    for (int y = 0; y < h; y += 2) {
      uint8_t* y0 = planes[0].data + std::size_t(y) * planes[0].stride;
      kern.rgbToYcc22(source + std::size_t(y) * w * 3, source + std::size_t(y + 1) * w * 3, w, y0,
                      y0 + planes[0].stride, planes[1].data + std::size_t(y / 2) * planes[1].stride,
                      planes[2].data + std::size_t(y / 2) * planes[2].stride);
    }
    uint8_t* g = source;
    for (int y = 0; y < h; y += 2) {
      const uint8_t* y0 = planes[0].data + std::size_t(y) * planes[0].stride;
      const uint8_t* y1 = y0 + planes[0].stride;
      const uint8_t* cb = planes[1].data + std::size_t(y / 2) * planes[1].stride;
      const uint8_t* cr = planes[2].data + std::size_t(y / 2) * planes[2].stride;
      for (int x = 0; x < w; x += 2, g += 6) {
        g[0] = y0[x];
        g[1] = y0[x + 1];
        g[2] = y1[x];
        g[3] = y1[x + 1];
        g[4] = cb[x / 2];
        g[5] = cr[x / 2];
      }
    }
    PadPlane(planes[0], w, h);
    PadPlane(planes[1], w / 2, h / 2);
    PadPlane(planes[2], w / 2, h / 2);
  } else {
    // Pre-processing into the sample layout.
    const uint8_t* layout = source;
    Layout kind = e->planar ? kPlanar : kInterleaved;
    uint8_t* temp = nullptr;
    if (code == 17) {
      if (color) {
        if (e->planar) ConvertPlanes(source, e->work, std::size_t(w) * h, n);
        else ConvertPixels(source, e->work, std::size_t(w) * h, n);
        layout = e->work;
      }
    } else if (code == 34) {
      kind = kGroup22;
      Group22(source, e->work, w, h, n);  // without colour: the direct path took the rest
      layout = e->work;
    } else {
      kind = kGroup21;
      const uint8_t* from = source;
      if (color) {
        temp = static_cast<uint8_t*>(CodecAlloc(raw));
        if (!temp) {
          CodecFree(pbuf);
          return 0;
        }
        ConvertPixels(source, temp, std::size_t(w) * h, n);
        from = temp;
      }
      Group21(from, e->work, w, h, n);
      layout = e->work;
    }

    const std::size_t area = std::size_t(w) * h;
    switch (kind) {
      case kInterleaved:
        for (int y = 0; y < h; ++y) {
          const uint8_t* s = layout + std::size_t(y) * w * n;
          uint8_t* d[4];
          for (int c = 0; c < n; ++c) d[c] = planes[c].data + std::size_t(y) * planes[c].stride;
          if (n == 3) {
            for (int x = 0; x < w; ++x, s += 3) {
              d[0][x] = s[0];
              d[1][x] = s[1];
              d[2][x] = s[2];
            }
          } else {
            for (int x = 0; x < w; ++x)
              for (int c = 0; c < n; ++c) d[c][x] = *s++;
          }
        }
        for (int c = 0; c < n; ++c) PadPlane(planes[c], w, h);
        break;
      case kPlanar:
        for (int c = 0; c < n; ++c) {
          for (int y = 0; y < h; ++y)
            std::memcpy(planes[c].data + std::size_t(y) * planes[c].stride, layout + c * area + std::size_t(y) * w, w);
          PadPlane(planes[c], w, h);
        }
        break;
      case kGroup22: {
        const int gs = n == 4 ? 10 : 6;
        const uint8_t* g = layout;
        for (int y = 0; y < h; y += 2) {
          uint8_t* y0 = planes[0].data + std::size_t(y) * planes[0].stride;
          uint8_t* y1 = y0 + planes[0].stride;
          uint8_t* cb = planes[1].data + std::size_t(y / 2) * planes[1].stride;
          uint8_t* cr = planes[2].data + std::size_t(y / 2) * planes[2].stride;
          uint8_t* a0 = n == 4 ? planes[3].data + std::size_t(y) * planes[3].stride : nullptr;
          for (int x = 0; x < w; x += 2, g += gs) {
            y0[x] = g[0];
            y0[x + 1] = g[1];
            y1[x] = g[2];
            y1[x + 1] = g[3];
            cb[x / 2] = g[4];
            cr[x / 2] = g[5];
            if (a0) {
              a0[x] = g[6];
              a0[x + 1] = g[7];
              a0[planes[3].stride + x] = g[8];
              a0[planes[3].stride + x + 1] = g[9];
            }
          }
        }
        PadPlane(planes[0], w, h);
        PadPlane(planes[1], w / 2, h / 2);
        PadPlane(planes[2], w / 2, h / 2);
        if (n == 4) PadPlane(planes[3], w, h);
        break;
      }
      case kGroup21: {
        const int gs = n == 4 ? 6 : 4;
        const uint8_t* g = layout;
        for (int y = 0; y < h; ++y) {
          uint8_t* yy = planes[0].data + std::size_t(y) * planes[0].stride;
          uint8_t* cb = planes[1].data + std::size_t(y) * planes[1].stride;
          uint8_t* cr = planes[2].data + std::size_t(y) * planes[2].stride;
          uint8_t* a = n == 4 ? planes[3].data + std::size_t(y) * planes[3].stride : nullptr;
          for (int x = 0; x < w; x += 2, g += gs) {
            yy[x] = g[0];
            yy[x + 1] = g[1];
            cb[x / 2] = g[2];
            cr[x / 2] = g[3];
            if (a) {
              a[x] = g[4];
              a[x + 1] = g[5];
            }
          }
        }
        PadPlane(planes[0], w, h);
        PadPlane(planes[1], w / 2, h);
        PadPlane(planes[2], w / 2, h);
        if (n == 4) PadPlane(planes[3], w, h);
        break;
      }
    }
    CodecFree(temp);
}

  // Stream.
  BitWriter& bw = gWriter;
  bw.Init(dest, capacity);
  if (e->keptHeader) bw.Bytes(e->keptHeader, e->keptLength + 2);
  else bw.Marker(kSOI);
  bw.Marker(kSOF0);
  bw.Word(uint16_t(8 + 3 * n));
  bw.Byte(8);
  bw.Word(uint16_t(h));
  bw.Word(uint16_t(w));
  bw.Byte(uint8_t(n));
  for (int c = 0; c < n; ++c) {
    bw.Byte(uint8_t(n == 1 ? 0 : c + 1));
    bw.Byte(uint8_t(n == 1 ? 0x11 : e->hFactor[c] * 16 + e->vFactor[c]));
    bw.Byte(e->qId[c]);
  }
  bw.Marker(kSOS);
  bw.Word(uint16_t(6 + 2 * n));
  bw.Byte(uint8_t(n));
  for (int c = 0; c < n; ++c) {
    bw.Byte(uint8_t(n == 1 ? 0 : c + 1));
    bw.Byte(uint8_t(n == 1 ? 0 : e->dcId[c] * 16 + e->acId[c]));
  }
  bw.Byte(0);
  bw.Byte(63);
  bw.Byte(0);

  for (int c = 0; c < 4; ++c) e->pred[c] = 0;
  alignas(16) int16_t blk[64];
  for (int my = 0; my < mcuY && !bw.overflow; ++my) {
    for (int mx = 0; mx < mcuX; ++mx) {
      for (int c = 0; c < n; ++c) {
        for (int v = 0; v < e->vFactor[c]; ++v)
          for (int u = 0; u < e->hFactor[c]; ++u) {
            LoadBlock(kern, planes[c], mx * e->hFactor[c] + u, my * e->vFactor[c] + v, blk);
            EncodeBlock(e, bw, c, blk);
          }
      }
    }
  }
  bw.Flush();
  bw.Marker(kEOI);
  CodecFree(pbuf);
  if (bw.overflow) return 0;
  return uint32_t(bw.pos - bw.start);
}

int32_t JpegEncoderFree(JpegEncoder* e) {
  if (!e) return kJpegEncNoContext;
  CodecFree(e->keptHeader);
  CodecFree(e->work);
  CodecFree(e);
  return kJpegEncOk;
}
