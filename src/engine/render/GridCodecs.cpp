/*
 * Packs 16-bit grid values into a stream of 4-bit codes, unpacks them, and interpolates grid
 * corners into 4x4 blocks. Each value is quantised to a code; the first is stored as a literal,
 * and after it a nibble of 0 announces another literal, 8 a run, and the others a difference of -7
 * to 7. Pack writes to one shared scratch buffer, so AllocateGridScratch must run first and the
 * result must be used before the next packing. The interpolation functions are independent of the
 * codecs.
 */
#include "engine/render/GridCodecs.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

uint8_t* gScratch = nullptr;

class NibbleWriter {
 public:
  NibbleWriter(uint8_t* out, size_t capacity) : mOut(out), mCapacity(capacity) {}
  void Put(uint32_t nibble) {
    const size_t byte = mCount >> 1;
    if (byte >= mCapacity) {
      // The flag is never cleared, so Length reports 0 instead of a truncated stream.
      mOverflow = true;
      return;
    }
    // The low nibble comes first and assigns the whole byte, which clears leftovers from an
    // earlier packing.
    if ((mCount & 1) == 0)
      mOut[byte] = uint8_t(nibble & 15);
    else
      mOut[byte] = uint8_t(mOut[byte] | ((nibble & 15) << 4));
    ++mCount;
  }
  void Literal(uint32_t code, int nibbles) {
    // Lowest nibble first: 0xABC is written as C, B, A.
    for (int i = 0; i < nibbles; ++i) Put(code >> (4 * i));
  }
  // Rounds up, so 5 nibbles take 3 bytes.
  size_t Length() const { return mOverflow ? 0 : (mCount + 1) >> 1; }

 private:
  uint8_t* mOut;
  size_t mCapacity;
  size_t mCount = 0;
  bool mOverflow = false;
};

class NibbleReader {
 public:
  NibbleReader(const uint8_t* in, size_t length) : mIn(in), mLength(length) {}
  bool Get(uint32_t& nibble) {
    const size_t byte = mCount >> 1;
    if (byte >= mLength) return false;
    nibble = (mCount & 1) ? (mIn[byte] >> 4) : (mIn[byte] & 15);
    ++mCount;
    return true;
  }
  bool Literal(int nibbles, uint32_t& code) {
    code = 0;
    for (int i = 0; i < nibbles; ++i) {
      uint32_t n;
      if (!Get(n)) return false;
      code |= n << (4 * i);
    }
    return true;
  }

 private:
  const uint8_t* mIn;
  size_t mLength;
  size_t mCount = 0;
};

// Pairs a quantiser with its inverse and the number of nibbles in a literal.
struct Codec {
  int32_t (*code)(int32_t);
  int32_t (*value)(int32_t);
  int literalNibbles;
};

// Undoes CoarseCode to within a step of 4: 7 has code 2049, which comes back as 4.
int32_t CoarseValue(int32_t k) { return 4 * k - 8192; }
// Steps of 2: 7 has code 16387, which comes back as 6.
int32_t FineValue(int32_t k) { return 2 * k - 32768; }

const Codec kCoarse{CoarseCode, CoarseValue, 3};
const Codec kFine{FineCode, FineValue, 4};

size_t Pack(const Codec& codec, const int16_t* values, size_t n) {
  // Zero means failure here as well as on overflow.
  if (!gScratch) return 0;
  NibbleWriter w(gScratch, kGridScratchBytes);
  bool havePrevious = false;
  int32_t previous = 0;
  size_t run = 0;
  auto flush = [&] {
    while (run > 0) {
      // One run nibble covers 1 to 16 repeats, so 20 repeats become 8, 15, 8, 3.
      const size_t k = std::min<size_t>(run, 16);
      w.Put(8);
      w.Put(uint32_t(k - 1));
      run -= k;
    }
  };
  for (size_t i = 0; i < n; ++i) {
    const int32_t k = codec.code(values[i]);
    // Equality is judged on codes, so values that differ only within a quantisation step join the
    // run.
    if (havePrevious && k == previous) {
      ++run;
      continue;
    }
    // Pending repeats belong to the previous value and must go out before a new one.
    flush();
    if (havePrevious && k - previous >= -7 && k - previous <= 7) {
      // Gives 1 to 15 without 8, because a difference of 0 was already counted as a run. That
      // leaves 0 and 8 free as markers.
      w.Put(uint32_t(k - previous + 8));
    } else {
      // The first literal has no marker; the reader expects one there.
      if (havePrevious) w.Put(0);
      w.Literal(uint32_t(k), codec.literalNibbles);
    }
    previous = k;
    havePrevious = true;
  }
  flush();
  return w.Length();
}

bool Unpack(const Codec& codec, const uint8_t* packed, size_t length, int16_t* out, size_t n) {
  if (n == 0) return true;
  NibbleReader r(packed, length);
  const int32_t mask = codec.literalNibbles == 3 ? 0xFFF : 0x7FFF;
  uint32_t literal;
  size_t produced = 0;
  bool ok = r.Literal(codec.literalNibbles, literal);
  // An empty or cut first literal falls back to the code for 0, so the output is still defined.
  int32_t k = ok ? int32_t(literal) & mask : codec.code(0);
  out[produced++] = int16_t(codec.value(k));
  while (ok && produced < n) {
    uint32_t t;
    if (!r.Get(t)) {
      ok = false;
      break;
    }
    if (t == 0) {
      if (!r.Literal(codec.literalNibbles, literal)) {
        ok = false;
        break;
      }
      k = int32_t(literal) & mask;
      out[produced++] = int16_t(codec.value(k));
    } else if (t == 8) {
      uint32_t count;
      if (!r.Get(count)) {
        ok = false;
        break;
      }
      // The stored count is one less than the run, hence <=. The check against n keeps an overlong
      // run inside the output.
      for (uint32_t i = 0; i <= count && produced < n; ++i) out[produced++] = int16_t(codec.value(k));
    } else {
      // The mask keeps the sum within the codec's code range, whatever the stream holds.
      k = (k + int32_t(t) - 8) & mask;
      out[produced++] = int16_t(codec.value(k));
    }
  }
  // A short stream leaves the rest at the last value rather than at garbage.
  while (produced < n) out[produced] = out[produced - 1], ++produced;
  // False reports a short stream, although out has been filled to the end.
  return ok;
}

bool UnpackNew(const Codec& codec, const uint8_t* packed, size_t length, int16_t** array,
               size_t n) {
  // An existing array is kept and nothing is unpacked.
  if (*array) return true;
  // An array of one element stands in for n = 0, so the pointer is still non-null.
  int16_t* a = new (std::nothrow) int16_t[n ? n : 1];
  if (!a) return false;
  const bool ok = Unpack(codec, packed, length, a, n);
  *array = a;
  // After a short stream the caller gets false but also owns the filled array.
  return ok;
}

}  // namespace

void AllocateGridScratch() {
  // Repeated calls keep the buffer. If allocation fails, packing returns 0.
  if (!gScratch) gScratch = new (std::nothrow) uint8_t[kGridScratchBytes];
}

void FreeGridScratch() {
  delete[] gScratch;
  gScratch = nullptr;
}

const uint8_t* GridScratch() { return gScratch; }

int32_t CoarseCode(int32_t v) {
  // Clamps to the 12-bit code range, so values from 8192 up come back as 8188.
  if (v < -8192) return 0;
  if (v >= 8192) return 4095;
  return (v >> 2) + 2048;
}

// The full 16-bit range maps onto 0 to 32767, so no clamp is needed.
int32_t FineCode(int32_t v) { return (v >> 1) + 16384; }

size_t PackDisplacementGrid(const int16_t* values, size_t n) { return Pack(kCoarse, values, n); }
size_t PackDisplacementGridFine(const int16_t* values, size_t n) { return Pack(kFine, values, n); }

bool UnpackDisplacementGrid(const uint8_t* packed, size_t length, int16_t** array, size_t n) {
  return UnpackNew(kCoarse, packed, length, array, n);
}
bool UnpackDisplacementGridFine(const uint8_t* packed, size_t length, int16_t** array, size_t n) {
  return UnpackNew(kFine, packed, length, array, n);
}
bool UnpackInto(const uint8_t* packed, size_t length, int16_t* out, size_t n, bool fine) {
  return Unpack(fine ? kFine : kCoarse, packed, length, out, n);
}

// Fills a row-major block by repeated halving. Only tl lies on a pixel; the other corners belong
// to the neighbouring cells. With tl = 0 and tr = 400 the top row is 0, 100, 200, 300.
void InterpolateQuad4x4(int32_t tl, int32_t tr, int32_t bl, int32_t br, int16_t b[16]) {
  auto at = [&](int r, int c) -> int16_t& { return b[r * 4 + c]; };
  at(0, 0) = int16_t(tl);
  const int32_t b02 = (tr + tl) >> 1, b20 = (bl + tl) >> 1, b22 = (br + bl + tr + tl) >> 2;
  at(0, 2) = int16_t(b02);
  at(2, 0) = int16_t(b20);
  at(2, 2) = int16_t(b22);
  at(0, 1) = int16_t((tl + b02) >> 1);
  at(1, 0) = int16_t((tl + b20) >> 1);
  at(0, 3) = int16_t((tr + b02) >> 1);
  at(3, 0) = int16_t((bl + b20) >> 1);
  at(1, 1) = int16_t((tl + b22) >> 1);
  at(1, 2) = int16_t((b02 + b22) >> 1);
  at(2, 1) = int16_t((b22 + b20) >> 1);
  const int32_t b13 = (tr + b22) >> 1, b31 = (bl + b22) >> 1, b33 = (br + b22) >> 1;
  at(1, 3) = int16_t(b13);
  at(3, 1) = int16_t(b31);
  at(3, 3) = int16_t(b33);
  at(2, 3) = int16_t((b33 + b13) >> 1);
  at(3, 2) = int16_t((b33 + b31) >> 1);
}

void InterpolateCorners4x4x4(const int32_t tl[4], const int32_t tr[4], const int32_t bl[4],
                             const int32_t br[4], int16_t block[16][4]) {
  int16_t c[4][4];
  const int32_t* k[4] = {tl, tr, bl, br};
  // Corners are narrowed to 16 bits before interpolation.
  for (int n = 0; n < 4; ++n)
    for (int ch = 0; ch < 4; ++ch) c[n][ch] = int16_t(k[n][ch]);
  InterpolateQuad4x4x4(c[0], c[1], c[2], c[3], block);
}

bool EvenCoverage(int32_t tl, int32_t tr, int32_t bl, int32_t br, int32_t far, bool fine) {
  // The first test limits the twist between the diagonals, the second the bend along tl, br and
  // far. Corners 0, 100, 100, 200 with far = 400 give 0 in both; far = 1000 gives 600 and fails.
  return std::abs(tr + bl - tl - br) < (fine ? 128 : 256) && std::abs(tl + far - 2 * br) < (fine ? 256 : 512);
}

void InterpolateQuad4x4x4(const int16_t tl[4], const int16_t tr[4], const int16_t bl[4],
                          const int16_t br[4], int16_t block[16][4]) {
  for (int ch = 0; ch < 4; ++ch) {
    int16_t one[16];
    // Each lane is interpolated separately, then interleaved into the block.
    InterpolateQuad4x4(tl[ch], tr[ch], bl[ch], br[ch], one);
    for (int i = 0; i < 16; ++i) block[i][ch] = one[i];
  }
}
