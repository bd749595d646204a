// The decoder's entropy-coded scans: Huffman decoding by look-up tables, dequantisation and the
// inverse DCT of each block into the component planes.
#include <cstring>
#include <memory>
#include <new>

#include "imagekit/jpeg/JpegDecodeKernels.h"
#include "imagekit/jpeg/JpegDecoderStages.h"
#include "imagekit/jpeg/JpegIdct.h"
#include "imagekit/jpeg/JpegKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace jpeg;

namespace jpeg::decode {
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
// runs past the block's end. An entry whose code fits but whose magnitude does not holds the
// code's length in used and its symbol in v1 (used 0: the code is longer than kLookBits bits).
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
  // The entries' bits used again on their own: the next look-up waits on them alone.
  uint8_t used[1 << kLookBits];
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
      f.e[p] = MakeAc(len[p], 0, kAcSlow, 0, len[p] ? sym[p] : 0, 0);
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
  for (int p = 0; p < kSize; ++p) f.used[p] = f.e[p].used;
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

// Zig-zag position -> index in the block (natural order, row = vertical frequency).
struct ZigZagOrder {
  uint8_t at[64];
  ZigZagOrder() {
    for (int k = 0; k < 64; ++k) at[k] = kNaturalOrder[k];
  }
};
const ZigZagOrder kZigZag;

// Entries of a dequantisation table, aligned for the vector loads.
struct BlockMultipliers {
  alignas(16) uint16_t m[64];
  void From(const JpegDequantTable& q) {
    for (int i = 0; i < 64; ++i) m[i] = q.mult[i];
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
  BlockMultipliers q;
};

// Decodes a block's coefficients as coded, in natural order, into coef (dequantised with the
// inverse DCT). A block with only the DC is written to out at once; false then, true when the
// block still needs the inverse DCT.
inline bool DecodeBlock(BitReader& br, ScanComponent& sc, int16_t* coef, uint8_t* out) {
  const JpegHuffmanTable* dct = sc.dct;
  const JpegHuffmanTable* act = sc.act;
  const FastDc& dcf = *sc.dcf;
  const FastAc& acf = *sc.acf;
  const BlockMultipliers& q = sc.q;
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
  for (;;) {
    // A refill leaves at least 56 bits: room for kRound entries of up to kLookBits bits each
    // with no look at the count between them.
    Refill(br, acc, n);
    constexpr int kRound = 56 / kLookBits;
    int j = 0;
#pragma GCC unroll 8
    for (; j < kRound; ++j) {
      const uint64_t at = acc >> (64 - kLookBits);
      const AcEntry& e = acf.e[at];
      const int a2 = e.a2;
      if (k + a2 > 63) break;
      const int used = acf.used[at];
      acc <<= used;
      n -= used;
      const uint8_t* zz = kZigZag.at + k;
      coef[zz[e.a1]] = e.v1;
      coef[zz[a2]] = e.v2;
      nz |= e.v1 | e.v2;
      k += e.adv;
    }
    if (j == kRound) continue;
    if (k > 63) break;
    // A symbol at a time: a code of up to 16 bits and up to 15 magnitude bits.
    if (n < 32) Refill(br, acc, n);
    const AcEntry& e = acf.e[acc >> (64 - kLookBits)];
    int sym;
    if (e.a2 == kAcSlow && e.used) {
      sym = e.v1;
      acc <<= e.used;
      n -= e.used;
    } else {
      sym = Symbol(acc, n, act);
    }
    const int r = sym >> 4;
    const int s = sym & 15;
    if (s) {
      k += r;
      if (k > 63) break;
      const int32_t v = Bits(acc, n, s);
      coef[kZigZag.at[k]] = int16_t(v);
      nz |= v;
      ++k;
    } else {
      if (r != 15) break;
      k += 16;
    }
    if (k > 63) break;
  }
  br.acc = acc;
  br.n = n;
  if (nz == 0) {
    // Only the DC: the inverse DCT gives it in every sample.
    const uint8_t v = JpegIdctDcOnly(pred, q.m[0]);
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
  const JpegIdctPair pair = JpegIdctDequantPair();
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
              if (DecodeBlock(br, k, coef[0], out)) JpegIdctDequantVector(coef[0], k.q.m, out, k.stride);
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
      JpegIdctDequantVector(coef[0], held->q.m, heldOut, held->stride);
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

}  // namespace jpeg::decode
