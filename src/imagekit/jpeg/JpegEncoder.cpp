#include "imagekit/jpeg/JpegEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>
#include <type_traits>
#include <utility>
#include <vector>

#include "imagekit/jpeg/CodecMemory.h"
#include "imagekit/jpeg/JpegCommon.h"
#include "imagekit/jpeg/JpegEncodeKernels.h"
#include "imagekit/jpeg/JpegFdct.h"
#include "imagekit/jpeg/JpegKernels.h"


using namespace jpeg;

namespace {

// Output with bounds: nothing is written past end; a stream that does not fit fails.
struct BitWriter {
  uint8_t* start = nullptr;
  uint8_t* pos = nullptr;
  uint8_t* end = nullptr;
  bool overflow = false;

  void Init(uint8_t* p, std::size_t cap) {
    start = pos = p;
    end = p + cap;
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
};

thread_local BitWriter gWriter;

inline int16_t W16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// Builds the coding tables of one description (codes as in Annex C), indexed by symbol bits
// 0..3 (magnitude bit count) times 16 plus bits 4..7 (run). A symbol without a code puts its
// magnitude bits alone.
void BuildCodes(const JpegHuffmanDesc& d, uint32_t* codes, uint8_t* lens) {
  uint16_t code16[256] = {};
  uint8_t len16[256] = {};
  uint32_t code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    for (int i = 0; i < d.counts[l - 1] && k < 256; ++i, ++k) {
      uint8_t s = d.symbols[k];
      code16[s] = uint16_t(code++);
      len16[s] = uint8_t(l);
    }
    code <<= 1;
  }
  for (int s = 0; s < 256; ++s) {
    const int size = s & 15, at = size * 16 + (s >> 4);
    codes[at] = uint32_t(code16[s]) << size;
    lens[at] = uint8_t(len16[s] + size);
  }
}

void ClearCodes(uint32_t* codes, uint8_t* lens) {
  for (int s = 0; s < 256; ++s) {
    codes[s] = 0;
    lens[s] = uint8_t(s >> 4);
  }
}

const JpegHuffmanDesc* FindHuff(const JpegEncoder* e, int cls, int id) {
  for (int i = 0; i < e->huffCount; ++i)
    if (e->huff[i].tableClass == cls && e->huff[i].id == id) return &e->huff[i];
  return nullptr;
}


void InstallDefaults(JpegEncoder* e) {
  JpegHuffmanDesc h[4];
  JpegDefaultHuffmanTables(h);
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
    else ClearCodes(e->dcCode[c], e->dcLen[c]);
    if (ac) BuildCodes(*ac, e->acCode[c], e->acLen[c]);
    else ClearCodes(e->acCode[c], e->acLen[c]);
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
  for (int y = 0; y < h && w < p.stride; ++y) {
    uint8_t* row = p.data + std::size_t(y) * p.stride;
    std::memset(row + w, row[w - 1], p.stride - w);
  }
  for (int y = h; y < p.rows; ++y)
    std::memcpy(p.data + std::size_t(y) * p.stride, p.data + std::size_t(h - 1) * p.stride, p.stride);
}

#define JPEG_INLINE inline __attribute__((always_inline))

JPEG_INLINE int BitLength(uint32_t v) { return 32 - __builtin_clz(v); }  // v != 0

// Entropy-coded bits before byte stuffing, gathered in acc (its low n bits pending). A flush
// stores the pending bits as eight bytes at pos and moves pos over the whole bytes; the partial
// byte is stored again by the next flush. No branch on the content.
struct EntropyBits {
  uint8_t* pos;
  uint64_t acc;
  unsigned n;
};

JPEG_INLINE void Append(uint64_t& acc, unsigned& n, uint64_t code, unsigned len) {
  acc = (acc << len) | code;
  n += len;
}

// n <= 64 pending bits out; leaves n <= 7.
JPEG_INLINE void Flush(uint8_t*& pos, uint64_t acc, unsigned& n) {
  const uint64_t be = __builtin_bswap64(acc << ((64 - n) & 63));
  std::memcpy(pos, &be, 8);
  pos += n >> 3;
  n &= 7;
}

// Whether some set bit of mask has 16 or more clear bits right below it (bit 0 counting as the
// first position).
JPEG_INLINE bool HasLongRun(uint64_t mask) {
  uint64_t z = ~mask;  // bit i of z: bits i - 15 .. i of mask all clear
  z &= z << 1;
  z &= z << 2;
  z &= z << 4;
  z &= z << 8;
  return ((z << 1) & mask) != 0;
}

// Most bytes one block can add: DC 27 bits, 63 coefficients of 26, end of block 16.
constexpr std::size_t kBlockBytes = 224;

// The block coder, compiled once for plain x86-64 and once with BMI2 (shifts without flags).
// With kCount, each symbol coded is also counted in the encoder's symbol counts.
template <bool kCount>
JPEG_INLINE void EncodeBlockBody(JpegEncoder* e, const JpegEncodeKernels& ek, EntropyBits& out, int c,
                                 const int16_t* q) {
  uint32_t* dcCount = nullptr;
  uint32_t* acCount = nullptr;  // by the coding tables' index: bit count times 16 plus the run
  if constexpr (kCount) {
    dcCount = e->symbolCounts + std::size_t(e->dcId[c] & 3) * 512;
    acCount = e->symbolCounts + std::size_t(e->acId[c] & 3) * 512 + 256;
  }
  uint8_t* pos = out.pos;  // held in registers while the block is coded
  uint64_t acc = out.acc;
  unsigned n = out.n;
  int dc = q[0];
  int diff = W16(dc - e->pred[c]);
  e->pred[c] = int16_t(dc);
  if (diff > 2047) diff = 2047;
  if (diff < -2047) diff = -2047;
  {
    const int size = diff ? BitLength(uint32_t(diff < 0 ? -diff : diff)) : 0;
    const uint32_t bits = uint32_t(diff + (diff >> 31)) & ((1u << size) - 1);  // diff - 1 when negative
    Append(acc, n, e->dcCode[c][size * 16] | bits, e->dcLen[c][size * 16]);
    Flush(pos, acc, n);
    if constexpr (kCount) ++dcCount[size * 16];
  }
  alignas(64) int16_t bitsOf[64];  // natural order
  alignas(64) int16_t sizeOf[64];  // bit count times 16, plus the zig-zag position less 1
  // Bit k of mask: zig-zag coefficient k is coded (the DC left out). Each symbol takes the lowest
  // set bit and clears it, so that the only chain from one symbol to the next is that clear and
  // the bits appended; the run is the distance from the previous coded position.
  uint64_t mask = ek.prepareBlock(q, bitsOf, sizeOf) & ~uint64_t(1);
  const uint32_t* acCode = e->acCode[c];
  const uint8_t* acLen = e->acLen[c];
  std::size_t prev = 0;
  // Two symbols to a flush: at most 7 + 2 x 27 bits pending. The zero-run check is left out of
  // blocks without a run of 16 or more before a coefficient.
  auto codeAll = [&](auto longRuns) __attribute__((always_inline)) {
    // One coefficient's symbol, appended; zero runs of 16 before it flush each.
    auto symbol = [&]() __attribute__((always_inline)) {
      const std::size_t k = std::size_t(__builtin_ctzll(mask));
      mask &= mask - 1;
      const std::size_t i = kNaturalOrder[k];
      // The table index: bit count times 16 plus the run, k - prev - 1.
      std::size_t at = std::size_t(uint16_t(sizeOf[i])) - prev;
      if (decltype(longRuns)::value) {
        std::size_t run = k - prev - 1;
        if (run >= 16) {
          Flush(pos, acc, n);
          for (; run >= 16; run -= 16) {
            Append(acc, n, acCode[15], acLen[15]);
            Flush(pos, acc, n);
            at -= 16;
            if constexpr (kCount) ++acCount[15];
          }
        }
      }
      prev = k;
      Append(acc, n, acCode[at] | uint16_t(bitsOf[i]), acLen[at]);
      if constexpr (kCount) ++acCount[at];
    };
    while (mask) {
      symbol();
      if (!mask) break;
      symbol();
      Flush(pos, acc, n);
    }
  };
  if (HasLongRun(mask >> 1)) codeAll(std::true_type{});
  else codeAll(std::false_type{});
  if (prev < 63) {
    Append(acc, n, acCode[0], acLen[0]);  // at most 34 + 16 pending
    if constexpr (kCount) ++acCount[0];
  }
  Flush(pos, acc, n);
  out.pos = pos;
  out.acc = acc;
  out.n = n;
}

template <bool kCount>
void EncodeBlockPlain(JpegEncoder* e, const JpegEncodeKernels& ek, EntropyBits& out, int c, const int16_t* q) {
  EncodeBlockBody<kCount>(e, ek, out, c, q);
}

#if defined(__x86_64__) || defined(__i386__)
template <bool kCount>
__attribute__((target("bmi,bmi2,movbe"))) void EncodeBlockBmi2(JpegEncoder* e, const JpegEncodeKernels& ek,
                                                               EntropyBits& out, int c, const int16_t* q) {
  EncodeBlockBody<kCount>(e, ek, out, c, q);
}
#else
template <bool kCount>
void EncodeBlockBmi2(JpegEncoder* e, const JpegEncodeKernels& ek, EntropyBits& out, int c, const int16_t* q) {
  EncodeBlockBody<kCount>(e, ek, out, c, q);
}
#endif

inline const uint8_t* BlockAt(const Plane& p, int bx, int by) {
  return p.data + std::size_t(by) * 8 * p.stride + bx * 8;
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
  // Quantized coefficients of one MCU row, per component and block row.
  std::size_t qBlocks[4][2] = {};
  std::size_t qrowBlocks = 0;
  for (int c = 0; c < n; ++c)
    for (int v = 0; v < e->vFactor[c]; ++v) {
      qBlocks[c][v] = qrowBlocks;
      qrowBlocks += std::size_t(mcuX) * e->hFactor[c];
    }
  const std::size_t planeBytes = (total + 63) & ~std::size_t(63);
  auto* pbuf = static_cast<uint8_t*>(CodecAlloc(planeBytes + qrowBlocks * 64 * sizeof(int16_t) + 64));
  if (!pbuf) return 0;
  int16_t* const qrow = reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(pbuf + planeBytes) + 63) & ~uintptr_t(63));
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
      JpegEncodeKernelsActive().rgbToYcc(source + std::size_t(y) * w * n, n, w, planes[0].data + o0, planes[1].data + o1,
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
      JpegEncodeKernelsActive().rgbToYcc22(source + std::size_t(y) * w * 3, source + std::size_t(y + 1) * w * 3, w, y0,
                      y0 + planes[0].stride, planes[1].data + std::size_t(y / 2) * planes[1].stride,
                      planes[2].data + std::size_t(y / 2) * planes[2].stride);
    }
    const JpegEncodeKernels& ek = JpegEncodeKernelsActive();
    for (int y = 0; y < h; y += 2) {
      const uint8_t* y0 = planes[0].data + std::size_t(y) * planes[0].stride;
      ek.groups22(y0, y0 + planes[0].stride, planes[1].data + std::size_t(y / 2) * planes[1].stride,
                  planes[2].data + std::size_t(y / 2) * planes[2].stride, w, source + std::size_t(y) * w * 3);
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
          if (n == 1) {
            std::memcpy(d[0], s, std::size_t(w));
          } else if (n == 3) {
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
  // Blocks go into coded, which goes out stuffed each time it holds kChunk bytes; an MCU
  // has at most four blocks of each of four components.
  constexpr std::size_t kChunk = 4096;
  alignas(16) uint8_t coded[kChunk + 16 * kBlockBytes + 8];
  const JpegEncodeKernels& ek = JpegEncodeKernelsActive();
  const auto encodeBlock = e->symbolCounts ? (ek.bmi2 ? EncodeBlockBmi2<true> : EncodeBlockPlain<true>)
                                           : (ek.bmi2 ? EncodeBlockBmi2<false> : EncodeBlockPlain<false>);
  EntropyBits bits{coded, 0, 0};
  uint8_t* out = bw.overflow ? nullptr : bw.pos;
  for (int my = 0; my < mcuY && out; ++my) {
    for (int c = 0; c < n; ++c)
      for (int v = 0; v < e->vFactor[c]; ++v)
        ek.fdctRow(BlockAt(planes[c], 0, my * e->vFactor[c] + v), planes[c].stride, mcuX * e->hFactor[c], e->recip[c],
                   qrow + qBlocks[c][v] * 64);
    for (int mx = 0; mx < mcuX; ++mx) {
      if (std::size_t(bits.pos - coded) >= kChunk) {
        out = ek.stuffBytes(coded, std::size_t(bits.pos - coded), out, bw.end);
        if (!out) break;
        bits.pos = coded;
      }
      for (int c = 0; c < n; ++c) {
        for (int v = 0; v < e->vFactor[c]; ++v)
          for (int u = 0; u < e->hFactor[c]; ++u) {
            encodeBlock(e, ek, bits, c, qrow + (qBlocks[c][v] + std::size_t(mx) * e->hFactor[c] + u) * 64);
          }
      }
    }
  }
  CodecFree(pbuf);
  if (!out) return 0;
  // The last byte completed with 0 bits.
  if (bits.n) *bits.pos++ = uint8_t(bits.acc << (8 - bits.n));
  out = ek.stuffBytes(coded, std::size_t(bits.pos - coded), out, bw.end);
  if (!out) return 0;
  bw.pos = out;
  bw.Marker(kEOI);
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

int32_t JpegEncoderCountSymbols(JpegEncoder* e, uint32_t* counts) {
  if (!e) return kJpegEncNoContext;
  e->symbolCounts = counts;
  return kJpegEncOk;
}

void JpegDefaultHuffmanTables(JpegHuffmanDesc h[4]) {
  std::memset(h, 0, sizeof(JpegHuffmanDesc) * 4);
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
}

namespace {

// Where a symbol's count is: its bits 0..3 times 16 plus its bits 4..7.
inline int CountIndex(int s) { return (s & 15) * 16 + (s >> 4); }

// Code lengths by Annex K.2 (Figure K.1) for freq (257 entries, the last the reserved one);
// false when a length exceeds 32.
bool CodeSizes(uint64_t* freq, int* codesize) {
  int others[257];
  for (int i = 0; i <= 256; ++i) {
    codesize[i] = 0;
    others[i] = -1;
  }
  // Merge the two least frequent (the larger symbol among equals) until one is left.
  using Entry = std::pair<uint64_t, int>;
  auto later = [](const Entry& a, const Entry& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; };
  std::priority_queue<Entry, std::vector<Entry>, decltype(later)> heap(later);
  for (int i = 0; i <= 256; ++i)
    if (freq[i]) heap.emplace(freq[i], i);
  while (heap.size() > 1) {
    int c1 = heap.top().second;
    heap.pop();
    int c2 = heap.top().second;
    heap.pop();
    freq[c1] += freq[c2];
    freq[c2] = 0;
    heap.emplace(freq[c1], c1);
    for (++codesize[c1]; others[c1] >= 0;) ++codesize[c1 = others[c1]];
    others[c1] = c2;
    for (++codesize[c2]; others[c2] >= 0;) ++codesize[c2 = others[c2]];
  }
  for (int i = 0; i <= 256; ++i)
    if (codesize[i] > 32) return false;
  return true;
}

}  // namespace

void JpegOptimalHuffmanTable(const uint32_t* counts, uint8_t tableClass, uint8_t id, JpegHuffmanDesc* out) {
  // The symbols of the class: DC sizes 0..11; AC end of block, the run of 16 and run/size with
  // sizes 1..10. Each keeps a count of at least 1, so that it keeps a code; counts are scaled
  // down until no code is longer than 32 bits before the limiting to 16.
  int codesize[257];
  for (int shift = 0;; ++shift) {
    uint64_t freq[257] = {};
    for (int s = 0; s < 256; ++s) {
      const int size = s & 15;
      const bool codable = tableClass == 0 ? s <= 11 : (s == 0 || s == 0xF0 || (size >= 1 && size <= 10));
      if (codable) freq[s] = std::max<uint64_t>(uint64_t(counts[CountIndex(s)]) >> shift, 1);
    }
    freq[256] = 1;  // reserved: no code of all one bits
    if (CodeSizes(freq, codesize)) break;
  }
  int bits[33] = {};
  for (int i = 0; i <= 256; ++i)
    if (codesize[i]) bits[codesize[i]]++;
  // Lengths above 16 moved up the tree (Figure K.3), then the reserved code taken out.
  for (int i = 32; i > 16; --i)
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      bits[i - 1]++;
      bits[j + 1] += 2;
      bits[j]--;
    }
  int i = 16;
  while (bits[i] == 0) --i;
  bits[i]--;
  std::memset(out, 0, sizeof *out);
  for (int l = 1; l <= 16; ++l) out->counts[l - 1] = uint8_t(bits[l]);
  // Symbols by their length before the limiting (Figure K.4), the reserved one left out.
  int k = 0;
  for (int l = 1; l <= 32; ++l)
    for (int s = 0; s < 256; ++s)
      if (codesize[s] == l) out->symbols[k++] = uint8_t(s);
  out->tableClass = tableClass;
  out->id = id;
}

uint64_t JpegHuffmanCodeBits(const JpegHuffmanDesc& d, const uint32_t* counts) {
  uint8_t len[256] = {};
  int k = 0;
  for (int l = 1; l <= 16; ++l)
    for (int i = 0; i < d.counts[l - 1] && k < 256; ++i) len[d.symbols[k++]] = uint8_t(l);
  uint64_t total = 0;
  for (int s = 0; s < 256; ++s) total += uint64_t(counts[CountIndex(s)]) * (len[s] ? len[s] : 32);
  return total;
}
