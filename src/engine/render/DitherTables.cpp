/*
 * Turns 12-bit pixels into 8-bit ones by picking, for each pixel, one of 32 dither rows from a
 * pseudo-random sequence. The tables and the position in that sequence live in the file-wide g.
 * The clamp and noise tables are filled by constructing a DitherTables or on first use, while the
 * three conversion tables wait for the first ConvertTo8Bits. Each kind of draw has its own stream,
 * so the order in which the tables are made does not change them.
 */
#include "engine/render/DitherTables.h"

#include <cstring>

#include "engine/images/DibRowWriter.h"

// ---------------------------------------------------------------------------------------------
// Generator

double DitherRandom::state_[3] = {kSeed, kSeed, kSeed};

// After the three subtractions the state lies between 0 and 2^35 + 60000, which keeps the row draw
// below 32 and the offset below 500. From the seed the first eleven row draws are 0; the twelfth
// is 11.2135 * 5^12 * 9.31e-10 = 2.55, cut to 2.
int32_t DitherRandom::Next(Stream s) {
  double& st = state_[s];
  st *= 5;
  if (st >= 137438953472.0) st -= 137438953472.0;  // 2^37
  if (st >= 68719416736.0) st -= 68719416736.0;    // 2^36 - 60000
  if (st >= 34359738368.0) st -= 34359738368.0;    // 2^35
  switch (s) {
    case kRow:
      return int32_t(st * 9.312863795110593e-10);
    case kOffset:
      return int32_t(st * 1.4551804423748545e-08);
    case kNoise:
      return int32_t((st - 17180000000.0) * 1.1920838183934808e-07);
  }
  return 0;
}

void DitherRandom::Reset() { state_[0] = state_[1] = state_[2] = kSeed; }

// ---------------------------------------------------------------------------------------------
// Tables

namespace {

constexpr int kMiddle = 32768;
constexpr int kRows = 32;
constexpr int kLevels = 4096;
constexpr int kNoiseCount = 16384;
constexpr int32_t kPiece = 1000;

struct Tables {
  uint8_t* clampTo8 = nullptr;  // 65536 bytes
  int16_t* meshNoise = nullptr;
  int16_t* clampTo12 = nullptr;  // 65536 entries
  uint8_t* rows = nullptr;       // 32 x 4096
  int16_t* rowSequence = nullptr;
  int32_t position = 0;
  bool started = false;
};
Tables g;

void FillClampTo8(uint8_t* t) {
  std::memset(t, 0, kMiddle);
  std::memset(t + kMiddle + kLevels, 255, 65536 - kMiddle - kLevels);
  // e carries the remainder of each division into the next entry, so entries 6, 7 and 8 become 1,
  // 0 and 1.
  int32_t e = 0;
  for (int32_t i = 0; i < kLevels; ++i) {
    int32_t v = (e + i) >> 4;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    t[kMiddle + i] = uint8_t(v);
    e = e + i - 16 * v;
  }
}

void FillClampTo12(int16_t* t) {
  for (int32_t i = 0; i < 65536; ++i) {
    const int32_t v = i - kMiddle;
    t[i] = int16_t(v < 0 ? 0 : (v >= kLevels ? kLevels - 1 : v));
  }
}

// Each column averages k / 16 over its rows; between the extremes no two neighbouring rows agree.
void FillDitherRows(uint8_t* rows) {
  for (int32_t k = 0; k < kLevels; ++k) {
    int32_t e = 0, previous = k / 16;
    for (int32_t r = 0; r < kRows; ++r) {
      e += k;
      int32_t v = e / 16;
      e %= 16;
      // For k = 24 the first quotient, 1, equals the starting previous, so it is raised to 2 and
      // leaves e = -8; the next row then gets 16 / 16 = 1, and the column goes on as 2, 1, 2, 1.
      if (v == previous && v != 0 && v != 255) {
        if (e >= 0) {
          ++v;
          e -= 16;
        } else {
          --v;
          e += 16;
        }
      }
      if (v < 0) {
        v = 0;
        e -= 16;
      } else if (v >= 256) {
        v = 255;
        e += 16;
      }
      rows[r * kLevels + k] = uint8_t(v);
      previous = v;
    }
  }
}

// The three tables of the row conversion; answers true when they were made just now.
bool MakeConversionTables() {
  if (g.rows) return false;
  g.clampTo12 = new int16_t[65536];
  FillClampTo12(g.clampTo12);
  g.rows = new uint8_t[kRows * kLevels];
  FillDitherRows(g.rows);
  g.rowSequence = new int16_t[kLevels];
  for (int32_t i = 0; i < kLevels; ++i) {
    const int32_t r = DitherRandom::Next(DitherRandom::kRow);
    g.rowSequence[i] = int16_t(r < 0 ? 0 : (r > kRows - 1 ? kRows - 1 : r));
  }
  return true;
}

void ConvertPiece(const int16_t* src, uint8_t* dst, int32_t count) {
  if (MakeConversionTables() || !g.started) {
    g.position = 0;
    g.started = true;
  }
  // The whole piece must fit in what is left of the 4096 entries, because the loop does not wrap
  // position. Full pieces start at 0, 1000, 2000 and 3000; the fifth finds 96 entries left and
  // restarts at a drawn offset.
  if (kLevels - g.position < count + 2) g.position = DitherRandom::Next(DitherRandom::kOffset);
  const int16_t* clamp = g.clampTo12 + kMiddle;
  for (int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
    // One row serves all three channels of the pixel; the clamp keeps the column within 0..4095.
    const uint8_t* row = g.rows + g.rowSequence[g.position++] * kLevels;
    dst[1] = row[clamp[src[1]]];
    dst[2] = row[clamp[src[2]]];
    dst[3] = row[clamp[src[3]]];
  }
}

}  // namespace

DitherTables::DitherTables() {
  if (g.clampTo8) return;
  g.clampTo8 = new uint8_t[65536];
  FillClampTo8(g.clampTo8);
  SetDibClampTable(g.clampTo8 + kMiddle);
  g.meshNoise = new int16_t[kNoiseCount];
  for (int32_t i = 0; i < kNoiseCount; ++i)
    g.meshNoise[i] = int16_t(DitherRandom::Next(DitherRandom::kNoise));
}

bool DitherTables::Made() { return g.clampTo8 != nullptr; }

void DitherTables::ResetForTests() {
  delete[] g.clampTo8;
  delete[] g.meshNoise;
  delete[] g.clampTo12;
  delete[] g.rows;
  delete[] g.rowSequence;
  g = Tables();
  // The row writer was given a pointer into the clamp table freed above, so it must be replaced.
  SetDibClampTable(nullptr);
  DitherRandom::Reset();
}

// The temporary object has no state of its own; its constructor fills g, which outlives it.
void MakeDitherTables() { DitherTables tables; }

const uint8_t* ClampTo8() {
  if (!g.clampTo8) MakeDitherTables();
  return g.clampTo8 + kMiddle;
}

const int16_t* MeshNoise() {
  if (!g.meshNoise) MakeDitherTables();
  return g.meshNoise;
}

void ConvertTo8Bits(const int16_t* source, uint8_t* destination, int32_t count) {
  while (count > 0) {
    const int32_t n = count > kPiece ? kPiece : count;
    ConvertPiece(source, destination, n);
    source += 4 * n;
    destination += 4 * n;
    count -= n;
  }
}

int32_t DitherSequencePosition() { return g.started ? g.position : 0; }
