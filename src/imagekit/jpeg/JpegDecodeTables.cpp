// The decoder's Huffman and dequantisation tables, built from their segment bytes.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "imagekit/jpeg/JpegDecoderStages.h"
#include "imagekit/jpeg/JpegKernels.h"

using namespace jpeg;

namespace {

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
  for (int k = 0; k < 64; ++k) t.mult[kNaturalOrder[k]] = zz[k];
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

}  // namespace

namespace jpeg::decode {

bool HuffmanFromSegment(JpegHuffmanTable& t, const uint8_t* s, int n) {
  if (TableMemo* memo = ThreadTableMemo()) return memo->Huffman(t, s, n);
  return BuildHuffman(t, s[0] >> 4, s[0] & 15, s + 1, s + 17, n);
}

void DequantFromSegment(JpegDequantTable& t, int tq, const uint8_t* s) {
  if (TableMemo* memo = ThreadTableMemo()) memo->Dequant(t, tq, s);
  else BuildDequant(t, tq, s + 1);
}

}  // namespace jpeg::decode
