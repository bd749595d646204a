#include "imagekit/jpeg/JpegDecoder.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "imagekit/jpeg/CodecMemory.h"
#include "imagekit/jpeg/JpegDecodeKernels.h"
#include "imagekit/jpeg/JpegIdct.h"
#include "imagekit/jpeg/JpegKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace jpeg;

namespace {

inline int16_t Sat16(int32_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
inline uint8_t Sat8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline int16_t W16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// ---------------------------------------------------------------------------------------------
// Table building

// Builds a decoding table from a DHT entry; false when the counts do not form a code.
bool BuildHuffman(JpegHuffmanTable& t, int cls, int id, const uint8_t* counts, const uint8_t* syms,
                  int n) {
  std::memset(t.lookahead, 0, sizeof t.lookahead);
  t.tableClass = cls;
  t.id = id;
  t.count = n;
  t.reserved[0] = t.reserved[1] = 0;
  for (int i = 0; i < n; ++i) {
    if (cls == 0 && syms[i] > 15) return false;
    t.symbols[i] = syms[i];
  }
  for (int i = n; i < 256; ++i) t.symbols[i] = 0;
  int32_t code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    int c = counts[l - 1];
    t.valptr[l - 1] = k;
    t.mincode[l - 1] = code;
    if (c) {
      if (l <= 8) {
        for (int i = 0; i < c; ++i) {
          int32_t cc = code + i;
          if (cc >= (1 << l)) return false;
          uint32_t base = uint32_t(cc) << (8 - l);
          uint32_t entry = uint32_t(l) * 65536u + uint32_t(syms[k + i]);
          for (uint32_t j = 0; j < (1u << (8 - l)); ++j) t.lookahead[base + j] = entry;
        }
      }
      code += c;
      k += c;
      if (code > (1 << l)) return false;
      t.maxcode[l - 1] = code - 1;
    } else {
      t.maxcode[l - 1] = -1;
    }
    code <<= 1;
  }
  t.maxcode[16] = 0xFFFFF;
  return true;
}

void BuildDequant(JpegDequantTable& t, int id, const uint8_t* zz) {
  std::memset(&t, 0, sizeof t);
  t.precision = 0;
  t.id = id;
  for (int k = 0; k < 64; ++k) {
    int n = kNaturalOrder[k];
    double m = std::floor(zz[k] * AanFactor(n >> 3) * AanFactor(n & 7) * 256.0 + 0.5);
    t.mult[n] = uint16_t(m > 65535.0 ? 65535.0 : m);
  }
}

// Tables built from their segment bytes, kept per thread: every tile of a photo brings the same
// ones. Keyed by the bytes a table is built from.
struct TableMemo {
  static constexpr int kHuff = 8, kQuant = 4;
  struct Huff {
    bool used = false;
    uint64_t stamp = 0;
    std::size_t length = 0;
    uint8_t key[17 + 256];
    JpegHuffmanTable table;
  };
  struct Quant {
    bool used = false;
    uint64_t stamp = 0;
    uint8_t key[65];
    JpegDequantTable table;
  };
  Huff huff[kHuff];
  Quant quant[kQuant];
  uint64_t clock = 0;

  template <typename Slot>
  static Slot& Oldest(Slot* set, int count) {
    Slot* victim = &set[0];
    for (int i = 1; i < count && victim->used; ++i)
      if (!set[i].used || set[i].stamp < victim->stamp) victim = &set[i];
    return *victim;
  }

  // Builds table t from the DHT entry at s (17 + n bytes) or copies it from an earlier build.
  bool Huffman(JpegHuffmanTable& t, const uint8_t* s, int n) {
    const std::size_t length = 17 + std::size_t(n);
    for (Huff& h : huff)
      if (h.used && h.length == length && std::memcmp(h.key, s, length) == 0) {
        h.stamp = ++clock;
        t = h.table;
        return true;
      }
    if (!BuildHuffman(t, s[0] >> 4, s[0] & 15, s + 1, s + 17, n)) return false;
    Huff& h = Oldest(huff, kHuff);
    h.used = true;
    h.stamp = ++clock;
    h.length = length;
    std::memcpy(h.key, s, length);
    h.table = t;
    return true;
  }

  // The same for the DQT entry at s (65 bytes), table id tq.
  void Dequant(JpegDequantTable& t, int tq, const uint8_t* s) {
    for (Quant& q : quant)
      if (q.used && q.key[0] == s[0] && std::memcmp(q.key + 1, s + 1, 64) == 0 && q.table.id == tq) {
        q.stamp = ++clock;
        t = q.table;
        return;
      }
    BuildDequant(t, tq, s + 1);
    Quant& q = Oldest(quant, kQuant);
    q.used = true;
    q.stamp = ++clock;
    std::memcpy(q.key, s, 65);
    q.table = t;
  }
};

TableMemo* ThreadTableMemo() {
  thread_local std::unique_ptr<TableMemo> memo;
  if (!memo) memo.reset(new (std::nothrow) TableMemo);
  return memo.get();
}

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
  // destination checks
  std::size_t destSize = 0;

  ~Decoder() {
    CodecFree(own);
    CodecFree(planes);
  }

  bool EnsureOwn() {
    if (!own) own = static_cast<JpegTableCache*>(CodecAlloc(sizeof(JpegTableCache)));
    return own != nullptr;
  }

  // Next marker code (0xE1..0xEF fold to 0xE0, 0xF0..0xFD to 0xF0), or -1 at end of input.
  int NextMarker() {
    while (end - p >= 2) {
      if (p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF) {
        int m = p[1];
        p += 2;
        if (m >= 0xE0 && m <= 0xFD) m &= 0xF0;
        return m;
      }
      ++p;
    }
    p = end;
    return -1;
  }

  // Reads a segment length; sets len to the payload size.
  int32_t Segment(std::size_t& len) {
    if (end - p < 2) return kJpegDecTruncated;
    std::size_t l = (std::size_t(p[0]) << 8) | p[1];
    if (l < 2) return kJpegDecMalformed;
    if (l > std::size_t(end - p)) return kJpegDecTruncated;
    p += 2;
    len = l - 2;
    return 0;
  }

  int32_t ParseDHT(std::size_t len) {
    const uint8_t* s = p;
    const uint8_t* e = p + len;
    p = e;
    while (s < e) {
      if (e - s < 17) return kJpegDecMalformed;
      int tc = s[0] >> 4, th = s[0] & 15;
      if (th > 1 || tc > 1) return kJpegDecMalformed;
      int n = 0;
      for (int i = 0; i < 16; ++i) n += s[1 + i];
      if (n > 256 || e - s < 17 + n) return kJpegDecMalformed;
      if (!EnsureOwn()) return kJpegDecNoMemory;
      JpegHuffmanTable& t = tc == 0 ? own->dc[th] : own->ac[th];
      TableMemo* memo = ThreadTableMemo();
      if (!(memo ? memo->Huffman(t, s, n) : BuildHuffman(t, tc, th, s + 1, s + 17, n))) return kJpegDecMalformed;
      (tc == 0 ? dc : ac)[th] = &t;
      ++huffDefined;
      s += 17 + n;
    }
    return 0;
  }

  int32_t ParseDQT(std::size_t len) {
    const uint8_t* s = p;
    p += len;
    std::size_t count = len / 65;
    for (std::size_t i = 0; i < count; ++i, s += 65) {
      int tq = s[0] & 15;
      if (tq > 3) return kJpegDecMalformed;
      if (!EnsureOwn()) return kJpegDecNoMemory;
      if (TableMemo* memo = ThreadTableMemo()) memo->Dequant(own->dq[tq], tq, s);
      else BuildDequant(own->dq[tq], tq, s + 1);
      dq[tq] = &own->dq[tq];
      if (tq + 1 > quantCount) quantCount = tq + 1;
    }
    return 0;
  }

  int32_t ParseSOF(std::size_t len) {
    const uint8_t* s = p;
    p += len;
    if (len < 6) return kJpegDecMalformed;
    if (haveFrame) return kJpegDecMalformed;
    Frame fr{};
    fr.precision = s[0];
    fr.height = (s[1] << 8) | s[2];
    fr.width = (s[3] << 8) | s[4];
    fr.count = s[5];
    if (fr.height == 0) return kJpegDecBadHeight;
    if (fr.count < 1 || fr.count > 4) return kJpegDecBadComponentCount;
    if (len < std::size_t(6 + 3 * fr.count)) return kJpegDecMalformed;
    fr.hmax = fr.vmax = 1;
    for (int i = 0; i < fr.count; ++i) {
      Component& c = fr.comp[i];
      c.id = s[6 + 3 * i];
      c.h = s[7 + 3 * i] >> 4;
      c.v = s[7 + 3 * i] & 15;
      c.tq = s[8 + 3 * i];
      if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3) return kJpegDecMalformed;
      for (int j = 0; j < i; ++j)
        if (fr.comp[j].id == c.id) return kJpegDecMalformed;
      if (c.h > fr.hmax) fr.hmax = c.h;
      if (c.v > fr.vmax) fr.vmax = c.v;
    }
    for (int i = 0; i < fr.count; ++i) {
      Component& c = fr.comp[i];
      c.width = (fr.width * c.h + fr.hmax - 1) / fr.hmax;
      c.height = (fr.height * c.v + fr.vmax - 1) / fr.vmax;
    }
    fr.mcuX = (fr.width + 8 * fr.hmax - 1) / (8 * fr.hmax);
    fr.mcuY = (fr.height + 8 * fr.vmax - 1) / (8 * fr.vmax);
    f = fr;
    haveFrame = true;
    return 0;
  }

  int32_t CheckLayout();
  int32_t ParseSOS(std::size_t len);
  int32_t DecodeScan(Component** sc, const JpegHuffmanTable** dcs, const JpegHuffmanTable** acs,
                     const JpegDequantTable** dqs, int ns);
  int32_t Run();
};

// Frame shapes that have a sample writer; the frame must be the configured tile.
int32_t Decoder::CheckLayout() {
  const JpegDecoderConfig& c = *cfg;
  if (f.width != c.width || f.height != c.height || f.count != c.channels) return kJpegDecNoLayout;
  if (destSize < std::size_t(c.width) * c.height * c.channels) return kJpegDecNoLayout;
  auto is = [&](int i, int h, int v) { return f.comp[i].h == h && f.comp[i].v == v; };
  switch (f.count) {
    case 1:
      return 0;
    case 2:
      return is(0, 1, 1) && is(1, 1, 1) ? 0 : kJpegDecNoLayout;
    case 3:
    case 4: {
      if (!is(1, 1, 1) || !is(2, 1, 1)) return kJpegDecNoLayout;
      int h = f.comp[0].h, v = f.comp[0].v;
      if (f.count == 4 && !is(3, h, v)) return kJpegDecNoLayout;
      if (h == 1 && v == 1) return 0;
      if (h == 2 && (v == 1 || v == 2)) {
        if ((f.width & 1) || (v == 2 && (f.height & 1))) return kJpegDecNoLayout;
        return 0;
      }
      return kJpegDecNoLayout;
    }
  }
  return kJpegDecNoLayout;
}

int32_t Decoder::ParseSOS(std::size_t len) {
  const uint8_t* s = p;
  p += len;
  if (!haveFrame || len < 1) return kJpegDecMalformed;
  int ns = s[0];
  if (ns < 1 || ns > f.count || len != std::size_t(4 + 2 * ns)) return kJpegDecMalformed;
  Component* sc[4];
  const JpegHuffmanTable* dcs[4];
  const JpegHuffmanTable* acs[4];
  const JpegDequantTable* dqs[4];
  int blocks = 0;
  for (int i = 0; i < ns; ++i) {
    int id = s[1 + 2 * i];
    int td = s[2 + 2 * i] >> 4, ta = s[2 + 2 * i] & 15;
    Component* c = nullptr;
    for (int j = 0; j < f.count; ++j)
      if (f.comp[j].id == id) c = &f.comp[j];
    if (!c) return kJpegDecMalformed;
    for (int j = 0; j < i; ++j)
      if (sc[j] == c) return kJpegDecMalformed;
    if (td > 1 || ta > 1 || c->tq > 1) return kJpegDecMalformed;
    sc[i] = c;
    blocks += c->h * c->v;
  }
  if (ns > 1 && blocks > 10) return kJpegDecMalformed;
  for (int i = 0; i < ns; ++i) {
    int td = s[2 + 2 * i] >> 4, ta = s[2 + 2 * i] & 15;
    dcs[i] = dc[td];
    acs[i] = ac[ta];
    if (!dcs[i] || !acs[i]) return kJpegDecNoHuffman;
  }
  for (int i = 0; i < ns; ++i) {
    dqs[i] = dq[sc[i]->tq];
    if (!dqs[i]) return kJpegDecNoQuant;
  }
  if (int32_t r = CheckLayout()) return r;
  if (!planes) {
    std::size_t total = 0;
    for (int i = 0; i < f.count; ++i) {
      Component& c = f.comp[i];
      c.stride = f.mcuX * c.h * 8;
      c.rows = f.mcuY * c.v * 8;
      total += std::size_t(c.stride) * c.rows;
    }
    planes = static_cast<uint8_t*>(CodecAlloc(total));
    if (!planes) return kJpegDecNoMemory;
    uint8_t* q = planes;
    for (int i = 0; i < f.count; ++i) {
      f.comp[i].plane = q;
      q += std::size_t(f.comp[i].stride) * f.comp[i].rows;
    }
  }
  int32_t r = DecodeScan(sc, dcs, acs, dqs, ns);
  if (r == 0) {
    scanDone = true;
    for (int i = 0; i < ns; ++i) decoded[sc[i] - f.comp] = true;
  }
  return r;
}

namespace {

// Refills a local copy of the bit buffer.
inline void Refill(BitReader& br, uint64_t& acc, int& n) {
  const uint8_t* p = br.p;
  const uint8_t* end = br.end;
  if (!br.stopped && end - p >= 8 && n < 56) {
    // Whole bytes at once while none of the next eight is 0xFF; bits of the byte taken in part
    // come in again with the next refill, in the same places.
    uint64_t w;
    std::memcpy(&w, p, 8);
    w = __builtin_bswap64(w);
    const uint64_t x = ~w;
    if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) {
      const int k = (64 - n) >> 3;
      acc |= w >> n;
      br.p = p + k;
      n += 8 * k;
      return;
    }
  }
  while (n <= 56) {
    if (br.stopped || p >= end) {
      n = 64;
      break;
    }
    uint32_t b = *p;
    if (b == 0xFF) {
      if (p + 1 < end && p[1] == 0) {
        p += 2;
      } else {
        br.stopped = true;  // marker (or 0xFF at the end): p stays on it
        n = 64;
        break;
      }
    } else {
      ++p;
    }
    acc |= uint64_t(b) << (56 - n);
    n += 8;
  }
  br.p = p;
}

inline int Symbol(uint64_t& acc, int& n, const JpegHuffmanTable* t) {
  uint32_t look = t->lookahead[acc >> 56];
  if (look >= 65536) {
    int l = int(look >> 16);
    acc <<= l;
    n -= l;
    return int(look & 0xFF);
  }
  int l = 9;
  int32_t code = int32_t(acc >> 55);
  while (l <= 16 && code > t->maxcode[l - 1]) {
    ++l;
    code = int32_t(acc >> (64 - l));
  }
  if (l > 16) {
    acc <<= 16;
    n -= 16;
    return 0;
  }
  acc <<= l;
  n -= l;
  return t->symbols[t->valptr[l - 1] + code - t->mincode[l - 1]];
}

inline int32_t Bits(uint64_t& acc, int& n, int s) {
  int32_t v = int32_t(acc >> (64 - s));
  acc <<= s;
  n -= s;
  // Values below 2^(s-1) are negative: v - 2^s + 1.
  int32_t neg = ((v >> (s - 1)) & 1) - 1;  // -1 when negative
  return v + (neg & (int32_t(uint32_t(-1) << s) + 1));
}

// Huffman codes decoded by one look-up of the next kLookBits bits.
//
// DC: an entry holds the bits used (code and magnitude) and the magnitude size, for codes of up
// to kLookBits bits; the magnitude bits are taken from the same look-ahead.
//
// AC: an entry holds up to two whole symbols (code and magnitude bits) found in the look-ahead:
// the bits used, the offsets from the current position of the two coefficients written (the
// second repeats the first, or is a zero just after it, when there is one symbol) and their
// values, and the advance of the position (64 when the block ends with them). The entry applies
// only where its second offset stays inside the block; elsewhere, and for codes or magnitudes
// that do not fit (second offset 255), a symbol at a time is decoded the slow way, which handles
// runs past the block's end.
constexpr int kLookBits = 10;

struct FastDc {
  uint16_t e[1 << kLookBits];  // used | size << 5; 0: slow path
};

struct AcEntry {
  uint8_t used, a1, a2, adv;
  int16_t v1, v2;
};
static_assert(sizeof(AcEntry) == 8);

struct FastAc {
  AcEntry e[1 << kLookBits];
};

constexpr uint8_t kAcSlow = 255;
constexpr uint8_t kAcEnd = 64;

inline AcEntry MakeAc(int used, int a1, int a2, int adv, int v1, int v2) {
  return AcEntry{uint8_t(used), uint8_t(a1), uint8_t(a2), uint8_t(adv), int16_t(v1), int16_t(v2)};
}

inline int32_t Extend(uint32_t raw, int size) {
  const uint32_t mask = (1u << size) - 1;
  // Values below 2^(size-1) are negative: raw - 2^size + 1 (size 0: 0).
  return int32_t(raw) - ((int32_t(raw - ((mask + 1) >> 1)) >> 31) & int32_t(mask));
}

// The value of the size magnitude bits that end the first used bits of acc.
inline int32_t Magnitude(uint64_t acc, uint32_t used, uint32_t size) {
  return Extend(uint32_t(acc >> (64 - used)) & ((1u << size) - 1), int(size));
}

// For each kLookBits prefix, the length and symbol of the code it starts with (length 0: none
// of up to kLookBits bits).
void PrefixCodes(const JpegHuffmanTable& t, uint8_t* len, uint8_t* sym) {
  std::memset(len, 0, 1 << kLookBits);
  std::memset(sym, 0, 1 << kLookBits);
  for (int l = 1; l <= kLookBits; ++l) {
    if (t.maxcode[l - 1] < 0) continue;
    for (int32_t code = t.mincode[l - 1]; code <= t.maxcode[l - 1]; ++code) {
      const int idx = t.valptr[l - 1] + code - t.mincode[l - 1];
      if (idx < 0 || idx > 255 || code < 0 || code >= (1 << l)) continue;
      if (t.symbols[idx] < 0 || t.symbols[idx] > 255) continue;  // left to the slow path
      const int free = kLookBits - l;
      const uint32_t base = uint32_t(code) << free;
      for (uint32_t m = 0; m < (1u << free); ++m) {
        if (len[base + m]) continue;  // a shorter code came first
        len[base + m] = uint8_t(l);
        sym[base + m] = uint8_t(t.symbols[idx]);
      }
    }
  }
}

void BuildFastDc(const JpegHuffmanTable& t, FastDc& f) {
  uint8_t len[1 << kLookBits], sym[1 << kLookBits];
  PrefixCodes(t, len, sym);
  for (int p = 0; p < (1 << kLookBits); ++p) {
    const int s = sym[p];
    f.e[p] = len[p] && s <= 15 ? uint16_t((len[p] + s) | s << 5) : 0;
  }
}

void BuildFastAc(const JpegHuffmanTable& t, FastAc& f) {
  constexpr int kSize = 1 << kLookBits;
  uint8_t len[kSize], sym[kSize];
  PrefixCodes(t, len, sym);
  // One symbol at the start of bits (width w): bits used, value, run, kind; false if it does not fit.
  enum { kCoef, kZeros, kEnd };
  auto one = [&](uint32_t bits, int w, int& used, int& value, int& run, int& kind) {
    const uint32_t p = bits << (kLookBits - w) & (kSize - 1);
    const int l = len[p];
    if (!l || l > w) return false;
    const int r = sym[p] >> 4, s = sym[p] & 15;
    if (s == 0) {
      used = l;
      value = 0;
      run = 15;
      kind = r == 15 ? kZeros : kEnd;
      return true;
    }
    if (l + s > w) return false;
    used = l + s;
    run = r;
    kind = kCoef;
    value = Extend((bits >> (w - l - s)) & ((1u << s) - 1), s);
    return true;
  };
  for (int p = 0; p < kSize; ++p) {
    int u1, v1, r1, k1;
    if (!one(uint32_t(p), kLookBits, u1, v1, r1, k1)) {
      f.e[p] = MakeAc(0, 0, kAcSlow, 0, 0, 0);
      continue;
    }
    if (k1 == kEnd) {
      f.e[p] = MakeAc(u1, 0, 0, kAcEnd, 0, 0);
      continue;
    }
    const int a1 = r1, next = r1 + 1;  // zeros: a zero written at offset 15, advance 16
    const int rest = kLookBits - u1;
    int u2, v2, r2, k2;
    if (rest > 0 && one(uint32_t(p) & ((1u << rest) - 1), rest, u2, v2, r2, k2)) {
      if (k2 == kEnd) {
        f.e[p] = MakeAc(u1 + u2, a1, next, kAcEnd, v1, 0);
      } else {
        const int a2 = next + r2;
        f.e[p] = MakeAc(u1 + u2, a1, a2, a2 + 1, v1, v2);
      }
      continue;
    }
    f.e[p] = MakeAc(u1, a1, a1, next, v1, v1);
  }
}

// Built look-up tables of recently used Huffman tables, per thread: the same tables come with
// every tile of a photo. Keyed by the table's decoding fields; a scan takes at most four DC and
// four AC tables, fewer than each kind's slots, so a look-up never evicts a table of its own scan.
struct FastCache {
  static constexpr int kSlots = 6;
  struct Key {
    bool used = false;
    uint64_t stamp = 0;
    int32_t codes[16 + 17 + 16];
    int32_t symbols[256];
  };
  Key keys[2][kSlots];
  FastDc dc[kSlots];
  FastAc ac[kSlots];
  uint64_t clock = 0;

  // The slot holding table t's look-up table of the kind; built when new.
  int Find(const JpegHuffmanTable& t, int kind, bool& fresh) {
    static_assert(sizeof(Key::codes) == sizeof t.mincode + sizeof t.maxcode + sizeof t.valptr);
    Key* set = keys[kind];
    int victim = 0;
    for (int i = 0; i < kSlots; ++i) {
      Key& s = set[i];
      if (s.used && std::memcmp(s.codes, t.mincode, sizeof s.codes) == 0 &&
          std::memcmp(s.symbols, t.symbols, sizeof s.symbols) == 0) {
        s.stamp = ++clock;
        fresh = false;
        return i;
      }
      if (!s.used || (set[victim].used && s.stamp < set[victim].stamp)) victim = i;
    }
    Key& s = set[victim];
    s.used = true;
    s.stamp = ++clock;
    std::memcpy(s.codes, t.mincode, sizeof s.codes);
    std::memcpy(s.symbols, t.symbols, sizeof s.symbols);
    fresh = true;
    return victim;
  }
  const FastDc& Dc(const JpegHuffmanTable& t) {
    bool fresh;
    const int i = Find(t, 0, fresh);
    if (fresh) BuildFastDc(t, dc[i]);
    return dc[i];
  }
  const FastAc& Ac(const JpegHuffmanTable& t) {
    bool fresh;
    const int i = Find(t, 1, fresh);
    if (fresh) BuildFastAc(t, ac[i]);
    return ac[i];
  }
};

FastCache* ThreadFastCache() {
  thread_local std::unique_ptr<FastCache> cache;
  if (!cache) cache.reset(new (std::nothrow) FastCache);
  return cache.get();
}

// Zig-zag position -> index in a block stored a column at a time (column * 8 + row).
struct ColumnOrder {
  uint8_t at[64];
  ColumnOrder() {
    for (int k = 0; k < 64; ++k) at[k] = uint8_t((kNaturalOrder[k] & 7) * 8 + (kNaturalOrder[k] >> 3));
  }
};
const ColumnOrder kColumnOrder;

// Multipliers of a dequantisation table a column at a time.
struct ColumnMultipliers {
  alignas(16) uint16_t m[64];
  void From(const JpegDequantTable& q) {
    for (int i = 0; i < 64; ++i) m[(i & 7) * 8 + (i >> 3)] = q.mult[i];
  }
};

// What a scan decodes one component's blocks with.
struct ScanComponent {
  const JpegHuffmanTable* dct;
  const JpegHuffmanTable* act;
  const FastDc* dcf;
  const FastAc* acf;
  int32_t pred;
  uint8_t* plane;
  int stride;
  int bh, bv;  // blocks across and down in an MCU
  ColumnMultipliers q;
};

// Decodes a block's coefficients as coded, a column at a time, into coef (dequantised with the
// inverse DCT). A block with only the DC is written to out at once; false then, true when the
// block still needs the inverse DCT.
inline bool DecodeBlock(BitReader& br, ScanComponent& sc, int16_t* coef, uint8_t* out) {
  const JpegHuffmanTable* dct = sc.dct;
  const JpegHuffmanTable* act = sc.act;
  const FastDc& dcf = *sc.dcf;
  const FastAc& acf = *sc.acf;
  const ColumnMultipliers& q = sc.q;
  const int stride = sc.stride;
#if defined(__SSE2__)
  // Eight vector stores (the compiler would otherwise make a string store of it, slow to start).
  __m128i zero = _mm_setzero_si128();
  __asm__("" : "+x"(zero));
  for (int i = 0; i < 64; i += 8) _mm_store_si128(reinterpret_cast<__m128i*>(coef + i), zero);
#else
  std::memset(coef, 0, sizeof coef);
#endif
  uint64_t acc = br.acc;
  int n = br.n;
  if (n < 32) Refill(br, acc, n);
  int32_t diff;
  if (const uint32_t e = dcf.e[acc >> (64 - kLookBits)]) {
    const uint32_t used = e & 31;
    diff = Magnitude(acc, used, e >> 5);
    acc <<= used;
    n -= int(used);
  } else {
    const int s = Symbol(acc, n, dct);
    diff = s ? Bits(acc, n, s) : 0;
  }
  const int32_t pred = W16(sc.pred + diff);
  sc.pred = pred;
  coef[0] = int16_t(pred);
  int k = 1;
  int32_t nz = 0;  // any coefficient but the DC not zero
  while (k < 64) {
    if (n < 32) Refill(br, acc, n);
    const AcEntry& e = acf.e[acc >> (64 - kLookBits)];
    const int a2 = e.a2;
    if (k + a2 <= 63) {
      acc <<= e.used;
      n -= e.used;
      const uint8_t* zz = kColumnOrder.at + k;
      coef[zz[e.a1]] = e.v1;
      coef[zz[a2]] = e.v2;
      nz |= e.v1 | e.v2;
      k += e.adv;
      continue;
    }
    const int sym = Symbol(acc, n, act);
    const int r = sym >> 4;
    const int s = sym & 15;
    if (s) {
      k += r;
      if (k > 63) break;
      const int32_t v = Bits(acc, n, s);
      coef[kColumnOrder.at[k]] = int16_t(v);
      nz |= v;
      ++k;
    } else {
      if (r != 15) break;
      k += 16;
    }
  }
  br.acc = acc;
  br.n = n;
  if (nz == 0) {
    // Only the DC: the inverse DCT gives it in every sample.
    const int16_t dc = Sat16((pred * int32_t(q.m[0]) + 32) >> 6);
    uint8_t v = Sat8(int32_t(dc >> 5) + 128);
    for (int i = 0; i < 8; ++i) std::memset(out + i * stride, v, 8);
    return false;
  }
  return true;
}

void ZeroBlock(uint8_t* out, int stride) {
  for (int i = 0; i < 8; ++i) std::memset(out + i * stride, 0, 8);
}

}  // namespace

int32_t Decoder::DecodeScan(Component** sc, const JpegHuffmanTable** dcs, const JpegHuffmanTable** acs,
                            const JpegDequantTable** dqs, int ns) {
  int mcuX, mcuY;
  if (ns == 1) {
    mcuX = (sc[0]->width + 7) / 8;
    mcuY = (sc[0]->height + 7) / 8;
  } else {
    mcuX = f.mcuX;
    mcuY = f.mcuY;
  }
  const long total = long(mcuX) * mcuY;
  FastCache* cache = ThreadFastCache();
  if (!cache) return kJpegDecNoMemory;
  ScanComponent comp[4];
  for (int i = 0; i < ns; ++i) {
    ScanComponent& k = comp[i];
    k.dct = dcs[i];
    k.act = acs[i];
    k.dcf = &cache->Dc(*dcs[i]);
    k.acf = &cache->Ac(*acs[i]);
    k.pred = 0;
    k.plane = sc[i]->plane;
    k.stride = sc[i]->stride;
    k.bh = ns == 1 ? 1 : sc[i]->h;
    k.bv = ns == 1 ? 1 : sc[i]->v;
    k.q.From(*dqs[i]);
  }
  BitReader br;
  br.Reset(p, end);

  // Blocks go through the inverse DCT two at a time where the processor can, else one by one.
  const JpegIdctPair pair = JpegIdctDequantTransposedPair();
  alignas(32) int16_t coef[2][64];
  const ScanComponent* held = nullptr;  // a decoded block waiting in coef[0] for a second
  uint8_t* heldOut = nullptr;

  // MCUs m0 .. m1 - 1, decoded or (lost to a restart) zero.
  auto mcus = [&](long m0, long m1, bool zero) {
    int mx = int(m0 % mcuX), my = int(m0 / mcuX);
    for (long m = m0; m < m1; ++m) {
      for (int i = 0; i < ns; ++i) {
        ScanComponent& k = comp[i];
        uint8_t* row = k.plane + std::size_t(my * k.bv * 8) * k.stride + mx * k.bh * 8;
        for (int v = 0; v < k.bv; ++v, row += 8 * std::size_t(k.stride))
          for (int u = 0; u < k.bh; ++u) {
            uint8_t* out = row + u * 8;
            if (zero) {
              ZeroBlock(out, k.stride);
            } else if (!pair) {
              if (DecodeBlock(br, k, coef[0], out)) JpegIdctDequantTransposed(coef[0], k.q.m, out, k.stride);
            } else if (DecodeBlock(br, k, coef[held ? 1 : 0], out)) {
              if (held) {
                pair(coef[0], held->q.m, heldOut, held->stride, coef[1], k.q.m, out, k.stride);
                held = nullptr;
              } else {
                held = &k;
                heldOut = out;
              }
            }
          }
      }
      if (++mx == mcuX) {
        mx = 0;
        ++my;
      }
    }
    if (held) {
      JpegIdctDequantTransposed(coef[0], held->q.m, heldOut, held->stride);
      held = nullptr;
    }
  };

  if (restart <= 0) {
    mcus(0, total, false);
    p = br.p;
    return 0;
  }
  int expected = 0;
  long m = 0;
  while (m < total) {
    long runEnd = m + restart < total ? m + restart : total;
    mcus(m, runEnd, false);
    m = runEnd;
    if (m >= total) break;
    for (int i = 0; i < ns; ++i) comp[i].pred = 0;
    p = br.p;
    int mk = NextMarker();
    if (mk >= kRST0 && mk <= kRST0 + 7) {
      int idx = mk - kRST0;
      int lost = (idx - expected) & 7;
      const long zeroEnd = m + long(lost) * restart < total ? m + long(lost) * restart : total;
      mcus(m, zeroEnd, true);
      m = zeroEnd;
      expected = (idx + 1) & 7;
      br.Reset(p, end);
      continue;
    }
    // Another marker, or the end of the input: the rest of the scan is lost.
    mcus(m, total, true);
    if (mk >= 0) p -= 2;
    return 0;
  }
  p = br.p;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Output: sample layouts and post-processing

enum Post { kNone, kUpsample, kColor, kColorUpsample };

// Writes the frame's samples into dest: the plain layout, or pixels after post-processing.
void WriteOutput(const Frame& f, const JpegDecoderConfig& cfg, Post post, uint8_t* dest) {
  const int w = f.width, h = f.height, n = f.count;
  const Component* c = f.comp;
  const int hs = n >= 3 ? c[0].h : 1, vs = n >= 3 ? c[0].v : 1;
  const bool sub = hs == 2;
  const bool planar = cfg.interleave != 0;
  const std::size_t area = std::size_t(w) * h;
  if (post == kNone) {
    if (!sub) {
      if (planar) {
        for (int i = 0; i < n; ++i)
          for (int y = 0; y < h; ++y)
            std::memcpy(dest + i * area + std::size_t(y) * w, c[i].plane + std::size_t(y) * c[i].stride, w);
      } else if (n == 1) {
        for (int y = 0; y < h; ++y)
          std::memcpy(dest + std::size_t(y) * w, c[0].plane + std::size_t(y) * c[0].stride, w);
      } else {
        uint8_t* o = dest;
        for (int y = 0; y < h; ++y) {
          const uint8_t* r[4];
          for (int i = 0; i < n; ++i) r[i] = c[i].plane + std::size_t(y) * c[i].stride;
          for (int x = 0; x < w; ++x)
            for (int i = 0; i < n; ++i) *o++ = r[i][x];
        }
      }
      return;
    }
    const int cw = w / 2, chh = h / vs;
    if (planar) {
      // One plane per component; chroma planes at their own size.
      uint8_t* o = dest;
      for (int y = 0; y < h; ++y, o += w) std::memcpy(o, c[0].plane + std::size_t(y) * c[0].stride, w);
      for (int i = 1; i < 3; ++i)
        for (int y = 0; y < chh; ++y, o += cw) std::memcpy(o, c[i].plane + std::size_t(y) * c[i].stride, cw);
      if (n == 4)
        for (int y = 0; y < h; ++y, o += w) std::memcpy(o, c[3].plane + std::size_t(y) * c[3].stride, w);
      return;
    }
    uint8_t* o = dest;
    for (int y = 0; y < h; y += vs) {
      const uint8_t* y0 = c[0].plane + std::size_t(y) * c[0].stride;
      const uint8_t* y1 = y0 + c[0].stride;
      const uint8_t* cb = c[1].plane + std::size_t(y / vs) * c[1].stride;
      const uint8_t* cr = c[2].plane + std::size_t(y / vs) * c[2].stride;
      const uint8_t* a0 = n == 4 ? c[3].plane + std::size_t(y) * c[3].stride : nullptr;
      const uint8_t* a1 = a0 ? a0 + c[3].stride : nullptr;
      for (int x = 0; x < w; x += 2) {
        *o++ = y0[x];
        *o++ = y0[x + 1];
        if (vs == 2) {
          *o++ = y1[x];
          *o++ = y1[x + 1];
        }
        *o++ = cb[x / 2];
        *o++ = cr[x / 2];
        if (a0) {
          *o++ = a0[x];
          *o++ = a0[x + 1];
          if (vs == 2) {
            *o++ = a1[x];
            *o++ = a1[x + 1];
          }
        }
      }
    }
    return;
  }
  if (post == kColor && planar) {
    for (int y = 0; y < h; ++y) {
      const std::size_t row = std::size_t(y) * w;
      JpegYccToRgb(c[0].plane + std::size_t(y) * c[0].stride, c[1].plane + std::size_t(y) * c[1].stride,
                   c[2].plane + std::size_t(y) * c[2].stride, w, false, n == 4, dest + row, dest + area + row,
                   dest + 2 * area + row);
      if (n == 4) std::memcpy(dest + 3 * area + row, c[3].plane + std::size_t(y) * c[3].stride, w);
    }
    return;
  }
  // Interleaved pixels of n bytes.
  const bool vector = post == kColorUpsample && n == 3 && hs == 2 && vs == 2;
  if (vector) {
    // Two rows at a time with the chroma row they share.
    alignas(16) uint8_t pr[2][64], pg[2][64], pb[2][64];
    const JpegKernels& kern = JpegKernelsActive();
    const std::size_t line = std::size_t(w) * 3;
    for (int y = 0; y < h; y += 2) {
      const uint8_t* y0 = c[0].plane + std::size_t(y) * c[0].stride;
      const uint8_t* y1 = y + 1 < h ? y0 + c[0].stride : nullptr;
      const uint8_t* cb = c[1].plane + std::size_t(y / 2) * c[1].stride;
      const uint8_t* cr = c[2].plane + std::size_t(y / 2) * c[2].stride;
      uint8_t* o = dest + std::size_t(y) * line;
      for (int x0 = 0; x0 < w; x0 += 64) {
        const int count = w - x0 < 64 ? w - x0 : 64;
        JpegYcc420ToRgb(y0 + x0, y1 ? y1 + x0 : nullptr, cb + x0 / 2, cr + x0 / 2, count, pr[0], pg[0], pb[0],
                        pr[1], pg[1], pb[1]);
        kern.interleave(pr[0], pg[0], pb[0], nullptr, count, o + std::size_t(x0) * 3);
        if (y1) kern.interleave(pr[1], pg[1], pb[1], nullptr, count, o + line + std::size_t(x0) * 3);
      }
    }
    return;
  }
  uint8_t* o = dest;
  for (int y = 0; y < h; ++y) {
    const uint8_t* yy = c[0].plane + std::size_t(y) * c[0].stride;
    const uint8_t* cb = c[1].plane + std::size_t(y / vs) * c[1].stride;
    const uint8_t* cr = c[2].plane + std::size_t(y / vs) * c[2].stride;
    const uint8_t* a = n == 4 ? c[3].plane + std::size_t(y) * c[3].stride : nullptr;
    const int sh = hs - 1;
    if (post == kUpsample) {
      for (int x = 0; x < w; ++x) {
        *o++ = yy[x];
        *o++ = cb[x >> sh];
        *o++ = cr[x >> sh];
        if (a) *o++ = a[x];
      }
      continue;
    }
    // Converts up to 64 pixels at a time into planar rows, then interleaves them.
    alignas(16) uint8_t ub[64], vr[64], pr[64], pg[64], pb[64];
    const JpegKernels& kern = JpegKernelsActive();
    for (int x0 = 0; x0 < w; x0 += 64) {
      const int count = w - x0 < 64 ? w - x0 : 64;
      const uint8_t* u = cb + x0;
      const uint8_t* v = cr + x0;
      if (sh) {
        // Chroma doubled across.
        int i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= count; i += 16) {
          const __m128i cu = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + ((x0 + i) >> 1)));
          const __m128i cv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + ((x0 + i) >> 1)));
          _mm_store_si128(reinterpret_cast<__m128i*>(ub + i), _mm_unpacklo_epi8(cu, cu));
          _mm_store_si128(reinterpret_cast<__m128i*>(vr + i), _mm_unpacklo_epi8(cv, cv));
        }
#endif
        for (; i < count; ++i) {
          ub[i] = cb[(x0 + i) >> 1];
          vr[i] = cr[(x0 + i) >> 1];
        }
        u = ub;
        v = vr;
      }
      JpegYccToRgb(yy + x0, u, v, count, vector, a != nullptr, pr, pg, pb);
      kern.interleave(pr, pg, pb, a ? a + x0 : nullptr, count, o);
      o += std::size_t(count) * n;
    }
  }
}

// Chooses the post-processing; 0 or an error code.
int32_t ChoosePost(const Frame& f, const JpegDecoderConfig& cfg, Post& post) {
  post = kNone;
  const int n = f.count;
  if (n < 3 || (!cfg.upsampling && !cfg.colorConversion)) return 0;
  const bool upFactors = cfg.hFactor == 2 && (cfg.vFactor == 2 || cfg.vFactor == 1);
  const bool up = cfg.upsampling && upFactors;
  const bool color = cfg.colorConversion && cfg.colorByte == 1;
  const int fh = f.comp[0].h, fv = f.comp[0].v;
  const bool planar = cfg.interleave != 0;
  if (!up && !color) {
    const bool upNothing = cfg.upsampling && cfg.hFactor == 1 && cfg.vFactor == 1;
    if ((cfg.upsampling && !upNothing) || cfg.colorConversion) return kJpegDecNoLayout;
    return 0;
  }
  if (up) {
    if (fh != cfg.hFactor || fv != cfg.vFactor) return kJpegDecNoLayout;
    if (planar) return (color && n == 3 && fv == 2) ? kJpegDecPlanarColor : kJpegDecNoLayout;
    post = color ? kColorUpsample : kUpsample;
    return 0;
  }
  // Colour alone: the frame must not be sub-sampled.
  if (fh != 1 || fv != 1) return kJpegDecNoLayout;
  post = kColor;
  return 0;
}

int32_t Decoder::Run() {
  if (kind != kConfigTables) {
    if (end - p < 2 || p[0] != 0xFF || p[1] != kSOI) return kJpegDecNoSOI;
  }
  for (;;) {
    int m = NextMarker();
    if (m < 0) break;
    std::size_t len = 0;
    int32_t r = 0;
    switch (m) {
      case kSOI:
        restart = 0;
        break;
      case kEOI:
        if (kind == kTablesOnly) return 0;
        if (scanDone) return 0;
        if (!haveFrame && end - p >= 2 && p[0] == 0xFF && p[1] == kSOI) break;
        return kJpegDecEarlyEOI;
      case kDHT:
        if ((r = Segment(len))) return r;
        if ((r = ParseDHT(len))) return r;
        break;
      case kDQT:
        if ((r = Segment(len))) return r;
        if ((r = ParseDQT(len))) return r;
        break;
      case kDRI:
        if ((r = Segment(len))) return r;
        if (len < 2) return kJpegDecMalformed;
        restart = (p[0] << 8) | p[1];
        p += len;
        break;
      case kSOF0:
        if (kind == kTablesOnly) return 0;
        if ((r = Segment(len))) return r;
        if ((r = ParseSOF(len))) return r;
        break;
      case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
      case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        return kJpegDecNotBaseline;
      case kSOS:
        if (kind == kTablesOnly) return 0;
        if ((r = Segment(len))) return r;
        if ((r = ParseSOS(len))) return r;
        break;
      case kAPP0:
        if (kind == kConfigTables) break;
        if ((r = Segment(len))) return r;
        p += len;
        break;
      default:
        if (m >= kRST0 && m <= kRST0 + 7) break;
        if ((r = Segment(len))) return r;
        p += len;
        break;
    }
  }
  if (kind == kTablesOnly) return 0;
  return scanDone ? 0 : kJpegDecEarlyEOI;
}

}  // namespace

JpegDecoderConfig* JpegDecoderInit(JpegDecoderConfig* cfg) {
  if (!cfg) return nullptr;
  std::memset(cfg, 0, sizeof *cfg);
  cfg->width = 64;
  cfg->height = 64;
  cfg->channels = 3;
  cfg->upsampling = 1;
  cfg->colorConversion = 1;
  cfg->colorByte = 1;
  cfg->hFactor = 1;
  cfg->vFactor = 1;
  return cfg;
}

void JpegDecoderEnableUpsampling(JpegDecoderConfig* cfg) { cfg->upsampling = 1; }
void JpegDecoderDisableUpsampling(JpegDecoderConfig* cfg) { cfg->upsampling = 0; }
void JpegDecoderEnableColorConversion(JpegDecoderConfig* cfg) { cfg->colorConversion = 1; }
void JpegDecoderDisableColorConversion(JpegDecoderConfig* cfg) { cfg->colorConversion = 0; }

int32_t JpegDecoderSetTileSize(JpegDecoderConfig* cfg, int32_t width, int32_t height, int32_t channels) {
  if (channels < 1 || channels > 4) return kJpegDecBadChannels;
  if (width < 1 || height < 1 || width > 65535 || height > 65535) return kJpegDecBadChannels;
  cfg->width = width;
  cfg->height = height;
  cfg->channels = channels;
  return 0;
}

int32_t JpegDecoderSetSubtype(JpegDecoderConfig* cfg, uint32_t subtype) {
  uint8_t il = uint8_t(subtype), ss = uint8_t(subtype >> 8), cc = uint8_t(subtype >> 16);
  uint8_t sel = uint8_t(subtype >> 24);
  if (il > 1) return kJpegDecBadInterleave;
  if ((ss >> 4) > 2 || (ss & 15) > 2) return kJpegDecBadFactor;
  if (cc > 1) return kJpegDecBadColorByte;
  cfg->interleave = il;
  cfg->subsampling = ss;
  cfg->colorByte = cc;
  cfg->tablesSelector = sel;
  cfg->hFactor = uint8_t(ss >> 4);
  cfg->vFactor = uint8_t(ss & 15);
  return 0;
}

int32_t JpegDecoderParseTables(JpegTableCache* cache, const uint8_t* tables, std::size_t length,
                               JpegDecoderConfig* cfg, int32_t /*mode*/) {
  Decoder d;
  d.kind = kTablesOnly;
  d.p = tables;
  d.end = tables ? tables + length : tables;
  d.cfg = cfg;
  int32_t r = d.Run();
  if (r) {
    // Tables of an earlier parse must not stand in for the ones that failed.
    if (cfg) {
      for (int i = 0; i < 4; ++i) {
        cfg->dc[i] = cfg->ac[i] = nullptr;
        cfg->dq[i] = nullptr;
      }
      cfg->pairCount = cfg->quantCount = 0;
    }
    return r;
  }
  int pairs = d.huffDefined / 2;
  if (pairs > 4) pairs = 4;
  if (cfg) {
    cfg->pairCount = pairs;
    cfg->quantCount = d.quantCount;
  }
  if (cache && cfg) {
    for (int i = 0; i < 4; ++i) {
      cfg->dc[i] = cfg->ac[i] = nullptr;
      cfg->dq[i] = nullptr;
    }
    for (int i = 0; i < pairs; ++i) {
      if (d.dc[i]) {
        cache->dc[i] = *d.dc[i];
        cfg->dc[i] = &cache->dc[i];
      }
      if (d.ac[i]) {
        cache->ac[i] = *d.ac[i];
        cfg->ac[i] = &cache->ac[i];
      }
    }
    for (int i = 0; i < d.quantCount; ++i) {
      if (d.dq[i]) {
        cache->dq[i] = *d.dq[i];
        cfg->dq[i] = &cache->dq[i];
      }
    }
  }
  return 0;
}

int32_t JpegDecoderDecodeTile(uint8_t* dest, std::size_t destSize, const uint8_t* stream,
                              std::size_t length, JpegDecoderConfig* cfg, int32_t tablesInStream,
                              int32_t /*mode*/) {
  if (!cfg || !dest) return kJpegDecNoLayout;
  Decoder d;
  d.kind = tablesInStream ? kTablesInStream : kConfigTables;
  d.p = stream;
  d.end = stream ? stream + length : stream;
  d.cfg = cfg;
  d.destSize = destSize;
  if (!tablesInStream) {
    for (int i = 0; i < 4; ++i) {
      d.dc[i] = cfg->dc[i];
      d.ac[i] = cfg->ac[i];
      d.dq[i] = cfg->dq[i];
    }
  }
  int32_t r = d.Run();
  if (r) return r;
  // Components no scan covered come out as zero samples.
  for (int i = 0; i < d.f.count; ++i)
    if (!d.decoded[i]) std::memset(d.f.comp[i].plane, 0, std::size_t(d.f.comp[i].stride) * d.f.comp[i].rows);
  Post post;
  r = ChoosePost(d.f, *cfg, post);
  if (r) return r;
  WriteOutput(d.f, *cfg, post, dest);
  return 0;
}

int32_t JpegDecoderRelease(JpegDecoderConfig* cfg) {
  (void)cfg;
  return 0;
}
