#include "imagekit/jpeg/JpegScaledDecoder.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "imagekit/jpeg/JpegCommon.h"
#include "imagekit/jpeg/JpegDecoder.h"

namespace {

using jpeg::kNaturalOrder;

// A Huffman table: codes of up to 9 bits by one look-up, longer ones by the canonical ranges.
struct Huff {
  bool defined = false;
  uint16_t look[512];  // length << 8 | symbol; 0 where the code is longer
  // AC codes with their magnitude bits by one look-up of 10 bits: run << 12 | size << 8 | bits
  // used; 0 where code and magnitude take more.
  uint16_t ac[1024];
  // AC symbols skipped whole (a picture of the DC alone): up to three by one look-up of 12 bits:
  // bits used | reach << 4 | end << 10, where the block's position must be able to advance by reach
  // for the entry to apply (and advances by it unless the block ends); 0 where the first takes more.
  uint16_t skip[4096];
  int32_t mincode[17], maxcode[18], valptr[17];
  uint8_t symbols[256];
};

bool BuildHuff(Huff& h, const uint8_t* counts, const uint8_t* symbols, int n) {
  std::memset(h.look, 0, sizeof h.look);
  std::memcpy(h.symbols, symbols, std::size_t(n));
  int32_t code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    h.valptr[l] = k;
    h.mincode[l] = code;
    for (int i = 0; i < counts[l - 1]; ++i, ++code, ++k) {
      if (code >= (1 << l)) return false;  // more codes than the length has room for
      if (l <= 9) {
        const int shift = 9 - l;
        for (int m = 0; m < (1 << shift); ++m) h.look[(code << shift) | m] = uint16_t(l << 8 | symbols[k]);
      }
    }
    h.maxcode[l] = counts[l - 1] ? code - 1 : -1;
    code <<= 1;
  }
  h.maxcode[17] = INT32_MAX;
  std::memset(h.ac, 0, sizeof h.ac);
  for (int i = 0; i < 1024; ++i) {
    const uint16_t e = h.look[i >> 1];
    if (!e) continue;
    const int l = e >> 8, sym = e & 0xFF, size = sym & 15;
    if (l + size <= 10) h.ac[i] = uint16_t((sym >> 4) << 12 | size << 8 | (l + size));
  }
  for (int i = 0; i < 4096; ++i) {
    int used = 0, reach = 0, count = 0;
    bool end = false;
    while (count < 3 && !end && used < 12) {
      // The next bits at the top of the window; codes of up to 9 bits, whole with their magnitude.
      const uint16_t e = h.look[((i << used) & 4095) >> 3];
      const int l = e >> 8, sym = e & 0xFF, size = sym & 15, run = sym >> 4;
      if (!e || l + size > 12 - used) break;
      used += l + size;
      end = size == 0 && run != 15;
      reach += end ? 1 : size == 0 ? 16 : run + 1;
      ++count;
    }
    h.skip[i] = count ? uint16_t(used | reach << 4 | (end ? 1 << 10 : 0)) : 0;
  }
  h.defined = true;
  return true;
}

// The bytes the decoder reads: the whole file at once, or a window over a source that moves on as
// the decode does.
struct Input {
  static constexpr std::size_t kPiece = std::size_t(256) << 10;
  const uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes at data
  const JpegByteSource* source = nullptr;  // null: data is the whole file
  std::unique_ptr<uint8_t[]> window;
  std::size_t capacity = 0;
  bool ended = false;

  // Keeps the bytes from `from` on and reads on until `want` of them are there or the source ends;
  // where `from` is then. Earlier bytes are gone once it reads.
  std::size_t Keep(std::size_t from, std::size_t want) {
    if (!source || ended || size - from >= want) return from;
    const std::size_t kept = size - from;
    if (want > capacity || !window) {
      const std::size_t grown = want > kPiece ? want : kPiece;
      std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[grown]);
      if (!larger) {
        ended = true;
        return from;
      }
      if (kept) std::memcpy(larger.get(), data + from, kept);
      window = std::move(larger);
      capacity = grown;
    } else if (kept && from) {
      std::memmove(window.get(), data + from, kept);
    }
    data = window.get();
    size = kept;
    while (size < want) {
      const std::size_t n = (*source)(window.get() + size, capacity - size);
      if (n == 0 || n > capacity - size) {
        ended = true;
        break;
      }
      size += n;
    }
    return 0;
  }
};

// Entropy-coded bits: stops at a marker, then gives zero bits.
struct BitReader {
  const uint8_t* p;
  const uint8_t* end;
  Input* in = nullptr;  // refills p..end when the bytes come from a source
  uint64_t acc = 0;
  int n = 0;
  int fake = 0;  // zero bits given past the data, the last ones of acc
  bool marker = false;

  // At least 64 bytes from p on while the source has them: more than one fill takes.
  void More() {
    if (in && end - p < 64 && !in->ended) {
      const std::size_t at = in->Keep(std::size_t(p - in->data), 64);
      p = in->data + at;
      end = in->data + in->size;
    }
  }
  void Fill() {
    More();
    if (!marker && end - p >= 8 && n <= 56) {
      // Whole bytes at once while none of the next eight is 0xFF; the bits of a byte taken in
      // part come in again with the next fill, in the same places.
      uint64_t w;
      std::memcpy(&w, p, 8);
      w = __builtin_bswap64(w);
      const uint64_t x = ~w;
      if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) {
        const int k = (64 - n) >> 3;
        acc |= w >> n;
        p += k;
        n += 8 * k;
        return;
      }
    }
    while (n <= 56) {
      uint32_t b = 0;
      if (!marker && p < end) {
        b = *p;
        if (b != 0xFF) {
          ++p;
        } else if (p + 1 < end && p[1] == 0) {
          p += 2;
        } else {
          marker = true;
          b = 0;
        }
      } else {
        marker = true;
      }
      if (marker) fake += 8;
      acc |= uint64_t(b) << (56 - n);
      n += 8;
    }
  }
  int32_t Get(int s) {
    if (s == 0) return 0;
    if (n < s) Fill();
    const int32_t v = int32_t(acc >> (64 - s));
    acc <<= s;
    n -= s;
    return v;
  }
  int Decode(const Huff& h) {
    if (n < 16) Fill();
    if (const uint16_t e = h.look[acc >> 55]) {
      const int l = e >> 8;
      acc <<= l;
      n -= l;
      return e & 0xFF;
    }
    int l = 10;
    int32_t code = int32_t(acc >> 54);
    while (code > h.maxcode[l]) {
      ++l;
      code = int32_t(acc >> (64 - l));
    }
    if (l > 16) {  // no such code: taken as a zero symbol
      acc <<= 16;
      n -= 16;
      return 0;
    }
    acc <<= l;
    n -= l;
    const int idx = h.valptr[l] + code - h.mincode[l];
    return idx >= 0 && idx < 256 ? h.symbols[idx] : 0;
  }
  // True once bits past the data were taken and no restart marker follows.
  bool RanOut() {
    if (n >= fake) return false;
    More();
    return end - p < 2 || p[1] < 0xD0 || p[1] > 0xD7;
  }
  // Past the next restart marker, with an empty bit buffer.
  void Restart() {
    acc = 0;
    n = 0;
    fake = 0;
    marker = false;
    for (More(); end - p >= 2; More()) {
      if (p[0] == 0xFF && p[1] >= 0xD0 && p[1] <= 0xD7) {
        p += 2;
        return;
      }
      if (p[0] == 0xFF && p[1] != 0 && p[1] != 0xFF) return;  // another marker: stays on it
      ++p;
    }
  }
};

inline int32_t Extend(int32_t v, int s) { return s && v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

inline uint8_t Clamp8(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// std::lround of a float well inside int32_t's range (halves away from zero), without the call:
// a float's part after the point is exact.
inline int32_t Round(float v) {
  const float whole = std::trunc(v);
  const float part = v - whole;
  return int32_t(whole) + (part >= 0.5f ? 1 : part <= -0.5f ? -1 : 0);
}

// The last zigzag position inside the lowest n x n frequencies (n = 1, 2, 4, 8 by log2 n):
// past it a block's coefficients are only skipped.
constexpr int kLastKept[4] = {0, 4, 24, 63};

struct Comp {
  int id = 0, h = 1, v = 1, tq = 0;
  int bw = 0, bh = 0;  // blocks across and down, whole MCUs
  int stride = 0;      // bw * nx
  int nx = 8, ny = 8;  // samples a block gives across and down
  std::vector<uint8_t> plane;
  std::vector<int16_t> dc;  // progressive: each block's DC as coded
  int32_t pred = 0;
  int td = 0, ta = 0;
};

// Basis of an n-point inverse DCT: c(u) / 2 cos((2x + 1) u pi / 2n), c(0) = 1 / sqrt 2, so the
// reduced block's mean is the full block's.
struct Basis {
  float t[4][8][8];  // [log2 n][x][u]
  Basis() {
    for (int k = 0; k < 4; ++k) {
      const int n = 1 << k;
      for (int x = 0; x < n; ++x)
        for (int u = 0; u < n; ++u)
          t[k][x][u] = float((u ? 0.5 : 0.5 / std::sqrt(2.0)) * std::cos((2 * x + 1) * u * M_PI / (2 * n)));
    }
  }
};
const Basis kBasis;

// The means of an 8-point inverse DCT's basis over n equal runs of its samples: [log2 n][x][u] is
// c(u) / 2 cos((2s + 1) u pi / 16) averaged over the samples s of run x, so that the whole block's
// coefficients give each run's exact mean.
struct RunMeans {
  float t[4][8][8];
  RunMeans() {
    for (int k = 0; k < 4; ++k) {
      const int n = 1 << k, run = 8 / n;
      for (int x = 0; x < n; ++x)
        for (int u = 0; u < 8; ++u) {
          double sum = 0;
          for (int s = x * run; s < (x + 1) * run; ++s) sum += std::cos((2 * s + 1) * u * M_PI / 16);
          t[k][x][u] = float((u ? 0.5 : 0.5 / std::sqrt(2.0)) * sum / run);
        }
    }
  }
};
const RunMeans kRunMeans;

inline int Log2Of(int n) { return n >= 8 ? 3 : n >= 4 ? 2 : n >= 2 ? 1 : 0; }

struct Scaled {
  Input in;
  std::size_t pos = 2;
  int scale = 1, side = 8, logSide = 3;  // block side in the output
  bool means = false;  // each sample the mean of the full picture's samples it covers
  bool headerOnly = false;
  uint64_t maxPixels = 0;

  Huff dcT[4], acT[4];
  uint16_t q[4][64] = {};  // natural order
  bool haveQ[4] = {};
  int restart = 0;
  bool frame = false, progressive = false, scanned = false;
  int adobe = -1;  // the Adobe segment's transform, -1 without one
  bool jfif = false;
  int densityUnits = 0, xDensity = 0, yDensity = 0;
  int width = 0, height = 0, count = 0, hmax = 1, vmax = 1, mcuX = 0, mcuY = 0;
  Comp comp[4];

  int32_t Run();
  int32_t Frame(const uint8_t* s, std::size_t len, uint8_t marker);
  int32_t Tables(const uint8_t* s, std::size_t len);
  int32_t Quant(const uint8_t* s, std::size_t len);
  int32_t Scan(const uint8_t* s, std::size_t len);
  void Block(BitReader& br, Comp& c, int bx, int by);
  void Output(JpegScaledPicture& out);
};

int32_t Scaled::Tables(const uint8_t* s, std::size_t len) {
  const uint8_t* e = s + len;
  while (s < e) {
    if (e - s < 17) return kJpegDecMalformed;
    const int tc = s[0] >> 4, th = s[0] & 15;
    if (tc > 1 || th > 3) return kJpegDecMalformed;
    int n = 0;
    for (int i = 0; i < 16; ++i) n += s[1 + i];
    if (n > 256 || e - s < 17 + n) return kJpegDecMalformed;
    if (!BuildHuff(tc ? acT[th] : dcT[th], s + 1, s + 17, n)) return kJpegDecMalformed;
    s += 17 + n;
  }
  return 0;
}

int32_t Scaled::Quant(const uint8_t* s, std::size_t len) {
  const uint8_t* e = s + len;
  while (s < e) {
    const int pq = s[0] >> 4, tq = s[0] & 15;
    if (pq > 1 || tq > 3) return kJpegDecMalformed;
    if (e - s < 1 + 64 * (pq + 1)) return kJpegDecMalformed;
    for (int k = 0; k < 64; ++k)
      q[tq][kNaturalOrder[k]] = pq ? uint16_t(s[1 + 2 * k] << 8 | s[2 + 2 * k]) : s[1 + k];
    haveQ[tq] = true;
    s += 1 + 64 * (pq + 1);
  }
  return 0;
}

int32_t Scaled::Frame(const uint8_t* s, std::size_t len, uint8_t marker) {
  if (frame || len < 6) return kJpegDecMalformed;
  if (s[0] != 8) return kJpegDecNotBaseline;
  progressive = marker == 0xC2;
  height = s[1] << 8 | s[2];
  width = s[3] << 8 | s[4];
  count = s[5];
  if (height == 0 || width == 0) return kJpegDecBadHeight;
  if (count < 1 || count > 4 || len < std::size_t(6 + 3 * count)) return kJpegDecBadComponentCount;
  for (int i = 0; i < count; ++i) {
    Comp& c = comp[i];
    c.id = s[6 + 3 * i];
    c.h = s[7 + 3 * i] >> 4;
    c.v = s[7 + 3 * i] & 15;
    c.tq = s[8 + 3 * i];
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3) return kJpegDecMalformed;
    for (int j = 0; j < i; ++j)
      if (comp[j].id == c.id) return kJpegDecMalformed;
    hmax = c.h > hmax ? c.h : hmax;
    vmax = c.v > vmax ? c.v : vmax;
  }
  frame = true;
  if (headerOnly) return 0;
  if (count == 2 || count == 4) return kJpegDecBadChannels;
  if (progressive) {
    scale = 8;
    side = 1;
    logSide = 0;
    means = false;
  }
  // Means: every component's samples at the output's size, a block giving as many as its pixels
  // there; sampling factors that do not divide the largest leave the reduction by frequencies.
  for (int i = 0; i < count && means; ++i) {
    const Comp& c = comp[i];
    if (hmax % c.h || vmax % c.v || side * (hmax / c.h) > 8 || side * (vmax / c.v) > 8) means = false;
  }
  // The frame's own size counts, not the reduced one: a photo past the ceiling is never decoded.
  if (uint64_t(width) * uint64_t(height) > maxPixels) return kJpegDecNoMemory;
  mcuX = (width + 8 * hmax - 1) / (8 * hmax);
  mcuY = (height + 8 * vmax - 1) / (8 * vmax);
  try {
    for (int i = 0; i < count; ++i) {
      Comp& c = comp[i];
      c.bw = mcuX * c.h;
      c.bh = mcuY * c.v;
      c.nx = means ? side * (hmax / c.h) : side;
      c.ny = means ? side * (vmax / c.v) : side;
      c.stride = c.bw * c.nx;
      c.plane.assign(std::size_t(c.stride) * std::size_t(c.bh * c.ny), 128);
      if (progressive) c.dc.assign(std::size_t(c.bw) * std::size_t(c.bh), 0);
    }
  } catch (const std::bad_alloc&) {
    return kJpegDecNoMemory;
  }
  return 0;
}

void Scaled::Block(BitReader& br, Comp& c, int bx, int by) {
  const Huff& dct = dcT[c.td];
  const Huff& act = acT[c.ta];
  const uint16_t* qt = q[c.tq];
  const int s = br.Decode(dct) & 15;
  c.pred = int16_t(uint16_t(uint32_t(c.pred + Extend(br.Get(s), s))));
  const int n = side;
  uint8_t* out = c.plane.data() + std::size_t(by) * c.ny * c.stride + std::size_t(bx) * c.nx;
  float coef[64];  // natural order, the n x n lowest frequencies only
  bool ac = false;
  for (int v = 0; v < n && n > 1 && !means; ++v)
    for (int u = 0; u < n; ++u) coef[v * 8 + u] = 0;
  // Means: every coefficient counts, but a block of one sample is its DC alone.
  int kept = 0;
  int keptAt[63];
  float keptValue[63];
  const bool one = c.nx == 1 && c.ny == 1;
  const int lastKept = means ? (one ? 0 : 63) : kLastKept[logSide];
  for (int k = 1; k < 64;) {
    if (br.n < 32) br.Fill();
    if (k > lastKept) {
      // Past the frequencies kept: the AC symbols are skipped, up to three at a time.
      const uint16_t e = act.skip[br.acc >> 52];
      const int reach = (e >> 4) & 63;
      if (e && k + reach <= 64) {
        br.acc <<= e & 15;
        br.n -= e & 15;
        if (e >> 10) break;
        k += reach;
        continue;
      }
    }
    int r, z;
    int32_t v = 0;
    if (const uint16_t e = act.ac[br.acc >> 54]) {
      const int used = e & 0xFF;
      r = e >> 12;
      z = (e >> 8) & 15;
      if (z) v = Extend(int32_t(br.acc >> (64 - used)) & ((1 << z) - 1), z);
      br.acc <<= used;
      br.n -= used;
    } else {
      const int rs = br.Decode(act);
      r = rs >> 4;
      z = rs & 15;
      if (z) v = Extend(br.Get(z), z);
    }
    if (z == 0) {
      if (r != 15) break;
      k += 16;
      continue;
    }
    k += r;
    if (k > 63) break;
    const int at = kNaturalOrder[k];
    if (means) {
      if (!one) {
        keptAt[kept] = at;
        keptValue[kept++] = float(v * int32_t(qt[at]));
        ac = true;
      }
    } else if ((at & 7) < n && (at >> 3) < n) {
      coef[(at >> 3) * 8 + (at & 7)] = float(v * int32_t(qt[at]));
      ac = true;
    }
    ++k;
  }
  const float dc = float(c.pred * int32_t(qt[0]));
  if (!ac) {
    const uint8_t v = Clamp8(Round(dc / 8) + 128);
    for (int y = 0; y < c.ny; ++y) std::memset(out + std::size_t(y) * c.stride, v, std::size_t(c.nx));
    return;
  }
  if (means) {
    // Each run's mean: the DC's share, then each coefficient coded's share of every run.
    const auto& tx = kRunMeans.t[Log2Of(c.nx)];
    const auto& ty = kRunMeans.t[Log2Of(c.ny)];
    float sum[8][8];
    const float d = dc / 8;
    for (int y = 0; y < c.ny; ++y)
      for (int x = 0; x < c.nx; ++x) sum[y][x] = d;
    for (int i = 0; i < kept; ++i) {
      const int u = keptAt[i] & 7, w = keptAt[i] >> 3;
      const float value = keptValue[i];
      for (int y = 0; y < c.ny; ++y) {
        const float row = value * ty[y][w];
        for (int x = 0; x < c.nx; ++x) sum[y][x] += row * tx[x][u];
      }
    }
    for (int y = 0; y < c.ny; ++y)
      for (int x = 0; x < c.nx; ++x) out[std::size_t(y) * c.stride + x] = Clamp8(Round(sum[y][x]) + 128);
    return;
  }
  coef[0] = dc;
  const auto& t = kBasis.t[logSide];
  float rows[8][8];  // [v][x]: each frequency row's inverse across
  for (int v = 0; v < n; ++v)
    for (int x = 0; x < n; ++x) {
      float sum = 0;
      for (int u = 0; u < n; ++u) sum += t[x][u] * coef[v * 8 + u];
      rows[v][x] = sum;
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float sum = 0;
      for (int v = 0; v < n; ++v) sum += t[y][v] * rows[v][x];
      out[std::size_t(y) * c.stride + x] = Clamp8(Round(sum) + 128);
    }
}

int32_t Scaled::Scan(const uint8_t* s, std::size_t len) {
  if (!frame || len < 1) return kJpegDecMalformed;
  const int ns = s[0];
  if (ns < 1 || ns > count || len != std::size_t(4 + 2 * ns)) return kJpegDecMalformed;
  Comp* sc[4];
  int blocks = 0;
  for (int i = 0; i < ns; ++i) {
    Comp* c = nullptr;
    for (int j = 0; j < count; ++j)
      if (comp[j].id == s[1 + 2 * i]) c = &comp[j];
    if (!c) return kJpegDecMalformed;
    for (int j = 0; j < i; ++j)
      if (sc[j] == c) return kJpegDecMalformed;
    c->td = s[2 + 2 * i] >> 4;
    c->ta = s[2 + 2 * i] & 15;
    if (c->td > 3 || c->ta > 3) return kJpegDecMalformed;
    sc[i] = c;
    blocks += c->h * c->v;
  }
  if (ns > 1 && blocks > 10) return kJpegDecMalformed;
  const int ss = s[1 + 2 * ns], se = s[2 + 2 * ns], ah = s[3 + 2 * ns] >> 4, al = s[3 + 2 * ns] & 15;
  bool dcFirst = true;
  if (progressive) {
    if (ss != 0) return 0;  // a band of AC coefficients: not read
    if (se != 0 || al > 13) return kJpegDecMalformed;
    dcFirst = ah == 0;
  }
  for (int i = 0; i < ns; ++i) {
    if (dcFirst && !dcT[sc[i]->td].defined) return kJpegDecNoHuffman;
    if (!progressive && !acT[sc[i]->ta].defined) return kJpegDecNoHuffman;
    if (!haveQ[sc[i]->tq]) return kJpegDecNoQuant;
    sc[i]->pred = 0;
  }
  BitReader br{in.data + pos, in.data + in.size, &in};
  auto unit = [&](Comp& c, int bx, int by) {
    if (!progressive) {
      Block(br, c, bx, by);
    } else {
      int16_t& v = c.dc[std::size_t(by) * c.bw + bx];
      if (dcFirst) {
        const int z = br.Decode(dcT[c.td]) & 15;
        c.pred = int16_t(uint16_t(uint32_t(c.pred + Extend(br.Get(z), z))));
        v = int16_t(uint16_t(uint32_t(c.pred) << al));
      } else if (br.Get(1)) {
        v = int16_t(uint16_t(v) | uint16_t(1u << al));
      }
    }
  };
  // Units: MCUs of an interleaved scan, blocks of a single component's.
  int ux, uy;
  if (ns == 1) {
    const Comp& c = *sc[0];
    ux = ((width * c.h + hmax - 1) / hmax + 7) / 8;
    uy = ((height * c.v + vmax - 1) / vmax + 7) / 8;
  } else {
    ux = mcuX;
    uy = mcuY;
  }
  int left = restart;
  for (int y = 0; y < uy && !br.RanOut(); ++y)
    for (int x = 0; x < ux && !br.RanOut(); ++x) {
      if (restart) {
        if (left == 0) {
          br.Restart();
          for (int i = 0; i < ns; ++i) sc[i]->pred = 0;
          left = restart;
        }
        --left;
      }
      if (ns == 1) {
        unit(*sc[0], x, y);
        continue;
      }
      for (int i = 0; i < ns; ++i) {
        Comp& c = *sc[i];
        for (int v = 0; v < c.v; ++v)
          for (int h = 0; h < c.h; ++h) unit(c, x * c.h + h, y * c.v + v);
      }
    }
  pos = std::size_t(br.p - in.data);
  scanned = true;
  return 0;
}

void Scaled::Output(JpegScaledPicture& out) {
  if (progressive) {
    for (int i = 0; i < count; ++i) {
      Comp& c = comp[i];
      const int32_t q0 = q[c.tq][0];
      for (std::size_t b = 0; b < c.dc.size(); ++b)
        c.plane[b] = Clamp8(int32_t(std::lround(double(c.dc[b]) * q0 / 8)) + 128);
    }
  }
  const int w = (width + scale - 1) / scale, h = (height + scale - 1) / scale;
  out.width = w;
  out.height = h;
  out.fullWidth = width;
  out.fullHeight = height;
  out.scale = scale;
  out.rgb.resize(std::size_t(w) * h * 3);
  // Each component's samples around the pixel's centre, with the weight of the second (8 bits):
  // sub-sampled components are interpolated.
  struct Tap {
    int a, b, w;
  };
  auto taps = [&](int n, int f, int fmax, int full) {
    std::vector<Tap> t(static_cast<std::size_t>(n));
    const int last = ((full * f + fmax - 1) / fmax + scale - 1) / scale - 1;
    for (int x = 0; x < n; ++x) {
      const int at = ((2 * x + 1) * f * 256) / (2 * fmax) - 128;
      int a = at >> 8;
      int w = at - a * 256;
      if (a < 0) {
        a = 0;
        w = 0;
      }
      if (a >= last) {
        a = last;
        w = 0;
      }
      t[std::size_t(x)] = Tap{a, a + (w ? 1 : 0), w};
    }
    return t;
  };
  std::vector<Tap> cols[3], rows[3];
  for (int i = 0; i < count; ++i) {
    // Means: every component already at the output's size.
    cols[i] = taps(w, means ? hmax : comp[i].h, hmax, width);
    rows[i] = taps(h, means ? vmax : comp[i].v, vmax, height);
  }
  const bool rgb = count == 3 && (adobe == 0 || (adobe < 0 && comp[0].id == 'R' && comp[1].id == 'G' && comp[2].id == 'B'));
  uint8_t* o = out.rgb.data();
  std::vector<uint8_t> line[3];
  for (int i = 0; i < count; ++i) line[i].resize(std::size_t(w));
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < count; ++i) {
      const Comp& c = comp[i];
      const Tap ty = rows[i][std::size_t(y)];
      const uint8_t* r0 = c.plane.data() + std::size_t(ty.a) * c.stride;
      const uint8_t* r1 = c.plane.data() + std::size_t(ty.b) * c.stride;
      uint8_t* l = line[i].data();
      for (int x = 0; x < w; ++x) {
        const Tap tx = cols[i][std::size_t(x)];
        const int top = r0[tx.a] * (256 - tx.w) + r0[tx.b] * tx.w;
        const int bottom = r1[tx.a] * (256 - tx.w) + r1[tx.b] * tx.w;
        l[x] = uint8_t((top * (256 - ty.w) + bottom * ty.w + 32768) >> 16);
      }
    }
    if (count == 1) {
      for (int x = 0; x < w; ++x, o += 3) o[0] = o[1] = o[2] = line[0][std::size_t(x)];
      continue;
    }
    for (int x = 0; x < w; ++x, o += 3) {
      const int Y = line[0][std::size_t(x)], cb = line[1][std::size_t(x)] - 128, cr = line[2][std::size_t(x)] - 128;
      if (rgb) {
        o[0] = uint8_t(Y);
        o[1] = uint8_t(cb + 128);
        o[2] = uint8_t(cr + 128);
        continue;
      }
      // 16-bit fixed point: 1.402, 0.344136, 0.714136, 1.772.
      o[0] = Clamp8(Y + ((91881 * cr + 32768) >> 16));
      o[1] = Clamp8(Y - ((22554 * cb + 46802 * cr + 32768) >> 16));
      o[2] = Clamp8(Y + ((116130 * cb + 32768) >> 16));
    }
  }
}

int32_t Scaled::Run() {
  pos = in.Keep(0, 2);
  const uint8_t* data = in.data;
  if (in.size < 2 || data[0] != 0xFF || data[1] != 0xD8) return kJpegDecNoSOI;
  pos = 2;
  for (;;) {
    for (;; ++pos) {
      pos = in.Keep(pos, 2);
      data = in.data;
      if (pos + 1 >= in.size || (data[pos] == 0xFF && data[pos + 1] != 0 && data[pos + 1] != 0xFF)) break;
    }
    if (pos + 1 >= in.size) break;
    const uint8_t m = data[pos + 1];
    pos += 2;
    if (m == 0xD9) break;
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
    pos = in.Keep(pos, 2);
    data = in.data;
    if (in.size - pos < 2) return scanned ? 0 : kJpegDecTruncated;
    const std::size_t l = std::size_t(data[pos]) << 8 | data[pos + 1];
    if (l < 2) return kJpegDecMalformed;
    pos = in.Keep(pos, l);
    data = in.data;
    if (l > in.size - pos) return scanned ? 0 : kJpegDecTruncated;
    const uint8_t* seg = data + pos + 2;
    const std::size_t len = l - 2;
    pos += l;
    int32_t r = 0;
    switch (m) {
      case 0xC0: case 0xC1: case 0xC2:
        r = Frame(seg, len, m);
        if (r == 0 && headerOnly) return 0;
        break;
      case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA: case 0xCB:
      case 0xCD: case 0xCE: case 0xCF:
        return kJpegDecNotBaseline;
      case 0xC4:
        r = Tables(seg, len);
        break;
      case 0xDB:
        r = Quant(seg, len);
        break;
      case 0xDD:
        if (len < 2) return kJpegDecMalformed;
        restart = seg[0] << 8 | seg[1];
        break;
      case 0xE0:
        if (!jfif && len >= 12 && std::memcmp(seg, "JFIF", 5) == 0) {
          jfif = true;
          densityUnits = seg[7];
          xDensity = seg[8] << 8 | seg[9];
          yDensity = seg[10] << 8 | seg[11];
        }
        break;
      case 0xEE:
        if (len >= 12 && std::memcmp(seg, "Adobe", 5) == 0) adobe = seg[11];
        break;
      case 0xDA:
        if (headerOnly) return kJpegDecMalformed;
        r = Scan(seg, len);
        break;
      default:
        break;
    }
    if (r) return r;
  }
  if (headerOnly) return kJpegDecEarlyEOI;
  return scanned ? 0 : kJpegDecEarlyEOI;
}

}  // namespace

namespace {

int32_t ReadFrameInfo(Input in, JpegFrameInfo& info) {
  auto d = std::make_unique<Scaled>();
  d->in = std::move(in);
  d->headerOnly = true;
  const int32_t r = d->Run();
  if (r) return r;
  info.width = d->width;
  info.height = d->height;
  info.components = d->count;
  info.progressive = d->progressive;
  info.jfif = d->jfif;
  info.densityUnits = d->densityUnits;
  info.xDensity = d->xDensity;
  info.yDensity = d->yDensity;
  return 0;
}

int32_t DecodeScaled(Input in, int32_t scale, JpegScaledPicture& out, uint64_t maxPixels, JpegReduction reduction) {
  if (scale != 1 && scale != 2 && scale != 4 && scale != 8) return kJpegDecBadFactor;
  std::unique_ptr<Scaled> d(new (std::nothrow) Scaled);
  if (!d) return kJpegDecNoMemory;
  d->in = std::move(in);
  d->scale = scale;
  d->side = 8 / scale;
  d->logSide = scale == 1 ? 3 : scale == 2 ? 2 : scale == 4 ? 1 : 0;
  d->maxPixels = maxPixels;
  d->means = reduction == JpegReduction::Means && scale > 1;
  if (const int32_t r = d->Run()) return r;
  try {
    d->Output(out);
  } catch (const std::bad_alloc&) {
    return kJpegDecNoMemory;
  }
  return 0;
}

Input Whole(const uint8_t* data, std::size_t size) {
  Input in;
  in.data = data;
  in.size = size;
  return in;
}

Input Streamed(const JpegByteSource& source) {
  Input in;
  in.source = &source;
  return in;
}

}  // namespace

int32_t JpegReadFrameInfo(const uint8_t* data, std::size_t size, JpegFrameInfo& info) {
  if (!data) return kJpegDecNoSOI;
  return ReadFrameInfo(Whole(data, size), info);
}

int32_t JpegReadFrameInfo(const JpegByteSource& source, JpegFrameInfo& info) {
  if (!source) return kJpegDecNoSOI;
  return ReadFrameInfo(Streamed(source), info);
}

int32_t JpegDecodeScaled(const uint8_t* data, std::size_t size, int32_t scale, JpegScaledPicture& out,
                         uint64_t maxPixels, JpegReduction reduction) {
  if (!data) return kJpegDecNoSOI;
  return DecodeScaled(Whole(data, size), scale, out, maxPixels, reduction);
}

int32_t JpegDecodeScaled(const JpegByteSource& source, int32_t scale, JpegScaledPicture& out, uint64_t maxPixels,
                         JpegReduction reduction) {
  if (!source) return kJpegDecNoSOI;
  return DecodeScaled(Streamed(source), scale, out, maxPixels, reduction);
}
